/*
 * Builds a simple case-folding map once at start-up and uses it to fold and compare UTF-16 text
 * without regard to case. InitializeCaseFolding fills a TCharPageTable from run records and
 * full-folding records, then parks it in a global pointer that FinalizeCaseFolding releases; while
 * that pointer is null, every code point folds to itself. The table has one slot per
 * 256-code-point page, and each slot holds a lazily made TCharPage or null; every page made is
 * also chained for freeing. FoldBuffer, FoldString and CompareFolded read surrogate pairs as
 * single code points and pass each one through FoldCodePoint.
 */
#include "kdCaseFolding.h"

#include "wpExceptions.h"

#include <algorithm>
#include <climits>

using namespace kdCaseFoldingRes;

namespace {

// One slot for each 256-code-point page up to U+10FFFF: 0x110000 >> 8 = 0x1100, that is 4352
// slots.
constexpr uint32_t PageTableSize = 0x110000 >> 8;

// Owned table, or null before InitializeCaseFolding and after FinalizeCaseFolding; FoldCodePoint
// and FullFoldingOf check it, so they work at any time.
TCharPageTable* GFolding = nullptr;

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Reads one code point of p[pos, end): a high surrogate joins the low one
// after it only when that low surrogate lies inside the range.
inline uint32_t ReadCodePoint(const char16_t* p, qsizetype& pos, qsizetype end)
{
    // Post-increment leaves pos on the unit after u. For D83D DE00 the pair gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, and pos moves two units. A lone or unpaired surrogate is returned
    // as its own value.
    const char16_t u = p[pos++];
    if (IsHighSurrogate(u) && pos < end && IsLowSurrogate(p[pos]))
        return 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(p[pos++]) - 0xDC00);
    return u;
}

// Brings start into 0..size and then count into 0..size - start. For a string of length 5: start
// -2 becomes 0; start 7 with count 3 becomes start 5 with count 0.
void ClampRange(const QString& s, qsizetype& start, qsizetype& count)
{
    if (start < 0)
        start = 0;
    if (start > s.size())
        start = s.size();
    count = std::clamp<qsizetype>(count, 0, s.size() - start);
}

