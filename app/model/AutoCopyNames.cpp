/*
 * Builds, parses and orders the names of dated automatic copies. CopyDay is the one parser, and
 * every other function here classifies names through it, so a change to the pattern CopyNameOfDay
 * writes must keep the two in step.
 */
#include "AutoCopyNames.h"

#include "ModelTexts.h"
#include "kdTextLiteral.h"

#include <algorithm>

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number of a copy's place among its day's copies (see CopyNameOfDay).
int PlaceOfCopy(const QString& name)
{
    bool beside = false;
    // Whole copies and names that are no copy get place 0, and a marked copy without a number gets
    // place 1.
    if (CopyDay(name, &beside).isEmpty() || !beside)
        return 0;
    const qsizetype open = name.lastIndexOf(u'(');
    // The number lies between the last '(' and the five characters ").zip": in "... (12).zip", 7
    // characters follow '(', and 7 - 5 leaves "12".
    return open < 0 ? 1 : name.mid(open + 1, name.size() - open - 6).toInt();
}

}  // namespace

QString CopyNameOfDay(const QString& day, int index)
{
    if (index == 0)
        return day + QLatin1String(".zip");
    const QString mark = day + T(ModelTexts::PartialCopyMark);
    return index == 1 ? mark + QLatin1String(".zip") : mark + QStringLiteral(" (%1).zip").arg(index);
}

QString CopyDay(const QString& name, bool* beside)
{
    if (beside)
        *beside = false;
    // Ten date characters plus ".zip" make 14 the shortest copy name. Only the shape of the date
    // is checked, not whether it is a real day.
    if (name.size() < 14 || !name.endsWith(QLatin1String(".zip")))
        return QString();
    for (qsizetype i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? name[i] != u'-' : !IsAsciiDigit(name[i]))
            return QString();
    }
    const QString tail = name.mid(10, name.size() - 14);
    if (tail.isEmpty())
        return name.left(10);
    const QString mark = T(ModelTexts::PartialCopyMark);
    if (!tail.startsWith(mark))
        return QString();
    const QString number = tail.mid(mark.size());
    if (!number.isEmpty()) {
        // A number part is " (" plus one to five digits plus ")", which gives its sizes of 4 to 8.
        if (!number.startsWith(QLatin1String(" (")) || !number.endsWith(u')') || number.size() < 4 || number.size() > 8)
            return QString();
        for (qsizetype i = 2; i + 1 < number.size(); ++i)
            if (!IsAsciiDigit(number[i]))
                return QString();
    }
    if (beside)
        *beside = true;
    return name.left(10);
}

bool CopyComesFirst(const QString& a, const QString& b)
{
    const QString dayA = CopyDay(a);
    const QString dayB = CopyDay(b);
    // Day texts in this form sort like dates, so the greater text is the newer day. The empty day
    // of a name that is no copy sorts after every copy.
    if (dayA != dayB)
        return dayA > dayB;
    const int placeA = PlaceOfCopy(a);
    const int placeB = PlaceOfCopy(b);
    return placeA != placeB ? placeA < placeB : a < b;
}

bool ListedBefore(const QString& a, const QString& b)
{
    const bool copyA = !CopyDay(a).isEmpty();
    const bool copyB = !CopyDay(b).isEmpty();
    if (copyA != copyB)
        return copyA;
    return copyA ? CopyComesFirst(a, b) : a < b;
}

QStringList SortedCopies(const QStringList& names)
{
    QStringList copies;
    for (const QString& name : names)
        if (!CopyDay(name).isEmpty())
            copies << name;
    std::sort(copies.begin(), copies.end(), CopyComesFirst);
    return copies;
}

QStringList CopiesToPrune(const QStringList& names, const QString& spare)
{
    QStringList whole;
    QStringList beside;
    for (const QString& name : SortedCopies(names)) {
        if (name == spare)
            continue;
        bool extra = false;
        CopyDay(name, &extra);
        (extra ? beside : whole) << name;
    }
    QStringList pruned;
    // With fewer than KeptCopyDays whole copies nothing is pruned, not even the copies beside old
    // days.
    if (whole.size() < KeptCopyDays)
        return pruned;
    pruned = whole.mid(KeptCopyDays);
    // The copies beside a day go with their day.
    const QString oldestKept = CopyDay(whole[KeptCopyDays - 1]);
    for (const QString& name : beside)
        if (CopyDay(name) < oldestKept)
            pruned << name;
    return pruned;
}
