/*
 * Keeps one fixed catalog of the program's tables, found by tag or file name, and builds column
 * captions, layouts and grid settings from it. It also supplies today's date with a replaceable
 * source, and row helpers that read and write fields while turning data errors into empty results
 * or rebuilt records. TDataGrid and TDataVidGrid cache row and column counts until a grid is
 * attached, and map grid rows to table rows. TMyType holds every view and totals table as one
 * shared object. MyTypeUnit_Initialize must run before MyType() is used, and each call must be
 * matched by MyTypeUnit_Finalize.
 */
#include "MyTypeUnit.h"

#include "ModelTexts.h"

#include "kdIniFile.h"
#include "wpExceptions.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

using namespace ModelTexts;

// Each weight array has one entry per character of its catalog entry's Layout (7 for "DVVICSP", 9
// for "KDDSICSOP"), and SetupTableView copies it into the view's WidthWeights, so a layout change
// needs a matching change here.
constexpr int RashodWeights[] = {1, 2, 2, 1, 1, 2, 2};
constexpr int DohodWeights[] = {1, 2, 1, 1, 2, 2};
constexpr int DolgWeights[] = {1, 1, 1, 2, 1, 1, 1, 1, 1};
constexpr int PlanWeights[] = {2, 2, 1, 1, 1, 1, 2, 2};
constexpr int PlanDohodWeights[] = {2, 1, 1, 1, 1, 2, 2};
constexpr int VozvratWeights[] = {1, 1, 1, 1};
// Purses, transfers and users have no weights of their own: every column counts once.
constexpr int PurseWeights[] = {1, 1, 1};
constexpr int TransferWeights[] = {1, 1, 1, 1, 1, 1, 1};
constexpr int UserWeights[] = {1, 1, 1};

// -- the catalog --------------------------------------------------------------