// Compares n units of a and b after folding. The raw-equal prefix is skipped without lookups,
// because units that are equal stay equal after folding.
int CompareUnits(const char16_t* a, const char16_t* b, qsizetype n)
{
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    // The units are identical throughout, which covers n == 0.
    if (i == n)
        return 0;
    // The units before i are equal in both; a difference in the low half of a
    // pair compares the whole pair. Never step before the start of the range.
    if (i > 0 && IsHighSurrogate(a[i - 1]))
        --i;
    // The step back makes both readers restart on the high surrogate. For D83D DE00 against D83D
    // DE01 the first difference is at i = 1, so i falls to 0 and 0x1F600 is compared with 0x1F601,
    // giving -1. Both strings share the units before i, so ia and ib stay on the same code-point
    // boundaries.
    qsizetype ia = i, ib = i;
    while (ia < n && ib < n) {
        const uint32_t ca = FoldCodePoint(ReadCodePoint(a, ia, n));
        const uint32_t cb = FoldCodePoint(ReadCodePoint(b, ib, n));
        if (ca != cb)
            return int(ca) - int(cb);
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TCharPage

TCharPage::TCharPage(uint32_t pageNumber)
    : PageNumber(pageNumber), PlaneBase((pageNumber << 8) & 0xFF0000)
{
    // The map starts as the identity: each entry holds the low 16 bits of its code point, so
    // PlaneBase + Map[i] is the code point itself. Page 0x1F6 has PlaneBase 0x10000 and entries
    // 0xF600..0xF6FF.
    const uint16_t low = uint16_t((pageNumber << 8) & 0xFFFF);
    for (int i = 0; i < 256; ++i)
        Map[i] = uint16_t(low + i);
}

void TCharPage::SetFullFolding(uint32_t cp, const QString& text)
{
    // FullFoldings is a window over the page offsets FullFirst .. FullFirst + FullUsed - 1, and it
    // grows at either end as needed.
    const int offset = int(cp & 0xFF);
    if (FullUsed == 0) {
        FullFirst = offset;
    } else if (offset < FullFirst) {
        // An offset below the window extends it downward with empty strings. With FullFirst 0x40
        // and FullUsed 1, a new offset 0x3E inserts two entries, so FullUsed becomes 3, FullFirst
        // becomes 0x3E and the new text lands at index 0.
        FullFoldings.insert(0, FullFirst - offset, QString());
        FullUsed += FullFirst - offset;
        FullFirst = offset;
    }
    const int index = offset - FullFirst;
    // An offset above the window extends it upward; the new entries between stay empty.
    if (index >= FullUsed) {
        FullFoldings.resize(index + 1);
        FullUsed = index + 1;
    }
    FullFoldings[index] = text;
}

QString TCharPage::FullFolding(uint32_t cp) const
{
    // Offsets outside the window, and gaps filled with empty strings, both give an empty string.
    const int index = int(cp & 0xFF) - FullFirst;
    return index >= 0 && index < FullUsed ? FullFoldings[index] : QString();
}

// ---------------------------------------------------------------------------
// TCharPageTable

TCharPageTable::TCharPageTable() : FTable(PageTableSize, nullptr) {}

void TCharPageTable::Dispose()
{
    // The chain head and the slots are emptied before any page is released, so the table never
    // points at a freed page.
    TCharPage* page = FFirstPage;
    FFirstPage = nullptr;
    std::fill(FTable.begin(), FTable.end(), nullptr);
    FPageCount = 0;
    while (page) {
        TCharPage* next = page->NextPage;
        page->Release();
        page = next;
    }
    TRefObject::Dispose();
}

TCharPage* TCharPageTable::PageOf(uint32_t cp)
{
    // The slot is a reference into FTable, so a new page is stored in place and pushed onto the
    // front of the chain.
    TCharPage*& slot = FTable[cp >> 8];
    if (!slot) {
        slot = new TCharPage(cp >> 8);
        slot->NextPage = FFirstPage;
        FFirstPage = slot;
        ++FPageCount;
    }
    return slot;
}

void TCharPageTable::AddRuns(const TCaseRun* runs, int count)
{
    // Runs are delta-coded: cp carries over from one run to the next, and each repetition advances
    // it by step before it is mapped.
    uint32_t cp = 0;
    for (int r = 0; r < count; ++r) {
        const TCaseRun& run = runs[r];
        // The sign of count picks the direction of delta: positive maps cp to cp + delta, negative
        // maps it to cp - delta, and |count| is the number of repetitions. For example, cp 64 with
        // step 1, count 3 and delta 32 maps 65, 66 and 67 to 97, 98 and 99.
        const int times = run.count < 0 ? -int(run.count) : int(run.count);
        for (int k = 0; k < times; ++k) {
            cp += run.step;
            KD_ASSERT(cp <= 0x10FFFF, "case run beyond U+10FFFF");
            const uint32_t image = run.count > 0 ? cp + run.delta : cp - run.delta;
            TCharPage* page = PageOf(cp);
            // A page stores only 16-bit images relative to its plane base, so an image in another
            // plane cannot be represented.
            KD_ASSERT((image & 0xFF0000) == page->PlaneBase, "case run leaves its plane");
            // A later run for the same code point overwrites an earlier one.
            page->Map[cp & 0xFF] = uint16_t(image - page->PlaneBase);
        }
    }
}

void TCharPageTable::AddFullFoldings(const TFullFolding* records, int count)
{
    // PageOf may create a page only to hold a full folding; its map stays the identity.
    for (int r = 0; r < count; ++r)
        PageOf(records[r].codePoint)
            ->SetFullFolding(records[r].codePoint, QString::fromUtf16(records[r].text));
}

QString TCharPageTable::FullFolding(uint32_t cp) const
{
    if (cp > 0x10FFFF)
        return QString();
    // Without a page there is no full folding. No page is created here, which keeps the const
    // lookup free of side effects.
    const TCharPage* page = FTable[cp >> 8];
    return page ? page->FullFolding(cp) : QString();
}

// ---------------------------------------------------------------------------
// Start-up

void InitializeCaseFolding()
{
    // A second call keeps the existing table.
    if (GFolding)
        return;
    RefPtr<TCharPageTable> table = MakeRef<TCharPageTable>();
    table->AddRuns(GSimpleRuns, GSimpleRunsCount);
    // The special runs are added after the simple runs, so they win wherever both give a code
    // point.
    table->AddRuns(GSpecialRuns, GSpecialRunsCount);
    table->AddFullFoldings(GFullFoldings, GFullFoldingsCount);
    // detach hands the table's reference to the global pointer; FinalizeCaseFolding releases it.
    GFolding = table.detach();
}

void FinalizeCaseFolding()
{
    // The global is cleared before the release, so folding calls fall back to the identity instead
    // of using a table being freed.
    TCharPageTable* table = GFolding;
    GFolding = nullptr;
    if (table)
        table->Release();
}

TCharPageTable* CaseFoldingTable()
{
    return GFolding;
}

// ---------------------------------------------------------------------------
// Folding

uint32_t FoldCodePoint(uint32_t cp)
{
    return GFolding ? GFolding->Map(cp) : cp;
}

QString FullFoldingOf(uint32_t cp)
{
    return GFolding ? GFolding->FullFolding(cp) : QString();
}

qsizetype FoldBuffer(const char16_t* source, qsizetype start, qsizetype count,
                     char16_t* target, qsizetype capacity, qsizetype& targetPos)
{
    // targetPos must lie within 0..capacity. The return value counts source units consumed, and it
    // never splits a surrogate pair.
    KD_ASSERT(targetPos >= 0 && targetPos <= capacity, "FoldBuffer: target position out of range");
    if (count <= 0)
        return 0;
    // next is advanced by ReadCodePoint but copied back to pos only after the output is written. A
    // code point that does not fit is therefore left unconsumed for the next call.
    const char16_t* p = source + start;
    qsizetype pos = 0;
    while (pos < count) {
        qsizetype next = pos;
        // count is the end bound here, so a high surrogate in the last unit of the range is not
        // paired with a unit beyond it.
        const uint32_t folded = FoldCodePoint(ReadCodePoint(p, next, count));
        if (folded > 0xFFFF) {
            KD_ASSERT(folded <= 0x10FFFF, "FoldBuffer: folded code point beyond U+10FFFF");
            if (capacity - targetPos < 2)
                break;
            // A result above U+FFFF is written back as a pair: 0x1F600 becomes 0xD83D then 0xDE00.
            target[targetPos++] = char16_t(0xD800 + ((folded - 0x10000) >> 10));
            target[targetPos++] = char16_t(0xDC00 + ((folded - 0x10000) & 0x3FF));
        } else {
            if (capacity - targetPos < 1)
                break;
            target[targetPos++] = char16_t(folded);
        }
        pos = next;
    }
    return pos;
}

QString FoldString(const QString& text, qsizetype start, qsizetype count)
{
    ClampRange(text, start, count);
    QString result;
    // Simple folding keeps each code point's length in units in most cases, so the source count is
    // a close size hint.
    result.reserve(count);
    const char16_t* source = reinterpret_cast<const char16_t*>(text.utf16());
    // Folding goes through a fixed stack buffer of 1024 units, so any length of text is handled in
    // pieces.
    char16_t chunk[1024];
    while (count > 0) {
        qsizetype written = 0;
        const qsizetype used = FoldBuffer(source, start, count, chunk, 1024, written);
        result.append(reinterpret_cast<const QChar*>(chunk), written);
        // With 1024 free units at least one code point always fits, so used is 0 only when nothing
        // is left. The check ends the loop rather than spinning.
        if (used == 0)
            break;
        start += used;
        count -= used;
    }
    return result;
}

int CompareFolded(const QString& a, qsizetype startA, qsizetype countA,
                  const QString& b, qsizetype startB, qsizetype countB)
{
    ClampRange(a, startA, countA);
    ClampRange(b, startB, countB);
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.utf16()) + startA;
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.utf16()) + startB;
    // With unequal counts, a match over the shorter range is decided by the length difference,
    // clamped to int. "ab" against "ABC" folds equal over 2 units and gives 2 - 3 = -1.
    if (countA == countB)
        return CompareUnits(pa, pb, countA);
    const int r = CompareUnits(pa, pb, std::min(countA, countB));
    return r != 0 ? r : int(std::clamp<qsizetype>(countA - countB, INT_MIN, INT_MAX));
}

int CompareFolded(const QString& a, const QString& b)
{
    return CompareFolded(a, 0, a.size(), b, 0, b.size());
}
