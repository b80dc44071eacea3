#pragma once
// File errors, raising wrappers over the file API, path text helpers, existence
// tests, folder creation and deletion, and the program's own file name.

#include "winFileAPI.h"
#include "wpExceptions.h"

#include <QString>

#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Errors. The message is the system's text for the code (SystemErrorText) unless given.

class EFileError : public Exception {
public:
    EFileError();  // takes errno
    explicit EFileError(int code);
    EFileError(int code, std::string message);
    KD_CLASS(EFileError)
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// The system's error code an exception carries (file, OS and I/O errors);
// 0 for any other.
int SystemErrorCodeOf(const std::exception& e);
// The exception's message with the system's text for its code added when the
// message does not hold it (an open error's message is only the file name),
// so that whoever reads the text can tell the user why.
QString FileErrorText(const std::exception& e);

// The message is the file name.
class EFileOpenError : public EFileError {
public:
    explicit EFileOpenError(const QString& fileName);  // takes errno
    EFileOpenError(const QString& fileName, int code);
    KD_CLASS(EFileOpenError)
};

class EFileSeekError : public EFileError {
public:
    using EFileError::EFileError;
    KD_CLASS(EFileSeekError)
};

class EFileReadError : public EFileError {
public:
    using EFileError::EFileError;
    KD_CLASS(EFileReadError)
};

class EFileWriteError : public EFileError {
public:
    using EFileError::EFileError;
    KD_CLASS(EFileWriteError)
};

class EFileAccessError : public EFileError {
public:
    using EFileError::EFileError;
    KD_CLASS(EFileAccessError)
};

// ---------------------------------------------------------------------------
// Raising wrappers over FileAPI()

// CreateFile with FILE_ATTRIBUTE_NORMAL; EFileOpenError (the name) on failure,
// also when the file API itself raises.
THandle OpenFileHandle(const QString& name, uint32_t access, uint32_t share, uint32_t creation);
int64_t SeekFile(THandle handle, uint32_t method, int64_t distance);   // EFileSeekError
int64_t FileSizeOf(THandle handle);                                    // EFileError
void SetFileSizeKeepingPosition(THandle handle, int64_t size);         // EFileAccessError
void TruncateAndSeek(THandle handle, int64_t size, int64_t position);  // EFileAccessError
// Reads up to count bytes into buffer + offset; fewer only at the end of the file.
int32_t ReadFileChecked(THandle handle, void* buffer, int32_t count, int32_t offset);  // EFileReadError
// Writes all count bytes from buffer + offset or raises: a short write is never
// taken for success.
int32_t WriteFileChecked(THandle handle, const void* buffer, int32_t count, int32_t offset);  // EFileWriteError
void CloseFileHandle(THandle handle);  // EFileAccessError
// Deletes a file, clearing its read-only attribute when that was in the way;
// a missing file is no error.
void DeleteFileForced(const QString& path);  // EFileAccessError

// ---------------------------------------------------------------------------
// Path text ('/' is the only separator). Pure functions; they never raise.

constexpr char16_t PathDelimiter = u'/';

// Adds a separator unless there is one; an empty path stays empty (it must not
// turn into the root).
QString AddTrailingBackslash(const QString& path);
// Removes one trailing separator; a lone separator becomes empty.
QString RemoveTrailingBackslash(const QString& path);
// Everything before the last separator that precedes the final character:
// "/a/b/" -> "/a"; "/x" -> "/" (the root); "name" -> "".
QString ExtractFolder(const QString& path, bool withBackslash = false);
// The last component, one trailing separator ignored.
QString ExtractLastName(const QString& path);
// 1-based position of the last dot after the last separator, or length + 1.
int FindExtensionDot(const QString& path);
// The extension with its dot; empty when there is none or the dot ends the name.
QString ExtractExtension(const QString& path);
// ext with or without its dot; an empty ext removes the extension.
QString ReplaceExtension(const QString& path, const QString& ext);
// Exactly one separator between non-empty parts: JoinPath("/a/", "/b") = "/a/b",
// JoinPath("", "x") = "x", JoinPath("/a", "") = "/a".
QString JoinPath(const QString& a, const QString& b);
// Renames a file or folder; an existing target is refused. False on failure.
bool MovePath(const QString& oldPath, const QString& newPath);
// Puts the folder fresh in the place of the existing folder target, whole:
// the two swap places in one step, so target names the old folder or the new
// one whatever happens, never neither nor a mix. Where the file system cannot
// swap, two renames do it (target aside, fresh in), with the old folder put
// back when the second fails. Afterwards fresh's name holds the old folder,
// for the caller to delete. False, with both as they were, on failure.
bool ReplaceFolder(const QString& fresh, const QString& target);
QString GetCurrentFolder(bool withBackslash);
bool SetCurrentFolder(const QString& path);

// ---------------------------------------------------------------------------
// Existence tests and folders

bool IsExistingFolder(const QString& path);
// Anything that exists and is not a folder (opening it for reading still
// refuses what is not a regular file).
bool IsExistingFile(const QString& path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateFolderPath(const QString& path);
// Deletes a folder with everything in it. Links inside are removed, never
// followed; a link given as the folder is removed itself. Never leaves the
// folder's file system. Refuses an empty path and the root. True when the
// folder is gone.
bool DeleteFolderTree(const QString& path);

// ---------------------------------------------------------------------------
// The program's own file, recorded at start-up.

QString GetProgramFile();
// The program's folder with its trailing separator.
QString GetProgramFolder();

void wpFileUtils_initialize(int argc, char** argv);
void wpFileUtils_finalize();
