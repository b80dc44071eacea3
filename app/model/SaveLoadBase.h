#pragma once
// SaveLoadBase: TSaveLoadBaseClass moves the tables of a database between
// their files and the records of the state object.
//
// A load tells three failures apart (a base whose folder cannot be read,
// listed or entered, is told once, as a whole, and every table in it is
// held, its settings and its automatic copy too):
// - a missing file is created empty and loads as an empty table, silently;
// - a file that could not be read (I/O error, no rights, a folder in its
//   place) is held: the table is shown empty, the user is told, and nothing is
//   written over that file for the rest of the session, since the data may
//   still be there; a close tells of it only when rows beyond what the load
//   put in its place (the default kinds, the base purse) were typed;
// - a damaged file is renamed aside to "<name>.damaged-YYYYMMDD-HHMMSS" so
//   its bytes survive; the table is then handled as the program always did
//   (operation tables emptied and the restore offered, kind tables restored
//   from the default copies, the purse falling back to "рубль").
//
// Saves go through TMemTable::SaveToFile (temporary file, fsync, rename); a
// failed save is reported and leaves the old file as it was.
//
// The class has no fields; what a load leaves behind for the main window (the
// damaged-table flag, the held files) lives in TLoadState.

#include "ProgramHost.h"
#include "kdMemTable.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TDataGrid;
class TDataVidGrid;
class TGridLink;
class TMemTable;
class TTableRow;
class TIniFile;
enum class TTableLoadResult : uint8_t;

// What the loads found during this session.
struct TLoadState {
    // A table could not be loaded: the main window offers the restore from
    // an automatic copy after the load.
    bool DamagedTableFound = false;
    // Grids draw nothing while set (a damaged table is being replaced).
    bool DrawingSuspended = false;
    // Paths of files that could not be read: never written this session.
    QStringList HeldFiles;
    // Base folders that could not be read as a whole: the user was told once,
    // and every file in them is held.
    QStringList UnreadableFolders;
    // Why a held file or an unreadable folder could not be read, in Russian.
    QHash<QString, QString> HeldReasons;
    // The rows a load put in place of a held table (its defaults), as its
    // saver would write them: only other rows count as typed into it.
    QHash<QString, QByteArray> HeldRows;
    // The names damaged files were kept under.
    QStringList KeptDamagedFiles;
    // Folders whose flush failed after their files were written: a failure
    // of theirs means the files are there but may not outlive a crash.
    QStringList UnflushedFolders;
    // While set, a save that fails is noted in FailedSaves instead of being
    // shown at once (the close shows all of them in one box); a held file
    // counts as failed when there were rows to write into it.
    bool CollectSaveFailures = false;
    QStringList FailedSaves;
    // Why each of them failed, in Russian (empty when nobody said why).
    QStringList FailedSaveReasons;
    // Why the first of them failed, in Russian, when the system said why.
    QString FailedSaveReason;
};

// For its lifetime the saves that fail are collected, not shown one by one
// (a full disk fails every table: one box must tell of all of them). In an
// outer collector's scope the failures go on to that one as well.
class TSaveFailureCollector {
public:
    TSaveFailureCollector();
    ~TSaveFailureCollector();
    TSaveFailureCollector(const TSaveFailureCollector&) = delete;
    TSaveFailureCollector& operator=(const TSaveFailureCollector&) = delete;
    // The failures so far in this scope, and why the first failed (empty
    // when the system did not say).
    QStringList Failures() const;
    QString Reason() const;
    // Why each of the failures failed, in their order.
    QStringList Reasons() const;

private:
    bool FOuterCollecting;
    QStringList FOuterFailures;
    QStringList FOuterReasons;
    QString FOuterReason;
};

// The lines that tell of failed saves: one file with its old text, several
// as a list (shortened with a count) between a heading and the note that
// the old files were kept, then the reason when there is one. None for none.
QStringList SaveFailureLines(const QStringList& failed, const QString& reason = QString());
// Failed items (files, or words such as the automatic copy) each with its
// reason: the items of one reason listed together (shortened with a count),
// followed by that reason's line, reasons in the order first met.
QStringList FailureListLines(const QStringList& items, const QStringList& reasons);
// Those lines in one error box (nothing for none).
void ReportSaveFailures(const QStringList& failed, const QString& reason = QString());
// A save of path failed, for the reason the writer gave (the system's text):
// collected while a collector is on, else told at once.
void SaveFailed(const QString& path, const QString& error);

