#include "TableSortUnit.h"

#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"

#include "kdUTF8.h"
#include "wpExceptions.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

TTableSortert* GTableSortert = nullptr;
int GTableSortStarts = 0;

// A date cell's value: 0 for "", " " and what is no date.
long double DateValue(const QString& cell)
{
    if (cell.isEmpty() || cell == QLatin1String(" "))
        return 0;
    double d = 0;
    if (!OperationsWithNumbers().ParseDate(cell, d) || !std::isfinite(d))
        return 0;
    return d;
}

// A number cell's value: 0 for "", " ", "-" and what is no number. The
// parser takes no "nan" or "inf"; a value that is not finite would still
// break the order, so it never gets through.
long double NumberValue(const QString& cell)
{
    if (cell.isEmpty() || cell == QLatin1String(" ") || cell == QLatin1String("-"))
        return 0;
    long double v = 0;
    if (!OperationsWithNumbers().ParseNumber(cell, v) || !std::isfinite(v))
        return 0;
    return v;
}

int Sign(long double a, long double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

void ReportUnknownKind()
{
    ReportAssertion(QString::fromUtf16(ModelTexts::UnknownCompareMethod).toStdString(), "TableSortUnit",
                    __LINE__);
}

} // namespace

int32_t CompareKindOfLetter(QChar letter)
{
    switch (letter.unicode()) {
    case u'D': return CompareDate;
    case u'I': return CompareNumber;
    default: return CompareText;
    }
}

int CompareOrdinal(const QString& a, const QString& b)
{
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype k = 0; k < n; ++k)
        if (pa[k] != pb[k])
            return pa[k] < pb[k] ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// ---------------------------------------------------------------------------

int32_t TTableSortert::GetCount() const
{
    return Table ? Table->RowCount() : 0;
}

int32_t TTableSortert::Compare(int32_t i, int32_t j) const
{
    const QString a = ReadField(Table.get(), i, SortColumn);
    const QString b = ReadField(Table.get(), j, SortColumn);
    int32_t r;
    switch (Kind) {
    case CompareText: r = CompareOrdinal(a, b); break;
    case CompareDate: r = Sign(DateValue(a), DateValue(b)); break;
    case CompareNumber: r = Sign(NumberValue(a), NumberValue(b)); break;
    default: ReportUnknownKind(); return 0;
    }
    if (r == 0) {
        const int32_t ii = i < int32_t(RowIndex.size()) ? RowIndex[size_t(i)] : i;
        const int32_t jj = j < int32_t(RowIndex.size()) ? RowIndex[size_t(j)] : j;
        r = ii < jj ? -1 : (ii > jj ? 1 : 0);
    }
    return Descending ? -r : r;
}

int32_t TTableSortert::CompareKey(const void*, int32_t) const
{
    return 0;
}

void TTableSortert::Exchange(int32_t i, int32_t j)
{
    if (!Table || i == j)
        return;
    int32_t ni = ReadFieldCount(Table->GetRow(i));
    int32_t nj = ReadFieldCount(Table->GetRow(j));
    ExchangeRows(i, j, ni, nj);
}

void TTableSortert::ExchangeRows(int32_t i, int32_t j, int32_t& ni, int32_t& nj)
{
    Table->SwapRows(i, j);
    // Both rows end with the larger field count, as a field-by-field swap
    // leaves them; a record whose fields cannot be walked keeps its bytes.
    if (ni < nj && RecordIsWhole(Table->GetRow(j)))
        EnsureFieldCount(Table->GetRow(j), nj);
    else if (nj < ni && RecordIsWhole(Table->GetRow(i)))
        EnsureFieldCount(Table->GetRow(i), ni);
    ni = nj = std::max(ni, nj);
    if (i < int32_t(RowIndex.size()) && j < int32_t(RowIndex.size()))
        std::swap(RowIndex[size_t(i)], RowIndex[size_t(j)]);
}

void TTableSortert::GrowRowIndex()
{
    const int32_t count = GetCount();
    if (int32_t(RowIndex.size()) < count) {
        const int32_t old = int32_t(RowIndex.size());
        RowIndex.resize(size_t(count));
        std::iota(RowIndex.begin() + old, RowIndex.end(), old);
    }
}

