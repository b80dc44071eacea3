#pragma once
// Shared helpers of the archive tests: outside programs as oracles (Python's
// zipfile and zlib, Info-ZIP zip and unzip), files and memory streams.

#include "kdStream.h"
#include "../common/TestUtils.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <random>

namespace ziptest {

using testutil::TRun;

inline TRun RunTool(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                    const QString& folder = QString())
{
    return testutil::RunProcess(program, args, input, folder);
}

// Python 3 with the script and its arguments (sys.argv[1:]).
inline TRun Python(const char* script, const QStringList& args = {}, const QByteArray& input = QByteArray())
{
    return RunTool(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args,
                   input);
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file under folder (relative path, '/' separators) with its content;
// symbolic links are listed as "-> target".
inline std::map<QString, QByteArray> Tree(const QString& folder)
{
    std::map<QString, QByteArray> result;
    const QDir root(folder);
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString rel = root.relativeFilePath(info.filePath());
            if (info.isSymLink())
                result[rel] = "-> " + info.symLinkTarget().toUtf8();
            else if (info.isDir())
                pending.append(info.filePath());
            else
                result[rel] = ReadFile(info.filePath());
        }
    }
    return result;
}

// What differs between two trees, one line per name; empty when equal.
inline std::string TreeDiff(const std::map<QString, QByteArray>& got, const std::map<QString, QByteArray>& want)
{
    std::string out;
    for (const auto& [name, bytes] : got) {
        const auto it = want.find(name);
        if (it == want.end())
            out += "unexpected " + name.toStdString() + "\n";
        else if (it->second != bytes)
            out += "differs " + name.toStdString() + " (" + std::to_string(bytes.size()) + " bytes, want " +
                   std::to_string(it->second.size()) + ")\n";
    }
    for (const auto& [name, bytes] : want)
        if (!got.count(name))
            out += "missing " + name.toStdString() + "\n";
    return out;
}

// Table-like text: what the program's files hold, compressible but not trivially.
inline QByteArray TableBytes(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    static const char* const Words[] = {"rashod", "dohod", "kvartira", "produkty", "transport", "zarplata",
                                        "kafe", "podarok", "svyaz", "zdorove"};
    QByteArray out;
    out.reserve(qsizetype(size + 64));
    while (size_t(out.size()) < size) {
        out += QByteArray::number(int(rng() % 28 + 1)) + '.' + QByteArray::number(int(rng() % 12 + 1)) + ".2024;";
        out += Words[rng() % 10];
        out += ';';
        out += QByteArray::number(int(rng() % 100000)) + ',' + QByteArray::number(int(rng() % 100));
        out += ";note " + QByteArray::number(int(rng() % 1000)) + '\n';
    }
    out.truncate(qsizetype(size));
    return out;
}

inline QByteArray RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    for (char& c : out)
        c = char(rng());
    return out;
}

inline RefPtr<TMemoryStream> MemoryOf(const QByteArray& bytes)
{
    RefPtr<TMemoryStream> m = MakeRef<TMemoryStream>();
    m->WriteBytes(bytes);
    m->SetPosition(0);
    return m;
}

// Whether another descriptor holds an exclusive flock on path (file or folder).
inline bool LockIsHeld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// A lock on path held by another process, as a live run of the program holds
// its work files: util-linux flock running cat, until its input ends.
class THeldLock {
public:
    explicit THeldLock(const QString& path)
    {
        FProcess.start(QStringLiteral("flock"), {QStringLiteral("-x"), path, QStringLiteral("cat")});
        FProcess.waitForStarted();
        for (int i = 0; i < 1000 && !LockIsHeld(path); ++i)
            QThread::msleep(5);
    }
    ~THeldLock() { Release(); }
    THeldLock(const THeldLock&) = delete;
    THeldLock& operator=(const THeldLock&) = delete;

    void Release()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000)) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

private:
    QProcess FProcess;
};

} // namespace ziptest
