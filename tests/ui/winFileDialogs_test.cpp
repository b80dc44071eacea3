// The library's dialogs: option mapping, filters and start folders as
// tables; TSaveDialog and TOpenDialog in both styles through the scripted
// seam; the classic hook and picture preview on Qt's real dialog offscreen.
#include "winFileDialogs.h"

#include "UiTestUtils.h"
#include "winVistaFileDialogs.h"
#include "winXPFileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// Fixture that turns the shell style on for each test and puts back the style that was active
// before, so a test that switches to the classic style with SetUseShellFileDialogs(false) does not
// carry it into later tests.
class FileDialogsTest : public uitest::UiUnitsTest {
protected:
    // SetUseShellFileDialogs returns the setting it replaced; that value is kept here and handed
    // back in TearDown.
    void SetUp() override { previousStyle = SetUseShellFileDialogs(true); }
    void TearDown() override { SetUseShellFileDialogs(previousStyle); }
    bool previousStyle = true;
};

// Copies the dialog's file list into a QStringList so it can be compared with EXPECT_EQ; an empty
// list means the last Execute left no files. The TOpenDialog objects passed in bind to this
// TSaveDialog reference, so one helper serves both dialogs.
QStringList FilesOf(TSaveDialog& d)
{
    QStringList list;
    for (int32_t i = 0; i < d.GetFiles()->GetCount(); ++i)
        list.append(d.GetFiles()->GetString(i));
    return list;
}

// A hook that writes down what the classic dialog tells it.
class TRecordingHook : public TXPFileDialog {
public:
    using TXPFileDialog::TXPFileDialog;
    void InitDone() override { Events.push_back("init"); }
    // The path is read at the moment of the notification, so the test can check that the new
    // selection has already arrived when SelectionChanged runs.
    void SelectionChanged() override { Events.push_back("selection:" + CurrentPath().toStdString()); }
    void FolderChanged() override { Events.push_back("folder"); }
    void Destroyed() override { Events.push_back("destroyed"); }
    // Events in the order the classic dialog calls the overrides; ClassicHookHearsTheDialog
    // expects "init" first and "destroyed" last.
    std::vector<std::string> Events;
};

} // namespace

// Each option bit is checked on its own against the table. A zero Shell entry means that bit has
// no shell flag, and the classic flags of every bit also carry ClassicDialogFlags.
TEST(FileDialogMapping, OptionBitsToShellAndClassicFlags)
{
    // The default options are pinned to this value, and the next two lines pin what it becomes in
    // each style.
    EXPECT_EQ(DefaultDialogOptions, 0x40004u);
    EXPECT_EQ(ShellOptionsOf(DefaultDialogOptions), 0u) << "bits 2 and 18 have no shell flag";
    EXPECT_EQ(ClassicFlagsOf(DefaultDialogOptions), uint32_t(OFN_HIDEREADONLY | OFN_ENABLESIZING | 0x88020));
    const struct {
        int Bit;
        uint32_t Shell;
        uint32_t Classic;
    } table[] = {
        {0, 0, OFN_READONLY},
        {1, FOS_OVERWRITEPROMPT, OFN_OVERWRITEPROMPT},
        {3, FOS_NOCHANGEDIR, OFN_NOCHANGEDIR},
        {4, 0, OFN_SHOWHELP},
        {5, FOS_NOVALIDATE, OFN_NOVALIDATE},
        {6, FOS_ALLOWMULTISELECT, OFN_ALLOWMULTISELECT},
        {7, FOS_STRICTFILETYPES, OFN_EXTENSIONDIFFERENT},
        {8, FOS_PATHMUSTEXIST, OFN_PATHMUSTEXIST},
        {9, FOS_FILEMUSTEXIST, OFN_FILEMUSTEXIST},
        {10, FOS_CREATEPROMPT, OFN_CREATEPROMPT},
        {11, FOS_SHAREAWARE, OFN_SHAREAWARE},
        {12, FOS_NOREADONLYRETURN, OFN_NOREADONLYRETURN},
        {13, FOS_NOTESTFILECREATE, OFN_NOTESTFILECREATE},
        {14, 0, OFN_NONETWORKBUTTON},
        {15, 0, OFN_NOLONGNAMES},
        {16, FOS_NODEREFERENCELINKS, OFN_NODEREFERENCELINKS},
        {17, 0, OFN_ENABLEINCLUDENOTIFY},
        {19, FOS_DONTADDTORECENT, OFN_DONTADDTORECENT},
        {20, FOS_FORCESHOWHIDDEN, OFN_FORCESHOWHIDDEN},
    };
    // 1u << t.Bit isolates one option. For example, Bit 6 gives 0x40, which must map to
    // FOS_ALLOWMULTISELECT and to OFN_ALLOWMULTISELECT plus the fixed classic flags.
    for (const auto& t : table) {
        EXPECT_EQ(ShellOptionsOf(1u << t.Bit), t.Shell) << t.Bit;
        EXPECT_EQ(ClassicFlagsOf(1u << t.Bit), t.Classic | ClassicDialogFlags) << t.Bit;
    }
}