// Window and page layout the settings file remembers. The program's forms
// fill and apply it through ISettingsHost; the model keeps the filters and
// column widths in the table records itself.
struct TPageLayoutSettings {
    int GridHeight = 0;
    int VidGridHeight = 0;
    int VidGridTop = 0;
};

struct TSettingsValues {
    bool Maximized = true;
    int Width = 0;
    int Height = 0;
    int Left = 0;
    int Top = 0;
    QString DataS;     // analysis "from" date text
    QString DataDo;    // analysis "to" date text
    QString Vid;       // analysis mode
    QString Format;    // diagram format
    QString VidChart;  // diagram kind
    bool PurseDefault = true;
    TPageLayoutSettings Pages[4];  // expenses, incomes, expense plans, income plans
    int LowerPanelHeight = 250;
    int LowerPanelTop = 0;
    // Read-only context the reader's defaults depend on.
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int NotebookClientHeight = 0;
    int GridWidth = 0;  // client width of the main window less the button panel
    // Set by the reader: the stored widths of that grid do not fit, the
    // default column layout applies (expenses, incomes, debts, plans, income plans).
    bool DefaultWidths[5] = {false, false, false, false, false};
    // Given by the writer's host: the column widths to store, in the order
    // above; an empty list stores the grid's widths as they are.
    std::vector<int> ColumnWidths[5];
    // The tables' width those widths are made for, stored beside them so a
    // start at another width (maximised or not) gets back exactly the widths
    // kept, never a rounded rescale of them. Given by the writer's host (0:
    // not known, nothing stored), set by the reader (0: none stored).
    int WidthsFor[5] = {0, 0, 0, 0, 0};
};

class TSaveLoadBaseClass {
public:
    // -- loading -------------------------------------------------------------------
    // One operation table or "user" (shared folder); false when it could
    // not be loaded (then shown empty with its input row).
    bool LoadTable(TDataGrid& view, const QString& name);
    // The five operation tables and "user", the kind grids and the settings.
    void LoadBase();
    // The whole database in the main window's order: kind tables, kind
    // grids, purses, transfers, then LoadBase.
    void LoadDatabase();
    bool LoadKindTable(TDataVidGrid& kinds, const QString& name);
    // Fills the kind record that grid Tag shows (5, 11, -10 expense kinds;
    // 6, 10, -11 income kinds) from the file; an empty file takes the
    // default copy, or only the header when there is none. The bases page's
    // grid of the kinds keeps its empty input row; the picker of the Tag is
    // sized to the kinds.
    void LoadKindGrid(int tag, const QString& name);
    bool LoadPurseTable(const QString& name);
    bool LoadTransferTable(TDataGrid& view, const QString& name);
    void SortTableByDate(TDataGrid& view);

    // -- saving --------------------------------------------------------------------
    // Writes the rows whose key columns are filled (the input row never);
    // the rows in memory stay as they are. False when nothing was written.
    bool SaveTable(TDataGrid& view, const QString& name);
    // The five operation tables, the repayments, the users, the transfers
    // and the settings; each folder is flushed once, when all are written.
    void SaveBase(bool flag = false);
    bool SavePurseTable(const QString& name);
    bool SaveKindTable(TDataVidGrid& kinds);
    void SaveKindTables();
    // What a close, a backup and the automatic copy write: the base, the
    // kind tables, the purses and the last user, each folder flushed once.
    void SaveAllTables();

    // (The table on show before an export or print is written by the
    // ITableSaver seam, ProgramHost.h.)

    // -- stores --------------------------------------------------------------------
    void FreeTables(bool withUsers);
    // The grid shows only its input row (the tables stay as they are).
    void ClearGrid(TDataGrid& view);
    void ClearGrid(const TGridLink& grid);
    void ClearAllGrids();

