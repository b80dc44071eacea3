// The file-dialog seam: the scripted dialogs, and the real one, which is
// Qt's own file dialog driven offscreen by timers (Qt is the outside check
// for what a default extension or a name filter does).
#include "uiFileDialogSeam.h"

#include "UiTestUtils.h"

#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Fixture for the tests that open Qt's real file dialog; it adds nothing of its own to
// uitest::UiUnitsTest and only takes on that base's setup and teardown.
class FileDialogSeamTest : public uitest::UiUnitsTest {};

// Casts the window handed to a WhenModal callback to QFileDialog; on a mismatch it adds a
// non-fatal failure and returns null, so each caller must check and close the window itself or
// Execute would never return.
QFileDialog* AsFileDialog(QWidget* modal)
{
    auto* d = qobject_cast<QFileDialog*>(modal);
    EXPECT_NE(d, nullptr) << "the modal window is a file dialog";
    return d;
}

void AcceptSoon(QFileDialog* d)
{
    // The accept waits for the event loop, so the callback returns before the dialog closes; with
    // the dialog as context, the call is skipped if the dialog is gone first. The cast reaches
    // QDialog::accept, which ends exec with Accepted.
    QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->accept(); });
}

} // namespace

TEST(FileDialogSeam, DefaultSuffixAndNameFilters)
{
    // Each row pairs a suffix as a caller may pass it with the bare extension expected: a leading
    // star, dot and outer blanks go, wildcards and the empty string give no suffix, and a two-part
    // extension like tar.gz stays whole.
    const struct {
        const char* In;
        const char* Out;
    } suffixes[] = {{"*.zip", "zip"}, {".zip", "zip"}, {"zip", "zip"}, {" *.zip ", "zip"},
                    {"*.*", ""},      {"*", ""},       {"", ""},       {"tar.gz", "tar.gz"}};
    for (const auto& s : suffixes)
        EXPECT_EQ(NormalizeDefaultSuffix(s.In), s.Out) << s.In;

    EXPECT_EQ(QtNameFilter("Archive files (*.zip)", "*.zip"), "Archive files (*.zip)") << "not doubled";
    EXPECT_EQ(QtNameFilter("Archives", "*.zip"), "Archives (*.zip)");
    // A semicolon list becomes space-separated patterns in one group; the group is appended unless
    // the label already ends with that same group, so a label whose group differs gets a second
    // one.
    EXPECT_EQ(QtNameFilter("Text", "*.txt;*.log"), "Text (*.txt *.log)");
    EXPECT_EQ(QtNameFilter("Text (*.txt)", "*.txt;*.log"), "Text (*.txt) (*.txt *.log)")
        << "Qt reads the last group, which must be the real patterns";
    // No patterns becomes (*), a filter that matches every file.
    EXPECT_EQ(QtNameFilter("Everything", ""), "Everything (*)");
}

TEST(FileDialogSeam, ScriptedAnswersInOrderThenCancels)
{
    // Kept so that after the scope the test can check the script put the previous dialog back.
    IFileDialogUi* before = FileDialogUi();
    {
        // Constructing the script makes it the active dialog for its lifetime, as the next check
        // shows; leaving the scope restores the one before.
        TScriptedFileDialog script;
        EXPECT_EQ(FileDialogUi(), &script);
        // Answers are used in order: the first Execute chooses the path, the second cancels, and
        // the third finds none left, answers as a cancel and is counted as unscripted.
        script.Choose("/tmp/a");
        script.Cancel();
        TFileDialogRequest r;
        r.Title = "first";
        QStringList paths;
        EXPECT_TRUE(FileDialogUi()->Execute(r, paths));
        EXPECT_EQ(paths, QStringList{"/tmp/a"});
        paths.clear();
        EXPECT_FALSE(FileDialogUi()->Execute(r, paths));
        EXPECT_TRUE(paths.isEmpty());
        EXPECT_FALSE(FileDialogUi()->Execute(r, paths));
        // Three calls against two answers: the one unscripted call is the third, and Records holds
        // one entry per call whether scripted or not.
        EXPECT_EQ(script.UnscriptedCount(), 1);
        ASSERT_EQ(script.Records().size(), 3u);
        EXPECT_EQ(script.Records()[0].Request.Title, "first");
        EXPECT_TRUE(script.Records()[0].Confirmed);
    }
    EXPECT_EQ(FileDialogUi(), before);
    EXPECT_EQ(FileDialogUi(), RealFileDialogUi());
}

