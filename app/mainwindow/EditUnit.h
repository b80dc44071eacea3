#pragma once
// EditUnit: TEditClass, the four floating in-place editors of the main
// window (text box, number box, choice box, date picker) and what their
// keys and their exits do. What a commit does to the tables is CellCommit's;
// this unit drives the editors around it.
//
// Guarantees:
//  - an editor commits when it loses the focus to another control of its
//    window, exactly once per editing session: focus taken by a message box,
//    the choice list or the calendar commits nothing, and a message box
//    shown inside the exit does not commit a second time (the exit handlers
//    do not run again while one of them runs);
//  - Escape in any editor puts the stored value back and writes nothing;
//  - Enter, the arrows and the choice list move on only after an accepted
//    commit; a refused entry keeps the editor open over its cell;
//  - the handlers act only while their editor sits in a grid (its parent is
//    a grid's client area), on the cell the editor was opened on, whatever
//    the grid's current cell became meanwhile;
//  - the number editor's filter judges typed characters only: the box's
//    editing keys (Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z) pass, and what a
//    paste or a drop brings in is judged by the commit.

#include "vclKeys.h"

#include <QChar>
#include <QString>

class QLineEdit;
class QObject;
class QWidget;
class TComboBox;
class TDataGrid;
class TDateTimePicker;
class TDrawGrid;

class TEditClass {
public:
    // Creates the four editors on the main form (owner and parent), wires
    // them and keeps them in the state object.
    void CreateCellEditors(QWidget* mainForm);

    // -- text and number editors ------------------------------------------------
    void EditExit(QObject* sender);
    void EditKeyPress(QObject* sender, QChar& key);
    void FilterEditKey(QLineEdit* editor, QChar& key);
    void EditKeyDown(QObject* sender, int& key, TShiftState shift);

    // -- choice box -------------------------------------------------------------
    void CommitComboChoice(const QString& choice, TDrawGrid* grid);
    void ComboExit(QObject* sender);
    void ComboCloseUp(QObject* sender);
    void ComboKeyPress(QObject* sender, QChar& key);
    void ComboKeyDown(QObject* sender, int& key, TShiftState shift);

    // -- date picker ------------------------------------------------------------
    void DatePickerExit(QObject* sender);
    void DatePickerKeyDown(QObject* sender, int& key, TShiftState shift);
    void DatePickerKeyPress(QObject* sender, QChar& key);

    // The commit's helpers of this class (CheckDebtDueDate, CommitTypedValue,
    // ApplyTransferPurseChange, ResortAfterEdit, FindRowByKey,
    // HasAnotherAdministrator) are CellCommit's routines of those names.

    // The grid an editor sits in; nullptr when it is not in a grid.
    static TDrawGrid* GridOf(const QWidget* editor);
    // Hidden and disabled.
    static void HideEditor(QWidget* editor);

private:
    // Leaves the editor for the grid: the grid takes the focus and the exit
    // commits (an exit the focus change did not bring, in an inactive
    // window, runs here).
    void LeaveEditor(QWidget* editor, TDrawGrid* grid);

    bool FInExit = false;
    bool FComboEscaped = false;
    bool FDateEscaped = false;
};

TEditClass& EditClass();

// Counted unit start-up (starts CellCommit too).
void EditUnit_Initialize();
void EditUnit_Finalize();
