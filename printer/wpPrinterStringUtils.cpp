#include "wpPrinterStringUtils.h"

#include <QCollator>
#include <QLocale>

namespace vesdrin {

namespace {

// One pair per thread: a collator makes its ICU object on first use, which
// must not race.
QCollator& Collator(bool ignoreCase)
{
    thread_local QCollator sensitive = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return ignoreCase ? insensitive : sensitive;
}

} // namespace

int CompareWide(const QString& a, const QString& b, bool ignoreCase)
{
    if (a.isEmpty() || b.isEmpty()) {
        if (a.size() < b.size())
            return -1;
        return a.size() == b.size() ? 0 : 1;
    }
    const int r = Collator(ignoreCase).compare(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

} // namespace vesdrin
