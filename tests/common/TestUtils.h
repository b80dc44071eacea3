#pragma once
// Helpers shared by the tests of every layer: files on disk, file-API fault
// injection, Python as an oracle, Unicode age data.

#include "SysObj2.h"
#include "winFileAPI.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testutil {

inline QByteArray N(const QString& s)
{
    return s.toUtf8();
}

// Writes a fixture file with Qt, independent of the library under test.
inline void WriteText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Exists without following a final symlink.
inline bool Exists(const QString& path)
{
    struct stat st;
    return ::lstat(N(path).constData(), &st) == 0;
}

// Every entry of a folder, hidden ones included, by name.
inline QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

inline bool IsLink(const QString& path)
{
    struct stat st;
    return ::lstat(N(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The entry's own stat (a link is not followed).
inline struct stat LStat(const QString& path)
{
    struct stat st {};
    ::lstat(N(path).constData(), &st);
    return st;
}

inline unsigned PermissionsOf(const QString& path)
{
    return unsigned(LStat(path).st_mode & 07777);
}

// A user and group that are not us: "nobody" and "nogroup" on Debian. Only
// root can give a file away (CI runs as root); elsewhere such cases skip.
inline constexpr uid_t OtherUid = 65534;
inline constexpr gid_t OtherGid = 65534;
inline bool CanGiveFilesAway()
{
    return ::geteuid() == 0;
}
inline bool GiveAway(const QString& path)
{
    return ::lchown(N(path).constData(), OtherUid, OtherGid) == 0;
}

// A character device node at path (inside the test's own folder) with the
// device number of a system node such as /dev/zero: it reads and writes as
// that device does, but its mode, owner and name are the test's own, so
// whatever the code under test does to it leaves the system's node alone.
// Only root may make one; elsewhere the case skips (see CanMakeDevices).
inline bool CanMakeDevices()
{
    return ::geteuid() == 0;
}
inline bool MakeDeviceLike(const char* systemNode, const QString& path)
{
    struct stat st {};
    if (::stat(systemNode, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    return ::mknod(N(path).constData(), S_IFCHR | 0600, st.st_rdev) == 0;
}

// Removes a folder and everything in it by the bytes of its names (a name
// that is no UTF-8, which QDir cannot name back, goes too), never following
// a link; folders closed by their mode are opened first. True when nothing
// is left.
inline bool RemoveTree(const QByteArray& folder)
{
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(folder.constData()) == 0;
    ::chmod(folder.constData(), 0700);
    if (DIR* dir = ::opendir(folder.constData())) {
        std::vector<QByteArray> names;
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        ::closedir(dir);
        for (const QByteArray& name : names)
            RemoveTree(folder + '/' + name);
    }
    return ::rmdir(folder.constData()) == 0;
}

// Sets the process's umask for one scope.
class TUmaskGuard {
public:
    explicit TUmaskGuard(mode_t mask) : FOld(::umask(mask)) {}
    ~TUmaskGuard() { ::umask(FOld); }
    TUmaskGuard(const TUmaskGuard&) = delete;
    TUmaskGuard& operator=(const TUmaskGuard&) = delete;

private:
    mode_t FOld;
};

// Sets (or with nullptr removes) an environment variable for one scope.
class TEnvGuard {
public:
    TEnvGuard(const char* name, const char* value) : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = std::string(old);
        Apply(value);
    }
    TEnvGuard(const char* name, const QString& value) : TEnvGuard(name, value.toUtf8().constData()) {}
    ~TEnvGuard() { Apply(FOld ? FOld->c_str() : nullptr); }
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;

private:
    void Apply(const char* value)
    {
        if (value)
            ::setenv(FName.c_str(), value, 1);
        else
            ::unsetenv(FName.c_str());
        ::tzset();
    }
    std::string FName;
    std::optional<std::string> FOld;
};

// Installs a file API for one test and puts the previous one back.
class TApiGuard {
public:
    explicit TApiGuard(RefPtr<TFileAPI> api) : FPrevious(SetFileAPI(std::move(api))) {}
    ~TApiGuard() { SetFileAPI(FPrevious); }
    TApiGuard(const TApiGuard&) = delete;
    TApiGuard& operator=(const TApiGuard&) = delete;

private:
    RefPtr<TFileAPI> FPrevious;
};


// For every code point: true when Unicode 6.3 or older assigned it.
inline std::vector<bool> LoadAgesUpTo63(const char* path = "/usr/share/unicode/DerivedAge.txt")
{
    std::vector<bool> old(0x110000, false);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto semi = line.find(';');
        if (semi == std::string::npos)
            continue;
        const std::string range = line.substr(0, semi);
        const std::string age = line.substr(semi + 1);
        const auto dots = range.find("..");
        const uint32_t lo = std::stoul(range.substr(0, dots), nullptr, 16);
        const uint32_t hi = dots == std::string::npos ? lo : std::stoul(range.substr(dots + 2), nullptr, 16);
        const auto dot = age.find('.');
        const int major = std::stoi(age.substr(0, dot));
        const int minor = std::stoi(age.substr(dot + 1));
        if (major < 6 || (major == 6 && minor <= 3))
            for (uint32_t cp = lo; cp <= hi; ++cp)
                old[cp] = true;
    }
    return old;
}

// Runs a Python 3 script with input on stdin; returns its stdout (empty on failure).
// What a finished outside program left: its exit code (-1 when it did not
// start, crashed or ran out of time), standard output and standard error.
struct TRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
    bool Ok() const { return ExitCode == 0; }
};

// Runs an outside program (an oracle nobody here wrote) with input on stdin,
// optionally in a given folder.
inline TRun RunProcess(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                       const QString& folder = QString(), int timeoutMs = 120000)
{
    TRun r;
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForStarted())
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

// Runs a Python 3 script with input on stdin; returns its stdout (empty on failure).
inline QByteArray RunPython(const char* script, const QByteArray& input = QByteArray())
{
    const TRun r = RunProcess(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)}, input);
    return r.Ok() ? r.Out : QByteArray();
}

inline QString FromUcs4(std::initializer_list<char32_t> cps)
{
    QString s;
    for (char32_t cp : cps) {
        if (cp > 0xFFFF) {
            s.append(QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10))));
            s.append(QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF))));
        } else {
            s.append(QChar(char16_t(cp)));
        }
    }
    return s;
}

// Runs a program and returns its standard output; exit code in *code.
inline QByteArray RunTool(const QString& program, const QStringList& args, int* code = nullptr,
                          QByteArray* errors = nullptr)
{
    const TRun r = RunProcess(program, args);
    if (code)
        *code = r.ExitCode;
    if (errors)
        *errors = r.Err;
    return r.Out;
}

} // namespace testutil