    // -- a user's rows in other bases (SaveLoadUserRows.cpp) -------------------------
    // A user's base changed from oldBase to newBase: the user's rows move
    // when the user agrees, and the open database is reloaded when it is
    // concerned. Also serves as TSaveLoadBaseClass::MoveUserRecords, with the
    // user named by the commit of the users grid's cell.
    void MoveUserRecordsOf(const QString& user, const QString& oldBase, const QString& newBase);
    // Moves the user's rows of every table from one base to the other. Each
    // table is written in the new base first, then in the old one; a table
    // that cannot be moved whole stays where it was. False when one failed.
    bool MoveUserRowsAllTables(const QString& oldBase, const QString& newBase, const QString& user);
    // The tables are the purse-naming tables' files; a purse a moved row
    // names (purseCol, and secondPurseCol when not -1: a transfer's target)
    // that the new base lacks is offered to be added there.
    bool MoveUserRowsInTable(const QString& oldFolder, const QString& newFolder, int purseCol, const QString& table,
                             const QString& user, int secondPurseCol = -1);
    // A row of the user in an operation table of the base (files not created).
    bool UserHasRows(const QString& user, const QString& base);
    bool UserHasRowsInTable(const QString& folder, const QString& table, const QString& user);
    // <data root>/BASE/<base>, created when missing; false for an invalid name.
    bool BaseFolderPath(const QString& base, QString& path);
    // <folder>/<name>, the file created empty when missing.
    bool EnsureTableFile(const QString& folder, const QString& name, QString& path);
    bool TableHasName(const TMemTable* table, const QString& name) const;
    // A copy of the purse row with this name (4 fields, not the base purse).
    bool CopyPurseRow(const TMemTable* from, const QString& name, TMemTable* to) const;
    bool TextInList(const QStringList& list, const QString& text) const;

    // A user's name changed: the user column of the five operation tables
    // (in memory when base is the current base, and in the files of base).
    // baseIsName: base is a base name, otherwise the base's folder.
    void RenameUserInTables(const QString& oldName, const QString& newName, bool baseIsName, bool updateCaption,
                            const QString& base);
    bool RenameUserInTableFile(const QString& folder, const QString& table, const QString& oldName,
                               const QString& newName);
    // Fields of the column equal to oldText become newText; the count.
    int ReplaceInColumn(const QString& oldText, const QString& newText, TDataGrid& view, int column);
    // A purse renamed: every table naming it follows, loaded or not (the
    // purse-naming tables' list and the repayment files none of them stands
    // for), and the per-purse totals keep their figures under the new name.
    // The caller asks PurseTablesOutOfReach first: a rename while one of
    // them cannot be read is refused there.
    void RenamePurse(const QString& oldName, const QString& newName);
    // The repayment files of the base that no loaded table stands for; a
    // file not read whole is left as it is.
    void RenamePurseInRepaymentFiles(const QString& oldName, const QString& newName);

    // Deletes the rows of the table dated from..to (both included); the
    // input row and rows without a readable date stay. flag is passed to
    // the row deletion (the purses follow).
    void DeleteRowsInPeriod(const QString& name, TDataGrid& view, bool flag, double toDate, double fromDate);

    // The default copy of a kind table: <program folder>/DATA/<name>.
    bool RestoreDefaultTable(const QString& name, QString& path);
    // <folder of the table>/<name>, created when missing; false when the
    // folder is not known or cannot be made.
    bool TablePath(const QString& name, bool shared, QString& path);

    // -- settings ------------------------------------------------------------------
    // <base folder>/Corvello.ini, rewritten from scratch.
    bool SaveSettings();
    void LoadSettings();
    // <data root>/BASE/Corvello.ini, section User, key LastUser.
    bool SaveLastUser();
    bool LoadLastUser(QString& name);
    void WriteFilter(TIniFile& ini, const QString& section, const QString& modeKey, const TDataGrid& view,
                     const QString& arrayKey);
    void ReadFilter(const TIniFile& ini, TDataGrid& view, const QString& section, const QString& arrayKey,
                    const QString& modeKey);
    void ReadFilters(const TIniFile& ini);
    void ReadColumnWidths(const TIniFile& ini, TSettingsValues& values);
    // False when the stored widths do not fit (the default layout applies):
    // the tables' width stored with them (madeFor, 0 for none) or else
    // gridWidth.
    bool ReadGridColumnWidths(const TIniFile& ini, TDataGrid& view, const QString& section, int gridWidth,
                              int& madeFor);

