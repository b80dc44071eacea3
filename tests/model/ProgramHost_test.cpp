// The program's seams: each is its own null object until the program
// installs an implementation; a null seam does the harmless least and says
// it is not connected.
#include "ProgramHost.h"

#include "ModelStateFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

class ProgramHostTest : public TStateTest {};

struct TPageHost : IArhiveHost {
    void ShowPage(int page) override { Shown = page; }
    int Shown = -1;
};

} // namespace

TEST_F(ProgramHostTest, NullSeamsDoTheLeastAndSayTheyAreNotConnected)
{
    // Not installed: the interface itself answers, harmlessly.
    QString name = QStringLiteral("unchanged");
    EXPECT_FALSE(Host<IArhiveHost>().AskNewBaseName(name));  // as a cancelled dialog
    EXPECT_EQ(name, QStringLiteral("unchanged"));
    EXPECT_TRUE(WasReportedNotConnected("IArhiveHost::AskNewBaseName"));
    EXPECT_TRUE(Host<ISaveLoadHooks>().SaveRepaymentTables());
    EXPECT_FALSE(Host<IExportHost>().PercentFormat());
    EXPECT_FALSE(WasReportedNotConnected("IArhiveHost::ShowChangeUserForm"));
    Host<IArhiveHost>().ShowChangeUserForm();
    EXPECT_TRUE(WasReportedNotConnected("IArhiveHost::ShowChangeUserForm"));

    // The table saver's null object writes the view's own rows.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rashod"));
    TDataGrid& view = SetView(TagRashod, {{"01.03.2024", "Еда", "Хлеб", "10", "рубль", "", "u"}});
    ASSERT_TRUE(Host<ITableSaver>().SaveShownTable(view, path));
    RefPtr<TMemTable> saved = MakeRef<TMemTable>();
    ASSERT_TRUE(saved->LoadFromFile(path));
    EXPECT_EQ(RowFields(saved.get(), 0), RowFields(view.Table.get(), 0));
    TDataGrid bare;
    EXPECT_FALSE(Host<ITableSaver>().SaveShownTable(bare, path));
}

TEST_F(ProgramHostTest, InstalledSeamsAnswerUntilTakenBack)
{
    TPageHost first, second;
    EXPECT_EQ(SetHost<IArhiveHost>(&first), nullptr);
    Host<IArhiveHost>().ShowPage(2);
    EXPECT_EQ(first.Shown, 2);
    EXPECT_EQ(SetHost<IArhiveHost>(&second), &first);
    Host<IArhiveHost>().ShowPage(4);
    EXPECT_EQ(second.Shown, 4);
    EXPECT_EQ(first.Shown, 2);
    EXPECT_EQ(SetHost<IArhiveHost>(nullptr), &second);
    Host<IArhiveHost>().ShowPage(5);  // the null object again
    EXPECT_EQ(second.Shown, 4);
    // The message sink is a seam like the others: the fixture's recorder is installed.
    ModelMessages().ShowInfo(QStringLiteral("x"));
    EXPECT_EQ(FMessages.Take(), QStringList({"info: x"}));
}