// Built once from constants; no side effects, so a function-local table.
const std::array<TTableCatalogEntry, 12>& Catalog()
{
    // Built on the first call and then shared. Members an entry leaves out keep their default
    // values. Entries with no Layout (baseuser and the two kind tables) are skipped by
    // SetupTableView, and FieldCount can exceed the Layout length when a record carries hidden
    // fields.
    static const std::array<TTableCatalogEntry, 12> catalog = {
        TTableCatalogEntry{.Tag = TagRashod, .FileName = u"rashod", .Layout = u"DVVICSP", .Captions = RashodCaptions,
                           .SumCol = 3, .DateCol = 0, .LastKeyCol = 2, .Weights = RashodWeights, .PurseCol = 4,
                           .FieldCount = 7, .Operation = true, .RowMapped = true, .Sortable = true,
                           .NewRowDated = true, .PurseEffect = -1, .EditMovesPurse = true, .KindTag = TagVidRashod,
                           .KindCol = 1, .NameCol = 2, .UserCol = 6, .Page = PageRashod,
                           .NameInMessages = TableNameRashod},
        TTableCatalogEntry{.Tag = TagDohod, .FileName = u"dohod", .Layout = u"DVICSP", .Captions = DohodCaptions,
                           .SumCol = 2, .DateCol = 0, .LastKeyCol = 1, .Weights = DohodWeights, .PurseCol = 3,
                           .FieldCount = 6, .Operation = true, .RowMapped = true, .Sortable = true,
                           .NewRowDated = true, .PurseEffect = 1, .EditMovesPurse = true, .KindTag = TagVidDohod,
                           .KindCol = 1, .UserCol = 5, .Page = PageDohod, .NameInMessages = TableNameDohod},
        // Debts: hidden field 9 is the repayment index.
        TTableCatalogEntry{.Tag = TagDolg, .FileName = u"dolg", .Layout = u"KDDSICSOP", .Captions = DolgCaptions,
                           .SumCol = 4, .DateCol = 1, .LastKeyCol = 2, .Weights = DolgWeights, .PurseCol = 5,
                           .FieldCount = 10, .Operation = true, .Debts = true, .RowMapped = true, .Sortable = true,
                           .PurseEffect = 1, .KindCol = 0, .NameCol = 3, .UserCol = 8, .Page = PageDolg,
                           .NameInMessages = TableNameDolg},
        TTableCatalogEntry{.Tag = TagPlan, .FileName = u"planrashod", .Layout = u"VVDDICSP", .Captions = PlanCaptions,
                           .SumCol = 4, .DateCol = 2, .LastKeyCol = 1, .Weights = PlanWeights, .PurseCol = 5,
                           .FieldCount = 8, .Operation = true, .RowMapped = true, .Sortable = true,
                           .KindTag = TagVidRashod, .KindCol = 0, .NameCol = 1, .UserCol = 7, .Page = PagePlan,
                           .NameInMessages = TableNamePlan},
        TTableCatalogEntry{.Tag = TagPlanDohod, .FileName = u"plandohod", .Layout = u"VDDICSP",
                           .Captions = PlanDohodCaptions, .SumCol = 3, .DateCol = 1, .LastKeyCol = 1,
                           .Weights = PlanDohodWeights, .PurseCol = 4, .FieldCount = 7, .Operation = true,
                           .RowMapped = true, .Sortable = true, .KindTag = TagVidDohod, .KindCol = 0, .UserCol = 6,
                           .Page = PagePlan, .NameInMessages = TableNamePlanDohod},
        // Repayments of one debt: the file names are "Debt/debt" + the debt's index.
        TTableCatalogEntry{.Tag = TagVozvrat, .FileName = u"Debt/debt", .Layout = u"DICN", .Captions = VozvratCaptions,
                           .SumCol = 1, .DateCol = 0, .LastKeyCol = 2, .Weights = VozvratWeights, .PurseCol = 2,
                           .FieldCount = 4, .RowMapped = true, .PurseEffect = 1, .Page = PageDolg,
                           .NameInMessages = TableNameVozvrat},
        // Purses: name and rate are required; hidden field 3 is the base flag.
        TTableCatalogEntry{.Tag = TagPurse, .FileName = u"purse", .Layout = u"SII", .Captions = PurseCaptions,
                           .LastKeyCol = 1, .Weights = PurseWeights, .PurseCol = 0, .FieldCount = 4},
        // Transfers: date and both purses with the first rate are required.
        TTableCatalogEntry{.Tag = TagTransfer, .FileName = u"transfer_purse", .Layout = u"DCICIIS",
                           .Captions = TransferCaptions, .DateCol = 0, .LastKeyCol = 3, .Weights = TransferWeights,
                           .PurseCol = TransferFromCol, .FieldCount = 7, .Sortable = true, .NewRowDated = true,
                           .PurseEffect = 1, .NameInMessages = TableNameTransfer},
        // Users: hidden field 3 is the password digest.
        TTableCatalogEntry{.Tag = TagUser, .FileName = u"user", .Shared = true, .Layout = u"SBA",
                           .Captions = UserCaptions, .LastKeyCol = 2, .Weights = UserWeights, .FieldCount = 4},
        TTableCatalogEntry{.Tag = TagBaseUser, .FileName = u"baseuser", .Shared = true, .LastKeyCol = 0,
                           .FieldCount = 1},
        TTableCatalogEntry{.Tag = TagVidRashod, .FileName = u"vidrashod", .Kinds = true},
        TTableCatalogEntry{.Tag = TagVidDohod, .FileName = u"viddohod", .Kinds = true},
    };
    return catalog;
}

// The kind grids read the kind table of their Tag's entry.
constexpr std::pair<int, int> KindGridTables[] = {
    {TagVidPlan, TagVidRashod},
    {TagBaseVidRashod, TagVidRashod},
    {TagVidPlanDohod, TagVidDohod},
    {TagBaseVidDohod, TagVidDohod},
};

// Uses the local current date only, so the result is always a whole day number with no time
// fraction; for example, 31.12.1899 gives 1.
double RealToday()
{
    // Serial 0 is 30.12.1899, Julian day 2415019.
    return double(QDate::currentDate().toJulianDay() - 2415019);
}

// When set, TodayDate returns this function's value instead of the clock; SetTodaySource swaps it.
TTodaySource GTodaySource = nullptr;

// Created by the first MyTypeUnit_Initialize and deleted when GMyTypeStarts drops back to zero, so
// nested start and finish pairs share one object.
TMyType* GMyType = nullptr;
int GMyTypeStarts = 0;

} // namespace

