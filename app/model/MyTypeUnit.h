#pragma once
// MyTypeUnit: the program state and the table catalog.
//
// TMyType is the bookkeeping state of the program: the view record of every
// table (TDataGrid) with its rows, the kind-grid records (TDataVidGrid), the
// running totals, the logged-in user and folders, the flags of the editing
// and search in progress. It holds no widget: a grid that shows a table is a
// TGridLink (GridLink.h), and the forms and controls are in TMyTypeUi
// (app/model_ui/MyTypeUi.h). The catalog says, per table, its file, grid
// Tag, column layout code, captions and key columns.
//
// The shown table is edited through the "current view": a non-owning
// pointer to the record of the page on show. Entering a page switches the
// pointer (SwitchCurrentView); nothing is copied, so the record and what the
// editors change are always the same object.

#include "GridLink.h"

#include "kdMemTable.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class TIniFile;
class TIniStorage;

// ---------------------------------------------------------------------------
// Grid Tags: a grid's Tag names its table.

enum : int {
    TagRashod = 1,            // expenses
    TagDohod = 2,             // incomes
    TagDolg = 3,              // debts
    TagPlan = 4,              // expense plans
    TagPlanDohod = 40,        // income plans
    TagVozvrat = 30,          // repayments of one debt
    TagVidRashod = 5,         // expense kinds beside the expenses
    TagVidDohod = 6,          // income kinds beside the incomes
    TagVidPlanDohod = 10,     // income kinds beside the income plans
    TagVidPlan = 11,          // expense kinds beside the expense plans
    TagTransfer = 7,
    TagPurse = 8,
    TagUser = 9,
    TagBaseUser = -12,        // bases grid of the log-in form
    TagBaseVidRashod = -10,   // expense kinds on the bases page
    TagBaseVidDohod = -11,    // income kinds on the bases page
    TagAnalis = 50,           // analysis result grid
};

// The five tables with money totals (Tags 1, 2, 3, 4, 40): the catalog's
// Operation trait.
bool IsOperationTag(int tag);
// The kind grids (Tags 5, 6, 10, 11, -10, -11): the catalog's Kinds trait.
bool IsKindTag(int tag);

// Main notebook pages and their tabs.
enum : int {
    PageRashod = 0,
    PageDohod = 1,
    PageDolg = 2,
    PagePlan = 3,    // TabPlan: 0 expense plans, 1 income plans
    PageAnalis = 4,
    PageBase = 5,    // TabBase: 0 expense kinds, 1 income kinds, 2 purses and transfers, 3 users
};

// ---------------------------------------------------------------------------
// Catalog

struct TTableCatalogEntry {
    int Tag = 0;
    // The file's name in its folder. For repayments the prefix of the file
    // names, "Debt/debt", followed by the debt's repayment index.
    const char16_t* FileName = nullptr;
    bool Shared = false;               // in BASE rather than in the user's base folder
    const char16_t* Layout = nullptr;  // one letter per shown column; nullptr: no table grid
    std::span<const char16_t* const> Captions{};
    int SumCol = -1;                   // -1: none
    int DateCol = -1;
    int LastKeyCol = -1;               // columns 0..this must be filled
    std::span<const int> Weights{};
    int PurseCol = -1;                 // the purse of a row (transfers: the source purse)
    // Fields a new row gets: the shown columns plus the hidden field of
    // debts (repayment index), users (password digest) and purses (base flag).
    int FieldCount = 0;

    // -- what the table is: per-table behaviour is read from here --------------
    bool Operation = false;       // a money table: running, today's and per-purse totals
    bool Kinds = false;           // a kind table: one row per kind, the names under it
    bool Debts = false;           // rows are debts: lent or borrowed (column 0), each
                                  // with a repayment table of its own
    bool RowMapped = false;       // grid rows reach table rows through the view's row map
                                  // (filtered and sorted tables); else grid row r is row r - 1
    bool Sortable = false;        // the Sort menu sorts it; its title shows the sort marker
    bool NewRowDated = false;     // a new (or cleared) input row gets the view's set-up date
    int PurseEffect = 0;          // how a booked sum moves its purse's balance: -1 takes
                                  // from it (expenses), +1 adds (incomes, debts, transfers,
                                  // repayments), 0 none
    bool EditMovesPurse = false;  // editing or deleting a row books it off its purse at once
    int KindTag = 0;              // the kind table its kind column names (TagVidRashod, TagVidDohod)
    int KindCol = -1;             // the column the filter's kind box tests (debts: the category)
    int NameCol = -1;             // the column the filter's name box tests (debts: the debtor)
    int UserCol = -1;             // the column stamped with the user who wrote the row
    int Page = PageBase;          // the main notebook page that shows it
    const char16_t* NameInMessages = nullptr;  // "расходов" ...: the table in the purse questions

