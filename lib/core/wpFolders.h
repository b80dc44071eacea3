#pragma once
// Folder listings with each entry's details, and a file's attributes, times
// and link target, over the file API (FileAPI()).
//
// Listing order: entries come sorted by name, ordinal on the UTF-16 text
// (code unit by code unit, so "B" < "a" < "b"). The file system hands them out
// in no useful order, and callers rely on the listing order: the automatic
// copies of the backup are pruned by keeping the last ones listed.
//
// Symbolic links are reported as themselves: FILE_ATTRIBUTE_REPARSE_POINT,
// never FILE_ATTRIBUTE_DIRECTORY, whatever they point at, so nothing that walks
// a tree by these records is led out of it. Hidden (dot) entries are listed
// like any other; "." and ".." are not.
//
// Paths use '/'; the "backslash" in the names below is that separator.

#include "kdDateTime.h"
#include "kdLists.h"
#include "wpFileUtils.h"

#include <QString>

#include <cstdint>
#include <functional>

// ---------------------------------------------------------------------------
// Errors

// The message is the folder followed by the system's text for the code.
class EFolderError : public EFileError {
public:
    EFolderError(const QString& folder, int code);
    KD_CLASS(EFolderError)
};

class EFolderAccessDenied : public EFolderError {
public:
    using EFolderError::EFolderError;
    KD_CLASS(EFolderAccessDenied)
};

class EFolderNotFound : public EFolderError {
public:
    using EFolderError::EFolderError;
    KD_CLASS(EFolderNotFound)
};

// ---------------------------------------------------------------------------
// Details of one entry

struct TFileDetails {
    QString Name;
    // 1-based index of the last '.' in the name, or length + 1 when there is none.
    int ExtensionPos = 1;
    // There are no 8.3 names here: the name itself.
    QString ShortName;
    // FILE_ATTRIBUTE_* bits: READONLY, DIRECTORY, NORMAL, REPARSE_POINT.
    uint16_t Attributes = 0;
    bool IsDirectory = false;  // a real folder (never a link)
    int64_t Size = 0;          // 0 for folders and links
    // Local times. The creation time is the file system's birth time where it
    // keeps one (statx), else the last write time.
    TLocalDateTime CreationTime;
    TLocalDateTime LastAccessTime;
    TLocalDateTime LastWriteTime;
};

// One entry of a listing.
class TFileInfo : public TRefObject {
public:
    KD_CLASS(TFileInfo)
    TFileInfo(const TFileDetails& details, int32_t index);

    TFileDetails Details;
    int32_t Index;  // position in the listing, from 0
    bool IsFile;    // anything but a real folder (links included)
};

// ---------------------------------------------------------------------------
// Listing

// Called for each entry in listing order: the caller's list, the entry's
// position in the listing (from 0), its details, and a flag the callback sets
// to stop the listing. An answer of true counts the entry.
using TEnumerateCallback = std::function<bool(TList* list, int32_t index, const TFileDetails& details, bool& stop)>;

// Lists folder + "/" + mask ("*" and "?" wildcards, matched ignoring case;
// "*.*" means every name) and returns the number of entries the callback
// counted. A folder that has no matching entry gives 0; a missing folder, or a
// path that is not a folder, raises EFolderNotFound; a folder we may not read,
// EFolderAccessDenied; any other failure, EFolderError.
int32_t EnumerateFolder(TList* list, const QString& folder, const QString& mask,
                        const TEnumerateCallback& callback);

// Appends a TFileInfo for every entry of folder ("*.*"); the list holds one
// reference to each (its Clear releases them). Returns the number added.
int32_t ListFolder(const QString& folder, TList* list);

// The details of one file, folder or link (not followed); false when there is
// nothing at path.
bool GetFileDetails(const QString& path, TFileDetails& details);

// ---------------------------------------------------------------------------
// Attributes, times, links

// The attribute word of path (a link as REPARSE_POINT, not as its target);
// false when it cannot be read.
bool ReadAttributes(const QString& path, uint32_t& attributes);
// Only FILE_ATTRIBUTE_READONLY has an effect (the write bits); links are left alone.
bool SetAttributes(const QString& path, uint32_t attributes);

// Sets the times of path (a link itself, never its target). A null time is
// left as it is. The creation time cannot be set on this system and is
// ignored. True when every time given could be converted and set.
bool SetFileTimes(const QString& path, const TLocalDateTime* creation, const TLocalDateTime* lastAccess,
                  const TLocalDateTime* lastWrite);

// For a symbolic link: the target as stored in the link (not resolved) and
// true; isJunction is always false here. False for anything else.
bool ReadReparseTarget(const QString& path, QString& target, bool& isJunction);

// Makes path end with a separator exactly when wanted. An empty path stays
// empty, and the root "/" keeps its separator.
QString SetTrailingBackslash(const QString& path, bool wanted);