// Unknown tags read the value-initialized empty entry from TableTraits.
bool IsOperationTag(int tag)
{
    return TableTraits(tag).Operation;
}

bool IsKindTag(int tag)
{
    return TableTraits(tag).Kinds;
}

// Kind grid tags are first replaced by their kind table's tag, so TagVidPlan finds the vidrashod
// entry. Then a linear scan returns the first match, or nullptr.
const TTableCatalogEntry* CatalogByTag(int tag)
{
    // The kind grids share the entries of their files.
    for (const auto& [grid, table] : KindGridTables)
        if (tag == grid)
            tag = table;
    for (const TTableCatalogEntry& e : Catalog())
        if (e.Tag == tag)
            return &e;
    return nullptr;
}

// Never returns null: a missing tag yields one static value-initialized entry, so callers can read
// flags without checking.
const TTableCatalogEntry& TableTraits(int tag)
{
    static const TTableCatalogEntry none{};
    const TTableCatalogEntry* e = CatalogByTag(tag);
    return e ? *e : none;
}

// Catalog entries that set no Page (purse, transfer, user) return the entry's default Page, not
// PageBase; PageBase is only for tags with no entry other than TagAnalis.
int PageOfTag(int tag)
{
    if (const TTableCatalogEntry* e = CatalogByTag(tag))
        return e->Page;
    return tag == TagAnalis ? PageAnalis : PageBase;
}

// Exact, case-sensitive match against the whole name, so a repayment file such as "Debt/debt3"
// does not match the "Debt/debt" entry.
const TTableCatalogEntry* CatalogByFile(QStringView fileName)
{
    for (const TTableCatalogEntry& e : Catalog())
        if (fileName == QStringView(e.FileName))
            return &e;
    return nullptr;
}

std::span<const TTableCatalogEntry> TableCatalog()
{
    return Catalog();
}

// Trims characters with code 32 or below from both ends, then accepts only ASCII digits, with no
// sign. The running value is checked against MaxRows after each digit, so the int64 never
// overflows. For example, " 12 " gives 12, while "1 2", "-1" and an all-blank string fail and
// leave index at -1.
bool ParseRepaymentIndex(const QString& text, int32_t& index)
{
    index = -1;
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    if (b == e)
        return false;
    int64_t value = 0;
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
        if (value > TMemTable::MaxRows)
            return false;
    }
    index = int32_t(value);
    return true;
}

// Gives, for each debt row, the repayment table it owns, or -1. The first pass parses each row's
// repayment field and counts how many rows name each index, capped at 2. The second pass clears
// every row whose index is shared. A blank row takes its own row number, but only if no row names
// that number. For example, fields "2", "" and "" give 2, 1 and -1, because row 2 is already named
// by row 0. A null table gives an empty vector.
std::vector<int32_t> RepaymentTablesOfRows(const TMemTable* debts)
{
    const int32_t count = debts ? debts->RowCount() : 0;
    std::vector<int32_t> tables(size_t(count), -1);
    // How many rows name each table: 0, 1 or more (2).
    std::vector<uint8_t> named;
    // Indexes past the end of named count as unnamed, so lookups never need to grow the vector.
    auto namings = [&named](int32_t index) { return size_t(index) < named.size() ? named[size_t(index)] : 0; };
    std::vector<bool> blank(size_t(count), false);
    for (int32_t r = 0; r < count; ++r) {
        const QString field = ReadField(debts, r, DolgRepaymentField);
        int32_t index;
        if (ParseRepaymentIndex(field, index)) {
            if (size_t(index) >= named.size())
                named.resize(size_t(index) + 1, 0);
            named[size_t(index)] = std::min<uint8_t>(named[size_t(index)] + 1, 2);
            tables[size_t(r)] = index;
        } else {
            // A non-blank field that is not a valid index stays at -1; an empty field counts as
            // blank.
            blank[size_t(r)] = std::all_of(field.cbegin(), field.cend(), [](QChar c) { return c.unicode() <= 32; });
        }
    }
    for (int32_t r = 0; r < count; ++r) {
        if (tables[size_t(r)] >= 0 && namings(tables[size_t(r)]) > 1)
            tables[size_t(r)] = -1;
        else if (blank[size_t(r)] && namings(r) == 0)
            tables[size_t(r)] = r;
    }
    return tables;
}