    int ColCount() const { return int(Captions.size()); }
};

// nullptr for a Tag without a table of its own (kind grids have a catalog
// entry through their file, see CatalogByFile).
const TTableCatalogEntry* CatalogByTag(int tag);
// The entry of a Tag, or an entry with no traits for a Tag without a table
// (the analysis grid): per-table decisions read this.
const TTableCatalogEntry& TableTraits(int tag);
// The main notebook page of a Tag's table (the analysis grid's page for it).
int PageOfTag(int tag);
const TTableCatalogEntry* CatalogByFile(QStringView fileName);
// Every table, in the order of the catalog.
std::span<const TTableCatalogEntry> TableCatalog();

// Hidden fields.
constexpr int DolgRepaymentField = 9;  // index of the debt's repayment table
constexpr int UserDigestField = 3;     // password digest
constexpr int PurseBaseFlagField = 3;  // "1" on the base purse
constexpr int PurseRateField = 1;
constexpr int PurseBalanceField = 2;
constexpr int PurseFieldCount = 4;     // name, rate, balance, base flag
constexpr int DolgCategoryCol = 0;
constexpr int DolgShowFlagCol = 7;
// Repayment rows: date, amount, purse, remaining amount.
constexpr int VozvratFieldCount = 4;
// Transfer rows: date, source purse, its rate, target purse, its rate, amount, note.
constexpr int TransferFromCol = 1;
constexpr int TransferFromRateCol = 2;
constexpr int TransferToCol = 3;
constexpr int TransferToRateCol = 4;
constexpr int TransferAmountCol = 5;

// The repayment index held in a debt row's hidden field: decimal digits
// only (blanks around them allowed), within 0..MaxRows. Repayment file names
// are made from this number, never from the field's text.
bool ParseRepaymentIndex(const QString& text, int32_t& index);

// The repayment table each debt row owns; -1 for none. A table belongs to
// the one row whose field names it, else to the row of its number when that
// row's field is blank. A file from elsewhere may name one table from two
// rows: it then belongs to neither, so it is never figured against another
// debt's sum, counted twice or written over; it stays on disk as stored.
std::vector<int32_t> RepaymentTablesOfRows(const TMemTable* debts);

// The layout code of a table grid by its Tag; empty for other Tags.
QString LayoutByTag(int tag);

// Captions (exact texts).
QStringList PageButtonCaptions();  // "Расходы F2" ...
QStringList PageTitles();          // "Таблица расходов" ...
QStringList KindTableTitles();     // "Названия расходов", "Названия доходов"
QStringList ColumnCaptions(int tag);

// ---------------------------------------------------------------------------
// Today

// Day serial of today (days since 30.12.1899, the date texts' serial).
double TodayDate();
// Tests fix the day; nullptr puts the real clock back. Returns the previous source.
using TTodaySource = double (*)();
TTodaySource SetTodaySource(TTodaySource source);

// ---------------------------------------------------------------------------
// Reading and writing fields of rows that may hold anything