    // The main window's auto-save timer: tables are saved at the moments the
    // program names, never by a timer.
    void AutoSaveTimer() {}
};

TSaveLoadBaseClass& SaveLoadBase();

// One table file under the session's rules, for tables kept in files of
// their own (the repayments): a damaged file is kept aside (*kept names
// it), an unreadable one held; a held file is never saved over and a
// failed save is reported. Rows keep refuses stay out of the file (and in
// the table).
TTableLoadResult LoadTableFile(TMemTable* table, const QString& path, QString* kept = nullptr);
bool SaveTableFile(TMemTable* table, const QString& path, const TMemTable::TRowFilter& keep = {});
// The line of a damage message that tells where the file was set aside (its
// whole path), or that it stays unwritten when it could not be renamed.
QString KeptAsideLine(const QString& kept);
// The free path a file of path's name is set aside under, in its folder:
// "<path>.damaged-YYYYMMDD-HHMMSS", numbered when that is taken.
QString KeptAsideNameFor(const QString& path);
// Whether a file name is one a damaged file was set aside under
// ("<name>.damaged-YYYYMMDD-HHMMSS"). Such files stay out of the
// archives of a base: a copy is of the tables, not of what they lost.
bool IsKeptAsideName(const QString& name);
// The save rule of every table: a row is written when its fields
// 0..lastKey are all there and not empty (a blank is not empty), so the
// empty input row never is.
bool RowIsComplete(const TTableRow* row, int lastKey);
// The complete rows of the view's table written to path under the session's
// rules; the rows in memory stay as they are. Exports and prints hand over
// exactly this file.
bool SaveViewRows(const TDataGrid& view, const QString& path);
TLoadState& LoadState();
// The folder of the current base could not be read: nothing of the base is
// written, and the main window says so.
bool BaseNotRead();
// A file this session could not read, so never writes (a folder not read
// holds all of its files).
bool IsHeldFile(const QString& path);
// Why this session could not read a held file, in Russian (its own reason,
// or its folder's); empty when nobody said why.
QString HeldFileReason(const QString& path);
// A failed save that is a folder whose files were written but which could
// not be flushed.
bool IsUnflushedFolder(const QString& path);
// The tables under folder whose rows this session did not read: the files
// held, each with why it could not be read, and the damaged ones kept aside
// (their old rows live only in the kept file). A copy of the folder lacks
// them; its makers tell the user so.
void UnreadTablesIn(const QString& folder, QStringList& paths, QStringList& reasons);
// A restore put new files in folder: what could not be read there before is
// read again by the next load, and held again only if it still cannot be
// (a damaged file kept aside is then no longer missed there).
void ReleaseHeldFiles(const QString& folder);
// Before a base is loaded: the temporary files that writes killed half-way
// left in the shared folder, the base folder and its repayments' folder are
// removed (those a running write holds stay), and so are the unpacking
// folders of restores killed half-way beside the bases; a table is never
// touched, nor a folder a base list names. How many were removed.
int RemoveLeftoverTempFiles();
// Whether the bases list or an account names name as its base (ignoring
// case, as base names compare); before the users are loaded (the start's
// clean-up) the users file is read for it. Without a bases list loaded, or
// when its file or the users file could not be read, every name counts as
// one: a clean-up that cannot tell removes nothing.
bool IsListedBase(const QString& name);
// A restore's unpacking folder that a killed run left beside the bases:
// named as the unzipper names them, and no listed base. The start's clean-up
// and the restore's own unzipper take leftovers by this one rule.
bool IsLeftoverRestoreFolder(const QString& name);

// Where the default kind tables are looked for; empty means the DATA folder
// beside the program. Tests point it elsewhere.
void SetDefaultTablesFolder(const QString& folder);
QString DefaultTablesFolder();

// "База расходов" and so on: the table as the messages name it.
QString TableTitle(const QString& name);

// The last Finalize uninstalls ISettingsHost and ISaveLoadHooks (ProgramHost.h).
void SaveLoadBase_Initialize();
void SaveLoadBase_Finalize();