QString LayoutByTag(int tag)
{
    const TTableCatalogEntry* e = CatalogByTag(tag);
    // Returns an empty string for unknown tags and for entries with no Layout.
    return e && e->Layout ? QString::fromUtf16(e->Layout) : QString();
}

namespace {
// Each pointer is read up to its terminating null.
QStringList ToList(std::span<const char16_t* const> texts)
{
    QStringList list;
    list.reserve(qsizetype(texts.size()));
    for (const char16_t* t : texts)
        list.append(QString::fromUtf16(t));
    return list;
}
} // namespace

QStringList PageButtonCaptions()
{
    return ToList(PageButtons);
}

QStringList PageTitles()
{
    return ToList(PageTitleTexts);
}

QStringList KindTableTitles()
{
    return ToList(KindTitles);
}

QStringList ColumnCaptions(int tag)
{
    const TTableCatalogEntry* e = CatalogByTag(tag);
    // Kind grid tags resolve to kind entries, which carry no captions of their own.
    return e ? ToList(e->Captions) : QStringList();
}

// ---------------------------------------------------------------------------
// Today

double TodayDate()
{
    return GTodaySource ? GTodaySource() : RealToday();
}

// Returns the previous source so the caller can restore it; passing nullptr goes back to the real
// clock.
TTodaySource SetTodaySource(TTodaySource source)
{
    TTodaySource old = GTodaySource;
    GTodaySource = source;
    return old;
}

// ---------------------------------------------------------------------------
// Fields

QString ReadField(const TTableRow* row, int32_t index)
{
    // A null row and an unreadable field both give an empty string, so this cannot tell them apart
    // from a truly empty field; FieldUnreadable can.
    if (!row)
        return QString();
    try {
        return row->GetField(index);
    } catch (const EDataError&) {
        return QString();
    }
}

QString ReadField(const TMemTable* table, int32_t row, int32_t index)
{
    return table ? ReadField(table->GetRow(row), index) : QString();
}

// Returns 0 both for a null row and for a record whose field count cannot be read.
int32_t ReadFieldCount(const TTableRow* row)
{
    if (!row)
        return 0;
    try {
        return row->FieldCount();
    } catch (const EDataError&) {
        return 0;
    }
}

// The field is decoded and thrown away only to see whether it throws; a null row or a negative
// index reports false.
bool FieldUnreadable(const TTableRow* row, int32_t index)
{
    if (!row || index < 0)
        return false;
    try {
        (void)row->GetField(index);
        return false;
    } catch (const EDataError&) {
        return true;
    }
}

// Checks only the stored byte size, so no decoding happens. A null row counts as empty, and a size
// that cannot be read counts as not empty.
bool FieldIsEmpty(const TTableRow* row, int32_t index)
{
    // Stored bytes, readable or not, are never empty: no need to decode them.
    if (!row)
        return true;
    try {
        return row->FieldByteSize(index) == 0;
    } catch (const EDataError&) {
        return false;
    }
}

// Decodes fields in order and stops at the first EDataError; a null row reports false.
bool RowHasUnreadableField(const TTableRow* row)
{
    if (!row)
        return false;
    try {
        const int32_t n = row->FieldCount();
        for (int32_t i = 0; i < n; ++i)
            (void)row->GetField(i);
        return false;
    } catch (const EDataError&) {
        return true;
    }
}

// The record counts as whole when its size can be worked out without an EDataError.
bool RecordIsWhole(const TTableRow* row)
{
    if (!row)
        return false;
    try {
        (void)row->RecordSize();
        return true;
    } catch (const EDataError&) {
        return false;
    }
}

// Only grows the count and never shrinks it. If the record is damaged, it is rewritten with
// exactly count fields: unreadable ones become empty, and any beyond count are dropped. A write
// error returns false, and other exceptions pass through.
bool EnsureFieldCount(TTableRow* row, int32_t count)
{
    if (!row)
        return false;
    try {
        if (row->FieldCount() < count)
            row->SetFieldCount(count);
        return true;
    } catch (const EDataError&) {
        // A damaged record: rebuilt from what can be read of it.
    } catch (const EStreamWriteError&) {
        return false;
    }
    return WriteTextFields(row, ReadableFields(row, count));
}

