// The road a box points to after a fault, in the running program: the real
// close writes the day's copy, a folder then stands in a table's place, the
// next close writes a copy without that table beside the day's, and the
// menu's restore of either copy goes through and tells what it did. An
// archive with a file where the repayments' folder belongs is refused on
// both of the restore's roads, with the reason.

#include "SessionFixture.h"

#include "ArhiveNameForm.h"
#include "ArhiveUnit.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <sys/stat.h>

using namespace sessiontest;

namespace {

const char16_t* const FolderKept = u"То, что стояло в базе на месте файлов архива, не удалено, а отложено:";
const char16_t* const CopyLacks = u"В восстановленной копии нет таблиц:";
const char16_t* const TakeAnother =
    u"Чтобы вернуть эти таблицы, восстановите копию, в которой они есть (без слова «неполная» в имени).";

class RestoreCopies : public SessionTest {
protected:
    QAction* Item(int menu, int index) const { return Main()->TopMenus[size_t(menu)]->actions().value(index); }
    QString CopyFile() const { return CopyFolder() + u'/' + TArhiveType::TodayCopyName() + U(u".zip"); }
    QString BesideFile() const { return CopyFolder() + u'/' + TArhiveType::TodayCopyName() + U(u" неполная.zip"); }

    // Start, log in, Файл → Выход → Да; the boxes of the whole session.
    QStringList StartAndClose()
    {
        Start();
        boxes.AnswerYes();
        CloseMain();
        EXPECT_TRUE(session->Terminated());
        const QStringList texts = boxes.Texts();
        TearDown();
        boxes.Clear();
        return texts;
    }

    // Файл → «Восстановить резервную копию», the file picked, Да, Да; the
    // boxes of the restore.
    QStringList RestoreOverTheBase(const QString& file)
    {
        boxes.Clear();
        dialogs.Choose(file);
        boxes.AnswerYes();  // "Заменить текущую базу архивной?"
        boxes.AnswerYes();  // destroyed and replaced: go on
        Item(0, 6)->trigger();
        return boxes.Texts();
    }

    // The same file as a new base named name.
    QStringList RestoreAsNewBase(const QString& file, const QString& name)
    {
        QTimer typeName;
        QObject::connect(&typeName, &QTimer::timeout, [name] {
            if (auto* form = qobject_cast<TArhiveNameForm*>(QApplication::activeModalWidget())) {
                form->Edit()->setText(name);
                form->AcceptButton()->click();
            }
        });
        typeName.start(10);
        boxes.Clear();
        dialogs.Choose(file);
        boxes.AnswerNo();  // as a new base
        Item(0, 6)->trigger();
        return boxes.Texts();
    }

    // Debt/debt0 replaced by a folder, as a crash or a hand may leave it.
    void FolderInTheTablesPlace()
    {
        ASSERT_TRUE(QFile::remove(Base(U(u"Debt/debt0"))));
        ASSERT_EQ(::mkdir(QFile::encodeName(Base(U(u"Debt/debt0"))).constData(), 0700), 0);
    }
};

// The reporter's road: the close's box says the day's copy still holds the
// table; that copy restores over the folder, which is kept aside and named.
// The copy beside it, which lacks the table, says so and what stays.
TEST_F(RestoreCopies, TheDaysCopyTheCloseNamesRestoresOverAFolderInATablesPlace)
{
    WriteBase();
    EXPECT_EQ(StartAndClose(), QStringList{U(u"Выйти из программы?")});
    const QByteArray repayments = testutil::ReadText(Base(U(u"Debt/debt0")));
    ASSERT_FALSE(repayments.isEmpty());
    FolderInTheTablesPlace();
    const QStringList closing = StartAndClose();
    ASSERT_EQ(closing.size(), 3) << closing.join(u'|').toStdString();
    EXPECT_TRUE(closing[2].contains(U(u"в ней эти файлы есть"))) << closing[2].toStdString();
    ASSERT_TRUE(QFileInfo::exists(BesideFile()));

    Start();
    QStringList texts = RestoreOverTheBase(BesideFile());
    EXPECT_EQ(
        texts.value(texts.size() - 1),
        QStringList({U(u"База заменена"), QString::fromUtf16(CopyLacks),
                     U(u"\"Debt/debt0\" — в базе на месте ее файла остается папка"), QString::fromUtf16(TakeAnother)})
            .join(u'\n'))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo(Base(U(u"Debt/debt0"))).isDir());

