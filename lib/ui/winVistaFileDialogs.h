#pragma once
// The shell's file dialogs, the style of current systems: the dialog's
// options become FOS_ flags, its filter file types, and the dialog starts in
// the initial folder or the folder of the proposed file. Shown through the
// file-dialog seam.

#include "uiFileDialogSeam.h"

#include <QList>
#include <QString>

#include <cstdint>

class TSaveDialog;

enum : uint32_t {
    FOS_OVERWRITEPROMPT = 0x2,
    FOS_STRICTFILETYPES = 0x4,
    FOS_NOCHANGEDIR = 0x8,
    FOS_PICKFOLDERS = 0x20,
    FOS_FORCEFILESYSTEM = 0x40,
    FOS_NOVALIDATE = 0x100,
    FOS_ALLOWMULTISELECT = 0x200,
    FOS_PATHMUSTEXIST = 0x800,
    FOS_FILEMUSTEXIST = 0x1000,
    FOS_CREATEPROMPT = 0x2000,
    FOS_SHAREAWARE = 0x4000,
    FOS_NOREADONLYRETURN = 0x8000,
    FOS_NOTESTFILECREATE = 0x10000,
    FOS_NODEREFERENCELINKS = 0x100000,
    FOS_DONTADDTORECENT = 0x2000000,
    FOS_FORCESHOWHIDDEN = 0x10000000,
    FOS_FORCEPREVIEWPANEON = 0x40000000,
};

// The shell flags of the option bits (bits without one give nothing).
uint32_t ShellOptionsOf(uint32_t options);

struct TFileType {
    QString Description;
    QString Pattern;  // empty for a trailing description without one
    friend bool operator==(const TFileType&, const TFileType&) = default;
};
// The filter split at "|" into (description, pattern) pairs.
QList<TFileType> SplitFileTypes(const QString& filter);

// The folder part of a path with its trailing separator ("" without one),
// and the name part.
QString FolderPartOf(const QString& path);
QString NamePartOf(const QString& path);
// Where the dialog starts: the initial folder, else the proposed file's folder.
QString StartFolderOf(const QString& initialDir, const QString& fileName);

// The seam's request for the flags and the dialog's fields: open, save, or
// a folder with FOS_PICKFOLDERS.
TFileDialogRequest ShellDialogRequest(bool save, uint32_t flags, const TSaveDialog& dialog);

// Shows the shell dialog for the save or open dialog. extraFlags adds to the
// mapped options (FOS_PICKFOLDERS in folder mode); a folder is only taken
// when it is usable. The file list is cleared first; on success it holds the
// chosen paths (all of them with multi-select) and the file name the first.
// The owner gets the activation back in every case.
bool ExecuteShellDialog(TSaveDialog& dialog, bool save, uint32_t extraFlags, bool picturePreview);
