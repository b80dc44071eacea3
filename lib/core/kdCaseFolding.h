#pragma once
// Unicode simple case folding (Unicode 6.3 data) for comparisons that ignore case.
//
// The folding map is built at start-up (InitializeCaseFolding, called from
// kdStartup.cpp) into pages of 256 code points; a code point whose page is
// missing folds to itself. Only the simple foldings (status C and S) take
// part in folding and comparison, so "straße" never equals "STRASSE"; the
// full foldings are stored beside them for completeness.
//
// All indices are 0-based. Ranges are clamped to their string: a negative
// start counts as 0, a count is cut to what the string holds from the start.

#include "SysObj2.h"
#include "kdCaseFoldingRes.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

// Folded code point (simple folding); code points without a mapping fold to themselves.
uint32_t FoldCodePoint(uint32_t cp);

// Folded comparison of two whole strings: < 0, 0, > 0.
int CompareFolded(const QString& a, const QString& b);

// Folded comparison of a[startA, startA + countA) with b[startB, startB + countB).
// Equal effective counts compare all units; otherwise the shorter count is
// compared and, when equal so far, countA - countB is returned. Otherwise the
// result is the difference of the first two folded code points that differ.
// A high surrogate followed by a low one within the range is one code point;
// a high surrogate at the end of a range counts by itself.
int CompareFolded(const QString& a, qsizetype startA, qsizetype countA,
                  const QString& b, qsizetype startB, qsizetype countB);

// Folds source[start, start + count) into target[targetPos, capacity),
// advancing targetPos. Surrogate pairs are folded as one code point and
// results above U+FFFF written as pairs. Stops before a code point whose
// folding does not fit; returns the number of source units consumed.
qsizetype FoldBuffer(const char16_t* source, qsizetype start, qsizetype count,
                     char16_t* target, qsizetype capacity, qsizetype& targetPos);

// Folded copy of text[start, start + count).
QString FoldString(const QString& text, qsizetype start, qsizetype count);

// The full folding of a code point (U+00DF -> "ss"); empty when it has none.
QString FullFoldingOf(uint32_t cp);

// One page of 256 code points of a code point map. The map holds, for each
// code point of the page, its image minus the plane base (the identity at first).
class TCharPage : public TRefObject {
public:
    KD_CLASS(TCharPage)
    explicit TCharPage(uint32_t pageNumber);

    void SetFullFolding(uint32_t cp, const QString& text);
    QString FullFolding(uint32_t cp) const;

    TCharPage* NextPage = nullptr;  // chain of every page, for freeing
    uint32_t PageNumber;            // code point div 256
    uint32_t PlaneBase;             // code point and 0xFF0000
    uint16_t Map[256];
    // Full foldings: FullFoldings[i] belongs to the offset FullFirst + i.
    int FullFirst = 0;
    int FullUsed = 0;
    QList<QString> FullFoldings;
};

// A code point map made of pages of 256 code points, built from run records.
class TCharPageTable : public TRefObject {
public:
    KD_CLASS(TCharPageTable)
    TCharPageTable();

    void Dispose() override;

    void AddRuns(const kdCaseFoldingRes::TCaseRun* runs, int count);
    void AddFullFoldings(const kdCaseFoldingRes::TFullFolding* records, int count);

    uint32_t Map(uint32_t cp) const
    {
        if (cp > 0x10FFFF)
            return cp;
        const TCharPage* page = FTable[cp >> 8];
        return page ? page->PlaneBase + page->Map[cp & 0xFF] : cp;
    }
    QString FullFolding(uint32_t cp) const;
    int PageCount() const { return FPageCount; }

private:
    TCharPage* PageOf(uint32_t cp);

    TCharPage* FFirstPage = nullptr;
    int FPageCount = 0;
    std::vector<TCharPage*> FTable;  // indexed by page number, up to U+10FFFF
};

// Start-up and shut-down of the folding pages (from kdStartup.cpp).
void InitializeCaseFolding();
void FinalizeCaseFolding();
// The folding pages, or nil outside start-up.
TCharPageTable* CaseFoldingTable();
