#pragma once
// MainMenuUnit: the main window's menus and popups, built at run time.
//
//  - The main menu under its five top items: Файл, Действия,
//    Администрирование, Сортировка, Помощь, with F9 (calculator), F10 (exit)
//    and F1 (help). Items sit at fixed places (GeneralUi's
//    UpdateCommandsForPage shows and enables them by place).
//  - A command that the tool bar also offers is that button's click(), so
//    menu, button and shortcut do the same, and a disabled button's command
//    does nothing from the menu either.
//  - The filter submenu: the seven presets, the view's preset checked.
//  - The Sort menu: one radio item per column of the table on show, its
//    sort column checked, then "В обратном порядке", checked exactly when
//    the view is sorted descending. Rebuilt whenever it opens and when asked.
//  - The grids' popup (MyPopupMenu), the kind pickers' popup (PopupMenu2,
//    whose handlers the tool-bar unit attaches) and the purses' and users'
//    popup (PopupMenu3).
//  - The clear-tables dialog (ClearDialogUnit.h), built once.
// The help items' captions and the help file's name are kept scrambled and
// built at run time.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <span>

class QAction;
class QActionGroup;
class QMenu;
class TClearDialog;
class TDrawGrid;
class THestovarForm;

class TMainMenuClass : public QObject {
    Q_OBJECT
public:
    // Builds the clear dialog, the main menu into the form's MyMenu and
    // TopMenus, the grids' popup handlers, the kind pickers' popup and the
    // purses' and users' popup; keeps them in the widget state.
    explicit TMainMenuClass(THestovarForm* form);
    ~TMainMenuClass() override;

    // -- places -----------------------------------------------------------------
    QMenu* TopMenu(int index) const;
    // Item index of top menu (separators count), nullptr when none.
    QAction* Item(int menu, int index) const;
    QMenu* FilterMenu() const { return FFilterMenu; }
    TClearDialog* ClearDialog() const { return FClearDialog; }

    // -- menus ------------------------------------------------------------------
    void RebuildSortMenu();
    // The filter items' checks after the view on show (its preset checked).
    void SyncFilterChecks();
    // The lower panel's preset choice after the view on show (its click
    // applies the preset).
    void SyncFilterRadioGroup();
    void OpenHelpFile();
    // <program folder>/<help file name>.
    static QString HelpFilePath();
    // One byte per value (the information dialog's scheme), code page 1251.
    static QString UnscrambleMenuCaption(std::span<const uint16_t> data);

    // -- popups -----------------------------------------------------------------
    // Before the grids' popup opens on grid at row: captions, enabled and shown
    // items by grid and bases tab (headerOfFirstKindTab: a right click on the
    // title of an expense kind).
    void PrepareGridPopup(TDrawGrid* grid, bool headerOfFirstKindTab, int row);
    // The kind column of the last right click on the expense-kind titles
    // (-1: none; every kind-column command resets it).
    int KindColumn() const { return FKindColumn; }
    void SetKindColumn(int column) { FKindColumn = column; }

    // -- commands ----------------------------------------------------------------
    void CalcMenuClick();
    void ExcelMenuClick(bool dialog);
    void CreateArhivMenuClick();
    void OpenArhivMenuClick();
    void ExitMenuClick();
    void PravkaMenuClick();
    void FilterPresetMenuClick(int preset);
    void PrintMenuClick();
    void ClearBaseMenuClick();
    void NewUserMenuClick();
    void PathBaseMenuClick();
    void InfoMenuClick();
    void SortMenuItemClick(QAction* item);
    void ReverseSortMenuClick();

    void DelRowPopupClick();
    void DeleteAtCell(TDrawGrid* grid);
    void PravkaPopupClick();
    void AddVidRashodPopupClick();
    void DelVidRashodPopupClick();
    void RenameColPopupClick();

    void RenamePurseUserMenuClick();
    void DeletePurseUserMenuClick();
    void TransferMoneyMenuClick();
    void UserBaseMenuClick();

private:
    void BuildMainMenu();
    void BuildFilterMenu(QMenu* parent);
    void AttachGridPopup();
    void CreateKindPopupMenu();
    void CreatePurseUserPopupMenu();
    void ShowKindNameDialog(int tag);
    int Page() const;
    int BaseTab() const;

    QPointer<THestovarForm> FForm;
    QMenu* FFilterMenu = nullptr;        // owned by the menu bar
    TClearDialog* FClearDialog = nullptr;  // owned by the form
    QActionGroup* FSortGroup = nullptr;
    int FKindColumn = -1;
};

// The menus of the running main window (nullptr before it is built).
TMainMenuClass* MainMenu();

// The grids' popup for a kind grid of the bases page, at pos (global): the
// grid's current cell is the one acted on; kindColumn: the click was on an
// expense kind's title (the column is the grid's current column).
void PopupKindMenu(TDrawGrid* grid, bool kindColumn, QPoint pos);
// The kind pickers' popup ("Добавить запись", "Исправить запись") for grid at
// pos (global).
void PopupPickerMenu(TDrawGrid* grid, QPoint pos);
