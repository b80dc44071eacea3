// CommandMatrix: the commands a page offers.
#include "CommandMatrix.h"

#include "MyTypeUnit.h"

namespace {

constexpr TCommandState Shown{true, true};
constexpr TCommandState Hidden{false, false};

TCommandState ShownIf(bool enabled)
{
    return TCommandState{true, enabled};
}

} // namespace

// Fields not set here keep TPageCommands' defaults. The administration menu is shown on every page
// but enabled only for administrators. Pages from PageRashod to PagePlan are taken as one range,
// so their order in the page numbering decides which pages get the operation commands.
TPageCommands CommandsForPage(const TCommandContext& c)
{
    TPageCommands p;
    p.AdministrationMenu = ShownIf(c.Administrator);
    if (c.Page >= PageRashod && c.Page <= PagePlan) {
        p.OperationMenu = Shown;
        p.SortMenu = Shown;
        p.Pravka = Shown;
        p.Delete = ShownIf(c.PravkaTag != 1);
        p.Filter = Shown;
        p.Print = Shown;
        p.Export = Shown;
        // With the repayments grid current, both menus are hidden outright, overriding the ShownIf
        // above.
        if (c.Page == PageDolg && c.RepaymentsCurrent)
            p.AdministrationMenu = p.SortMenu = Hidden;
    } else if (c.Page == PageAnalis) {
        p.ToolBar = false;
        p.Export = Shown;
    } else if (c.Page == PageBase) {
        p.OperationMenu = Shown;
        // The kind tabs show no table: a kind's names sort by its title.
        p.SortMenu = c.BaseTab >= 2 ? Shown : Hidden;
        p.Pravka = Shown;
        p.Delete = Shown;
        switch (c.BaseTab) {
        // On tab 0 the three kind commands are shown but greyed while PravkaTag is 2.
        case 0: p.AddVid = p.DelVid = p.RenameVid = ShownIf(c.PravkaTag != 2); break;
        case 3:
            p.Pravka = ShownIf(c.Administrator || c.OwnUserRow);
            p.BaseUser = Shown;
            p.Parol = ShownIf(c.Administrator || c.OwnUserRow);
            break;
        default: break;
        }
    }
    return p;
}