TEST(FileDialogMapping, FiltersFoldersAndExtensions)
{
    EXPECT_EQ(SplitFileTypes("Archive files (*.zip)|*.zip"),
              (QList<TFileType>{{"Archive files (*.zip)", "*.zip"}}))
        << "one file type";
    EXPECT_EQ(SplitFileTypes("Text|*.txt;*.log|All"), (QList<TFileType>{{"Text", "*.txt;*.log"}, {"All", ""}}))
        << "a trailing description gets no pattern";
    EXPECT_TRUE(SplitFileTypes("").isEmpty());

    // FolderPartOf keeps the trailing slash and NamePartOf takes the rest, so the two parts join
    // back into the full path; a bare name has an empty folder.
    EXPECT_EQ(FolderPartOf("/home/u/base/x.zip"), "/home/u/base/");
    EXPECT_EQ(NamePartOf("/home/u/base/x.zip"), "x.zip");
    EXPECT_EQ(FolderPartOf("x.zip"), "");
    // StartFolderOf prefers the initial folder and falls back to the file name's folder only when
    // the initial folder is empty; a bare name with no initial folder gives an empty start.
    EXPECT_EQ(StartFolderOf("/init", "/home/u/x.zip"), "/init");
    EXPECT_EQ(StartFolderOf("", "/home/u/x.zip"), "/home/u/");
    EXPECT_EQ(StartFolderOf("", "x.zip"), "");

    // An explicit default extension wins over the file name's. In "/a.b/backup" the dot belongs to
    // the folder, so the name itself has no extension.
    EXPECT_EQ(ClassicDefaultExt("", "/a/backup.zip"), "zip");
    EXPECT_EQ(ClassicDefaultExt("txt", "/a/backup.zip"), "txt");
    EXPECT_EQ(ClassicDefaultExt("", "/a.b/backup"), "");

    // Only an absolute path to an existing directory is usable; relative paths, empty paths and
    // paths to files all fail.
    EXPECT_TRUE(IsUsableFolder(QDir::tempPath()));
    EXPECT_FALSE(IsUsableFolder("tmp")) << "relative";
    EXPECT_FALSE(IsUsableFolder(""));
    EXPECT_FALSE(IsUsableFolder("/proc/self/status")) << "a file";
}

