#pragma once
// PurseTables: the one list of the tables whose rows name purses, for every
// road that looks for a purse in the rows or renames it (the rename, the
// deletion's questions, the questions about a purse typed in), and whether a
// rename can reach all of them now.
//
// A purse renamed must be renamed in every table that names it: a row left
// under the old name counts for no purse, and a repayment in no purse has
// no remainder to compute. So a rename first asks PurseTablesOutOfReach and
// is refused while any of those tables cannot be read whole.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TDataGrid;

struct TPurseTable {
    int Tag = 0;                // the catalog's tag (TagVozvrat: a repayment table)
    TDataGrid* View = nullptr;  // the table in memory
    QList<int> PurseCols;       // the columns that name a purse
    int32_t Index = -1;         // a repayment table's index; -1 for the others
};

// The tables of a base kept in a file of their own whose rows name purses:
// expenses, incomes, debts, expense plans, income plans and transfers, by
// file name ("rashod"), with the columns that name a purse. The repayment
// files, one per debt ("Debt/debt<N>", column 2), and the purse list itself
// are not among them.
struct TPurseTableFile {
    int Tag = 0;
    QString Name;
    QList<int> PurseCols;
};
std::vector<TPurseTableFile> PurseNamingFiles();

// Every table in memory that names purses, in the order expenses, incomes,
// debts, expense plans, income plans, transfers, then the repayment tables
// by index. Views without a table are left out.
std::vector<TPurseTable> PurseNamingTables();

// The repayment indexes a debt row loads its table from (those in memory
// that the close writes back).
QList<int32_t> LoadedRepaymentIndexes();

// The repayment files of the base ("debt<N>" in <base>/Debt) no loaded
// table stands for, by name; folder gets the Debt folder. False when the
// folder is there but could not be listed whole (*error: the system's code).
bool RepaymentFilesNotLoaded(QString& folder, QStringList& names, int* error = nullptr);

// What keeps a purse rename from reaching every table that may name a purse:
// the files of those tables (and of the purse list itself) this session
// could not read, the repayment files no loaded table stands for that do not
// read whole, and a repayment folder that cannot be listed. Paths relative
// to the base folder ("Debt/debt1"), each with why, in Russian. Empty when a
// rename reaches every one.
void PurseTablesOutOfReach(QStringList& paths, QStringList& reasons);