// Unlike EnsureFieldCount, this sets the exact count, so it can drop trailing fields, and it has
// no rebuild fallback.
bool FitFieldCount(TTableRow* row, int32_t count)
{
    if (!row)
        return false;
    try {
        row->SetFieldCount(count);
        return true;
    } catch (const EDataError&) {
    } catch (const EStreamWriteError&) {
    }
    return false;
}

// First grows the record to index + 1 fields, then writes. If SetField hits damaged data, the
// record is rebuilt from its readable fields, at least index + 1 of them, with the new text in
// place; unreadable fields come back empty.
bool WriteField(TTableRow* row, int32_t index, QStringView text)
{
    if (!row || index < 0)
        return false;
    if (!EnsureFieldCount(row, index + 1))
        return false;
    try {
        row->SetField(index, text);
        return true;
    } catch (const EDataError&) {
    } catch (const EStreamWriteError&) {
        return false;
    }
    // The record was damaged beyond the fields it kept: rebuild it whole.
    QStringList fields = ReadableFields(row, std::max(ReadFieldCount(row), index + 1));
    fields[index] = text.toString();
    return WriteTextFields(row, fields);
}

// Always returns exactly count entries (none for a negative count); unreadable fields and a null
// row give empty strings.
QStringList ReadableFields(const TTableRow* row, int32_t count)
{
    QStringList fields;
    fields.reserve(std::max(count, 0));
    for (int32_t i = 0; i < count; ++i)
        fields.append(ReadField(row, i));
    return fields;
}

