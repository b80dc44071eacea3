#include "kdCaseFolding.h"

// PROVISIONAL: replaced by the table-driven folding of the case-folding unit.
uint32_t FoldCodePoint(uint32_t cp)
{
    return QChar::toCaseFolded(char32_t(cp));
}

int CompareFolded(const QString& a, const QString& b)
{
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        const int d = int(FoldCodePoint(a[i].unicode())) - int(FoldCodePoint(b[i].unicode()));
        if (d != 0)
            return d;
    }
    return int(a.size() - b.size());
}