// In folder mode the chosen folder fills both FileName and the file list. The request carries
// SetInitialDir's folder and, in the shell style, no hook.
TEST_F(FileDialogsTest, FolderChooserGivesTheFolderInTheFileNameAndList)
{
    QTemporaryDir dir;
    // While script lives, each Execute takes the next queued Choose or Cancel answer, and
    // Records() keeps every request it was handed.
    TScriptedFileDialog script;
    script.Choose(dir.path());
    RefPtr<TOpenDialog> d = MakeRef<TOpenDialog>();
    d->SetFolderMode(true);
    d->SetInitialDir("/home");
    d->SetFileName("previous");
    ASSERT_TRUE(d->Execute());
    EXPECT_EQ(d->FileName(), dir.path());
    EXPECT_EQ(FilesOf(*d), QStringList{dir.path()});
    ASSERT_EQ(script.Records().size(), 1u);
    const TFileDialogRequest& r = script.Records()[0].Request;
    EXPECT_EQ(r.Mode, TFileDialogMode::Folder);
    EXPECT_EQ(r.Folder, "/home");
    EXPECT_EQ(r.Hook, nullptr);

    // Something that is not an absolute existing folder counts as a cancel;
    // a cancel keeps the file name, and the list of the last run is gone.
    const QString before = d->FileName();
    // Three rejected answers: a name that is not a path, an absolute path that does not exist, and
    // a file where a folder is wanted.
    for (const QString& bad : {QString("Computer"), dir.filePath("missing"), QString("/proc/self/status")}) {
        script.Choose(bad);
        EXPECT_FALSE(d->Execute()) << bad.toStdString();
        EXPECT_EQ(d->FileName(), before);
        EXPECT_TRUE(FilesOf(*d).isEmpty());
    }
    // A real cancel gives the same result: Execute returns false and the previous file name stays.
    script.Cancel();
    EXPECT_FALSE(d->Execute());
    EXPECT_EQ(d->FileName(), before);
}

TEST_F(FileDialogsTest, SaveDialogRequestAndResult)
{
    TScriptedFileDialog script;
    script.Choose("/tmp/out/2024-01-02.zip");
    RefPtr<TSaveDialog> d = MakeRef<TSaveDialog>();
    EXPECT_EQ(d->Options(), DefaultDialogOptions);
    // Adding these three options to the defaults shows up below as ConfirmOverwrite true,
    // ResolveSymlinks false and ShowHidden true.
    d->SetOptions(DefaultDialogOptions | ofOverwritePrompt | ofNoDereferenceLinks | ofForceShowHidden);
    d->SetFilter("Text|*.txt|Archive files (*.zip)|*.zip");
    // FilterIndex counts from 1 on the dialog and from 0 in the request, so index 2, the archive
    // filter, becomes 1.
    d->SetFilterIndex(2);
    // A default extension given as "*.zip" reaches the request as the bare suffix "zip", with no
    // wildcard and no dot.
    d->SetDefaultExt("*.zip");
    // With no initial folder set, this path is split: "/home/u/copies/" becomes the start folder
    // and "backup" the proposed name.
    d->SetFileName("/home/u/copies/backup");
    ASSERT_TRUE(d->Execute());
    EXPECT_EQ(d->FileName(), "/tmp/out/2024-01-02.zip");
    const TFileDialogRequest& r = script.Records()[0].Request;
    EXPECT_EQ(r.Mode, TFileDialogMode::Save);
    // Each description and pattern pair becomes "description (pattern)", so "Text" gains
    // "(*.txt)". The archive description, which already shows its pattern, is kept as it is.
    EXPECT_EQ(r.NameFilters, (QStringList{"Text (*.txt)", "Archive files (*.zip)"}));
    EXPECT_EQ(r.FilterIndex, 1);
    EXPECT_EQ(r.DefaultSuffix, "zip");
    EXPECT_EQ(r.Folder, "/home/u/copies/");
    EXPECT_EQ(r.FileName, "backup");
    EXPECT_TRUE(r.ConfirmOverwrite);
    EXPECT_FALSE(r.ResolveSymlinks);
    EXPECT_TRUE(r.ShowHidden);
}

TEST_F(FileDialogsTest, OpenDialogMultiSelectAndTheCurrentFolder)
{
    QTemporaryDir dir;
    const QString start = QDir::currentPath();
    TScriptedFileDialog script;
    // The dialog wanders off to another folder; Execute puts the process's folder back.
    script.WhileOpen = [&](const TFileDialogRequest&) { QDir::setCurrent(dir.path()); };
    // Two answers are queued, and each Execute uses up the next one.
    script.Choose(QStringList{"/a/1.txt", "/a/2.txt"});
    script.Choose(QStringList{"/b/3.txt", "/b/4.txt"});
    RefPtr<TOpenDialog> d = MakeRef<TOpenDialog>();
    d->SetOptions(ofAllowMultiSelect | ofFileMustExist);
    ASSERT_TRUE(d->Execute());
    EXPECT_EQ(QDir::currentPath(), start);
    EXPECT_EQ(FilesOf(*d), (QStringList{"/a/1.txt", "/a/2.txt"}));
    // FileName is the first of the chosen files.
    EXPECT_EQ(d->FileName(), "/a/1.txt");
    EXPECT_TRUE(script.Records()[0].Request.MultiSelect);
    EXPECT_TRUE(script.Records()[0].Request.FileMustExist);

    // Options 0 drops multi-select, so the second answer's two paths are cut down to the first.
    d->SetOptions(0);
    ASSERT_TRUE(d->Execute());
    EXPECT_EQ(FilesOf(*d), QStringList{"/b/3.txt"}) << "without multi-select only the first";
    EXPECT_EQ(QDir::currentPath(), start);
}

