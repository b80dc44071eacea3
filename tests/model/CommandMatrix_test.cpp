// The commands each page offers: the cases that differ between pages, tabs,
// edit modes and rights.
#include "CommandMatrix.h"

#include "MyTypeUnit.h"

#include <gtest/gtest.h>

namespace {

constexpr TCommandState On{true, true};
constexpr TCommandState Off{true, false};
constexpr TCommandState Gone{false, false};

} // namespace

TEST(CommandMatrix, PagesTabsModesAndRights)
{
    struct TCase {
        TCommandContext Context;
        bool ToolBar;
        TCommandState Admin, Operation, Sort, Pravka, Delete, Kinds, BaseUser, Parol, Filter, Print, Export;
    };
    const TCase cases[] = {
        // A table page; the administration menu follows the rights.
        {{PageRashod, 0, 0, true, false}, true, On, On, On, On, On, Gone, Gone, Gone, On, On, On},
        {{PagePlan, 0, 0, false, false}, true, Off, On, On, On, On, Gone, Gone, Gone, On, On, On},
        // A kind entry to edit: no deleting.
        {{PageDohod, 0, 1, true, false}, true, On, On, On, On, Off, Gone, Gone, Gone, On, On, On},
        // Repayments as the current view: no Administration or Sort menu.
        {{PageDolg, 0, 0, true, false, true}, true, Gone, On, Gone, On, On, Gone, Gone, Gone, On, On, On},
        {{PageDolg, 0, 0, true, false, false}, true, On, On, On, On, On, Gone, Gone, Gone, On, On, On},
        // Analysis: no tool bar, no Actions or Sort menu, the result exported.
        {{PageAnalis, 0, 0, true, false}, false, On, Gone, Gone, Gone, Gone, Gone, Gone, Gone, Gone, Gone, On},
        // Bases page: the kind buttons on tab 0, held while an entry is
        // confirmed; no Sort menu on the kind tabs, which show no table.
        {{PageBase, 0, 0, false, false}, true, Off, On, Gone, On, On, On, Gone, Gone, Gone, Gone, Gone},
        {{PageBase, 0, 2, true, false}, true, On, On, Gone, On, On, Off, Gone, Gone, Gone, Gone, Gone},
        {{PageBase, 1, 0, true, false}, true, On, On, Gone, On, On, Gone, Gone, Gone, Gone, Gone, Gone},
        {{PageBase, 2, 0, true, false}, true, On, On, On, On, On, Gone, Gone, Gone, Gone, Gone, Gone},
        // Users: the row-action buttons stay; editing and the password for an
        // administrator or on one's own row.
        {{PageBase, 3, 0, true, false}, true, On, On, On, On, On, Gone, On, On, Gone, Gone, Gone},
        {{PageBase, 3, 0, false, true}, true, Off, On, On, On, On, Gone, On, On, Gone, Gone, Gone},
        {{PageBase, 3, 0, false, false}, true, Off, On, On, Off, On, Gone, On, Off, Gone, Gone, Gone},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.Context.Page << " tab " << c.Context.BaseTab << " tag "
                                        << c.Context.PravkaTag << " admin " << c.Context.Administrator << " own "
                                        << c.Context.OwnUserRow);
        const TPageCommands p = CommandsForPage(c.Context);
        EXPECT_EQ(p.ToolBar, c.ToolBar);
        EXPECT_EQ(p.AdministrationMenu, c.Admin);
        EXPECT_EQ(p.OperationMenu, c.Operation);
        EXPECT_EQ(p.SortMenu, c.Sort);
        EXPECT_EQ(p.Pravka, c.Pravka);
        EXPECT_EQ(p.Delete, c.Delete);
        EXPECT_EQ(p.AddVid, c.Kinds);
        EXPECT_EQ(p.DelVid, c.Kinds);
        EXPECT_EQ(p.RenameVid, c.Kinds);
        EXPECT_EQ(p.BaseUser, c.BaseUser);
        EXPECT_EQ(p.Parol, c.Parol);
        EXPECT_EQ(p.TransferMoney, Gone);
        EXPECT_EQ(p.Filter, c.Filter);
        EXPECT_EQ(p.Print, c.Print);
        EXPECT_EQ(p.Export, c.Export);
    }
}
