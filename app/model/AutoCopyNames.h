#pragma once
// AutoCopyNames: the names of a base's automatic copies, their order and
// how many days of them are kept. The close writes by these names, the
// clean-up after it prunes by them and the restore dialog proposes by them.
//
// A day's copy is "2024-03-15.zip"; a copy that lacks tables the day's copy
// holds is written beside it as "2024-03-15 неполная.zip", then
// "2024-03-15 неполная (2).zip"...

#include <QString>
#include <QStringList>

// The days whose copies are kept (today's copy on its first write besides).
inline constexpr int KeptCopyDays = 30;
// How many copies beside one day's copy the close may write.
inline constexpr int MaxCopiesBeside = 99;

// The name of a day's copy ("2024-03-15") by its place among that day's
// copies: 0 the whole copy, 1 and on the copies beside it.
QString CopyNameOfDay(const QString& day, int index);
// "2024-03-15" of a copy's name, with *beside set to whether it is a copy
// beside the day's; empty for any other name.
QString CopyDay(const QString& name, bool* beside = nullptr);
// The order copies are offered in: the newest day first, the day's whole
// copy before those beside it, those in the order they were written.
bool CopyComesFirst(const QString& a, const QString& b);
// The order a copies' folder is listed in: the copies as above, then any
// other file by name.
bool ListedBefore(const QString& a, const QString& b);
// Of the names given, the copies, in that order.
QStringList SortedCopies(const QStringList& names);
// Of the names in a copies' folder, those the clean-up deletes: the day's
// copies beyond the newest KeptCopyDays (spare, a name there, neither
// counted nor deleted), and the copies beside the days older than those kept.
QStringList CopiesToPrune(const QStringList& names, const QString& spare = QString());
