#pragma once
// TIniFile: the ini tree with its file. Loading never raises: it tells a
// missing file, one that could not be read and one that is damaged apart, and
// leaves the storage empty on any failure. Saving writes a temporary file in
// the same folder and renames it over the old one, so a failed save leaves
// the old file as it was.
//
// Files are read through the text readers (UTF-16, UTF-8 or ANSI by mark)
// and written as UTF-8 with the mark EF BB BF and CR LF line ends.

#include "kdAtomicFile.h"
#include "kdIniParser.h"
#include "kdIniStorage.h"

#include <QString>

// Writes an ini tree into a stream (the ini files' saver policy unless told).
class TIniSaver : public TTextSaver {
public:
    KD_CLASS(TIniSaver)
    explicit TIniSaver(RefPtr<TStream> stream, TTextSaverPolicy policy = TTextSaverPolicy::IniFiles());

    // Writes the tree and flushes; exceptions pass on.
    void Save(const TIniStorage& storage);

private:
    static RefPtr<TStream> CheckedStream(RefPtr<TStream> stream);
};

enum class TIniLoadResult : uint8_t {
    Loaded,
    Missing,     // no such file
    Unreadable,  // the bytes could not be read (I/O error, no memory, not a
                 // regular file): the file must not be overwritten on that account
    Damaged,     // bytes that are no text of their coding, an error handler
                 // that stopped the parse, or a file far too large to be ours
};

class TIniFile : public TIniStorage {
public:
    KD_CLASS(TIniFile)

    // A file larger than this is no settings file: it is refused as damaged
    // before anything is read.
    static constexpr int64_t MaxFileSize = 64 * 1024 * 1024;

    // (file, code, line start offset, line number)
    using TErrorHandler = std::function<void(TIniFile& file, int code, int64_t lineOffset, int32_t lineNumber)>;
    // keyword -> opens an object block like "object"
    using TObjectKindHook = std::function<bool(const QString& keyword)>;

    TIniFile() = default;
    static RefPtr<TIniFile> Create() { return MakeRef<TIniFile>(); }
    // Create, then LoadFromFile; the path is remembered whatever the load gave.
    static RefPtr<TIniFile> CreateFromFile(const QString& path);

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& path) { FFileName = path; }

    void SetErrorHandler(TErrorHandler handler) { FErrorHandler = std::move(handler); }
    void SetObjectKindHook(TObjectKindHook hook) { FObjectKindHook = std::move(hook); }

    // Clear and forget the path, then read the file (others may read it too);
    // the path is remembered on success. Never raises. The finer result goes
    // to *result (when given) and LastLoadResult.
    bool LoadFromFile(const QString& path, TIniLoadResult* result = nullptr);
    // Clear, then parse the stream from its position with the file's hooks.
    // Never raises; false (with an empty storage) on any failure.
    bool LoadFromStream(RefPtr<TStream> stream);
    TIniLoadResult LastLoadResult() const { return FLastLoadResult; }
    // The system's error code of the last load that could not read the file
    // (errno: ENOENT when missing); 0 when it read, or the failure carried none.
    int LastLoadErrorCode() const { return FLastLoadErrorCode; }

    // Replaces the file as a whole; false, with the old file untouched, on
    // any failure, with the failure's text (the system's included) in
    // *error when given. Never raises.
    bool SaveToFile(const QString& path, QString* error = nullptr);
    // How SaveToFile treats what stands at the path (kdAtomicFile.h): data
    // files by default, hand-off files with TAtomicFileOptions::HandOff().
    const TAtomicFileOptions& WriteOptions() const { return FWriteOptions; }
    void SetWriteOptions(const TAtomicFileOptions& options) { FWriteOptions = options; }
    // Writes the tree into the stream at its position (the mark only at
    // position 0); false on any failure.
    bool SaveToStream(RefPtr<TStream> stream);

private:
    TIniLoadResult Parse(RefPtr<TStream> stream);

    QString FFileName;
    TErrorHandler FErrorHandler;
    TObjectKindHook FObjectKindHook;
    TIniLoadResult FLastLoadResult = TIniLoadResult::Loaded;
    int FLastLoadErrorCode = 0;
    TAtomicFileOptions FWriteOptions;
};
