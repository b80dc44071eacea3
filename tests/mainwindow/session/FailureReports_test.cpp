// How failures reach the user on a full disk, with a base of many debts (a
// file each): one box per failure, the files in a list short enough for the
// screen, the question of the close still in it, and the reason in Russian.

#include "SessionFixture.h"

#include "ArhiveUnit.h"
#include "ModelMessages.h"

#include "../../common/FaultyDisk.h"

#include <QAction>

using namespace sessiontest;

namespace {

// Each debt gets its own table file, and both tests expect the report to cut its file list, so
// this count has to stay above MaxListedFiles.
constexpr int Debts = 60;

class FailureReports : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The base and every debt file are written before StartActive, so the session opens with
        // all of them loaded and a save rewrites each one.
        WriteBase();
        QList<QStringList> debts;
        for (int i = 0; i < Debts; ++i) {
            // Every row is identical except the last field, which is the index i that pairs the
            // row with the table "Debt/debt" + i written just below.
            debts << QStringList{U(u"дано в долг"), U(u"01.03.2024"), U(u"01.05.2030"), U(u"Петр"), U(u"500"),
                                 U(u"рубль"),       U(u""),           U(u"отображать"), U(u"Иван"), QString::number(i)};
            WriteTable(Base(U(u"Debt/debt") + QString::number(i)),
                       {{U(u"02.03.2024"), U(u"100"), U(u"рубль"), U(u"400")}});
        }
        WriteTable(Base(U(u"dolg")), debts);
        StartActive();
    }

    // findChild matches the action by objectName and yields nullptr when there is none, which is
    // why the backup test asserts on the pointer before triggering it.
    QAction* Action(const char* name) const { return Main()->findChild<QAction*>(QLatin1String(name)); }

    // A report holds no line that is a bare path beyond the listed ones.
    static int PathLines(const QString& text)
    {
        // Only lines starting with '/' are counted, so the header that quotes the archive path is
        // not counted, but each listed absolute path under root is.
        int n = 0;
        for (const QString& line : text.split(u'\n'))
            n += line.startsWith(u'/') ? 1 : 0;
        return n;
    }
};

TEST_F(FailureReports, ABackupOnAFullDiskIsOneBoxWithTheFilesListedAndTheReasonInRussian)
{
    QAction* backup = Action("CreateArhivMenu");
    ASSERT_NE(backup, nullptr);
    const QString archive = root.path() + U(u"/tmp/copy.zip");
    dialogs.Choose(archive);
    auto disk = MakeRef<testutil::TFaultyDisk>();
    // ENOSPC is the errno for a full device, so every write made through the guard fails as it
    // would on a full disk.
    disk->WriteError = ENOSPC;
    {
        testutil::TApiGuard guard(disk);
        backup->trigger();
        // Queued events run while the guard is still alive, so any deferred writes also hit the
        // full disk.
        QCoreApplication::processEvents();
    }
    const QStringList texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 1) << "one box, not one per file: " << texts.size();
    const QString report = texts[0];
    EXPECT_EQ(boxes.Records()[0].Kind, mtError);
    EXPECT_TRUE(report.startsWith(U(u"Не удалось записать архив \"") + archive + u'"')) << report.toStdString();
    EXPECT_TRUE(report.contains(U(u"\nПричина: на диске не осталось свободного места"))) << report.toStdString();
    // The reason must come from the program's own Russian text, never from the system's English
    // error string.
    EXPECT_FALSE(report.contains(U(u"No space"))) << report.toStdString();
    EXPECT_TRUE(report.contains(U(u"\nНе удалось сохранить файлы:\n"))) << report.toStdString();
    EXPECT_EQ(PathLines(report), MaxListedFiles) << report.toStdString();
    EXPECT_TRUE(report.contains(U(u"\n... и ещё "))) << report.toStdString();
    EXPECT_TRUE(report.endsWith(U(u"Прежние файлы сохранены без изменений."))) << report.toStdString();
    // A failed backup leaves no partial archive at the chosen path.
    EXPECT_FALSE(QFileInfo::exists(archive));
}

