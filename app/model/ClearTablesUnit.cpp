/*
 * Maps the clear dialog's six list entries to table file names and views, and deletes one date
 * period from each ticked table. ClearTableName and ClearTableView index by the same list
 * position. ClearTablesInPeriod walks positions 0 to 5 and hands each usable entry to
 * DeleteRowsInPeriod. When asked, it then sums the purses once.
 */
#include "ClearTablesUnit.h"

#include "GeneralUnit.h"
#include "MyTypeUnit.h"
#include "SaveLoadBase.h"

namespace {

// The order must match the switch in ClearTableView, since both are indexed by the dialog's list
// position.
constexpr const char16_t* TableNames[ClearTableCount] = {u"rashod",     u"dohod",     u"dolg",
                                                         u"planrashod", u"plandohod", u"transfer_purse"};

} // namespace

QString ClearTableName(int index)
{
    return index >= 0 && index < ClearTableCount ? QString::fromUtf16(TableNames[index]) : QString();
}

TDataGrid* ClearTableView(int index)
{
    TMyType& my = MyType();
    switch (index) {
    case 0: return &my.RashodView;
    case 1: return &my.DohodView;
    case 2: return &my.DolgView;
    case 3: return &my.PlanView;
    case 4: return &my.PlanDohodView;
    case 5: return &my.TransferView;
    default: return nullptr;
    }
}

// A ticked entry whose view has no table is skipped and not counted. SumPurses still runs when
// RecalculatePurses is set, even if the period was inverted and nothing was deleted.
int ClearTablesInPeriod(const TClearRequest& request)
{
    int cleared = 0;
    // An inverted period holds no day: nothing to delete.
    if (request.From <= request.To)
        for (int i = 0; i < ClearTableCount; ++i) {
            TDataGrid* view = ClearTableView(i);
            if (!request.Tables[size_t(i)] || !view || !view->Table)
                continue;
            SaveLoadBase().DeleteRowsInPeriod(ClearTableName(i), *view, request.RecalculatePurses, request.To,
                                              request.From);
            ++cleared;
        }
    if (request.RecalculatePurses)
        GeneralClass().SumPurses();
    return cleared;
}
