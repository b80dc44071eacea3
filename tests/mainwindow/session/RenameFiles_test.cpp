// A purse renamed in the purse grid, as the repayment files on disk see it
// after the close: every file that names the purse and no table in memory
// stands for follows (whatever number it has), and a damaged one is never
// written over, so none of its bytes is lost.

#include "EditingFixture.h"

using namespace sessiontest;

namespace {

const QString Rub = U(u"рубль");
const QString Usd = U(u"доллар");
const QString UsdNew = U(u"доллар США");
const QString Shown = U(u"отображать");

class RenameFiles : public EditingSession {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
        WriteTable(Base(U(u"purse")), {{Rub, U(u"1"), U(u"1000"), U(u"1")}, {Usd, U(u"92,5"), U(u"1000"), U(u"0")}});
        // Two debt rows: as many repayment tables in memory as there are
        // grid rows for debts, the input row's included (two or three). The
        // rows name debt2 and debt3, so one of them has a number as high as
        // the count of tables in memory, and is none of them.
        WriteTable(Base(U(u"dolg")), {{U(u"дано в долг"), U(u"01.03.2024"), U(u"01.05.2024"), U(u"Петр"), U(u"100"),
                                       Usd, U(u""), Shown, U(u"Иван"), U(u"2")},
                                      {U(u"взято в долг"), U(u"10.11.2026"), U(u"10.02.2027"), U(u"Брат"), U(u"200"),
                                       Usd, U(u""), Shown, U(u"Иван"), U(u"3")}});
        for (int i = 0; i < 5; ++i)
            WriteTable(Base(U(u"Debt/debt%1").arg(i)), {{U(u"0%1.03.2024").arg(i + 1), U(u"5"), Usd, U(u"")}});
    }

    void RenameAndClose(const QString& from, const QString& to)
    {
        StartActive();
        QApplication::processEvents();
        ShowBasesTab(2);
        TDataGrid& purses = My().PurseView;
        const int row = FindRow(purses, 0, from);
        ASSERT_GT(row, 0) << from.toStdString();
        RetypeCell(GridOf(purses.Grid), 0, row, to);
        boxes.AnswerYes();
        CloseMain();
        ASSERT_TRUE(session->Terminated());
    }

    // The purse of every row of a repayment file.
    QStringList PursesIn(const QString& table) const
    {
        QStringList purses;
        for (const QStringList& row : ReadTable(Base(table)))
            purses << row.value(2);
        return purses;
    }
};

}  // namespace

TEST_F(RenameFiles, EveryRepaymentFileNamingThePurseFollowsWhateverItsNumber)
{
    ASSERT_NO_FATAL_FAILURE(RenameAndClose(Usd, UsdNew));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(PursesIn(U(u"Debt/debt%1").arg(i)), QStringList{UsdNew}) << "debt" << i;
}

// A file no debt row loads whose rows break off half-way: the rows before
// the damage name the purse, but the file is not the table whole. Renamed
// or not, its bytes are kept: in the file itself or in a file set aside.
TEST_F(RenameFiles, ADamagedRepaymentFileIsNeverWrittenOverByARename)
{
    QByteArray damaged = testutil::ReadText(Base(U(u"Debt/debt4")));
    damaged += testutil::ReadText(Base(U(u"Debt/debt1")));
    damaged.chop(3);  // the second row cut short
    testutil::WriteText(Base(U(u"Debt/debt4")), damaged);
    ASSERT_NO_FATAL_FAILURE(RenameAndClose(Usd, UsdNew));
    QStringList holding;
    for (const QString& name : testutil::Entries(Base(U(u"Debt"))))
        if (testutil::ReadText(Base(U(u"Debt/")) + name) == damaged)
            holding << name;
    EXPECT_FALSE(holding.isEmpty()) << "the damaged file's bytes are gone: "
                                    << testutil::Entries(Base(U(u"Debt"))).join(u' ').toStdString();
    EXPECT_TRUE(holding.contains(U(u"debt4")) || !holding.filter(U(u"debt4.damaged-")).isEmpty())
        << holding.join(u' ').toStdString();
}
