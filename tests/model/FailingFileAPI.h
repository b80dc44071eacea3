/*
 * Wraps TFileAPI so that persistence tests can make the disk fail on demand, steered by its public
 * fields. CreateFile notes the handle it opens for UnreadablePath, ReadFile on that handle fails
 * with EIO, and CloseHandle forgets it. WriteFile fails with ENOSPC while DiskFull is set. Once
 * RenameError is set, MoveFileEx lets RenamesBeforeFailing renames succeed and then fails renames
 * to RenameTarget, or to any path when it is empty, setting errno to RenameError.
 */
#pragma once
// A file API that fails where a disk fails, for the model's persistence tests.

#include "winFileAPI.h"

#include <QString>

#include <cerrno>

// Reads of one file fail, or writes run out of room.
class TFailingFileAPI : public TFileAPI {
public:
    KD_CLASS(TFailingFileAPI)
    THandle CreateFile(const QString& path, uint32_t access, uint32_t share, const void* security,
                       uint32_t creation, uint32_t flags, THandle templateFile) override
    {
        const THandle h = TFileAPI::CreateFile(path, access, share, security, creation, flags, templateFile);
        // Only the last handle opened on UnreadablePath is remembered, and reads on any other
        // handle pass straight through.
        if (h != INVALID_HANDLE_VALUE && path == UnreadablePath)
            FUnreadable = h;
        return h;
    }
    bool ReadFile(THandle handle, void* buffer, uint32_t count, uint32_t* done) override
    {
        if (handle == FUnreadable && FUnreadable != INVALID_HANDLE_VALUE) {
            *done = 0;
            errno = EIO;
            return false;
        }
        return TFileAPI::ReadFile(handle, buffer, count, done);
    }
    bool WriteFile(THandle handle, const void* buffer, uint32_t count, uint32_t* done) override
    {
        if (DiskFull) {
            *done = 0;
            errno = ENOSPC;
            return false;
        }
        return TFileAPI::WriteFile(handle, buffer, count, done);
    }
    bool CloseHandle(THandle handle) override
    {
        if (handle == FUnreadable)
            FUnreadable = INVALID_HANDLE_VALUE;
        return TFileAPI::CloseHandle(handle);
    }
    bool MoveFileEx(const QString& oldPath, const QString& newPath, uint32_t flags) override
    {
        if (RenameError && RenamesBeforeFailing > 0) {
            --RenamesBeforeFailing;
            return TFileAPI::MoveFileEx(oldPath, newPath, flags);
        }
        // A RenameFailures of -1 counts down past zero without ever reaching it, so every matching
        // rename fails; a positive count fails that many renames and then lets the rest through.
        if (RenameError && RenameFailures != 0 && (RenameTarget.isEmpty() || newPath == RenameTarget)) {
            --RenameFailures;
            errno = RenameError;
            return false;
        }
        return TFileAPI::MoveFileEx(oldPath, newPath, flags);
    }

    QString UnreadablePath;
    bool DiskFull = false;
    int RenameError = 0;
    QString RenameTarget;  // empty: every rename fails
    int RenameFailures = -1;  // how many renames fail; -1 every one
    int RenamesBeforeFailing = 0;  // renames that succeed before the failures start

private:
    THandle FUnreadable = INVALID_HANDLE_VALUE;
};

