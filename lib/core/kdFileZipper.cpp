#include "kdFileZipper.h"

#include "kdAtomicFile.h"
#include "wpFileStream.h"
#include "wpFolders.h"
#include "wpZipArchiver.h"

#include <QHash>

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

QString ErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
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
    QStringList files;
    for (int32_t i = 0; i < entries->Count(); ++i) {
        const TFileInfo* info = static_cast<const TFileInfo*>(entries->Get(i));
        const QString path = JoinPath(folder, info->Details.Name);
        if (info->Details.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;  // a link: never followed, never stored
        if (info->Details.IsDirectory)
            CollectFiles(path);
        else
            files.append(path);
    }
    entries->Clear();
    for (const QString& file : files)
        FFiles->Add(file);
}

bool TFileZipper::ZipFiles(const QString& archiveFile, const QStringList& folders, bool relativeToParent)
{
    FLastError.clear();
    FFiles->Clear();
    if (folders.isEmpty()) {
        FLastError = QStringLiteral("No folder to pack");
        return false;
    }
    const QString first = RemoveTrailingBackslash(folders.first());
    const QString base = AddTrailingBackslash(relativeToParent ? ExtractFolder(first, false) : first);

    RefPtr<TAtomicFileWriter> writer;
    try {
        for (const QString& folder : folders)
            CollectFiles(RemoveTrailingBackslash(folder));
        if (FFiles->GetCount() == 0) {
            FLastError = QStringLiteral("No files to pack in ") + first;
            return false;
        }

        writer = MakeRef<TAtomicFileWriter>(archiveFile);
        RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
        zip->SetStream(writer);
        zip->SetPackThreads(PackThreads > 0 ? PackThreads : DefaultPackThreads());

        // Read only while packing, so the packing threads may share it.
        QHash<const TArchItem*, QString> sources;
        QHash<const TArchItem*, int> indexes;
        const int count = FFiles->GetCount();
        for (int i = 0; i < count; ++i) {
            const QString path = FFiles->GetString(i);
            const QString name = path.startsWith(base) ? path.mid(base.size()) : ExtractLastName(path);
            TFileDetails details;
            if (!GetFileDetails(path, details))
                throw EFileOpenError(path);
            TArchItem* item = zip->AddItem(name, details.Size);
            item->Created = details.CreationTime;
            item->Accessed = details.LastAccessTime;
            item->Modified = details.LastWriteTime;
            FFiles->SetObject(i, item);
            sources.insert(item, path);
            indexes.insert(item, i);
        }

        RefPtr<TDefaultCallBack> callBack = MakeRef<TDefaultCallBack>();
        TDefaultCallBack* cb = callBack.get();
        callBack->PackDataThreadSafe = true;
        callBack->OnPackData = [&sources](TArchItem* item, TStream& target) {
            RefPtr<TFileStream> file =
                TFileStream::CreateWithMode(sources.value(item), OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ);
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[CopyChunk]);
            for (;;) {
                const int32_t n = file->Read(buffer.get(), CopyChunk - 1, CopyChunk, 0);
                if (n <= 0)
                    break;
                if (target.Write(buffer.get(), CopyChunk - 1, n, 0) != n)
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
        zip->SetStream(nullptr);
        writer->Commit();
    } catch (const std::exception& e) {
        FLastError = ErrorText(e);
    } catch (...) {
        FLastError = QStringLiteral("Unknown error while packing");
    }
    if (writer && !writer->Committed())
        writer->Abandon();
    for (int i = 0; i < FFiles->GetCount(); ++i)
        FFiles->SetObject(i, nullptr);
    return FLastError.isEmpty();
}
