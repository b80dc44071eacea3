/*
 * Runs the save and open dialogs in one of two styles chosen by a process-wide flag, the shell
 * dialogs by default or the classic ones. Each DoExecute keeps the process's current folder for
 * the length of the call and hands the dialog to the matching Execute function. The owner window
 * is settled at construction, falling back to the application's window. TakePaths is where chosen
 * paths come back into the dialog object.
 */
#include "winFileDialogs.h"

#include "winApplication.h"
#include "winVistaFileDialogs.h"
#include "winXPFileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace {

// Read by every DoExecute at the moment it runs, so a change made through SetUseShellFileDialogs
// affects only dialogs executed afterwards.
bool GUseShellDialogs = true;

HWND ApplicationWindow()
{
    // The cast yields nil when no application exists or it is not a window application, so the
    // owner is then nil.
    auto* app = dynamic_cast<TWinApplication*>(CurrentApplication());
    return app ? app->GetHandle() : nullptr;
}

// The process's current folder, put back however the dialog ends.
class TCurrentFolderKeeper {
public:
    TCurrentFolderKeeper() : FFolder(QDir::currentPath()) {}
    // The destructor runs on every way out of DoExecute, including an exception, so a dialog that
    // changes the current folder cannot leave it changed.
    ~TCurrentFolderKeeper() { QDir::setCurrent(FFolder); }
    TCurrentFolderKeeper(const TCurrentFolderKeeper&) = delete;
    TCurrentFolderKeeper& operator=(const TCurrentFolderKeeper&) = delete;

private:
    QString FFolder;
};

} // namespace

bool UseShellFileDialogs()
{
    return GUseShellDialogs;
}

bool SetUseShellFileDialogs(bool shell)
{
    const bool previous = GUseShellDialogs;
    GUseShellDialogs = shell;
    return previous;
}

bool IsUsableFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isAbsolute() && info.isDir();
}

QWidget* DialogParent(HWND owner)
{
    // The owner's top-level window is used, not the child widget itself, so the dialog sits over
    // the whole window.
    if (QWidget* w = WindowWidget(owner))
        return w->window();
    return QApplication::activeWindow();
}

void ReactivateOwner(HWND owner)
{
    QWidget* w = WindowWidget(owner);
    // A hidden owner is left alone so that activating it does not bring back a window the user
    // cannot see.
    if (w && w->isVisible())
        w->window()->activateWindow();
}

// ---------------------------------------------------------------------------

TCommonDialog::TCommonDialog(HWND owner) : FOwner(owner ? owner : ApplicationWindow()) {}

TSaveDialog::TSaveDialog(HWND owner) : TCommonDialog(owner), FFiles(MakeRef<TStringList>()) {}

void TSaveDialog::Dispose()
{
    FFiles = nullptr;
    TCommonDialog::Dispose();
}

void TSaveDialog::TakePaths(const QStringList& paths)
{
    for (const QString& path : paths)
        FFiles->Add(path);
    // Paths are appended to whatever the list already holds; FileName is then its first entry, or
    // empty when the list is empty.
    FFileName = FFiles->GetCount() > 0 ? FFiles->GetString(0) : QString();
}

bool TSaveDialog::DoExecute()
{
    TCurrentFolderKeeper keep;
    return UseShellFileDialogs() ? ExecuteShellDialog(*this, true, 0, false) : ExecuteClassicDialog(*this, true, false);
}

bool TOpenDialog::DoExecute()
{
    TCurrentFolderKeeper keep;
    // In folder mode the shell style asks its own dialog for folders, while the classic style uses
    // the separate folder browser below.
    if (UseShellFileDialogs())
        return ExecuteShellDialog(*this, false, FFolderMode ? FOS_PICKFOLDERS : 0u, FPicturePreview);
    if (FFolderMode)
        return ExecuteFolderBrowser(*this);
    return ExecuteClassicDialog(*this, false, FPicturePreview);
}