void TTableSortert::SortRange(int32_t lo, int32_t hi)
{
    lo = std::max<int32_t>(lo, 0);
    hi = std::min<int32_t>(hi, GetCount() - 1);
    if (hi <= lo)
        return;
    if (Kind != CompareText && Kind != CompareDate && Kind != CompareNumber) {
        ReportUnknownKind();
        return;
    }
    GrowRowIndex();
    const int32_t n = hi - lo + 1;
    const size_t count = static_cast<size_t>(n);

    // order[k]: the position (relative to lo) of the row that goes to lo + k.
    std::vector<int32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    const int32_t* index = RowIndex.data() + lo;
    auto tie = [index](int32_t a, int32_t b) { return index[a] < index[b]; };
    if (Kind == CompareText) {
        std::vector<QString> keys(count);
        for (int32_t k = 0; k < n; ++k)
            keys[size_t(k)] = ReadField(Table.get(), lo + k, SortColumn);
        auto less = [&](int32_t a, int32_t b) {
            const int c = CompareOrdinal(keys[size_t(a)], keys[size_t(b)]);
            return c != 0 ? c < 0 : tie(a, b);
        };
        if (Descending)
            std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return less(b, a); });
        else
            std::sort(order.begin(), order.end(), less);
    } else {
        std::vector<long double> keys(count);
        for (int32_t k = 0; k < n; ++k) {
            const QString cell = ReadField(Table.get(), lo + k, SortColumn);
            keys[size_t(k)] = Kind == CompareDate ? DateValue(cell) : NumberValue(cell);
        }
        auto less = [&](int32_t a, int32_t b) {
            const long double x = keys[size_t(a)];
            const long double y = keys[size_t(b)];
            return x != y ? x < y : tie(a, b);
        };
        if (Descending)
            std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return less(b, a); });
        else
            std::sort(order.begin(), order.end(), less);
    }

    // Exchange the rows into that order. at[p]: which original row is now at
    // p; where[r]: where original row r is now; fields[p]: the field count
    // of the row now at p.
    std::vector<int32_t> at(count);
    std::vector<int32_t> where(count);
    std::vector<int32_t> fields(count);
    std::iota(at.begin(), at.end(), 0);
    std::iota(where.begin(), where.end(), 0);
    for (int32_t k = 0; k < n; ++k)
        fields[size_t(k)] = ReadFieldCount(Table->GetRow(lo + k));
    for (int32_t p = 0; p < n; ++p) {
        const int32_t wanted = order[size_t(p)];
        const int32_t from = where[size_t(wanted)];
        if (from == p)
            continue;
        ExchangeRows(lo + p, lo + from, fields[size_t(p)], fields[size_t(from)]);
        const int32_t displaced = at[size_t(p)];
        at[size_t(from)] = displaced;
        where[size_t(displaced)] = from;
        at[size_t(p)] = wanted;
        where[size_t(wanted)] = p;
    }
}

void TTableSortert::SortAllButLast()
{
    const int32_t count = GetCount();
    RowIndex.resize(size_t(std::max(count, 0)));
    std::iota(RowIndex.begin(), RowIndex.end(), 0);
    SortRange(0, count - 2);
}

namespace {

void SortKinds(TDataVidGrid& kinds, bool descending)
{
    if (!kinds.Table)
        return;
    TTableRow* row = kinds.Table->GetRow(kinds.SortColumn);
    const int32_t n = ReadFieldCount(row);
    if (n < 3)
        return;
    // The record is read once and, when the order changes, written once: a
    // write per field would copy the whole record each time, and reading
    // field i walks the fields before it.
    QList<QByteArray> bytes;
    try {
        if (row->ReadFields(bytes, n) != n)
            return;
    } catch (const EDataError&) {
        return;
    }
    // A field that is no valid text reads as the empty name, as everywhere.
    QStringList stored;
    stored.reserve(n);
    for (const QByteArray& field : bytes) {
        try {
            stored.append(Utf8ToWide(field, 0, int32_t(field.size())));
        } catch (const EDataError&) {
            stored.append(QString());
        }
    }
    QStringList names = stored;
    // Names equal by the ordinal comparison are the same text, so any sort
    // gives what the passes of neighbour exchanges give.
    std::sort(names.begin() + 1, names.end(), [descending](const QString& a, const QString& b) {
        const int c = CompareOrdinal(a, b);
        return descending ? c > 0 : c < 0;
    });
    // A place whose name did not change keeps its bytes as they were.
    bool changed = false;
    for (int32_t i = 1; i < n; ++i)
        if (stored[i] != names[i]) {
            bytes[i] = WideToUtf8(names[i]);
            changed = true;
        }
    if (!changed)
        return;
    try {
        row->WriteFields(bytes, n);
    } catch (const Exception&) {
        // The block could not grow: the row keeps its old order.
    }
}

} // namespace

void TTableSortert::SortKindsAscending(TDataVidGrid& kinds)
{
    SortKinds(kinds, false);
}

void TTableSortert::SortKindsDescending(TDataVidGrid& kinds)
{
    SortKinds(kinds, true);
}

// ---------------------------------------------------------------------------

TTableSortert& TableSortert()
{
    KD_ASSERT(GTableSortert != nullptr, "TableSortUnit is not started");
    return *GTableSortert;
}

void TableSortUnit_Initialize()
{
    if (GTableSortStarts++ == 0)
        GTableSortert = new TTableSortert();
}

void TableSortUnit_Finalize()
{
    if (GTableSortStarts > 0 && --GTableSortStarts == 0) {
        GTableSortert->Release();
        GTableSortert = nullptr;
    }
}