    // Twice: the second time nothing stands in the way.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        texts = RestoreOverTheBase(CopyFile());
        const QString box = texts.value(texts.size() - 1);
        if (run == 0) {
            const QRegularExpression told(
                QStringLiteral("^База заменена\n") + QString::fromUtf16(FolderKept) + QStringLiteral("\n\"") +
                QRegularExpression::escape(Base(U(u"Debt/debt0"))) + QStringLiteral("\" отложено в \"(") +
                QRegularExpression::escape(Base(U(u"Debt/debt0"))) + QStringLiteral("\\.damaged-[0-9-]+)\"$"));
            const QRegularExpressionMatch m = told.match(box);
            ASSERT_TRUE(m.hasMatch()) << texts.join(u'|').toStdString();
            EXPECT_TRUE(QFileInfo(m.captured(1)).isDir());
        } else {
            EXPECT_EQ(box, U(u"База заменена")) << texts.join(u'|').toStdString();
        }
        EXPECT_EQ(testutil::ReadText(Base(U(u"Debt/debt0"))), repayments);
        EXPECT_TRUE(texts.filter(U(u"не может быть прочитана")).isEmpty()) << texts.join(u'|').toStdString();
    }
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    TearDown();
    boxes.Clear();

    // The next start reads every table again.
    const QStringList next = StartAndClose();
    EXPECT_EQ(next, QStringList{U(u"Выйти из программы?")});
    EXPECT_EQ(testutil::ReadText(Base(U(u"Debt/debt0"))), repayments);
}

// A file named "Debt" in place of the repayments' folder: refused over the
// base and as a new base alike, the reason in the box, nothing changed.
TEST_F(RestoreCopies, AnArchiveWithAFileForTheRepaymentsFolderIsRefusedOnBothRoads)
{
    WriteBase();
    EXPECT_EQ(StartAndClose(), QStringList{U(u"Выйти из программы?")});
    const QString bad = root.path() + U(u"/home/debt-file.zip");
    testutil::RunPython("import sys,zipfile\n"
                        "src,dst=sys.stdin.readline().strip(),sys.stdin.readline().strip()\n"
                        "z=zipfile.ZipFile(src)\n"
                        "o=zipfile.ZipFile(dst,'w',zipfile.ZIP_DEFLATED)\n"
                        "for n in z.namelist():\n"
                        "    if not n.startswith('Debt/'): o.writestr(n,z.read(n))\n"
                        "o.writestr('Debt',b'not a folder')\n"
                        "o.close()\n",
                        CopyFile().toUtf8() + '\n' + bad.toUtf8() + '\n');
    ASSERT_TRUE(QFileInfo::exists(bad));
    const QByteArray repayments = testutil::ReadText(Base(U(u"Debt/debt0")));
    const QString refused = U(u"Архив не был восстановлен\nВ архиве на месте папки \"Debt\" находится файл: таблицам "
                              u"из этой папки некуда встать. Выберите другую копию.");

    Start();
    QStringList texts = RestoreOverTheBase(bad);
    EXPECT_EQ(texts.value(texts.size() - 1), refused) << texts.join(u'|').toStdString();
    texts = RestoreAsNewBase(bad, U(u"Копия"));
    EXPECT_EQ(texts.value(texts.size() - 1), refused) << texts.join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Shared(U(u"Копия"))));
    EXPECT_EQ(testutil::ReadText(Base(U(u"Debt/debt0"))), repayments);
    EXPECT_EQ(My().BaseName, U(u"Base1"));
}

}  // namespace