TEST_F(FailureReports, TheClosesReportOfManyFilesKeepsItsQuestion)
{
    CloseAndStayOnAFullDisk();
    ASSERT_EQ(boxes.Texts().size(), 2) << boxes.Texts().join(u'|').toStdString();
    const QString report = boxes.Texts()[1];
    EXPECT_TRUE(report.startsWith(U(u"Не удалось сохранить:\n"))) << report.toStdString();
    EXPECT_EQ(PathLines(report), MaxListedFiles) << report.toStdString();
    const QStringList lines = report.split(u'\n');
    // The files with their reason, then the copy with its own.
    ASSERT_EQ(lines.size(), MaxListedFiles + 6) << report.toStdString();
    // Counting from the end, the fifth line is the count line, the fourth its reason, the third
    // and second the copy and its reason, and the last the question.
    const QString more = lines[lines.size() - 5];
    EXPECT_TRUE(more.startsWith(U(u"... и ещё "))) << report.toStdString();
    EXPECT_TRUE(more.endsWith(U(u" файлов")) || more.endsWith(U(u" файла")) || more.endsWith(U(u" файл")));
    EXPECT_EQ(lines[lines.size() - 4], U(u"Причина: на диске не осталось свободного места"));
    EXPECT_EQ(lines[lines.size() - 3], U(u"автоматическую копию базы"));
    EXPECT_EQ(lines[lines.size() - 2], U(u"Причина: не все файлы базы удалось сохранить"));
    EXPECT_EQ(lines.last(), U(u"Выйти из программы без сохранения? (Нет - остаться в программе)"));
    EXPECT_FALSE(session->Terminated());
}

TEST_F(FailureReports, ARestoreWithoutRoomSaysWhy)
{
    // An archive of the base made while there is room.
    const QString archive = root.path() + U(u"/tmp/copy.zip");
    dialogs.Choose(archive);
    Action("CreateArhivMenu")->trigger();
    ASSERT_TRUE(QFileInfo::exists(archive)) << boxes.Texts().join(u'|').toStdString();
    // The snapshot is taken before the failed restore so the test can show the base files were
    // left untouched.
    const auto before = Snapshot(Base());
    boxes.Clear();

    dialogs.Choose(archive);
    // Answers are consumed in order by the restore's two questions, so those questions and the
    // failure report give the three boxes checked below.
    boxes.AnswerYes();  // replace the current base?
    boxes.AnswerYes();  // it cannot be undone: go on?
    auto disk = MakeRef<testutil::TFaultyDisk>();
    disk->WriteError = ENOSPC;
    {
        testutil::TApiGuard guard(disk);
        Action("OpenArhivMenu")->trigger();
        QCoreApplication::processEvents();
    }
    const QStringList texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 3) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts[2], U(u"Архив не был восстановлен\nПричина: на диске не осталось свободного места"));
    for (const QString& t : texts)
        EXPECT_FALSE(t.contains(U(u"не является архивом"))) << "the archive is sound: " << t.toStdString();
    EXPECT_EQ(Snapshot(Base()), before) << "the base is as it was";
}

TEST(FileListLines, NamesTheFirstFilesAndCountsTheRest)
{
    QStringList files;
    for (int i = 0; i < 25; ++i)
        files << U(u"/f") + QString::number(i);
    EXPECT_EQ(FileListLines(files.mid(0, 3), 10), files.mid(0, 3));
    // Eleven files with a limit of 10 name all eleven; cutting the list would also give eleven
    // lines, the last one a count.
    EXPECT_EQ(FileListLines(files.mid(0, 11), 10), files.mid(0, 11)) << "one over the limit is named, not counted";
    // 14 and 15 sit on either side of the 4/5 boundary, so the word must change from "файла" to
    // "файлов" between them.
    const struct {
        int Count;
        const char16_t* Last;
    } cases[] = {{12, u"... и ещё 2 файла"},
                 {21, u"... и ещё 11 файлов"},
                 {25, u"... и ещё 15 файлов"},
                 {14, u"... и ещё 4 файла"},
                 {15, u"... и ещё 5 файлов"}};
    for (const auto& c : cases) {
        const QStringList lines = FileListLines(files.mid(0, c.Count), 10);
        ASSERT_EQ(lines.size(), 11) << c.Count;
        EXPECT_EQ(lines.mid(0, 10), files.mid(0, 10));
        EXPECT_EQ(lines.last(), QString::fromUtf16(c.Last)) << c.Count;
    }
    // The form follows the last digits: 21 ends in 1, not 11, so it takes "файл"; 112 ends in 12,
    // so it takes "файлов"; 103 ends in 3, so it takes "файла".
    EXPECT_EQ(FileCountWord(1), U(u" файл"));
    EXPECT_EQ(FileCountWord(21), U(u" файл"));
    EXPECT_EQ(FileCountWord(11), U(u" файлов"));
    EXPECT_EQ(FileCountWord(112), U(u" файлов"));
    EXPECT_EQ(FileCountWord(103), U(u" файла"));
}

}  // namespace
