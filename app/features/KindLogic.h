#pragma once
// KindLogic: the rules of the kind tables and of taking a kind into a table
// row, apart from any widget. The kind grids of the bases page and the kind
// pickers beside the tables (app/mainwindow) apply them.
//
// What these rules guarantee:
// - A kind table is shown transposed: grid column c is kind row c, grid row
//   r its field r (row 0, the title, is the kind's own name). The grid has a
//   column per kind (at least one) and a row per level of names; the grid of
//   the bases page has one more, empty, row to type a new name into.
// - Rows name an expense kind by the kind and the name under it; an income
//   row holds the picked name alone (in its kind column), so it follows a
//   rename of that name.
// - A pick (Enter, double click, drop) writes the kind and the name into the
//   columns its table has for them, the date and the user by the rules of
//   its way, a plan row its period, and nothing else; the row exists
//   afterwards.
// - Type-ahead keeps only a prefix that some name of the kind starts with
//   (compared upper-cased by the library's own case mapping).
// - A drag starts only after the pointer has moved along both axes.
//
// Needs the model units (OperationsWithNumbers) started.

#include "CellLogic.h"

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TDataGrid;
class TMemTable;

// ---------------------------------------------------------------------------
// Transposition (the size a grid needs: CellLogic's KindGridSize)

// Equal column widths: (clientWidth - allowance) / cols, never below 1.
int KindColumnWidth(int clientWidth, int allowance, int cols);

// ---------------------------------------------------------------------------
// Type-ahead

// The names under a kind (fields 1..), read in one pass; a name that cannot
// be read is blank.
QStringList KindNames(const TMemTable* kinds, int kindRow);
// Whether the names under a kind are in ascending order as the kind sort
// orders them (then sorting them again changes nothing).
bool NamesSortedAscending(const TMemTable* kinds, int kindRow);

// The first field from start of the kind row whose first prefix.size()
// characters are the prefix, both upper-cased; -1 for none or an empty prefix.
int FindNameByPrefix(const TMemTable* kinds, int kindRow, const QString& prefix, int start = 1);

struct TTypeAhead {
    QString Prefix;
    QPoint Found{-1, -1};  // (kind column, field) of the match; -1, -1 for none
    bool Shown = false;    // a match is highlighted

    void Clear()
    {
        Prefix.clear();
        Found = QPoint(-1, -1);
        Shown = false;
    }
};

// One typed character on a kind grid: Backspace (8) shortens the prefix, any
// other character is added; the first name of the kind with that prefix is
// found. A character that leaves no match is taken back off. True when a
// name was found.
bool TypeAheadKey(TTypeAhead& state, QChar key, const TMemTable* kinds, int kindRow);

// ---------------------------------------------------------------------------
// Picks into table rows

// Where a pick lands in a table (by the table's Tag: expenses, incomes and
// the two plans); Valid false for other tables.
struct TKindPickPlan {
    bool Valid = false;
    int KindCol = -1;   // gets the kind's name; -1: the table keeps no kind
    int TextCol = -1;   // gets the picked name
    int SumCol = -1;    // the editor opens there afterwards
    int PeriodCol = -1; // plans: "Период С", then "Период ДО"; -1 otherwise
};
TKindPickPlan KindPickPlan(int tag);

// How a pick was made; each has its own rules for the date and the user.
enum class TKindPickWay : uint8_t {
    Key,          // Enter on the picker: the user always; plans get their period when it is blank
    DoubleClick,  // the user when blank; plans get their period when it is blank
    Drop,         // the user when blank; plans get their period
};

struct TKindPick {
    QString Kind;  // the kind's name (the column's title)
    QString Text;  // the picked name
};

// The end of a plan's period: the remembered end date, or the start + 30
// days when that is earlier than the start (0: none remembered).
double PlanPeriodEnd(double start, double rememberedEnd);

// Writes a pick into grid row gridRow of the view (the table row is made
// when the grid row has none). defaultDate is the view's default date, user
// the logged-in user. Returns the columns written, in order; empty when the
// view takes no picks.
std::vector<int> WriteKindPick(TDataGrid& view, int gridRow, TKindPickWay way, const TKindPick& pick,
                               double defaultDate, double rememberedEnd, const QString& user);

// A drag starts once the pointer left the press point along both axes.
bool DragMoved(const QPointF& press, const QPointF& now);
