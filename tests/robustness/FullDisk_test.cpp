// A disk that fills up before the close: the data folder is a small tmpfs
// (mounted where the machine allows it; skipped elsewhere, the file-API
// seam covers the same path in the close tests). The close tells which
// files were not written, the user stays with everything in memory, no
// file on disk is lost or left half-written, and once there is room again
// the next close writes it all.

#include "../mainwindow/session/SessionFixture.h"

#include "MainWindowTexts.h"

#include <QFile>

#include <sys/mount.h>

using namespace sessiontest;

namespace {

class FullDisk : public SessionTest, public ::testing::WithParamInterface<int> {
protected:
    bool mounted = false;

    QString Data() const { return root.path() + U(u"/data"); }
    QString Filler() const { return Data() + U(u"/filler"); }

    void SetUp() override
    {
        SessionTest::SetUp();
        QDir().mkpath(Data());
        if (::mount("tmpfs", QFile::encodeName(Data()).constData(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
        mounted = true;
        WriteBase();
        Start();
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        if (mounted)
            ::umount2(QFile::encodeName(Data()).constData(), MNT_DETACH);
    }

    // Fills the disk, then gives back `pages` pages of 4 KiB.
    void FillLeaving(int pages)
    {
        QFile f(Filler());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.close();
        ASSERT_TRUE(QFile::resize(Filler(), std::max<qint64>(0, QFileInfo(Filler()).size() - pages * 4096)));
    }

    void Edit()
    {
        TMemTable* rows = My().RashodView.Table.get();
        TTableRow* input = rows->GetRow(rows->RowCount() - 1);
        const QStringList fields = {U(u"06.03.2024"), U(u"Дом"), U(u"газ"), U(u"70"), U(u"рубль")};
        for (int f = 0; f < fields.size(); ++f)
            WriteField(input, f, fields[f]);
        TDataGrid* repayments = My().RepaymentView(0);
        ASSERT_NE(repayments, nullptr);
        TTableRow* pay = repayments->Table->GetRow(repayments->Table->RowCount() - 1);
        WriteField(pay, 0, U(u"05.03.2024"));
        WriteField(pay, 1, U(u"25"));
        WriteField(pay, 2, U(u"рубль"));
        WriteField(My().PurseTable()->GetRow(1), PurseBalanceField, U(u"77"));
    }
};

// 0: nothing can be written; 1: the tables fit, the automatic copy does not.
TEST_P(FullDisk, TheUserIsToldWhatWasNotWrittenStaysAndLosesNothing)
{
    Edit();
    auto before = Snapshot(Data());
    FillLeaving(GetParam());
    before.remove(U(u"/filler"));

    boxes.AnswerYes();  // leave?
    boxes.AnswerNo();   // leave without saving? no: stay
    CloseMain();
    const QStringList texts = boxes.Texts();
    EXPECT_FALSE(session->Terminated());
    EXPECT_TRUE(Main()->isVisible());
    EXPECT_EQ(My().RashodView.Table->RowCount(), 4) << "what was typed stays in memory";
    EXPECT_EQ(ReadField(My().PurseTable(), 1, PurseBalanceField), U(u"77"));

    auto after = Snapshot(Data());
    after.remove(U(u"/filler"));
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_FALSE(QFileInfo(it.key()).fileName().startsWith(u'.'))
            << "a temporary file is left: " << it.key().toStdString();
    QStringList unchanged;
    for (auto it = before.begin(); it != before.end(); ++it) {
        ASSERT_TRUE(after.contains(it.key())) << "lost: " << it.key().toStdString();
        if (after[it.key()] == it.value())
            unchanged << Data() + it.key();
    }
    // Every table that kept its old bytes is named, and only those: the
    // report is a list of paths after the heading.
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    const QString report = texts[1];
    EXPECT_TRUE(report.startsWith(U(u"Не удалось сохранить:\n"))) << report.toStdString();
    for (const char16_t* name : {u"/rashod", u"/Debt/debt0", u"/purse"}) {
        const QString path = Base() + QString::fromUtf16(name);
        EXPECT_EQ(report.contains(path + u'\n'), unchanged.contains(path))
            << path.toStdString() << " in the report: " << report.toStdString();
    }
    if (GetParam() == 0) {
        EXPECT_TRUE(report.contains(Base() + U(u"/rashod\n"))) << "a full disk takes nothing";
    }

    // Room again: the next close writes everything and ends the program.
    ASSERT_TRUE(QFile::remove(Filler()));
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    EXPECT_EQ(boxes.Texts(), QStringList{U(u"Выйти из программы?")});
    EXPECT_TRUE(session->Terminated());
    const QList<QStringList> expenses = ReadTable(Base(U(u"rashod")));
    ASSERT_EQ(expenses.size(), 4);
    EXPECT_EQ(expenses.last().mid(0, 4), (QStringList{U(u"06.03.2024"), U(u"Дом"), U(u"газ"), U(u"70")}));
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt0"))).size(), 3);
    EXPECT_EQ(ReadTable(Base(U(u"purse"))).value(1).value(PurseBalanceField), U(u"77"));
}

INSTANTIATE_TEST_SUITE_P(FreePages, FullDisk, ::testing::Values(0, 1));

} // namespace