TEST_F(FileDialogsTest, ClassicStyleHooksAndBrowsesFolders)
{
    // The fixture restores the shell style when this test ends.
    SetUseShellFileDialogs(false);
    QTemporaryDir dir;
    TScriptedFileDialog script;

    script.Choose(QStringList{"/x/one.zip"});
    RefPtr<TOpenDialog> d = MakeRef<TOpenDialog>();
    d->SetOptions(ofAllowMultiSelect);
    d->SetInitialDir("/init");
    d->SetFileName("/home/u/backup.zip");
    ASSERT_TRUE(d->Execute());
    EXPECT_EQ(FilesOf(*d), QStringList{"/x/one.zip"}) << "one file of a multi-select: its full path";
    const TFileDialogRequest& r = script.Records()[0].Request;
    EXPECT_NE(r.Hook, nullptr) << "the classic dialog is hooked";
    // In the classic style the file name's folder takes precedence over the initial folder, the
    // opposite of StartFolderOf's rule.
    EXPECT_EQ(r.Folder, "/home/u/") << "the file name's folder wins";
    // No DefaultExt is set, so the suffix comes from the file name, as ClassicDefaultExt("", ...)
    // gives.
    EXPECT_EQ(r.DefaultSuffix, "zip") << "the file name's extension";

    // The folder browser: the initial folder as title, selected only when it exists.
    script.Choose(dir.path());
    // Classic folder mode runs the folder browser. Because the initial folder exists, it appears
    // both as the title and as the preselected folder.
    d->SetFolderMode(true);
    d->SetInitialDir(dir.path());
    ASSERT_TRUE(d->Execute());
    EXPECT_EQ(d->FileName(), dir.path());
    EXPECT_TRUE(FilesOf(*d).isEmpty()) << "the browser fills only the file name";
    EXPECT_EQ(script.Records()[1].Request.Title, dir.path());
    EXPECT_EQ(script.Records()[1].Request.Folder, dir.path());

    script.Cancel();
    // This folder does not exist, so the request carries an empty Folder, and the cancel leaves
    // the earlier FileName in place.
    d->SetInitialDir(dir.filePath("gone"));
    EXPECT_FALSE(d->Execute());
    EXPECT_EQ(d->FileName(), dir.path()) << "a cancelled browser keeps the file name";
    EXPECT_TRUE(script.Records()[2].Request.Folder.isEmpty());
}