// Encodes each field with WideToUtf8 and replaces the record's fields with the whole list. Any
// Exception turns into false.
bool WriteTextFields(TTableRow* row, const QStringList& fields)
{
    if (!row)
        return false;
    QList<QByteArray> bytes;
    bytes.reserve(fields.size());
    for (const QString& field : fields)
        bytes.append(WideToUtf8(field));
    try {
        row->WriteFields(bytes, int32_t(bytes.size()));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Adds the row first and copies the raw field bytes. If the source is damaged, it falls back to a
// text copy of its readable fields; a null source gives a row with no fields. On any failure, the
// added row is removed again so the table's row count is unchanged.
TTableRow* AppendCopyOf(TMemTable* table, const TTableRow* from)
{
    if (!table || table->RowCount() >= TMemTable::MaxRows)
        return nullptr;
    TTableRow* to = table->AddRow();
    try {
        QList<QByteArray> fields;
        const int32_t n = from ? from->FieldCount() : 0;
        if (from)
            from->ReadFields(fields, n);
        to->WriteFields(fields, n);
        return to;
    } catch (const EDataError&) {
        // Damaged beyond its fields: what can be read of it.
        if (WriteTextFields(to, ReadableFields(from, ReadFieldCount(from))))
            return to;
    } catch (const EStreamWriteError&) {
    }
    // Assumes AddRow appended at the end, so the last row is the one just added.
    table->DeleteRow(table->RowCount() - 1);
    return nullptr;
}

// Same add-then-undo pattern as AppendCopyOf; the row is kept only if it could be given count
// fields.
TTableRow* AppendEmptyRow(TMemTable* table, int32_t count)
{
    if (!table || table->RowCount() >= TMemTable::MaxRows)
        return nullptr;
    TTableRow* row = table->AddRow();
    if (!EnsureFieldCount(row, count)) {
        table->DeleteRow(table->RowCount() - 1);
        return nullptr;
    }
    return row;
}

// ---------------------------------------------------------------------------
// TDataGrid

int TDataGrid::GridRowCount() const
{
    // An attached grid's own count wins; otherwise the cached count is returned.
    return Grid ? Grid->RowCount() : FGridRows;
}

// For example, 0 or 1 becomes 2.
void TDataGrid::SetGridRowCount(int count)
{
    // The title row and at least one row below it, as the grid itself keeps.
    FGridRows = std::max(count, 2);
    if (Grid)
        Grid->SetRowCount(FGridRows);
}

// Pushes the cached row count into the newly attached grid; an empty link only detaches.
void TDataGrid::AttachGrid(const TGridLink& grid)
{
    Grid = grid;
    if (Grid)
        Grid->SetRowCount(FGridRows);
}

// RowMap holds table rows counted from 1, with 0 meaning no row, and grid row 0 is the title. For
// example, RowMap[3] = 5 gives table row 4. Anything out of range, unmapped or past the table's
// end gives -1.
int32_t TDataGrid::TableRowOf(int gridRow) const
{
    if (gridRow < 1 || gridRow >= int(RowMap.size()))
        return -1;
    const int32_t r = RowMap[size_t(gridRow)] - 1;
    return Table && r >= 0 && r < Table->RowCount() ? r : -1;
}

TTableRow* TDataGrid::RowOf(int gridRow) const
{
    const int32_t r = TableRowOf(gridRow);
    return r >= 0 ? Table->GetRow(r) : nullptr;
}

// Builds the identity map with a title slot: count 4 gives {0, 1, 2, 3}, so grid row 2 shows table
// row 1. The map always has at least the title entry.
void TDataGrid::ResetRowMap(int count)
{
    count = std::max(count, 1);
    RowMap.assign(size_t(count), 0);
    for (int r = 1; r < count; ++r)
        RowMap[size_t(r)] = r;
}

// Out-of-range cells and a missing grid are ignored without error.
void TDataGrid::InvalidateCell(int col, int gridRow) const
{
    if (Grid && col >= 0 && col < Grid->ColCount() && gridRow >= 0 && gridRow < Grid->RowCount())
        Grid->InvalidateCell(col, gridRow);
}

void TDataGrid::InvalidateRow(int gridRow) const
{
    if (Grid && gridRow >= 0 && gridRow < Grid->RowCount())
        Grid->InvalidateRow(gridRow);
}

void TDataGrid::Repaint() const
{
    if (Grid)
        Grid->InvalidateGrid();
}

// Creates only the missing tables, so existing contents survive repeated calls; ReleaseStores
// drops all six references.
void TDataGrid::EnsureStores()
{
    for (RefPtr<TMemTable>* store : {&Table, &PurseTotals, &TodayPurseTotals, &TotalsRows, &PurseFilterSums,
                                     &FilterTotals})
        if (!*store)
            *store = MakeRef<TMemTable>();
}

void TDataGrid::ReleaseStores()
{
    for (RefPtr<TMemTable>* store : {&Table, &PurseTotals, &TodayPurseTotals, &TotalsRows, &PurseFilterSums,
                                     &FilterTotals})
        *store = nullptr;
}

// ---------------------------------------------------------------------------
// TDataVidGrid

int TDataVidGrid::GridColCount() const
{
    return Grid ? Grid->ColCount() : FGridCols;
}

void TDataVidGrid::SetGridColCount(int count)
{
    // At least one column is kept.
    FGridCols = std::max(count, 1);
    if (Grid)
        Grid->SetColCount(FGridCols);
}

int TDataVidGrid::GridRowCount() const
{
    return Grid ? Grid->RowCount() : FGridRows;
}

void TDataVidGrid::SetGridRowCount(int count)
{
    // The same minimum of a title row plus one row as TDataGrid.
    FGridRows = std::max(count, 2);
    if (Grid)
        Grid->SetRowCount(FGridRows);
}

void TDataVidGrid::Repaint() const
{
    if (Grid)
        Grid->InvalidateGrid();
}

// ---------------------------------------------------------------------------

void SetupTableView(TDataGrid& view, int tag)
{
    const TTableCatalogEntry* e = CatalogByTag(tag);
    if (!e || !e->Layout)
        return;
    view.Tag = tag;
    view.Captions = ToList(e->Captions);
    view.Layout = QString::fromUtf16(e->Layout);
    view.ColWidths.assign(size_t(e->ColCount()), 0);
    view.WidthWeights.assign(e->Weights.begin(), e->Weights.end());
    view.LastCol = tag == TagVozvrat ? -1 : e->ColCount() - 1;
    view.SumCol = std::max(e->SumCol, 0);
    view.DateCol = std::max(e->DateCol, 0);
    view.LastKeyCol = std::max(e->LastKeyCol, 0);
    view.SortColumn = view.DateCol;
    view.SortDirection = 1;
    view.FilterMode = 0;
    view.FilterTotal = 0;
    view.Reserved = 0;
    view.FilterActive = false;
    view.SetupDate = TodayDate();
    if (view.FileName.isEmpty() && tag != TagVozvrat)
        view.FileName = QString::fromUtf16(e->FileName);
    view.EnsureStores();
    // The row map and grid size are built only for a fresh view, one row per table row plus the
    // title, so calling this again keeps an existing mapping.
    if (view.RowMap.empty()) {
        view.ResetRowMap(view.Table->RowCount() + 1);
        view.SetGridRowCount(view.Table->RowCount() + 1);
    }
}

// ---------------------------------------------------------------------------
// TMyType

TMyType::TMyType() : BasePurseName(QStringLiteral(u"рубль"))
{
}

TMyType::~TMyType() = default;

// Returns the previous view so the caller can restore it; no ownership changes hands.
TDataGrid* TMyType::SwitchCurrentView(TDataGrid* view)
{
    TDataGrid* old = FCurrentView;
    FCurrentView = view;
    return old;
}

TDataVidGrid* TMyType::SwitchCurrentVidView(TDataVidGrid* view)
{
    TDataVidGrid* old = FCurrentVidView;
    FCurrentVidView = view;
    return old;
}

// TagVozvrat gives the repayment view chosen by RepaymentShown, or null when that index is out of
// range. Kind tags give null here and are handled by KindViewByTag.
TDataGrid* TMyType::ViewByTag(int tag)
{
    switch (tag) {
    case TagRashod: return &RashodView;
    case TagDohod: return &DohodView;
    case TagDolg: return &DolgView;
    case TagPlan: return &PlanView;
    case TagPlanDohod: return &PlanDohodView;
    case TagTransfer: return &TransferView;
    case TagPurse: return &PurseView;
    case TagUser: return &UserView;
    case TagAnalis: return &AnalisView;
    case TagVozvrat: return RepaymentView(RepaymentShown);
    default: return nullptr;
    }
}

// Goes through TableTraits so that grid tags such as TagVidPlan or TagBaseVidDohod resolve to
// their kind table's view.
TDataVidGrid* TMyType::KindViewByTag(int tag)
{
    switch (TableTraits(tag).Tag) {
    case TagVidRashod: return &VidRashodView;
    case TagVidDohod: return &VidDohodView;
    default: return nullptr;
    }
}

// These five are exactly the catalog entries marked Operation.
std::vector<TDataGrid*> TMyType::OperationViews()
{
    return {&RashodView, &DohodView, &DolgView, &PlanView, &PlanDohodView};
}

// Bounds-checked; the returned pointer stays owned by Repayments.
TDataGrid* TMyType::RepaymentView(int index) const
{
    return index >= 0 && index < int(Repayments.size()) ? Repayments[size_t(index)].get() : nullptr;
}

// Creates only the totals tables that are still missing, so existing contents are kept.
void TMyType::EnsureTotalsTables()
{
    for (RefPtr<TMemTable>* store :
         {&LentPurseTotals, &TodayLentPurseTotals, &PurseBalances, &DebtFilterLent, &DebtFilterBorrowed,
          &DebtFilterRows, &DebtFilterSpare, &BorrowedRepaidPurse, &LentRepaidPurse})
        if (!*store)
            *store = MakeRef<TMemTable>();
}

// ---------------------------------------------------------------------------

TMyType& MyType()
{
    // Valid only between the first MyTypeUnit_Initialize and the matching last
    // MyTypeUnit_Finalize.
    KD_ASSERT(GMyType != nullptr, "MyTypeUnit is not started");
    return *GMyType;
}

bool MyTypeStarted()
{
    return GMyType != nullptr;
}

void MyTypeUnit_Initialize()
{
    // Only the first of nested calls creates the object; later ones just count.
    if (GMyTypeStarts++ == 0)
        GMyType = new TMyType();
}

void MyTypeUnit_Finalize()
{
    // A Finalize with no start left is ignored, and only the last matching call deletes the
    // object.
    if (GMyTypeStarts > 0 && --GMyTypeStarts == 0) {
        delete GMyType;
        GMyType = nullptr;
    }
}
