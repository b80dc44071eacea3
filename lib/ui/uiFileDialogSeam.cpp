/*
 * Puts the file dialog behind a seam that can be swapped. FileDialogUi returns the installed
 * implementation, or else the built-in one that drives a QFileDialog. TScriptedFileDialog installs
 * itself on construction and answers from a queue instead. The real Execute turns a
 * TFileDialogRequest into QFileDialog modes, options, filters and a start folder. It then stores
 * the confirmed folder in a file-wide variable, which DialogStartFolder reads on the next call.
 * The free helpers turn a default extension or a file type into the forms Qt's dialog takes, for
 * callers that build a request.
 */
#include "uiFileDialogSeam.h"

#include "vclTexts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPointer>
#include <QSortFilterProxyModel>

namespace {

// Where the last confirmed dialog was: the next one without a folder of its
// own starts there (never in the program's own or the current folder).
QString GLastDialogFolder;

// The Russian texts of the dialog's labels and buttons, whether or not the
// toolkit's own translation is installed.
void SetRussianTexts(QFileDialog& dialog, TFileDialogMode mode, const QString& title)
{
    // Anything other than Save or Folder takes the Open caption. A non-empty request title wins
    // over the caption.
    const char16_t* caption = mode == TFileDialogMode::Save     ? TxtDialogSaveTitle
                              : mode == TFileDialogMode::Folder ? TxtDialogFolderTitle
                                                                : TxtDialogOpenTitle;
    dialog.setWindowTitle(title.isEmpty() ? VclText(caption) : title);
    dialog.setLabelText(QFileDialog::LookIn, VclText(TxtDialogLookIn));
    dialog.setLabelText(QFileDialog::FileName,
                        VclText(mode == TFileDialogMode::Folder ? TxtDialogFolderName : TxtDialogFileName));
    dialog.setLabelText(QFileDialog::FileType, VclText(TxtDialogFileType));
    // The accept button label follows the same three-way choice as the caption.
    dialog.setLabelText(QFileDialog::Accept, VclText(mode == TFileDialogMode::Save     ? TxtDialogSave
                                                     : mode == TFileDialogMode::Folder ? TxtDialogChoose
                                                                                       : TxtDialogOpen));
    dialog.setLabelText(QFileDialog::Reject, VclText(TxtDialogCancel));
}

// The dialog's list in the order the caller gives for files; folders
// first, in the file system model's own order.
class TFileOrderProxy : public QSortFilterProxyModel {
public:
    TFileOrderProxy(std::function<bool(const QString&, const QString&)> order, QObject* parent)
        : QSortFilterProxyModel(parent), FOrder(std::move(order))
    {
    }

protected:
    // Column 0 is the name column. Other columns, and any source model that is not a
    // QFileSystemModel, keep the base ordering. Under the ascending sort set in Execute, folders
    // come before files: for folder "a" and file "b.txt", leftFolder is true, so "a" comes first.
    // Two folders keep the base ordering. Only two files reach the caller's order, which compares
    // their bare names.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || left.column() != 0)
            return QSortFilterProxyModel::lessThan(left, right);
        const bool leftFolder = files->isDir(left);
        if (leftFolder != files->isDir(right))
            return leftFolder;
        if (leftFolder)
            return QSortFilterProxyModel::lessThan(left, right);
        return FOrder(files->fileName(left), files->fileName(right));
    }

private:
    // The caller's less-than on file names. It is only called when both items are files.
    std::function<bool(const QString&, const QString&)> FOrder;
};

class TRealFileDialogUi : public IFileDialogUi {
public:
    constexpr TRealFileDialogUi() = default;

