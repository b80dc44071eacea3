#pragma once
// The library's file and folder dialogs: TCommonDialog, TSaveDialog and
// TOpenDialog (plain reference-counted objects, not the toolkit's dialog
// components). A dialog is shown through the file-dialog seam
// (uiFileDialogSeam.h) in one of two styles: the shell dialogs
// (winVistaFileDialogs, the default) or the classic ones with their hook and
// picture preview (winXPFileDialogs).
//
// GUI thread only.

#include "SysObj2.h"
#include "kdStrings.h"
#include "winWndAPI.h"

#include <QString>

#include <cstdint>
#include <functional>

// Option bits (bit n of Options).
enum : uint32_t {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofShowHelp = 1u << 4,
    ofNoValidate = 1u << 5,
    ofAllowMultiSelect = 1u << 6,
    ofExtensionDifferent = 1u << 7,
    ofPathMustExist = 1u << 8,
    ofFileMustExist = 1u << 9,
    ofCreatePrompt = 1u << 10,
    ofShareAware = 1u << 11,
    ofNoReadOnlyReturn = 1u << 12,
    ofNoTestFileCreate = 1u << 13,
    ofNoNetworkButton = 1u << 14,
    ofNoLongNames = 1u << 15,
    ofNoDereferenceLinks = 1u << 16,
    ofEnableIncludeNotify = 1u << 17,
    ofEnableSizing = 1u << 18,
    ofDontAddToRecent = 1u << 19,
    ofForceShowHidden = 1u << 20,
};
constexpr int DialogOptionCount = 21;
constexpr uint32_t DefaultDialogOptions = ofHideReadOnly | ofEnableSizing;  // 0x40004

// Which style of dialog is shown: the shell's (the default) or the classic
// ones. Returns the previous choice.
bool UseShellFileDialogs();
bool SetUseShellFileDialogs(bool shell);

class TCommonDialog : public TRefObject {
public:
    KD_CLASS(TCommonDialog)
    // The owner window, or the application's window when none is given.
    explicit TCommonDialog(HWND owner = nullptr);

    HWND Owner() const { return FOwner; }
    bool Execute() { return DoExecute(); }
    // Slot 1: true when the user chose something.
    virtual bool DoExecute() = 0;

private:
    HWND FOwner;
};

class TSaveDialog : public TCommonDialog {
public:
    KD_CLASS(TSaveDialog)
    explicit TSaveDialog(HWND owner = nullptr);

    uint32_t Options() const { return FOptions; }
    void SetOptions(uint32_t options) { FOptions = options; }
    // The window's caption; empty: the dialog's own.
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }
    const QString& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString& folder) { FInitialDir = folder; }
    // In: the proposed name; out: the first file or folder chosen.
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& name) { FFileName = name; }
    const QString& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString& extension) { FDefaultExt = extension; }
    // 1-based, as the system dialogs count.
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int index) { FFilterIndex = index; }
    // Pairs of description and pattern, each part followed by "|" except the last.
    const QString& Filter() const { return FFilter; }
    void SetFilter(const QString& filter) { FFilter = filter; }
    // The order files are listed in (see TFileDialogRequest::FileOrder);
    // empty: by name.
    const std::function<bool(const QString&, const QString&)>& FileOrder() const { return FFileOrder; }
    void SetFileOrder(std::function<bool(const QString&, const QString&)> order) { FFileOrder = std::move(order); }
    // Every path chosen by the last Execute.
    IStringList* GetFiles() { return FFiles.get(); }
    TStringList& Files() { return *FFiles; }

    // The current folder is kept; the save dialog of the style in force.
    bool DoExecute() override;

    // The first chosen path becomes the file name, all of them the file list.
    void TakePaths(const QStringList& paths);

protected:
    void Dispose() override;

private:
    uint32_t FOptions = DefaultDialogOptions;
    QString FTitle;
    QString FInitialDir;
    QString FFileName;
    QString FDefaultExt;
    int FFilterIndex = 0;
    QString FFilter;
    std::function<bool(const QString&, const QString&)> FFileOrder;
    RefPtr<TStringList> FFiles;
};

class TOpenDialog : public TSaveDialog {
public:
    KD_CLASS(TOpenDialog)
    using TSaveDialog::TSaveDialog;

    // Chooses a folder instead of files.
    bool FolderMode() const { return FFolderMode; }
    void SetFolderMode(bool value) { FFolderMode = value; }
    // The classic dialog shows a preview of the selected picture.
    bool PicturePreview() const { return FPicturePreview; }
    void SetPicturePreview(bool value) { FPicturePreview = value; }

    // The current folder is kept; the open dialog (or, in folder mode, the
    // folder chooser) of the style in force. A folder is only taken when it
    // is an absolute path of an existing folder.
    bool DoExecute() override;

private:
    bool FFolderMode = false;
    bool FPicturePreview = false;
};

// Whether a chosen folder can be used: an absolute path of an existing folder.
bool IsUsableFolder(const QString& path);
// The widget a dialog is shown over for an owner window: its widget, else
// the active window.
QWidget* DialogParent(HWND owner);
// Gives the owner window the activation back.
void ReactivateOwner(HWND owner);