TEST_F(FileDialogSeamTest, RealFolderDialogGivesTheFolder)
{
    QTemporaryDir dir;
    const QString sub = dir.filePath("bases");
    ASSERT_TRUE(QDir().mkpath(sub));
    TFileDialogRequest r;
    r.Mode = TFileDialogMode::Folder;
    r.Folder = dir.path();
    // The callback runs when a modal window opens inside the Execute below, so checks and the
    // answer are set up before Execute blocks.
    uitest::WhenModal([&](QWidget* modal) {
        QFileDialog* d = AsFileDialog(modal);
        // Closing a stray window lets Execute return, so the test fails instead of hanging.
        if (!d)
            return modal->close();
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        // Both sides go through canonicalPath so two spellings of one folder, for example through
        // a symlink, still compare equal.
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        // Moving into the subfolder before accepting makes the result differ from r.Folder, so the
        // test proves the path comes from the dialog.
        d->setDirectory(sub);
        AcceptSoon(d);
        return true;
    });
    QStringList paths;
    ASSERT_TRUE(RealFileDialogUi()->Execute(r, paths));
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(QDir(paths[0]).canonicalPath(), QDir(sub).canonicalPath());
}

TEST_F(FileDialogSeamTest, RealSaveDialogAddsAStarredDefaultExtensionOnce)
{
    QTemporaryDir dir;
    TFileDialogRequest r;
    r.Mode = TFileDialogMode::Save;
    r.Folder = dir.path();
    r.Title = QString::fromUtf16(u"Сохранить копию");
    // The expected name 2024-01-02.zip shows the starred suffix is reduced to zip and added once,
    // even though the filter also names *.zip.
    r.DefaultSuffix = "*.zip";  // as the backup passes it
    r.NameFilters = {"Archive files (*.zip)"};
    r.FileName = "2024-01-02";
    uitest::WhenModal([&](QWidget* modal) {
        QFileDialog* d = AsFileDialog(modal);
        if (!d)
            return modal->close();
        EXPECT_EQ(d->windowTitle(), r.Title);
        // The filter passes unchanged because its label already ends with its own pattern group.
        EXPECT_EQ(d->nameFilters(), QStringList{"Archive files (*.zip)"}) << "one file type";
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        AcceptSoon(d);
        return true;
    });
    QStringList paths;
    ASSERT_TRUE(RealFileDialogUi()->Execute(r, paths));
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(QFileInfo(paths[0]).fileName(), "2024-01-02.zip");
}

TEST_F(FileDialogSeamTest, RealOpenDialogCancelledGivesNothing)
{
    TFileDialogRequest r;
    r.MultiSelect = true;
    uitest::WhenModal([&](QWidget* modal) {
        if (QFileDialog* d = AsFileDialog(modal)) {
            EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        }
        // The reject is scheduled even when the cast failed, so Execute returns in either case;
        // the mode is checked only on a real file dialog.
        QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
    });
    QStringList paths;
    EXPECT_FALSE(RealFileDialogUi()->Execute(r, paths));
    EXPECT_TRUE(paths.isEmpty());
}

// A caller's order for the files (the automatic copies': each day's whole
// copy before the copies beside it): the list shows it, folders first as
// ever.
TEST_F(FileDialogSeamTest, RealOpenDialogListsFilesInTheCallersOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TFileDialogRequest r;
    r.Folder = dir.path();
    // Descending names, giving c.zip, b.zip, a.zip; the folder sub is still listed before the
    // files.
    r.FileOrder = [](const QString& a, const QString& b) { return a > b; };
    QStringList listed;
    uitest::WhenModal([&](QWidget* modal) {
        QFileDialog* d = AsFileDialog(modal);
        auto* view = d ? d->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
        if (!view) {
            ADD_FAILURE() << "no list in the dialog";
            return (void)modal->close();
        }
        // The folder is read in the background: the list is read once whole.
        auto* wait = new QTimer(d);
        wait->setInterval(10);
        QObject::connect(wait, &QTimer::timeout, d, [&listed, view, d, wait] {
            const auto names = [view] {
                QStringList out;
                QAbstractItemModel* model = view->model();
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                    out << model->index(row, 0, view->rootIndex()).data().toString();
                return out;
            };
            // Fewer than four rows means the background read is not done yet, so the next tick
            // tries again.
            if (names().size() < 4)
                return;
            wait->stop();
            listed = names();
            // The listing is copied first, then the reject makes Execute return false, as the test
            // expects.
            d->reject();
        });
        wait->start();
    });
    QStringList paths;
    EXPECT_FALSE(RealFileDialogUi()->Execute(r, paths));
    EXPECT_EQ(listed, (QStringList{"sub", "c.zip", "b.zip", "a.zip"}));
}
