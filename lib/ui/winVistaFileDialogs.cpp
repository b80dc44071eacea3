/*
 * Maps a save or open dialog's settings onto a request for the file-dialog seam and applies the
 * result back to the dialog. A table turns option bits into FOS_ flags, and the flags together
 * with the dialog's fields fill the request. After the seam returns, the paths are cut to one when
 * multi-select is off, and a folder chooser's choice is checked before the dialog takes the paths.
 */
#include "winVistaFileDialogs.h"

#include "winFileDialogs.h"

#include <algorithm>

namespace {

// Shell flag of each option bit; 0: none.
constexpr uint32_t GShellFlags[DialogOptionCount] = {
    0,                       // 0 read only
    FOS_OVERWRITEPROMPT,     // 1
    0,                       // 2 hide read only
    FOS_NOCHANGEDIR,         // 3
    0,                       // 4 show help
    FOS_NOVALIDATE,          // 5
    FOS_ALLOWMULTISELECT,    // 6
    FOS_STRICTFILETYPES,     // 7
    FOS_PATHMUSTEXIST,       // 8
    FOS_FILEMUSTEXIST,       // 9
    FOS_CREATEPROMPT,        // 10
    FOS_SHAREAWARE,          // 11
    FOS_NOREADONLYRETURN,    // 12
    FOS_NOTESTFILECREATE,    // 13
    0,                       // 14 no network button
    0,                       // 15 no long names
    FOS_NODEREFERENCELINKS,  // 16
    0,                       // 17 include notify
    0,                       // 18 sizing
    FOS_DONTADDTORECENT,     // 19
    FOS_FORCESHOWHIDDEN,     // 20
};

} // namespace

uint32_t ShellOptionsOf(uint32_t options)
{
    uint32_t flags = 0;
    // Bit n of options looks up entry n. For example, options 0x202 (bits 1 and 9) give
    // FOS_OVERWRITEPROMPT | FOS_FILEMUSTEXIST. Bits at or above DialogOptionCount are ignored.
    for (int bit = 0; bit < DialogOptionCount; ++bit)
        if (options & (1u << bit))
            flags |= GShellFlags[bit];
    return flags;
}

QList<TFileType> SplitFileTypes(const QString& filter)
{
    QList<TFileType> types;
    if (filter.isEmpty())
        return types;
    const QStringList parts = filter.split(u'|');
    // Parts are taken in pairs: "Text|*.txt|All" gives (Text, *.txt) and (All, empty).
    for (qsizetype i = 0; i < parts.size(); i += 2)
        types.append(TFileType{parts[i], i + 1 < parts.size() ? parts[i + 1] : QString()});
    return types;
}

QString FolderPartOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // The separator is kept: "a/b/c.txt" gives "a/b/", and a bare name gives an empty string.
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString NamePartOf(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString StartFolderOf(const QString& initialDir, const QString& fileName)
{
    return !initialDir.isEmpty() ? initialDir : FolderPartOf(fileName);
}

TFileDialogRequest ShellDialogRequest(bool save, uint32_t flags, const TSaveDialog& dialog)
{
    TFileDialogRequest r;
    // FOS_PICKFOLDERS only matters for opening; a save dialog stays in Save mode whatever the
    // flags say.
    r.Mode = save ? TFileDialogMode::Save
                  : (flags & FOS_PICKFOLDERS) ? TFileDialogMode::Folder : TFileDialogMode::Open;
    r.Title = dialog.Title();
    for (const TFileType& t : SplitFileTypes(dialog.Filter()))
        r.NameFilters.append(QtNameFilter(t.Description, t.Pattern));
    // The dialog counts filters from 1 and the seam from 0. An index of 0 or below clamps to the
    // first filter, so 1 and 0 both give 0.
    r.FilterIndex = std::max(dialog.FilterIndex(), 1) - 1;
    r.Folder = StartFolderOf(dialog.InitialDir(), dialog.FileName());
    r.DefaultSuffix = NormalizeDefaultSuffix(dialog.DefaultExt());
    // A folder chooser gets no proposed name; the proposed file's folder already went into
    // r.Folder when there is no initial folder.
    if (!dialog.FileName().isEmpty() && r.Mode != TFileDialogMode::Folder)
        r.FileName = NamePartOf(dialog.FileName());
    r.MultiSelect = (flags & FOS_ALLOWMULTISELECT) != 0;
    r.FileMustExist = (flags & FOS_FILEMUSTEXIST) != 0;
    r.ConfirmOverwrite = (flags & FOS_OVERWRITEPROMPT) != 0;
    // Links are resolved unless FOS_NODEREFERENCELINKS is set.
    r.ResolveSymlinks = (flags & FOS_NODEREFERENCELINKS) == 0;
    r.ShowHidden = (flags & FOS_FORCESHOWHIDDEN) != 0;
    r.FileOrder = dialog.FileOrder();
    return r;
}

bool ExecuteShellDialog(TSaveDialog& dialog, bool save, uint32_t extraFlags, bool picturePreview)
{
    // The list is cleared before showing, so a cancelled dialog leaves it empty.
    dialog.Files().Clear();
    // Qt's dialog has no preview pane: the preview flag changes nothing there.
    const uint32_t flags =
        ShellOptionsOf(dialog.Options()) | extraFlags | (picturePreview ? FOS_FORCEPREVIEWPANEON : 0u);
    TFileDialogRequest r = ShellDialogRequest(save, flags, dialog);
    r.Owner = DialogParent(dialog.Owner());
    QStringList paths;
    bool ok = FileDialogUi()->Execute(r, paths);
    // Without multi-select only the first path is kept, even when the seam returned more.
    if (ok && !(flags & FOS_ALLOWMULTISELECT))
        paths = paths.mid(0, 1);
    // A folder chooser gives only real folders: anything else counts as a cancel.
    if (ok && r.Mode == TFileDialogMode::Folder && !IsUsableFolder(paths.value(0)))
        ok = false;
    if (ok)
        dialog.TakePaths(paths);
    ReactivateOwner(dialog.Owner());
    return ok;
}
