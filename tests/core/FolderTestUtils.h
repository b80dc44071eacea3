/*
 * Helpers shared by the folder, copier and process tests: byte-level file writes and reads through
 * Qt, existence and symbolic-link checks through lstat, scoped guards that restore an environment
 * variable or the installed file API when they leave scope, and a runner for external programs.
 * Each guard undoes its change in its destructor, so nested guards unwind in reverse order.
 */
#pragma once
// Shared helpers of the folder, copier and process tests.

#include "winFileAPI.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace foldertest {

// Paths go to the POSIX calls as UTF-8 bytes.
inline QByteArray N(const QString& s)
{
    return s.toUtf8();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT_ failure returns from this helper only, so the calling test goes on unless it
    // checks for fatal failures.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as the text "<missing>", so a comparison with expected
    // contents fails visibly instead of matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool Exists(const QString& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(N(path).constData(), &st) == 0;
}

inline bool IsLink(const QString& path)
{
    struct stat st;
    return ::lstat(N(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Sets (or with nullptr removes) an environment variable for one scope.
class TEnvGuard {
public:
    TEnvGuard(const char* name, const char* value) : FName(name)
    {
        // Any earlier value is kept so the destructor can put it back; a variable that was unset
        // is unset again.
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

// Installs a file API for one scope and puts the previous one back.
class TApiGuard {
public:
    // SetFileAPI returns the API it replaces, and that one is kept for the destructor.
    explicit TApiGuard(RefPtr<TFileAPI> api) : FPrevious(SetFileAPI(std::move(api))) {}
    ~TApiGuard() { SetFileAPI(FPrevious); }
    TApiGuard(const TApiGuard&) = delete;
    TApiGuard& operator=(const TApiGuard&) = delete;

private:
    RefPtr<TFileAPI> FPrevious;
};

// Runs a program and returns its standard output; exit code in *code.
inline QByteArray RunTool(const QString& program, const QStringList& args, int* code = nullptr,
                          QByteArray* errors = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    // A process that crashed reports -1 instead of an exit code.
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (errors)
        *errors = p.readAllStandardError();
    return p.readAllStandardOutput();
}

} // namespace foldertest
