#pragma once
// TFileUnzipper: unpacks a whole zip archive file into a folder.
//
// The archive is treated as hostile. Before anything is unpacked every entry
// is checked: no name that would land outside the target ("..", absolute
// paths, drive prefixes, control characters), no links, no encrypted items,
// only stored and deflated data, at most MaxItems entries and MaxTotalSize
// bytes in all. The entries are then unpacked into a new hidden folder beside
// the target, and only when every checksum there has been verified do they
// move into the target: files already in the target with the same names are
// replaced, other files stay. A failed run leaves the target as it was.

#include "SysObj2.h"

#include <QString>

#include <cstdint>

class TFileUnzipper : public TRefObject {
public:
    KD_CLASS(TFileUnzipper)

    static constexpr int32_t DefaultMaxItems = 65535;
    static constexpr int64_t DefaultMaxTotalSize = int64_t(2) * 1024 * 1024 * 1024;

    // Unpacks archiveFile into targetFolder (made when missing). False, with
    // LastError(), when the archive was refused or could not be unpacked.
    bool Unzip(const QString& archiveFile, const QString& targetFolder);

    // One run with the default limits.
    static bool UnzipToFolder(const QString& archiveFile, const QString& targetFolder, QString* error = nullptr);

    // Whether an entry name may be unpacked at all: relative, '/' between
    // non-empty components, none of them "." or ".." or holding ':' '\' or a
    // control character.
    static bool IsSafeEntryName(const QString& name);

    const QString& LastError() const { return FLastError; }
    const QString& TargetFolder() const { return FTargetFolder; }

    int32_t MaxItems = DefaultMaxItems;
    int64_t MaxTotalSize = DefaultMaxTotalSize;
    // Flush every unpacked file to disk before it replaces anything.
    bool SyncToDisk = true;

protected:
    ~TFileUnzipper() override = default;

private:
    QString FTargetFolder;
    QString FLastError;
};