// A field that cannot be read (damaged record, bad UTF-8) reads as blank.
QString ReadField(const TTableRow* row, int32_t index);
QString ReadField(const TMemTable* table, int32_t row, int32_t index);
// 0 for nil and for a damaged record.
int32_t ReadFieldCount(const TTableRow* row);
// A field that holds bytes which cannot be read (bad UTF-8, a damaged
// record). Such a field holds something: it is never "empty", and the row
// keeps its bytes. A field the row does not have is not unreadable.
bool FieldUnreadable(const TTableRow* row, int32_t index);
// Empty as the row rules see it: missing, or read as the empty text.
bool FieldIsEmpty(const TTableRow* row, int32_t index);
// Some field of the row, or its field count, cannot be read.
bool RowHasUnreadableField(const TTableRow* row);
// The record's field lengths can be walked (its texts may still be bad):
// its fields can be counted, cut, padded and rewritten one by one.
bool RecordIsWhole(const TTableRow* row);
// Writes one field, giving the row more (empty) fields when it has fewer. A
// damaged record is rebuilt from what can be read of it. False only when the
// row is nil or the table's block cannot grow.
bool WriteField(TTableRow* row, int32_t index, QStringView text);
// At least count fields (more are kept).
bool EnsureFieldCount(TTableRow* row, int32_t count);
// Exactly count fields, each kept field with its stored bytes. False, with
// the row unchanged, when its fields cannot be walked or the block is full.
bool FitFieldCount(TTableRow* row, int32_t count);
// A new last row of count empty fields; nullptr when that is not possible.
TTableRow* AppendEmptyRow(TMemTable* table, int32_t count);
// The first count fields as texts: every field that can be read, the rest blank.
QStringList ReadableFields(const TTableRow* row, int32_t count);
// Rewrites the whole record as these fields. Each is encoded as the table
// format encodes text (kdUTF8, one UTF-16 unit at a time: the only coder a
// row field may go through), so the same text gives the same bytes by every
// path. False when the row is nil or the table's block cannot grow; the row
// is then unchanged.
bool WriteTextFields(TTableRow* row, const QStringList& fields);
// A copy of the row as a new last row of table: the stored bytes of every
// field (a field that cannot be read keeps its bytes and still shows
// "Ошибка"); a record damaged beyond its fields gives the fields that can be
// read, the rest blank. nullptr when the table cannot take a row.
TTableRow* AppendCopyOf(TMemTable* table, const TTableRow* from);

// ---------------------------------------------------------------------------
// View records

// The custom filter of a view (date from, date to, sum from, sum to, kind,
// name, purse, user); an unset value does not filter.
struct TCustomFilterValues {
    std::optional<double> DateFrom;
    std::optional<double> DateTo;
    std::optional<long double> SumFrom;
    std::optional<long double> SumTo;
    QString Kind;
    QString Name;
    QString Purse;
    QString User;
};

// One table view. The record owns its stores; it is never copied (the
// current view is a pointer to it).
class TDataGrid {
public:
    TDataGrid() = default;
    TDataGrid(const TDataGrid&) = delete;
    TDataGrid& operator=(const TDataGrid&) = delete;

    TGridLink Grid;
    // The table's Tag. The grid carries the same Tag once it exists; the
    // record keeps its own so the model works without widgets.
    int Tag = 0;
    int32_t RowCount = 0;           // rows of the table
    int SortColumn = 0;
    int SortDirection = 1;          // 1 ascending, 0 descending
    QStringList Captions;
    QString Layout;
    std::vector<int> ColWidths;
    // The widths the user keeps (read from the settings or dragged) and the
    // tables' width they were made for: each rescale starts from these, so
    // a size the window passes through on the way changes nothing for good.
    std::vector<int> KeptWidths;
    int KeptWidthsFor = 0;
    std::vector<int> WidthWeights;
    std::vector<bool> ShownFlags;   // per table row, set by the filter
    long double Total = 0;          // running total in base-purse units
    RefPtr<TMemTable> PurseTotals;  // (purse name, sum in that purse)
    long double TodayTotal = 0;
    RefPtr<TMemTable> TodayPurseTotals;
    RefPtr<TMemTable> TotalsRows;   // rows of the page's totals grid
    int SumCol = 0;
    int DateCol = 0;
    int LastCol = 0;                // ColCount - 1; -1 for repayment views
    int LastKeyCol = 0;
    // Grid row r shows table row RowMap[r] - 1; entry 0 is the title row.
    std::vector<int32_t> RowMap;
    int FilterMode = 0;             // 0 none, 1 today ... 6 custom
    long double FilterTotal = 0;    // filtered total in base-purse units
    int16_t Reserved = 0;
    bool FilterActive = false;
    RefPtr<TMemTable> PurseFilterSums;  // (name, rate, sum) per purse
    RefPtr<TMemTable> FilterTotals;     // rows of the filter totals grid
    double SetupDate = 0;           // today when the view was set up
    RefPtr<TMemTable> Table;        // THE TABLE'S ROWS
    TCustomFilterValues CustomFilter;
    QString FileName;

    // Shown columns (the layout's letters).
    int ColCount() const { return int(Layout.size()); }
    QChar LayoutLetter(int col) const { return col >= 0 && col < Layout.size() ? Layout[col] : QChar(); }
    // The purse column of an operation or repayment view: the one after the sum.
    int PurseCol() const { return SumCol + 1; }

