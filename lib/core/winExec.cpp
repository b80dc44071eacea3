#include "winExec.h"

#include "winFileAPI.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace {

// The programs we started and have not reaped yet.
struct TChildren {
    std::mutex Lock;
    std::set<TProcessId> Pids;
};

TChildren& Children()
{
    static TChildren children;  // made on first use, not at start-up
    return children;
}

bool IsOurs(TProcessId pid)
{
    TChildren& c = Children();
    std::lock_guard<std::mutex> lock(c.Lock);
    return pid > 0 && c.Pids.count(pid) != 0;
}

void Remember(TProcessId pid)
{
    TChildren& c = Children();
    std::lock_guard<std::mutex> lock(c.Lock);
    c.Pids.insert(pid);
}

void Forget(TProcessId pid)
{
    TChildren& c = Children();
    std::lock_guard<std::mutex> lock(c.Lock);
    c.Pids.erase(pid);
}

// waitpid that survives signals. True when the child has been reaped (or
// cannot be any more: somebody else reaped it, or children are reaped
// automatically because SIGCHLD is ignored).
bool Reap(TProcessId pid, bool block)
{
    for (;;) {
        int status;
        const pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        if (r == pid)
            return true;
        if (r == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == ECHILD;
    }
}

// Whether the child has ended, without reaping it: while it is unreaped its
// pid and process group cannot go to anybody else.
bool HasEnded(TProcessId pid)
{
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

// Sends to the child's process group (its helpers go with it), or to the
// child alone when the group is gone.
void SignalChild(TProcessId pid, int signal)
{
    if (::kill(-pid, signal) != 0)
        ::kill(pid, signal);
}

QByteArray ReadSmallFile(const QByteArray& path)
{
    QByteArray text;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text;
}

// Plain decimal digits only (no sign, no blanks); false otherwise or on overflow.
bool ParseDecimal(const QByteArray& text, TProcessId& value)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    TProcessId result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

QString ReadLinkText(const QByteArray& path)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
    if (n <= 0 || n >= buffer.size())
        return QString();
    buffer.truncate(n);
    return NativeToPath(buffer.constData());
}

} // namespace

TStartupInfo StartupInfoForShowCode(int showCode)
{
    TStartupInfo info;
    switch (showCode) {
    case 1: info.ShowWindow = SW_HIDE; break;
    case 2: info.ShowWindow = SW_SHOWMAXIMIZED; break;
    case 3: info.ShowWindow = SW_MINIMIZE; break;
    default: return info;
    }
    info.Flags = STARTF_USESHOWWINDOW;
    return info;
}

bool RunProgram(const QString& program, const QStringList& arguments, bool wait, int showCode, TProcessId* pid)
{
    (void)StartupInfoForShowCode(showCode);  // no windows to show here; see the header

    std::vector<QByteArray> texts;
    texts.reserve(size_t(arguments.size()) + 1);
    QByteArray path;
    if (program.isEmpty() || !PathToNative(program, path)) {
        errno = ENOENT;
        return false;
    }
    texts.push_back(path);
    for (const QString& argument : arguments) {
        QByteArray native;
        if (!PathToNative(argument, native))
            return false;  // a NUL cannot be passed
        texts.push_back(native);
    }
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int rc = ::posix_spawn_file_actions_init(&actions)) {
        errno = rc;
        return false;
    }
    if (int rc = ::posix_spawnattr_init(&attributes)) {
        ::posix_spawn_file_actions_destroy(&actions);
        errno = rc;
        return false;
    }
    // Nothing but standard input, output and error goes to the child, whether
    // or not whoever opened a descriptor remembered O_CLOEXEC.
    int rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    sigdelset(&allSignals, SIGKILL);
    sigdelset(&allSignals, SIGSTOP);
    if (rc == 0)
        rc = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                         POSIX_SPAWN_SETPGROUP);
    if (rc == 0)
        rc = ::posix_spawnattr_setsigmask(&attributes, &noSignals);
    if (rc == 0)
        rc = ::posix_spawnattr_setsigdefault(&attributes, &allSignals);
    if (rc == 0)
        rc = ::posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own, led by the child

    pid_t child = 0;
    if (rc == 0)
        rc = ::posix_spawn(&child, path.constData(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // glibc reports a failed exec here and has already reaped that child.
        errno = rc;
        return false;
    }
    Remember(child);
    if (pid)
        *pid = child;
    if (wait) {
        Reap(child, true);
        Forget(child);
    }
    return true;
}

bool RunProgram(const QString& commandLine, bool wait, int showCode, TProcessId* pid)
{
    return RunProgram(commandLine, QStringList(), wait, showCode, pid);
}

TProcessId StartProgram(const QString& program, const QStringList& arguments, int showCode)
{
    TProcessId pid = 0;
    return RunProgram(program, arguments, false, showCode, &pid) ? pid : 0;
}

bool IsProgramRunning(TProcessId pid)
{
    if (!IsOurs(pid))
        return false;
    if (!Reap(pid, false))
        return true;
    Forget(pid);
    return false;
}

bool StopProgram(TProcessId pid, int graceMilliseconds)
{
    if (!IsOurs(pid))
        return false;
    if (!HasEnded(pid)) {
        SignalChild(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, graceMilliseconds));
        while (!HasEnded(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Still unreaped, so the group is still the child's: whatever of it is
    // left (the child itself, or helpers it started) goes now.
    SignalChild(pid, SIGKILL);
    Reap(pid, true);
    Forget(pid);
    return true;
}

int ReapPrograms()
{
    std::vector<TProcessId> pids;
    {
        TChildren& c = Children();
        std::lock_guard<std::mutex> lock(c.Lock);
        pids.assign(c.Pids.begin(), c.Pids.end());
    }
    int reaped = 0;
    for (TProcessId pid : pids) {
        if (Reap(pid, false)) {
            Forget(pid);
            ++reaped;
        }
    }
    return reaped;
}

std::vector<TProcessEntry> CreateProcessSnapshot()
{
    std::vector<TProcessEntry> entries;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return entries;
    while (struct dirent* d = ::readdir(proc)) {
        const char* name = d->d_name;
        TProcessEntry entry;
        if (!ParseDecimal(QByteArray(name), entry.ProcessID) || entry.ProcessID <= 0)
            continue;
        const QByteArray folder = QByteArray("/proc/") + name;
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses,
        // so it ends at the last ')'.
        const QByteArray stat = ReadSmallFile(folder + "/stat");
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;  // ended meanwhile
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 2 || !ParseDecimal(fields[1], entry.ParentProcessID))
            continue;
        entry.ExePath = ReadLinkText(folder + "/exe");
        const qsizetype slash = entry.ExePath.lastIndexOf(u'/');
        entry.ExeFile = entry.ExePath.isEmpty() ? QString::fromUtf8(stat.mid(open + 1, close - open - 1))
                                                : entry.ExePath.mid(slash + 1);
        entries.push_back(entry);
    }
    ::closedir(proc);
    std::sort(entries.begin(), entries.end(),
              [](const TProcessEntry& a, const TProcessEntry& b) { return a.ProcessID < b.ProcessID; });
    return entries;
}
