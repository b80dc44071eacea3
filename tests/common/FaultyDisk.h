#pragma once
// TFaultyDisk: the one fault-injecting file API of the tests. Installed with
// TApiGuard, it fails where a real disk or file system fails and the tests
// cannot make it fail for real (they run as root, on a roomy disk): opens,
// reads and writes that fail or run short, a disk that fills up, flushes and
// renames that fail, a folder listing that breaks off. Every knob is off by
// default, so the disk behaves as the real one until a test sets one; the
// calls that matter for durability are logged.

#include "winFileAPI.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace testutil {

class TFaultyDisk : public TFileAPI {
public:
    KD_CLASS(TFaultyDisk)

    // -- opening ------------------------------------------------------------------
    int OpenError = 0;         // every open fails with this errno
    int CreateError = 0;       // creating a new file (CREATE_NEW) fails with this errno ...
    QString CreatePrefix;      // ... one whose path starts so (empty: every one)
    int ReadOpenError = 0;     // opening an existing file for reading fails (folders excepted)
    int FolderOpenError = 0;   // opening a folder (to flush it) fails with this errno
    bool ThrowOnOpen = false;  // an open raises, as a broken file API would
    // Files closed to us, as files of mode 000 are to a user who is not root:
    // they are there, but every open of one fails with EACCES.
    QStringList ClosedFiles;

    // -- reading ------------------------------------------------------------------
    int ReadError = 0;       // every read fails with this errno
    QString UnreadablePath;  // reads of this one file fail with EIO

    // -- writing ------------------------------------------------------------------
    int64_t Room = -1;             // bytes the disk still takes (-1: no limit); a write
                                   // cut short by it fails with ENOSPC
    uint32_t Piece = 0xFFFFFFFFu;  // the most one write call takes (a short count, no error)
    bool Stall = false;            // writes take nothing and report success
    int WriteError = 0;            // every write fails with this errno (ENOSPC: a full disk)
    int FlushError = 0;
    bool ThrowOnSeek = false;

    // -- one file's copy: reads of the file named Victim and writes of its
    //    temporary file (".Victim...") run short after so many bytes ------------
    QString Victim;
    int64_t VictimReadRoom = -1;   // -1: no limit; a short read ends the file early
    int64_t VictimWriteRoom = -1;  // -1: no limit; a short write fails with ENOSPC

    // -- renaming -------------------------------------------------------------------
    int RenameError = 0;           // renames fail with this errno ...
    QString RenameTarget;          // ... those onto this path (empty: every one)
    int RenameFailures = -1;       // ... this many of them (-1: every one)
    int RenamesBeforeFailing = 0;  // ... after this many have gone through

    // -- folders ----------------------------------------------------------------------
    // A folder closed to us, as one of mode 000 is to a user who is not root:
    // it is there, but opening, looking at, making, renaming, deleting or
    // listing anything in it fails with EACCES.
    QString ClosedFolder;
    bool ClosedFolderListable = false;  // ... though its own listing works (mode 0666)
    QString UnlistablePrefix;  // listing a pattern that starts so fails with EACCES
    int ListBreakAfter = -1;   // the listing breaks off (EIO) after this many entries
    int Listed = 0;
    int AttributesError = 0;  // setting attributes fails with this errno

    // -- a net under code that might write where it must not (the top of the
    //    file system): when set, nothing outside this folder is made, opened
    //    for writing, renamed, deleted or given attributes through the file
    //    API; the call fails with EACCES and its path is kept in Escapes ----
    QString WritableRoot;
    QStringList Escapes;

    // -- what happened ------------------------------------------------------------------
    // "open <creation> <name>", "flush", "close", "rename <new name>".
    QStringList Log;
    int WriteCalls = 0;

    THandle CreateFile(const QString& path, uint32_t access, uint32_t share, const void* security,
                       uint32_t creation, uint32_t flags, THandle templateFile) override
    {
        if (ThrowOnOpen)
            throw std::runtime_error("broken");
        if (((access & GENERIC_WRITE) || creation != OPEN_EXISTING) && Escaping(path))
            return Fail(EACCES, INVALID_HANDLE_VALUE);
        if (InClosed(path) || ClosedFiles.contains(path))
            return Fail(EACCES, INVALID_HANDLE_VALUE);
        if (OpenError)
            return Fail(OpenError, INVALID_HANDLE_VALUE);
        if (creation == CREATE_NEW && CreateError && path.startsWith(CreatePrefix))
            return Fail(CreateError, INVALID_HANDLE_VALUE);
        if (creation == OPEN_EXISTING && !(access & GENERIC_WRITE) && !(flags & FILE_FLAG_BACKUP_SEMANTICS) &&
            ReadOpenError)
            return Fail(ReadOpenError, INVALID_HANDLE_VALUE);
        if ((flags & FILE_FLAG_BACKUP_SEMANTICS) && FolderOpenError)
            return Fail(FolderOpenError, INVALID_HANDLE_VALUE);
        const THandle h = TFileAPI::CreateFile(path, access, share, security, creation, flags, templateFile);
        const QString name = LastName(path);
        Log << QStringLiteral("open %1 %2").arg(creation).arg(name);
        if (h != INVALID_HANDLE_VALUE) {
            if (!UnreadablePath.isEmpty() && path == UnreadablePath)
                FUnreadable = h;
            if (!Victim.isEmpty() && name == Victim)
                FVictimRead = h;
            if (!Victim.isEmpty() && name.startsWith(u'.' + Victim))
                FVictimWrite = h;
        }
        return h;
    }

    bool CloseHandle(THandle handle) override
    {
        Log << QStringLiteral("close");
        // Descriptor numbers come back for other files.
        for (THandle* watched : {&FUnreadable, &FVictimRead, &FVictimWrite})
            if (*watched == handle)
                *watched = INVALID_HANDLE_VALUE;
        return TFileAPI::CloseHandle(handle);
    }

