#include "kdFileZipper.h"

#include "kdAtomicFile.h"
#include "kdTempManager.h"
#include "wpFileStream.h"
#include "wpFolders.h"
#include "wpZipArchiver.h"

#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

constexpr int32_t CopyChunk = 0x100000;
constexpr int MaxPackThreads = 8;

int DefaultPackThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : std::min<int>(int(n), MaxPackThreads);
}

constexpr int TempFileAttempts = 10;

QString ErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

// The archive's temporary file with the lock that tells other runs it is
// alive: a second descriptor of the file, so the lock outlasts the writer's
// own descriptor until the rename is done.
struct TLockedArchiveFile {
    RefPtr<TAtomicFileWriter> Writer;
    int LockFd = -1;

    explicit TLockedArchiveFile(const QString& archiveFile)
    {
        for (int attempt = 0; attempt < TempFileAttempts; ++attempt) {
            Writer = MakeRef<TAtomicFileWriter>(archiveFile);
            LockFd = fcntl(Writer->Handle(), F_DUPFD_CLOEXEC, 0);
            if (LockWorkPath(LockFd, Writer->TempName()))
                return;
            // Taken away before it was locked: a fresh name.
            if (LockFd >= 0)
                close(LockFd);
            LockFd = -1;
            Writer->Abandon();
        }
        throw EFileOpenError(archiveFile, EAGAIN);
    }
    ~TLockedArchiveFile()
    {
        if (Writer && !Writer->Committed())
            Writer->Abandon();
        if (LockFd >= 0)
            close(LockFd);
    }
    TLockedArchiveFile(const TLockedArchiveFile&) = delete;
    TLockedArchiveFile& operator=(const TLockedArchiveFile&) = delete;
};

// Temporary files of archives left beside archiveFile by runs that were
// killed: ".<name>.zip.<unique>.tmp", or the temporary name of archiveFile
// itself whatever its extension.
void RemoveStaleArchiveFiles(const QString& archiveFile)
{
    const QString own = ExtractLastName(archiveFile);
    RemoveStaleWorkPaths(ExtractFolder(archiveFile, false), [&](const QString& name) {
        const QString target = AtomicTempTargetName(name);
        return !target.isEmpty() &&
               (target.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) || own.startsWith(target));
    });
}

} // namespace

TFileZipper::TFileZipper() : FFiles(MakeRef<TStringList>()) {}

void TFileZipper::Dispose()
{
    FFiles = nullptr;
    TRefObject::Dispose();
}

bool TFileZipper::ZipFolder(const QString& archiveFile, const QString& folder, bool relativeToParent)
{
    return ZipFiles(archiveFile, QStringList{folder}, relativeToParent);
}

void TFileZipper::CollectFiles(const QString& folder)
{
    RefPtr<TList> entries = MakeRef<TList>();
    ListFolder(folder, entries.get());
    std::vector<const TFileInfo*> files;
    for (int32_t i = 0; i < entries->Count(); ++i) {
        const TFileInfo* info = static_cast<const TFileInfo*>(entries->Get(i));
        if (info->Details.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link: never followed, never stored, unless the caller hands
            // its contents.
            if (LinkContents)
                files.push_back(info);
            continue;
        }
        if (info->Details.IsDirectory) {
            const QString path = JoinPath(folder, info->Details.Name);
            if (!(Exclude && Exclude(path)))
                CollectFiles(path);
        } else
            files.push_back(info);
    }
    for (const TFileInfo* info : files) {
        const QString path = JoinPath(folder, info->Details.Name);
        TFileDetails details = info->Details;
        if (details.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            QByteArray bytes;
            if (!LinkContents(path, bytes))
                continue;
            details.Size = bytes.size();
            FLinkBytes.insert(FFiles->GetCount(), bytes);
        } else if (Exclude && Exclude(path)) {
            continue;
        }
        FFiles->Add(path);
        FDetails.push_back(details);
    }
    entries->Clear();
}