    // Rows of the grid with the title row (at least 2): the grid's own
    // count when the grid exists, the record's otherwise. Setting changes
    // both. The row map is sized on its own (a filter shows fewer rows than
    // the map holds).
    int GridRowCount() const;
    void SetGridRowCount(int count);
    // The grid of the view from now on; it takes the view's row count.
    void AttachGrid(const TGridLink& grid);
    // The table row index shown in a grid row; -1 when the map has none.
    int32_t TableRowOf(int gridRow) const;
    TTableRow* RowOf(int gridRow) const;
    // RowMap = identity over count grid rows.
    void ResetRowMap(int count);
    // Repaint one cell, a row or the whole grid when the grid exists.
    void InvalidateCell(int col, int gridRow) const;
    void InvalidateRow(int gridRow) const;
    void Repaint() const;

    // Creates the stores that are missing.
    void EnsureStores();
    // Frees the stores (the tables go away; the record stays).
    void ReleaseStores();

private:
    int FGridRows = 2;
};

// One kind grid: one row of the kind table per kind, field 0 the kind's
// name, fields 1.. the names under it.
class TDataVidGrid {
public:
    TDataVidGrid() = default;
    TDataVidGrid(const TDataVidGrid&) = delete;
    TDataVidGrid& operator=(const TDataVidGrid&) = delete;

    TGridLink Grid;
    int Tag = 0;
    int SortColumn = 0;     // the kind row whose names were sorted last
    int SortDirection = 1;
    // Headers of columns that have no kind row: "Имя" once the last kind
    // was deleted.
    QStringList Texts;
    QString FileName;       // "vidrashod" or "viddohod"
    RefPtr<TMemTable> Table;

    // Columns (kinds) and rows (title plus entry levels) of the grid, the
    // grid's own when it exists.
    int GridColCount() const;
    void SetGridColCount(int count);
    int GridRowCount() const;
    void SetGridRowCount(int count);
    void Repaint() const;

private:
    int FGridCols = 1;
    int FGridRows = 2;
};

// Sets a view up for its table (the Tag's catalog entry): captions, layout,
// width arrays, last column, sum, date and last key column, sort by the date
// column ascending, no filter, set-up date today; the stores are created
// when missing. (The widget layer's overload attaches a grid first.)
void SetupTableView(TDataGrid& view, int tag);

// ---------------------------------------------------------------------------
// The state object

class TMyType {
public:
    TMyType();
    ~TMyType();
    TMyType(const TMyType&) = delete;
    TMyType& operator=(const TMyType&) = delete;

    QString TitleText;                    // user name in the main window's title
    uint8_t FilterClearedByte = 0;

    // -- table views ------------------------------------------------------------------------
    TDataGrid RashodView;
    TDataGrid DohodView;
    TDataGrid DolgView;
    TDataGrid PlanView;
    TDataGrid PlanDohodView;
    TDataGrid PurseView;
    TDataGrid UserView;
    TDataGrid TransferView;
    TDataGrid AnalisView;

    // The record of the table on show; nullptr before the first page.
    TDataGrid* CurrentView() const { return FCurrentView; }
    // Entering a page, a plans tab or a bases tab: the record of that table
    // becomes the current view. Returns the one before.
    TDataGrid* SwitchCurrentView(TDataGrid* view);
    // The table view of a Tag: the five operation tables, transfers,
    // purses, users, the analysis grid, and for 30 the repayment view on
    // show. nullptr for other Tags.
    TDataGrid* ViewByTag(int tag);
    // The five operation views in Tag order 1, 2, 3, 4, 40.
    std::vector<TDataGrid*> OperationViews();

    // -- kind views --------------------------------------------------------------------------
    TDataVidGrid VidRashodView;
    TDataVidGrid VidDohodView;
    TDataVidGrid* CurrentVidView() const { return FCurrentVidView; }
    TDataVidGrid* SwitchCurrentVidView(TDataVidGrid* view);
    // The kind view a kind grid's Tag shows (the expense kinds for 5, 11 and
    // -10, the income kinds for 6, 10 and -11); nullptr for other Tags.
    TDataVidGrid* KindViewByTag(int tag);

    // -- grids the model keeps in step besides the views' own ------------------------------------
    TGridLink VidRashodGrid;      // the kind grids beside the expenses, incomes and both plans
    TGridLink VidDohodGrid;
    TGridLink VidPlanGrid;
    TGridLink VidPlanDohodGrid;
    TGridLink VozvratDolgGrid;    // the one grid every repayment record shows in
    TGridLink BaseUserGrid;       // the bases grid of the log-in form

