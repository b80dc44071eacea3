#pragma once
// The seam between the program and the file and folder dialogs: open, save
// and choose a folder. The real implementation shows Qt's file dialog; the
// scripted one answers from a script, so a test never waits on a dialog.
// Beside the message boxes of uiSeams.h.
//
// GUI thread only.

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QFileDialog;
class QWidget;

enum class TFileDialogMode {
    Open,
    Save,
    Folder,
};

// Told about the real dialog before it is shown, so that it can hook itself
// into the dialog's window (the classic dialogs' hook and picture preview).
class IFileDialogHook {
public:
    virtual ~IFileDialogHook() = default;
    virtual void Attach(QFileDialog* dialog) = 0;
};

// What the dialog is asked to be.
struct TFileDialogRequest {
    TFileDialogMode Mode = TFileDialogMode::Open;
    QWidget* Owner = nullptr;     // the parent; nil: none
    QString Title;                // empty: the dialog's own
    QString Folder;               // where it starts; empty: the last folder used, else home
    QString FileName;             // proposed name (no folder)
    QStringList NameFilters;      // "Description (*.a *.b)"
    int FilterIndex = 0;          // 0-based into NameFilters
    QString DefaultSuffix;        // added to a typed name without one; "*.zip" counts as "zip"
    bool MultiSelect = false;     // open: several existing files
    bool FileMustExist = false;   // open: an existing file
    bool ConfirmOverwrite = false;  // save: ask before replacing a file
    bool ResolveSymlinks = true;
    bool ShowHidden = false;
    IFileDialogHook* Hook = nullptr;  // real dialogs only; forces Qt's own dialog
    // The order the files are listed in (by name, without folder; whether a
    // comes before b), folders first as always; empty: by name. Forces Qt's
    // own dialog.
    std::function<bool(const QString& a, const QString& b)> FileOrder;
};

class IFileDialogUi {
public:
    virtual ~IFileDialogUi() = default;
    // Shows the dialog and waits; true with the chosen paths (absolute) when
    // the user confirmed.
    virtual bool Execute(const TFileDialogRequest& request, QStringList& paths) = 0;
};

// The seam in force: the one installed, else the real dialogs.
IFileDialogUi* FileDialogUi();
// Installs ui (nullptr: the real dialogs again); returns the one installed before.
IFileDialogUi* SetFileDialogUi(IFileDialogUi* ui);
IFileDialogUi* RealFileDialogUi();

// Where a dialog starts: the folder asked for; without one the folder of the
// last confirmed dialog, while it exists; else the user's home folder.
QString DialogStartFolder(const QString& wanted);
// Notes the folder of a confirmed choice (a chosen folder itself).
void RememberDialogFolder(const QString& chosen, TFileDialogMode mode);

// A default extension as Qt's dialog takes it: leading "*" and "." removed,
// so "*.zip", ".zip" and "zip" all give "zip"; a wildcard gives none.
QString NormalizeDefaultSuffix(const QString& extension);
// A file type as a Qt name filter: "Text (*.txt *.log)" from "Text" and
// "*.txt;*.log"; a description that already ends with its patterns in
// parentheses is kept as it is; a type without a pattern shows every file.
QString QtNameFilter(const QString& description, const QString& pattern);

struct TFileDialogRecord {
    TFileDialogRequest Request;
    bool Confirmed = false;
    QStringList Paths;
};

// Installs itself for its lifetime. Each dialog takes the next answer: the
// paths chosen, or a cancel. Once the script is used up a dialog is
// cancelled and counts as unscripted.
class TScriptedFileDialog : public IFileDialogUi {
public:
    TScriptedFileDialog();
    ~TScriptedFileDialog() override;
    TScriptedFileDialog(const TScriptedFileDialog&) = delete;
    TScriptedFileDialog& operator=(const TScriptedFileDialog&) = delete;

    void Choose(const QStringList& paths) { FScript.push_back(paths); }
    void Choose(const QString& path) { Choose(QStringList{path}); }
    void Cancel() { FScript.push_back(QStringList()); }
    // Runs while a dialog is "open" (to change what the dialog may see).
    std::function<void(const TFileDialogRequest&)> WhileOpen;

    const std::vector<TFileDialogRecord>& Records() const { return FRecords; }
    int UnscriptedCount() const { return FUnscripted; }

    bool Execute(const TFileDialogRequest& request, QStringList& paths) override;

private:
    std::deque<QStringList> FScript;
    std::vector<TFileDialogRecord> FRecords;
    int FUnscripted = 0;
    IFileDialogUi* FPrevious;
};