    bool ReadFile(THandle handle, void* buffer, uint32_t count, uint32_t* done) override
    {
        if (ReadError || (handle == FUnreadable && FUnreadable != INVALID_HANDLE_VALUE)) {
            *done = 0;
            return Fail(ReadError ? ReadError : EIO, false);
        }
        if (handle == FVictimRead && VictimReadRoom >= 0) {
            const bool ok = TFileAPI::ReadFile(handle, buffer, Take(count, VictimReadRoom), done);
            VictimReadRoom -= *done;
            return ok;
        }
        return TFileAPI::ReadFile(handle, buffer, count, done);
    }

    bool WriteFile(THandle handle, const void* buffer, uint32_t count, uint32_t* done) override
    {
        ++WriteCalls;
        if (WriteError) {
            *done = 0;
            return Fail(WriteError, false);
        }
        if (Stall) {
            *done = 0;
            return true;
        }
        int64_t& room = handle == FVictimWrite && VictimWriteRoom >= 0 ? VictimWriteRoom : Room;
        uint32_t take = std::min(count, Piece);
        if (room >= 0)
            take = Take(take, room);
        const bool ok = TFileAPI::WriteFile(handle, buffer, take, done);
        if (room >= 0) {
            room -= *done;
            if (ok && *done < count && room == 0)
                return Fail(ENOSPC, false);
        }
        return ok;
    }

    bool FlushFileBuffers(THandle handle) override
    {
        Log << QStringLiteral("flush");
        if (FlushError)
            return Fail(FlushError, false);
        return TFileAPI::FlushFileBuffers(handle);
    }

    int64_t Seek(THandle handle, uint32_t method, int64_t distance) override
    {
        if (ThrowOnSeek)
            throw std::runtime_error("seek broke");
        return TFileAPI::Seek(handle, method, distance);
    }

    bool MoveFileEx(const QString& oldPath, const QString& newPath, uint32_t flags) override
    {
        Log << QStringLiteral("rename %1").arg(LastName(newPath));
        if (Escaping(oldPath) || Escaping(newPath))
            return Fail(EACCES, false);
        if (InClosed(oldPath) || InClosed(newPath))
            return Fail(EACCES, false);
        if (RenameError && RenamesBeforeFailing > 0) {
            --RenamesBeforeFailing;
            return TFileAPI::MoveFileEx(oldPath, newPath, flags);
        }
        if (RenameError && RenameFailures != 0 && (RenameTarget.isEmpty() || newPath == RenameTarget)) {
            --RenameFailures;
            return Fail(RenameError, false);
        }
        return TFileAPI::MoveFileEx(oldPath, newPath, flags);
    }

    TFindHandle FindFirstFile(const QString& pattern, TFindData& data) override
    {
        const bool listable = ClosedFolderListable && pattern.lastIndexOf(u'/') == ClosedFolder.size();
        if ((!UnlistablePrefix.isEmpty() && pattern.startsWith(UnlistablePrefix)) || (InClosed(pattern) && !listable))
            return Fail(EACCES, TFindHandle(nullptr));
        return TFileAPI::FindFirstFile(pattern, data);
    }

    bool FindNextFile(TFindHandle handle, TFindData& data) override
    {
        if (ListBreakAfter >= 0 && ++Listed > ListBreakAfter)
            return Fail(EIO, false);
        return TFileAPI::FindNextFile(handle, data);
    }

    uint32_t GetFileAttributes(const QString& path) override
    {
        if (InClosed(path))
            return Fail(EACCES, INVALID_FILE_ATTRIBUTES);
        return TFileAPI::GetFileAttributes(path);
    }

    bool GetFileStatus(const QString& path, TFileStatus& status, bool followLinks = false) override
    {
        if (InClosed(path))
            return Fail(EACCES, false);
        return TFileAPI::GetFileStatus(path, status, followLinks);
    }

    bool CreateDirectory(const QString& path, const void* security) override
    {
        if (Escaping(path) || InClosed(path))
            return Fail(EACCES, false);
        return TFileAPI::CreateDirectory(path, security);
    }

    bool RemoveDirectory(const QString& path) override
    {
        if (Escaping(path))
            return Fail(EACCES, false);
        return TFileAPI::RemoveDirectory(path);
    }

    bool DeleteFile(const QString& path) override
    {
        if (Escaping(path) || InClosed(path))
            return Fail(EACCES, false);
        return TFileAPI::DeleteFile(path);
    }

    bool SetFileAttributes(const QString& path, uint32_t attributes) override
    {
        if (Escaping(path) || InClosed(path))
            return Fail(EACCES, false);
        if (AttributesError)
            return Fail(AttributesError, false);
        return TFileAPI::SetFileAttributes(path, attributes);
    }

private:
    template <class R>
    static R Fail(int error, R result)
    {
        errno = error;
        return result;
    }
    bool InClosed(const QString& path) const { return !ClosedFolder.isEmpty() && path.startsWith(ClosedFolder + u'/'); }
    bool Escaping(const QString& path)
    {
        if (WritableRoot.isEmpty())
            return false;
        const QString clean = QDir::cleanPath(path);
        if (clean == WritableRoot || clean.startsWith(WritableRoot + u'/'))
            return false;
        Escapes << path;
        return true;
    }
    static uint32_t Take(uint32_t count, int64_t room) { return uint32_t(std::min<int64_t>(count, room)); }
    static QString LastName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

    THandle FUnreadable = INVALID_HANDLE_VALUE;
    THandle FVictimRead = INVALID_HANDLE_VALUE;
    THandle FVictimWrite = INVALID_HANDLE_VALUE;
};

} // namespace testutil
