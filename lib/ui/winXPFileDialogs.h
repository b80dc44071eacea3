#pragma once
// The classic file dialogs: options as OFN_ flags, a hook object subclassing
// the dialog's window and told of its notifications (TXPFileDialog), the
// picture preview built from the raw window controls
// (TXPOpenPictureDialog), and the folder browser. Shown through the
// file-dialog seam; the hook works on Qt's own dialog, whose events become
// the hook dialog's messages.

#include "uiFileDialogSeam.h"
#include "winControls.h"

#include <QFileDialog>
#include <QPointer>
#include <QString>

#include <cstdint>

class TOpenDialog;
class TSaveDialog;

enum : uint32_t {
    OFN_READONLY = 0x1,
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_NOCHANGEDIR = 0x8,
    OFN_SHOWHELP = 0x10,
    OFN_ENABLEHOOK = 0x20,
    OFN_ENABLETEMPLATE = 0x40,
    OFN_NOVALIDATE = 0x100,
    OFN_ALLOWMULTISELECT = 0x200,
    OFN_EXTENSIONDIFFERENT = 0x400,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_CREATEPROMPT = 0x2000,
    OFN_SHAREAWARE = 0x4000,
    OFN_NOREADONLYRETURN = 0x8000,
    OFN_NOTESTFILECREATE = 0x10000,
    OFN_NONETWORKBUTTON = 0x20000,
    OFN_NOLONGNAMES = 0x40000,
    OFN_EXPLORER = 0x80000,
    OFN_NODEREFERENCELINKS = 0x100000,
    OFN_ENABLEINCLUDENOTIFY = 0x400000,
    OFN_ENABLESIZING = 0x800000,
    OFN_DONTADDTORECENT = 0x2000000,
    OFN_FORCESHOWHIDDEN = 0x10000000,
};

// What every classic dialog adds: OFN_EXPLORER | OFN_NOREADONLYRETURN | OFN_ENABLEHOOK.
constexpr uint32_t ClassicDialogFlags = 0x88020;

// The classic flags of the option bits, with ClassicDialogFlags.
uint32_t ClassicFlagsOf(uint32_t options);
// The default extension: the one given, else the proposed file's.
QString ClassicDefaultExt(const QString& defaultExt, const QString& fileName);
// The seam's request for the classic flags and the dialog's fields.
TFileDialogRequest ClassicDialogRequest(bool save, uint32_t flags, const TSaveDialog& dialog);

// Hook dialog messages.
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr int CDN_INITDONE = -601;
constexpr int CDN_SELCHANGE = -602;
constexpr int CDN_FOLDERCHANGE = -603;
// What WM_NOTIFY points at (lParam).
struct TNotifyHeader {
    HWND From = nullptr;
    uintptr_t Id = 0;
    int Code = 0;
};

// The hook object of one classic dialog. Attach is the hook's
// WM_INITDIALOG: the dialog's window is subclassed with a thunk bound to
// WindowProc, and the dialog's events arrive as messages there.
class TXPFileDialog : public TRefObject, public IFileDialogHook {
public:
    KD_CLASS(TXPFileDialog)
    explicit TXPFileDialog(HWND owner);

    HWND Owner() const { return FOwner; }
    // The hook dialog's window (nil before Attach and after its destruction).
    HWND DialogWindow() const { return FWindow; }
    QFileDialog* Dialog() const { return FDialog.data(); }
    // The path selected in the dialog; the stored path while there is none.
    QString CurrentPath() const;
    void SetStoredPath(const QString& path) { FStoredPath = path; }

    void Attach(QFileDialog* dialog) override;
    // Releases the thunk.
    void Dispose() override;

    virtual void SelectionChanged() {}
    virtual void FolderChanged() {}
    virtual void InitDone() {}
    virtual void Destroyed() {}
    // WM_DESTROY, the CDN_ notifications and WM_INITDIALOG; every message
    // then goes on to the previous procedure.
    virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT ThunkTarget(void* object, TWndProcArgs* args);
    void Unhook();

    HWND FOwner;
    QString FStoredPath;
    QString FCurrent;  // the dialog's current file, as it last told
    HWND FWindow = nullptr;
    QPointer<QFileDialog> FDialog;
    WNDPROC FPrevious = nullptr;
    bool FHooked = false;
};

// The open dialog with a preview of the selected picture on its right: a
// panel with a size label and an image panel.
class TXPOpenPictureDialog : public TXPFileDialog {
public:
    KD_CLASS(TXPOpenPictureDialog)
    using TXPFileDialog::TXPFileDialog;

    // Width of the strip the preview takes at the dialog's right.
    static constexpr int PreviewWidth = 170;

    TWinPanel* Panel() const { return FPanel.get(); }
    TWinLabel* SizeLabel() const { return FLabel.get(); }
    TImagePanel* ImagePanel() const { return FImage.get(); }

    void SelectionChanged() override;
    void InitDone() override;
    void Destroyed() override;
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Place();

    RefPtr<TWinPanel> FPanel;
    RefPtr<TWinLabel> FLabel;
    RefPtr<TImagePanel> FImage;
    QString FLastPath;
};

// Shows the classic open or save dialog (with the picture preview when
// asked); paths as ExecuteShellDialog gives them.
bool ExecuteClassicDialog(TSaveDialog& dialog, bool save, bool picturePreview);
// The folder browser: the initial folder is the title line and, when it
// exists, the first selection; the chosen folder goes to the file name.
bool ExecuteFolderBrowser(TOpenDialog& dialog);
