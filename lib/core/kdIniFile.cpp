/*
 * Loads and saves the ini tree of TIniFile. Every load runs through Parse, which maps each kind of
 * exception to a TIniLoadResult. LoadFromFile and LoadFromStream clear the tree before parsing and
 * again after any failure, so a partial parse never survives. Saving goes through TIniSaver into
 * an atomic writer, which is committed only after the saver has written and flushed everything.
 */
#include "kdIniFile.h"

#include "kdAtomicFile.h"
#include "kdUTF8.h"
#include "wpFileStream.h"
#include "wpFileUtils.h"
#include "wpSystemReasons.h"

#include <cerrno>

// ---------------------------------------------------------------------------
// TIniSaver

RefPtr<TStream> TIniSaver::CheckedStream(RefPtr<TStream> stream)
{
    // Checked in a helper because the stream goes to the base constructor in the initializer list,
    // before the constructor body could test it.
    KD_ASSERT_AT(stream, "Assertion failure", "kdIniFile", 61);
    return stream;
}

TIniSaver::TIniSaver(RefPtr<TStream> stream, TTextSaverPolicy policy)
    : TTextSaver(CheckedStream(std::move(stream)), policy)
{
}

void TIniSaver::Save(const TIniStorage& storage)
{
    storage.WriteToSaver(*this);
    Flush();
}

// ---------------------------------------------------------------------------
// TIniFile

RefPtr<TIniFile> TIniFile::CreateFromFile(const QString& path)
{
    RefPtr<TIniFile> file = Create();
    file->LoadFromFile(path);
    // Set after loading, so the path is kept even when LoadFromFile cleared it on failure.
    file->FFileName = path;
    return file;
}

TIniLoadResult TIniFile::Parse(RefPtr<TStream> stream)
{
    try {
        if (!stream)
            return TIniLoadResult::Unreadable;
        const int64_t size = stream->GetSize();
        // A negative size (unknown) skips the check. Otherwise only the unread rest counts: 70 MB
        // from position 0 is Damaged without a byte being read.
        if (size >= 0 && size - stream->GetPosition() > MaxFileSize)
            return TIniLoadResult::Damaged;
        RefPtr<TIniParser> parser = MakeRef<TIniParser>(std::move(stream));
        if (FErrorHandler)
            parser->SetErrorHandler([this](int code, int64_t lineOffset, int32_t lineNumber) {
                FErrorHandler(*this, code, lineOffset, lineNumber);
            });
        if (FObjectKindHook)
            parser->SetObjectKindHook(FObjectKindHook);
        return parser->Parse(*this) ? TIniLoadResult::Loaded : TIniLoadResult::Damaged;
    } catch (const EDataError&) {
        return TIniLoadResult::Damaged;  // bytes that are no text of their coding
    } catch (const EIniParseError&) {
        return TIniLoadResult::Damaged;
    } catch (const std::exception& e) {
        // A stream's error carries the system's text, not its code.
        FLastLoadErrorCode = SystemErrorCodeOf(e);
        if (FLastLoadErrorCode == 0)
            FLastLoadErrorCode = SystemErrorCodeIn(QString::fromUtf8(e.what()));
        return TIniLoadResult::Unreadable;
    } catch (...) {
        // I/O errors, no memory, and anything unforeseen: the file was not
        // read, and nobody may take the empty tree for its content.
        return TIniLoadResult::Unreadable;
    }
}

bool TIniFile::LoadFromFile(const QString& path, TIniLoadResult* result)
{
    Clear();
    FFileName.clear();
    FLastLoadErrorCode = 0;
    TIniLoadResult r;
    try {
        RefPtr<TFileStream> stream = TFileStream::CreateWithMode(path, OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ);
        r = Parse(stream);
    } catch (const EFileError& e) {
        // ENOENT and ENOTDIR both mean there is no file at the path. Any other open error is
        // Unreadable, and its code is kept for LastLoadErrorCode.
        r = e.ErrorCode() == ENOENT || e.ErrorCode() == ENOTDIR ? TIniLoadResult::Missing
                                                                : TIniLoadResult::Unreadable;
        FLastLoadErrorCode = e.ErrorCode();
    } catch (...) {
        r = TIniLoadResult::Unreadable;
    }
    if (r == TIniLoadResult::Loaded)
        FFileName = path;
    else
        Clear();
    FLastLoadResult = r;
    if (result)
        *result = r;
    return r == TIniLoadResult::Loaded;
}

bool TIniFile::LoadFromStream(RefPtr<TStream> stream)
{
    Clear();
    FLastLoadErrorCode = 0;
    // Unlike LoadFromFile, this leaves the remembered file name as it was.
    const TIniLoadResult r = Parse(std::move(stream));
    if (r != TIniLoadResult::Loaded)
        Clear();
    FLastLoadResult = r;
    return r == TIniLoadResult::Loaded;
}

bool TIniFile::SaveToFile(const QString& path, QString* error)
{
    if (error)
        error->clear();
    try {
        RefPtr<TAtomicFileWriter> writer = MakeRef<TAtomicFileWriter>(path, WriteOptions());
        {
            // The saver lives in its own scope, so it is released after its flush and before
            // Commit replaces the file.
            RefPtr<TIniSaver> saver = MakeRef<TIniSaver>(writer);
            saver->Save(*this);
        }
        // Reached only when saving raised nothing; any exception leaves the writer uncommitted.
        writer->Commit();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = FileErrorText(e);
        return false;
    } catch (...) {
        // The writer, released uncommitted, takes its temporary file with it.
        return false;
    }
}

bool TIniFile::SaveToStream(RefPtr<TStream> stream)
{
    try {
        // Unlike SaveToFile there is no temporary file, so a failure can leave part of the tree
        // already written into the stream.
        RefPtr<TIniSaver> saver = MakeRef<TIniSaver>(std::move(stream));
        saver->Save(*this);
        return true;
    } catch (...) {
        return false;
    }
}
