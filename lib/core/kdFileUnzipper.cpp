#include "kdFileUnzipper.h"

#include "wpFileStream.h"
#include "wpFolders.h"
#include "wpTypes.h"
#include "wpZipArchiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <set>

namespace {

constexpr int32_t CopyChunk = 0x100000;

QByteArray Native(const QString& path)
{
    QByteArray native;
    PathToNative(path, native);
    return native;
}

// 0: missing; otherwise the file type bits of the entry itself (links not followed).
mode_t TypeOf(const QString& path)
{
    struct stat st {};
    if (lstat(Native(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

QString Canonical(const QString& path)
{
    char resolved[PATH_MAX];
    if (!realpath(Native(path).constData(), resolved))
        return path;
    return NativeToPath(resolved);
}

bool SyncFolder(const QString& folder)
{
    const int fd = open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

// Writes one entry into the staging folder: a new file (never an existing
// one), flushed to disk when asked, with the entry's times.
void WriteStagedFile(const QString& path, TArchItem* item, TStream& data, bool sync)
{
    const QString folder = ExtractFolder(path, false);
    if (!IsExistingFolder(folder) && !CreateFolderPath(folder))
        throw EFileOpenError(folder);
    RefPtr<TFileStream> out = TFileStream::CreateWithMode(path, CREATE_NEW, 0, GENERIC_WRITE);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[CopyChunk]);
    for (;;) {
        const int32_t n = data.Read(buffer.get(), CopyChunk - 1, CopyChunk, 0);
        if (n <= 0)
            break;
        WriteFileChecked(out->Handle(), buffer.get(), n, 0);
    }
    if (sync && !FileAPI().FlushFileBuffers(out->Handle()))
        throw EFileWriteError(errno);
    out->Close();
    if (IsValidLocalDateTime(item->Modified))
        SetFileTimes(path, nullptr, IsValidLocalDateTime(item->Accessed) ? &item->Accessed : &item->Modified,
                     &item->Modified);
}

} // namespace

bool TFileUnzipper::IsSafeEntryName(const QString& name)
{
    QString n = name;
    if (n.endsWith(u'/'))
        n.chop(1);
    if (n.isEmpty())
        return false;
    for (const QString& part : n.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        for (QChar c : part)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u':' || c == u'\\')
                return false;
    }
    return true;
}

bool TFileUnzipper::UnzipToFolder(const QString& archiveFile, const QString& targetFolder, QString* error)
{
    RefPtr<TFileUnzipper> unzipper = MakeRef<TFileUnzipper>();
    const bool ok = unzipper->Unzip(archiveFile, targetFolder);
    if (error)
        *error = unzipper->LastError();
    return ok;
}

bool TFileUnzipper::Unzip(const QString& archiveFile, const QString& targetFolder)
{
    FLastError.clear();
    QString target = RemoveTrailingBackslash(targetFolder);
    if (target.isEmpty()) {
        FLastError = QStringLiteral("No target folder");
        return false;
    }
    if (TypeOf(target) != 0)
        target = Canonical(target);  // the staging folder must lie on the target's file system
    FTargetFolder = AddTrailingBackslash(target);
    auto fail = [&](const QString& text) {
        if (FLastError.isEmpty())
            FLastError = text;
        return false;
    };

    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    RefPtr<TDefaultCallBack> callBack = MakeRef<TDefaultCallBack>();
    zip->SetCallBack(callBack);
    try {
        zip->SetStream(TFileStream::CreateWithMode(archiveFile, OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ));
        zip->ReadDirectory();
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }

    // Everything is checked before anything is written.
    const TZipStructure& s = *zip->Structure();
    if (s.Recovered)
        return fail(QStringLiteral("The archive is damaged: ") + s.RecoveryReason);
    if (int64_t(s.Items.size()) > MaxItems)
        return fail(QStringLiteral("The archive holds more than ") + IntToWideStr(MaxItems) + QStringLiteral(" items"));
    int64_t total = 0;
    for (const RefPtr<TZipItem>& item : s.Items) {
        const QString& name = item->StoredName;
        if (!IsSafeEntryName(name))
            return fail(QStringLiteral("Unsafe item name: ") + Quoted(name));
        if (item->IsLink())
            return fail(QStringLiteral("The item is a symbolic link: ") + Quoted(name));
        if (item->IsEncrypted())
            return fail(QStringLiteral("The item is encrypted: ") + Quoted(name));
        if (!zip->UnpackMethod(item->Method))
            return fail(QStringLiteral("unsupported method: ") + Quoted(name));
        total += item->Size;
        if (total > MaxTotalSize)
            return fail(QStringLiteral("The archive unpacks to more than ") + IntToWideStr(MaxTotalSize) + QStringLiteral(" bytes"));
    }

    const QString parent = ExtractFolder(target, false);
    if (!parent.isEmpty() && !IsExistingFolder(parent) && !CreateFolderPath(parent))
        return fail(QStringLiteral("Cannot create the folder ") + Quoted(parent));
    TGuid guid;
    CreateGuid(guid);
    const QString staging =
        JoinPath(parent, u'.' + ExtractLastName(target) + QStringLiteral(".unzip-") + GuidToWide(guid).mid(1, 36));
    if (mkdir(Native(staging).constData(), 0777) != 0)
        return fail(QStringLiteral("Cannot create the folder ") + Quoted(staging));

    const bool sync = SyncToDisk;
    callBack->OnExtractData = [&](TArchItem* item, TStream& data) {
        WriteStagedFile(JoinPath(staging, item->FullPath()), item, data, sync);
    };
    callBack->OnExtractError = [&](TArchItem* item, const QString& text) {
        fail(item->FullPath() + QStringLiteral(": ") + text);
        callBack->SetAborted(true);
    };

    std::vector<TArchItem*> files;
    std::vector<TArchItem*> folders;
    try {
        zip->MarkForExtraction();
        zip->Extract();
        for (TArchItem* item : zip->AllItems()) {
            if (!item->IsFolder())
                files.push_back(item);
            else if (TZipArchive::ZipItemOf(item) && !CreateFolderPath(JoinPath(staging, item->FullPath())))
                throw EFileOpenError(JoinPath(staging, item->FullPath()));
            if (item->IsFolder())
                folders.push_back(item);
        }
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    zip->SetStream(nullptr);
    if (!FLastError.isEmpty()) {
        DeleteFolderTree(staging);
        return false;
    }

    // Every checksum is good: now the target.
    const mode_t targetType = TypeOf(target);
    if (targetType == 0) {
        if (!FileAPI().MoveFileEx(staging, target, 0)) {
            DeleteFolderTree(staging);
            return fail(QStringLiteral("Cannot move the unpacked files to ") + Quoted(target));
        }
        if (sync)
            SyncFolder(parent.isEmpty() ? QStringLiteral(".") : parent);
        return true;
    }
    if (targetType != S_IFDIR) {
        DeleteFolderTree(staging);
        return fail(QStringLiteral("The target is not a folder: ") + Quoted(target));
    }

    // Into an existing folder: first make sure every place is free for what
    // comes (no link or file where a folder is needed, no folder where a file
    // goes), then move the files one by one, each replacing its old copy.
    auto checkPlace = [&](const QString& relative, bool isFolder) -> bool {
        QString path = target;
        const QStringList parts = relative.split(u'/');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            path = JoinPath(path, parts[i]);
            const mode_t type = TypeOf(path);
            if (type == 0)
                return true;
            const bool last = i + 1 == parts.size();
            if (!last || isFolder) {
                if (type != S_IFDIR)
                    return fail(Quoted(path) + QStringLiteral(" is in the way of a folder"));
            } else if (type == S_IFDIR) {
                return fail(Quoted(path) + QStringLiteral(" is a folder"));
            }
        }
        return true;
    };
    for (TArchItem* item : folders)
        if (!checkPlace(item->FullPath(), true))
            break;
    for (TArchItem* item : files)
        if (FLastError.isEmpty() && !checkPlace(item->FullPath(), false))
            break;
    std::set<QString> touched{target};
    if (FLastError.isEmpty()) {
        for (TArchItem* item : folders) {
            const QString path = JoinPath(target, item->FullPath());
            if (!IsExistingFolder(path) && !CreateFolderPath(path)) {
                fail(QStringLiteral("Cannot create the folder ") + Quoted(path));
                break;
            }
        }
    }
    if (FLastError.isEmpty()) {
        for (TArchItem* item : files) {
            const QString to = JoinPath(target, item->FullPath());
            const QString folder = ExtractFolder(to, false);
            if (!IsExistingFolder(folder) && !CreateFolderPath(folder)) {
                fail(QStringLiteral("Cannot create the folder ") + Quoted(folder));
                break;
            }
            if (!FileAPI().MoveFileEx(JoinPath(staging, item->FullPath()), to, MOVEFILE_REPLACE_EXISTING)) {
                fail(QStringLiteral("Cannot move the unpacked file to ") + Quoted(to));
                break;
            }
            touched.insert(folder);
        }
    }
    DeleteFolderTree(staging);
    if (sync)
        for (const QString& folder : touched)
            SyncFolder(folder);
    return FLastError.isEmpty();
}