    // -- running totals (base-purse units) -----------------------------------------------------
    long double LentTotal = 0;           // all lent debts
    long double TodayLentTotal = 0;      // lent debts dated today
    long double LentFilterTotal = 0;     // lent debts among the filtered rows
    long double PursesTotal = 0;         // all purses
    long double BorrowedRepaidTotal = 0; // repayments of borrowed debts
    long double LentRepaidTotal = 0;     // repayments of lent debts

    // -- totals tables ------------------------------------------------------------------------
    RefPtr<TMemTable> LentPurseTotals;       // (purse, lent sum)
    RefPtr<TMemTable> TodayLentPurseTotals;
    RefPtr<TMemTable> PurseBalances;         // (name, balance) shown under the tables
    RefPtr<TMemTable> DebtFilterLent;        // (purse, sum) of filtered lent debts
    RefPtr<TMemTable> DebtFilterBorrowed;    // (purse, sum) of filtered borrowed debts
    RefPtr<TMemTable> DebtFilterRows;        // rows of the debts page's filter totals grid
    RefPtr<TMemTable> DebtFilterSpare;
    RefPtr<TMemTable> BorrowedRepaidPurse;   // (purse, repaid) of borrowed debts
    RefPtr<TMemTable> LentRepaidPurse;       // (purse, repaid) of lent debts
    // THE PURSE TABLE: the purses view's rows (name, rate, balance, base flag).
    TMemTable* PurseTable() const { return PurseView.Table.get(); }
    void EnsureTotalsTables();

    // -- purses ----------------------------------------------------------------------------
    QString BasePurseName;  // "рубль" by default

    // -- editing and search ------------------------------------------------------------------
    int HelperIndex = -1;
    QPoint EditRecordCell{-1, -1};
    QPoint CellA{-1, -1};
    QPoint CellB{-1, -1};
    int FilterModeChosen = 0;
    int FilterModeApplied = 0;
    double PickerDateFrom = 0;
    double PickerDateTo = 0;
    bool SearchActive = false;
    int SearchMatchIndex = 0;
    std::vector<QPoint> SearchMatches;   // (column, row)
    bool KindSearchActive = false;
    QPoint KindSearchCell{-1, -1};
    QString KindSearchPrefix;            // what was typed to find it
    bool SortMenuUsed = false;

    // -- log-in ------------------------------------------------------------------------------
    bool BaseGridFlag = false;
    QString UserName;           // the logged-in user
    QString BaseName;           // the user's base
    QString BaseFolder;         // <data root>/BASE/<base name>
    bool Administrator = false;
    RefPtr<TMemTable> BaseUserTable;    // "baseuser"
    RefPtr<TMemTable> UserTableCopy;
    int UserEditedRow = -1;
    QString EditedBaseName;

    // -- settings ---------------------------------------------------------------------------------
    RefPtr<TIniStorage> SettingsIni;    // the base's settings file
    RefPtr<TIniFile> LastUserIni;       // "LastUser" in BASE

    // -- backup --------------------------------------------------------------------------------------
    QString ArchiveFileName;
    RefPtr<TMemTable> BackupTable;
    bool ArchiveFlag1 = false;
    bool ArchiveFlag2 = false;
    QString DataRoot;           // holds BASE

    // -- debts and repayments ------------------------------------------------------------------------
    long double DebtResult1 = 0;
    long double DebtResult2 = 0;
    // One record per debt that has a repayment table; the debt row's hidden
    // field holds its index. Records are held by pointer so the current view
    // may point at one while others are added.
    std::vector<std::unique_ptr<TDataGrid>> Repayments;
    int RepaymentShown = -1;
    TDataGrid* RepaymentView(int index) const;

    // -- started programs and the help file -----------------------------------------------------
    // Set from their stored values when the information dialog is created
    // (the program does so at start-up): the file names the hand-offs start,
    // in the program's folder unless a folder is given (tests do), their
    // titles, and the help file F1 opens from the program's folder.
    QString ExportProgram;
    QString ExportFolder;
    QString PrinterProgram;
    QString PrinterFolder;
    QString ExportTitle;
    QString PrinterTitle;
    QString HelpFileName;

    // -- flags -------------------------------------------------------------------------------------
    int GraphState = 0;
    bool PurseTableLoaded = false;
    bool UserTableLoaded = false;

private:
    TDataGrid* FCurrentView = nullptr;
    TDataVidGrid* FCurrentVidView = nullptr;
};

// The global state object (asserts when the unit has not started).
TMyType& MyType();
bool MyTypeStarted();

// Counted unit start-up: the first Initialize creates the state object, the
// matching last Finalize frees it.
void MyTypeUnit_Initialize();
void MyTypeUnit_Finalize();