TEST_F(FileDialogsTest, ClassicHookHearsTheDialog)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    testutil::WriteText(file, "x");
    // The count is taken before the hook exists, so the check at the end can show that the
    // dialog's subclass record goes away with the hook.
    const int subclasses = SubclassRecordCount();
    RefPtr<TRecordingHook> hook = MakeRef<TRecordingHook>(nullptr);
    TFileDialogRequest r;
    r.Folder = dir.path();
    r.Hook = hook.get();
    // The callback receives the modal widget that Execute opens. It fakes a selection and a folder
    // change through the dialog's own signals, then closes the dialog.
    uitest::WhenModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(hook->Dialog(), d);
        // A hooked request opens Qt's widget dialog rather than the native one.
        EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
        Q_EMIT d->currentChanged(file);
        Q_EMIT d->directoryEntered(QDir::tempPath());  // as a user entering a folder
        // The reject is queued on a zero timer, so it runs from the dialog's event loop after this
        // callback has returned.
        QTimer::singleShot(0, d, [d] { d->reject(); });
    });
    QStringList paths;
    EXPECT_FALSE(RealFileDialogUi()->Execute(r, paths));
    std::string all;
    for (const std::string& e : hook->Events)
        all += e + "; ";
    // There may be extra events between "folder" and "destroyed", so only the first three and the
    // last are pinned; the joined text is printed on failure.
    ASSERT_GE(hook->Events.size(), 4u) << all;
    EXPECT_EQ(hook->Events.front(), "init");
    EXPECT_EQ(hook->Events[1], "selection:" + file.toStdString());
    EXPECT_EQ(hook->Events[2], "folder");
    EXPECT_EQ(hook->Events.back(), "destroyed");
    // After Destroyed the hook holds no window, so CurrentPath falls back to the stored path.
    EXPECT_EQ(hook->DialogWindow(), nullptr);
    hook->SetStoredPath("/kept");
    EXPECT_EQ(hook->CurrentPath(), "/kept") << "no dialog: the stored path";
    // Dropping the last reference destroys the hook, and with it the dialog's subclass record.
    hook = nullptr;
    EXPECT_EQ(SubclassRecordCount(), subclasses) << "the thunk is gone with the dialog";
}

TEST_F(FileDialogsTest, PicturePreviewShowsTheSelectedPicture)
{
    SetUseShellFileDialogs(false);
    QTemporaryDir dir;
    const QString picture = dir.filePath("photo.png");
    // A solid red 40x20 picture: the test looks for its size text and for red at the centre of the
    // preview.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const QString note = dir.filePath("note.txt");
    testutil::WriteText(note, "text");

    RefPtr<TOpenDialog> d = MakeRef<TOpenDialog>();
    d->SetPicturePreview(true);
    d->SetInitialDir(dir.path());
    QString sizeText;
    // Starts as "unset", so a label that is never found fails the check instead of passing as
    // empty.
    QString afterNote = "unset";
    bool panelAtRightEdge = false;
    bool redShown = false;
    uitest::WhenModal([&](QWidget* modal) {
        auto* fd = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(fd, nullptr);
        // Selecting the picture fills the preview; the size label is recognised by a title that
        // starts with '('.
        Q_EMIT fd->currentChanged(picture);
        for (QWidget* w : fd->findChildren<QWidget*>()) {
            if (w->windowTitle().startsWith(u'(')) {
                sizeText = w->windowTitle();
                QWidget* panel = w->parentWidget();
                // The preview panel must sit flush against the dialog's right edge, where right()
                // equals width - 1, and have the library's fixed preview width.
                panelAtRightEdge = panel->geometry().right() == fd->width() - 1 &&
                                   panel->width() == TXPOpenPictureDialog::PreviewWidth;
                // The image panel below the label: the picture in its centre.
                const QImage shot = panel->grab().toImage();
                // The sample point is the middle of the area below the label. Masking off the
                // alpha byte leaves the colour to compare with pure red.
                redShown = (shot.pixel(3 + 157 / 2, 35 + (panel->height() - 35) / 2) & 0xFFFFFF) == 0xFF0000;
            }
        }
        // A text file is not a picture, so the label found at its fixed place must then be empty.
        Q_EMIT fd->currentChanged(note);
        for (QWidget* w : fd->findChildren<QWidget*>())
            if (w->windowTitle().isEmpty() && w->parentWidget() && w->parentWidget()->parentWidget() == fd &&
                w->geometry() == QRect(6, 6, 157, 23))
                afterNote = w->windowTitle();
        // Selecting the picture and then accepting makes Execute return true with the picture as
        // its file name.
        fd->selectFile(picture);
        QTimer::singleShot(0, fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
    });
    ASSERT_TRUE(d->Execute());
    EXPECT_EQ(sizeText, "(40x20)");
    EXPECT_TRUE(panelAtRightEdge) << "the preview takes the strip at the dialog's right";
    EXPECT_TRUE(redShown) << "the picture in the image panel";
    EXPECT_EQ(afterNote, "") << "a file that is no picture empties the label";
    EXPECT_EQ(QFileInfo(d->FileName()).fileName(), "photo.png");
}
