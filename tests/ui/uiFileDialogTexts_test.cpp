// Qt's file dialog as the user meets it: Russian captions, labels and
// buttons in every mode, and a start in the home folder or the folder of the
// last choice (never the program's own or the current folder).
#include "uiFileDialogSeam.h"
#include "vclApplication.h"

#include "UiTestUtils.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

class FileDialogTextsTest : public uitest::UiUnitsTest {};

// Every caption, label and button text of the dialog that holds a Latin letter.
QStringList EnglishTexts(QFileDialog& d)
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList texts{d.windowTitle()};
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (!l->isHidden())
            texts << l->text();
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (!b->isHidden())
            texts << b->text();
    QStringList english;
    for (const QString& t : texts)
        if (t.contains(latin))
            english << t;
    return english;
}

// Shows the real dialog for r, runs look on it and cancels it.
void Look(const TFileDialogRequest& r, const std::function<void(QFileDialog&)>& look)
{
    bool seen = false;
    uitest::WhenModal([&](QWidget* modal) {
        if (auto* d = qobject_cast<QFileDialog*>(modal)) {
            seen = true;
            look(*d);
        }
        QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
    });
    QStringList paths;
    EXPECT_FALSE(RealFileDialogUi()->Execute(r, paths));
    EXPECT_TRUE(seen) << "no file dialog was shown";
}

}  // namespace

TEST_F(FileDialogTextsTest, EveryModeSpeaksRussian)
{
    const struct {
        TFileDialogMode Mode;
        const char16_t* Title;
        const char16_t* Accept;
    } modes[] = {{TFileDialogMode::Open, u"Открыть файл", u"Открыть"},
                 {TFileDialogMode::Save, u"Сохранить файл", u"Сохранить"},
                 {TFileDialogMode::Folder, u"Выбор папки", u"Выбрать"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(int(m.Mode));
        TFileDialogRequest r;
        r.Mode = m.Mode;
        Look(r, [&](QFileDialog& d) {
            EXPECT_EQ(d.windowTitle(), QString::fromUtf16(m.Title)) << "no English default caption";
            EXPECT_EQ(d.labelText(QFileDialog::Accept), QString::fromUtf16(m.Accept));
            EXPECT_EQ(d.labelText(QFileDialog::Reject), QString::fromUtf16(u"Отмена"));
            EXPECT_EQ(d.labelText(QFileDialog::LookIn), QString::fromUtf16(u"Папка:"));
            EXPECT_EQ(EnglishTexts(d), QStringList()) << "every shown text in Russian";
        });
    }
    // A caption of the caller's own wins.
    TFileDialogRequest r;
    r.Mode = TFileDialogMode::Open;
    r.Title = QString::fromUtf16(u"Восстановить архивную копию");
    Look(r, [&](QFileDialog& d) { EXPECT_EQ(d.windowTitle(), r.Title); });
}

TEST_F(FileDialogTextsTest, TheToolkitsOwnTextsAreRussianWhereInstalled)
{
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm")))
        GTEST_SKIP() << "Qt's Russian translations are not installed (tools/install-deps.sh installs them)";
    QTranslator* translator = InstallRussianToolkitTexts();
    ASSERT_NE(translator, nullptr);
    // Texts of Qt's dialog that we do not set ourselves: its context menu and columns.
    EXPECT_NE(QFileDialog::tr("New Folder"), QStringLiteral("New Folder"));
    EXPECT_NE(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("Name"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

TEST_F(FileDialogTextsTest, StartsAtHomeThenWhereTheLastChoiceWas)
{
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    const QString chosen = dir.filePath("archives");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(chosen));
    testutil::TEnvGuard homeGuard("HOME", home);
    ASSERT_NE(QDir(QDir::currentPath()).canonicalPath(), QDir(home).canonicalPath());

    auto startOf = [](TFileDialogMode mode) {
        QString start;
        TFileDialogRequest r;
        r.Mode = mode;
        Look(r, [&](QFileDialog& d) { start = QDir(d.directory()).canonicalPath(); });
        return start;
    };
    // Nothing chosen yet in an existing folder: home.
    RememberDialogFolder(dir.filePath("gone/file.zip"), TFileDialogMode::Save);
    EXPECT_EQ(startOf(TFileDialogMode::Open), QDir(home).canonicalPath());

    // A file saved in "archives": the next dialogs start there.
    {
        TFileDialogRequest r;
        r.Mode = TFileDialogMode::Save;
        r.FileName = QStringLiteral("copy.zip");
        r.Folder = chosen;
        uitest::WhenModal(
            [&](QWidget* modal) { QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->accept(); }); });
        QStringList paths;
        ASSERT_TRUE(RealFileDialogUi()->Execute(r, paths));
    }
    EXPECT_EQ(startOf(TFileDialogMode::Open), QDir(chosen).canonicalPath());
    EXPECT_EQ(startOf(TFileDialogMode::Folder), QDir(chosen).canonicalPath());

    // A folder chosen: that folder itself.
    RememberDialogFolder(home, TFileDialogMode::Folder);
    EXPECT_EQ(startOf(TFileDialogMode::Save), QDir(home).canonicalPath());
    // A folder of the caller's own wins.
    TFileDialogRequest r;
    r.Folder = chosen;
    Look(r, [&](QFileDialog& d) { EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(chosen).canonicalPath()); });
}
