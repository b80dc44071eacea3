#pragma once
// ExcelUnit: the export hand-off to the spreadsheet export program.
//
// The export program is not ours: Corvello saves the shown table, writes the
// job "path_unloaded" and the rows "unloaded_base.txt" into the hand-off
// folder (both as whole new files), starts the program from the program's
// folder with no arguments, and watches its reply "success". Only a reply
// that reads false, or one without the key, stops the program (by the pid we
// started it with); a missing reply or one of true keeps the watch waiting.

#include <QString>
#include <QStringList>

class QWidget;
class TDataGrid;

class TExcelClass {
public:
    // The two export menu items: the current view on a table page, the
    // analysis grid's view on the analysis page. dialog: "...как...".
    // False when nothing was handed over or the program could not be started
    // (the user has been told).
    bool ExportTable(TDataGrid& view, QWidget* mainForm, bool dialog);
    // Writes the job (and, on a table or the analysis page, the rows) into
    // folder; *jobPath receives the job's path. Prepares the watch timer
    // (disabled). False when a file could not be written.
    bool WriteExportHandOff(const QString& folder, bool dialog, TDataGrid& view, QWidget* mainForm,
                            QString* jobPath);
    // The row file: for each data row of the grid every column's text in the
    // ANSI code page, each with its 4-byte length, then the end-of-row record.
    bool WriteUnloadedRows(const TDataGrid& view, const QString& path);
    void ExportWatchTimer();

    bool WatchArmed() const;
    int HelperPid() const;
};

TExcelClass& ExcelClass();

// The export program's file name beside the program; the state object's
// ExportProgram when set (and its ExportFolder in place of the program's
// folder when set).
QString ExportProgramName();

void ExcelUnit_Initialize();
void ExcelUnit_Finalize();
