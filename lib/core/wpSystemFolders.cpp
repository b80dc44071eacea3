#include "wpSystemFolders.h"

#include "kdTextLiteral.h"
#include "winFileAPI.h"
#include "wpFileUtils.h"
#include "wpFolders.h"
#include "wpSystemReasonTexts.h"
#include "wpSystemReasons.h"
#include "wpTypes.h"

#include <QStringList>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

QString EnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    return value ? NativeToPath(value) : QString();
}

QString HomeFolder()
{
    QString home = EnvironmentPath("HOME");
    if (!home.isEmpty())
        return home;
    // No HOME (a service, a scrubbed environment): the password database.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return NativeToPath(found->pw_dir);
    return QString();
}

QString DataHome()
{
    // XDG: a relative value is invalid and ignored.
    const QString data = EnvironmentPath("XDG_DATA_HOME");
    if (data.startsWith(PathDelimiter))
        return SetTrailingBackslash(data, false);
    const QString home = HomeFolder();
    if (!home.startsWith(PathDelimiter))
        return QString();
    return JoinPath(home, QStringLiteral(".local/share"));
}

QString UserFolderName()
{
    return QStringLiteral("Keldane-") + IntToWideStr(int64_t(::geteuid()));
}

} // namespace

QString GetSystemFolder(int kind, bool trailingBackslash)
{
    if (kind < 0 || kind > 2)
        return QString();
    return SetTrailingBackslash(DataHome(), trailingBackslash);
}

QString GetAppDataFolder(bool common, bool trailingBackslash)
{
    return GetSystemFolder(common ? 0 : 2, trailingBackslash);
}

QString GetTempFolder(bool trailingBackslash)
{
    QString folder = EnvironmentPath("TMPDIR");
    if (!folder.startsWith(PathDelimiter) || !IsExistingFolder(folder))
        folder = QStringLiteral("/tmp");
    return SetTrailingBackslash(folder, trailingBackslash);
}

bool EnsurePrivateFolder(const QString& path)
{
    QByteArray native;
    if (path.isEmpty() || !PathToNative(SetTrailingBackslash(path, false), native))
        return false;
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // Checked through a descriptor of the folder itself, so what is checked
    // is what is narrowed: O_NOFOLLOW refuses a link in its place.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = false;
    if (::fstat(fd, &st) != 0)
        ;  // errno tells
    else if (!S_ISDIR(st.st_mode))
        errno = ENOTDIR;
    else if (st.st_uid != ::geteuid())
        errno = EPERM;
    else
        ok = (st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0;
    const int code = errno;
    ::close(fd);
    errno = code;
    return ok;
}

namespace {

// EnsurePrivateFolder with the level and errno kept on failure.
bool EnsurePrivateFolder(const QString& path, TFolderFailure* failure)
{
    if (EnsurePrivateFolder(path))
        return true;
    if (failure) {
        int code = errno;
        // The kernel answers a link opened without following as ENOTDIR or
        // ELOOP; the caller is told which it was.
        TFileStatus status;
        uint32_t kind = 0;
        if ((code == ENOTDIR || code == ELOOP) && FileAPI().GetFileStatus(path, status, false)) {
            code = status.IsLink() ? ELOOP : ENOTDIR;
            kind = status.Mode & S_IFMT;
        }
        *failure = TFolderFailure{path, code, kind};
    }
    return false;
}

QString UserTempFolder(bool trailingBackslash, TFolderFailure* failure)
{
    const QString folder = JoinPath(GetTempFolder(false), UserFolderName());
    if (!EnsurePrivateFolder(folder, failure))
        return QString();
    return SetTrailingBackslash(folder, trailingBackslash);
}

QString UserFolder(const QString& relative, bool trailingBackslash, TFolderFailure* failure)
{
    if (relative.startsWith(PathDelimiter)) {
        if (failure)
            *failure = TFolderFailure{relative, EINVAL};
        return QString();
    }
    QString folder = UserTempFolder(false, failure);
    if (folder.isEmpty())
        return QString();
    const QStringList parts = relative.split(PathDelimiter, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == u"." || part == u"..") {
            if (failure)
                *failure = TFolderFailure{JoinPath(folder, part), EINVAL};
            return QString();
        }
        folder = JoinPath(folder, part);
        if (!EnsurePrivateFolder(folder, failure))
            return QString();
    }
    return SetTrailingBackslash(folder, trailingBackslash);
}

}  // namespace

QString GetUserTempFolder(bool trailingBackslash)
{
    return UserTempFolder(trailingBackslash, nullptr);
}

QString GetUserFolder(const QString& relative, bool trailingBackslash, TFolderFailure* failure)
{
    return UserFolder(relative, trailingBackslash, failure);
}

QString FolderFailureReason(const TFolderFailure& failure)
{
    switch (failure.Code) {
    case ELOOP: return T(TxtFolderIsLink);
    case EPERM: return T(TxtFolderForeign);
    case ENOTDIR:
        switch (failure.Kind) {
        case S_IFREG: return T(TxtFolderIsFile);
        case S_IFIFO: return T(TxtFolderIsFifo);
        case S_IFSOCK: return T(TxtFolderIsSocket);
        case S_IFCHR:
        case S_IFBLK: return T(TxtFolderIsDevice);
        case S_IFLNK: return T(TxtFolderIsLink);
        default: return T(TxtFolderNotFolder);
        }
    default: return RussianSystemReason(failure.Code);
    }
}

QString GetUserRuntimeFolder(bool trailingBackslash)
{
    const QString runtime = EnvironmentPath("XDG_RUNTIME_DIR");
    if (runtime.startsWith(PathDelimiter) && IsExistingFolder(runtime)) {
        // The session made it; it only has to be ours and closed.
        const QString folder = SetTrailingBackslash(runtime, false);
        if (EnsurePrivateFolder(folder))
            return SetTrailingBackslash(folder, trailingBackslash);
    }
    return GetUserTempFolder(trailingBackslash);
}

QString GetExistingUserFolder(const QString& relative, bool trailingBackslash, TFolderFailure* failure)
{
    const QString temp = UserTempFolder(false, failure);
    if (temp.isEmpty())
        return QString();
    // Nothing is made: a missing level means no folder. Whatever else stands
    // at a level's name (a file, a FIFO, a link, even one to a folder) is left
    // to the checks below, which tell what it is and create nothing at or
    // beyond it.
    QString level = temp;
    for (const QString& part : relative.split(PathDelimiter, Qt::SkipEmptyParts)) {
        level = JoinPath(level, part);
        TFileStatus status;
        if (!FileAPI().GetFileStatus(level, status, false)) {
            if (errno != ENOENT)
                break;
            if (failure)
                *failure = TFolderFailure{JoinPath(temp, relative), ENOENT};
            return QString();
        }
        if (!status.IsFolder())
            break;
    }
    return UserFolder(relative, trailingBackslash, failure);
}