bool TFileZipper::ZipFiles(const QString& archiveFile, const QStringList& folders, bool relativeToParent)
{
    FLastError.clear();
    FLastErrorCode = 0;
    FFiles->Clear();
    FDetails.clear();
    FLinkBytes.clear();
    if (folders.isEmpty()) {
        FLastError = QStringLiteral("No folder to pack");
        return false;
    }
    const QString first = RemoveTrailingBackslash(folders.first());
    const QString base = AddTrailingBackslash(relativeToParent ? ExtractFolder(first, false) : first);

    std::unique_ptr<TLockedArchiveFile> file;
    try {
        for (const QString& folder : folders)
            CollectFiles(RemoveTrailingBackslash(folder));
        if (FFiles->GetCount() == 0) {
            FLastError = QStringLiteral("No files to pack in ") + first;
            return false;
        }
        const int count = FFiles->GetCount();
        QStringList names;
        names.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QString path = FFiles->GetString(i);
            const QString name = path.startsWith(base) ? path.mid(base.size()) : ExtractLastName(path);
            // A '\' is a legal character of a name here, but zip readers take
            // it for a folder separator: such a name would come back as
            // another file, or as a path leading out of the folder.
            if (name.contains(u'\\')) {
                FLastError = QStringLiteral("A file name holds '\\', which zip readers take for a folder separator: ") +
                             Quoted(path);
                return false;
            }
            names.append(name);
        }

        RemoveStaleArchiveFiles(archiveFile);
        file.reset(new TLockedArchiveFile(archiveFile));
        RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
        zip->SetCaseSensitiveNames(true);
        zip->SetStream(file->Writer);
        zip->SetPackThreads(PackThreads > 0 ? PackThreads : DefaultPackThreads());

        // Read only while packing, so the packing threads may share it.
        QHash<const TArchItem*, QString> sources;
        QHash<const TArchItem*, int> indexes;
        QHash<const TArchItem*, QByteArray> held;  // links' contents handed by the caller
        sources.reserve(count);
        indexes.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QString path = FFiles->GetString(i);
            const TFileDetails& details = FDetails[size_t(i)];
            TArchItem* item = zip->AddItem(names[i], details.Size);
            // Two files that came out as one entry: one of them would be lost.
            if (sources.contains(item))
                throw EArchiveError("Two files would share the entry \"" + names[i].toStdString() + "\": \"" +
                                    sources.value(item).toStdString() + "\" and \"" + path.toStdString() + "\"");
            item->Created = details.CreationTime;
            item->Accessed = details.LastAccessTime;
            item->Modified = details.LastWriteTime;
            FFiles->SetObject(i, item);
            sources.insert(item, path);
            indexes.insert(item, i);
            if (FLinkBytes.contains(i))
                held.insert(item, FLinkBytes.value(i));
        }

        RefPtr<TDefaultCallBack> callBack = MakeRef<TDefaultCallBack>();
        TDefaultCallBack* cb = callBack.get();
        callBack->PackDataThreadSafe = true;
        callBack->OnPackData = [&sources, &held](TArchItem* item, TStream& target) {
            if (const auto bytes = held.constFind(item); bytes != held.constEnd()) {
                const int32_t n = int32_t(bytes->size());
                if (n > 0 && target.WriteBuffer(bytes->constData(), n) != n)
                    throw EStreamWriteError();
                return;
            }
            RefPtr<TFileStream> source =
                TFileStream::CreateWithMode(sources.value(item), OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ);
            // A small file in one read (and the one that finds its end).
            const int32_t chunk = int32_t(std::clamp<int64_t>(item->SourceSize() + 1, 4096, CopyChunk));
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(chunk)]);
            for (;;) {
                const int32_t n = source->Read(buffer.get(), chunk - 1, chunk, 0);
                if (n <= 0)
                    break;
                if (target.Write(buffer.get(), chunk - 1, n, 0) != n)
                    throw EStreamWriteError();
            }
        };
        callBack->OnNotify = [&, cb](TArchItem* item, TArchiveNotification notification) {
            if (notification != anItemStart || !OnProgress)
                return;
            bool cancel = false;
            OnProgress(sources.value(item), cancel, count, indexes.value(item));
            if (cancel)
                cb->SetAborted(true);
        };
        zip->SetCallBack(callBack);
        // Level 3: deflate at zlib level 5.
        zip->Update(3);
        // Never a success for an archive that lacks a file it was to hold.
        if (zip->Structure()->Items.size() != size_t(count))
            throw EArchiveError("The archive holds " + std::to_string(zip->Structure()->Items.size()) + " of " +
                                std::to_string(count) + " files");
        zip->SetStream(nullptr);
        file->Writer->Commit();
    } catch (const std::exception& e) {
        FLastError = ErrorText(e);
        FLastErrorCode = SystemErrorCodeOf(e);
    } catch (...) {
        FLastError = QStringLiteral("Unknown error while packing");
    }
    file.reset();
    FLinkBytes.clear();
    for (int i = 0; i < FFiles->GetCount(); ++i)
        FFiles->SetObject(i, nullptr);
    return FLastError.isEmpty();
}