    // The dialog lives on the stack under the request's owner, or else the active window, so it is
    // destroyed when Execute returns. A cancel leaves paths untouched. An accept with an empty
    // selection sets paths to the empty list and still returns false.
    bool Execute(const TFileDialogRequest& r, QStringList& paths) override
    {
        QWidget* owner = r.Owner ? r.Owner : QApplication::activeWindow();
        QFileDialog dialog(owner, r.Title);
        switch (r.Mode) {
        case TFileDialogMode::Open:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            // MultiSelect wins over FileMustExist. Without either, a typed name that does not
            // exist is accepted.
            dialog.setFileMode(r.MultiSelect     ? QFileDialog::ExistingFiles
                               : r.FileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
            break;
        case TFileDialogMode::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // The option is the inverse of the request flag, so the default ConfirmOverwrite of
            // false turns the overwrite question off.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.ConfirmOverwrite);
            break;
        case TFileDialogMode::Folder:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            break;
        }
        dialog.setOption(QFileDialog::DontResolveSymlinks, !r.ResolveSymlinks);
        if (r.ShowHidden)
            dialog.setFilter(dialog.filter() | QDir::Hidden);
        if (!r.NameFilters.isEmpty()) {
            dialog.setNameFilters(r.NameFilters);
            // An index outside NameFilters is ignored, and the dialog's selected filter stays as
            // Qt set it.
            if (r.FilterIndex >= 0 && r.FilterIndex < r.NameFilters.size())
                dialog.selectNameFilter(r.NameFilters[r.FilterIndex]);
        }
        dialog.setDirectory(DialogStartFolder(r.Folder));
        // "*.zip" gives "zip". A pattern that still holds a wildcard after stripping gives an
        // empty string, and then no default suffix is set at all.
        const QString suffix = NormalizeDefaultSuffix(r.DefaultSuffix);
        if (!suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
        if (!r.FileName.isEmpty())
            dialog.selectFile(r.FileName);
        if (r.Hook) {
            // A hook works on Qt's own dialog, never on a desktop's.
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            r.Hook->Attach(&dialog);
        }
        if (r.FileOrder) {
            // A proxy model only works on Qt's own widget dialog, hence the option. The proxy is
            // parented to the dialog, so it is deleted with it. Sorting column 0 ascending is what
            // lets lessThan put folders on top.
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            auto* order = new TFileOrderProxy(r.FileOrder, &dialog);
            dialog.setProxyModel(order);
            order->sort(0, Qt::AscendingOrder);
        }
        // Runs after the accept and file modes are set, so the texts set here are the last applied
        // to the labels.
        SetRussianTexts(dialog, r.Mode, r.Title);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        paths = dialog.selectedFiles();
        if (paths.isEmpty())
            return false;
        // Only a confirmed, non-empty choice moves the remembered folder. The first path stands
        // for the whole selection.
        RememberDialogFolder(paths.first(), r.Mode);
        return true;
    }
};

// A constexpr constructor with constinit makes the real implementation exist from static
// initialisation, so its address is valid even during other files' dynamic initialisation.
constinit TRealFileDialogUi GRealFileDialogUi;
// Null means no override is installed, and FileDialogUi falls back to the real dialog.
IFileDialogUi* GFileDialogUi = nullptr;

bool IsWildcard(QChar c)
{
    return c == u'*' || c == u'?';
}

} // namespace

IFileDialogUi* FileDialogUi()
{
    return GFileDialogUi ? GFileDialogUi : &GRealFileDialogUi;
}

// Returns the previous seam so the caller can put it back. Passing nullptr reverts to the real
// dialog.
IFileDialogUi* SetFileDialogUi(IFileDialogUi* ui)
{
    IFileDialogUi* previous = GFileDialogUi;
    GFileDialogUi = ui;
    return previous;
}

IFileDialogUi* RealFileDialogUi()
{
    return &GRealFileDialogUi;
}

// An explicit folder is returned as given, without checking that it exists. The remembered folder
// is used only while it is still a directory; otherwise the home folder is used.
QString DialogStartFolder(const QString& wanted)
{
    if (!wanted.isEmpty())
        return wanted;
    if (!GLastDialogFolder.isEmpty() && QFileInfo(GLastDialogFolder).isDir())
        return GLastDialogFolder;
    return QDir::homePath();
}

// In Folder mode the chosen path is itself the folder. For a file, its containing folder is kept.
// For example, "/data/a.txt" in Open mode stores "/data", while "/data/sub" in Folder mode stores
// "/data/sub". Relative paths are made absolute by QFileInfo against the current directory.
void RememberDialogFolder(const QString& chosen, TFileDialogMode mode)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    GLastDialogFolder = mode == TFileDialogMode::Folder ? info.absoluteFilePath() : info.absolutePath();
}

// Trims, then strips any run of leading '*' and '.' in any mix, so "**..zip" also gives "zip". Any
// '*' or '?' left afterwards yields an empty string, as do "*" and "" themselves.
QString NormalizeDefaultSuffix(const QString& extension)
{
    QString s = extension.trimmed();
    while (!s.isEmpty() && (s.front() == u'*' || s.front() == u'.'))
        s.remove(0, 1);
    for (QChar c : s)
        if (IsWildcard(c))
            return QString();
    return s;
}

// For example, "Text" with "*.txt; *.log;" splits on ';' while skipping empty parts. Each piece is
// trimmed, and pieces that are only spaces are dropped. The group becomes "(*.txt *.log)" and the
// result "Text (*.txt *.log)". A description that already ends with that group comes back trimmed.
// An empty description with no pattern gives "(*)".
QString QtNameFilter(const QString& description, const QString& pattern)
{
    QStringList patterns;
    for (const QString& p : pattern.split(u';', Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            patterns.append(t);
    }
    if (patterns.isEmpty())
        patterns.append(QStringLiteral("*"));
    const QString group = u'(' + patterns.join(u' ') + u')';
    const QString d = description.trimmed();
    if (d.endsWith(group))
        return d;
    return d.isEmpty() ? group : d + u' ' + group;
}

// ---------------------------------------------------------------------------

TScriptedFileDialog::TScriptedFileDialog() : FPrevious(SetFileDialogUi(this)) {}

// Restores only while this object is still the one installed, so a seam installed later is not
// overwritten.
TScriptedFileDialog::~TScriptedFileDialog()
{
    if (GFileDialogUi == this)
        SetFileDialogUi(FPrevious);
}

// Every call is recorded with its request, scripted or not. WhileOpen runs before an answer is
// taken. An empty script entry, pushed by Cancel, is a cancel but not unscripted; only an empty
// queue raises FUnscripted. paths is written only on a confirm.
bool TScriptedFileDialog::Execute(const TFileDialogRequest& request, QStringList& paths)
{
    if (WhileOpen)
        WhileOpen(request);
    TFileDialogRecord record;
    record.Request = request;
    if (FScript.empty()) {
        ++FUnscripted;
    } else {
        record.Paths = FScript.front();
        FScript.pop_front();
        record.Confirmed = !record.Paths.isEmpty();
    }
    FRecords.push_back(record);
    if (record.Confirmed)
        paths = record.Paths;
    return record.Confirmed;
}
