#pragma once
// PrintUnit: the print dialog and the print hand-off to the table printer.
//
// Corvello does not print by itself: it saves the shown table, writes the job
// "path_printing" into the print folder (our own ini file, written as a whole
// new file), starts the printer from the program's folder with no arguments
// and watches the reply "success" with a timer. A printer that has not
// answered true when the timer fires is stopped, by the pid we started it
// with, and the user is told.

#include <QDate>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QWidget;
class TDataGrid;
class TVclForm;

class TPrintClass {
public:
    // The print dialog into the state object's print-dialog slot, owned by
    // the main form and shown at once (not modal).
    TVclForm* ShowPrintDialog(QWidget* mainForm);
    // "Принять": on a table page (index below 4) hands the current view over
    // with the dialog's dates; then closes the dialog.
    void PrintClick(QAbstractButton* button);
    void CancelClick();

    // Table title + the date interval + the filter of the view.
    QString MakeFilterCaption(const TDataGrid& view, const QDate& from, const QDate& to) const;

    // Saves the table, writes the job, arms the watch and starts the printer.
    // False when nothing was handed over or the printer could not be started
    // (the user has been told).
    bool StartTablePrinter(TDataGrid& view, QWidget* mainForm, const QDate& from, const QDate& to);
    // Writes the job into folder; *jobPath receives its path. Also prepares
    // the watch timer (disabled). False when the job could not be written.
    bool WritePrintHandOff(const QString& folder, const QString& tableFile, const QString& caption,
                           const TDataGrid& view, const QStringList& captions, const QDate& from,
                           const QDate& to, QWidget* mainForm, QString* jobPath);
    // The watch timer's handler.
    void PrintWatchTimer();

    // Whether the watch is waiting, and the pid of the printer we started
    // (0 when none): for the main window's state and for tests.
    bool WatchArmed() const;
    int PrinterPid() const;
};

TPrintClass& PrintClass();

// The printer's file name beside the program; the state object's
// PrinterProgram when set (and its PrinterFolder in place of the program's
// folder when set).
QString PrinterProgramName();

void PrintUnit_Initialize();
void PrintUnit_Finalize();
