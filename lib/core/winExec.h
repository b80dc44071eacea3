#pragma once
// Starting another program, waiting for it, stopping it, and a snapshot of
// the running processes.
//
// A program is started with posix_spawn from its path and an argument list;
// nothing passes through a shell, and the path is not searched for in PATH.
// The child gets the caller's environment, current folder, standard input,
// output and error, and no other descriptor (all are closed at the start, so
// the lock files and tables we hold open never leak into it). It runs in a
// process group of its own, with default signal handling.
//
// The pid of every started program is kept until the program has ended and
// been reaped. Only such a pid can be stopped: a process is never stopped by
// its name, nor one we did not start. A program not waited for must be reaped
// later, by IsProgramRunning, StopProgram or ReapPrograms (a watch timer
// calling one of them is enough), or it stays a zombie.
//
// Show codes: windows are the started program's own business here. The code
// is still turned into the start-up record the Windows layer filled
// (StartupInfoForShowCode), and otherwise ignored.

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>
#include <vector>

using TProcessId = pid_t;

// Show modes and the start-up flag that makes them count.
constexpr uint16_t SW_HIDE = 0;
constexpr uint16_t SW_SHOWMAXIMIZED = 3;
constexpr uint16_t SW_MINIMIZE = 6;
constexpr uint32_t STARTF_USESHOWWINDOW = 0x1;

// The part of the start-up record a show code decides.
struct TStartupInfo {
    uint32_t Size = 68;
    uint32_t Flags = 0;
    uint16_t ShowWindow = 0;
};

// Code 1 hidden, 2 maximized, 3 minimized; any other code leaves the show
// mode to the system (no flag).
TStartupInfo StartupInfoForShowCode(int showCode);

// Starts program (a path) with arguments. With wait, returns only after the
// program has ended (and reaps it). True when the program was started; false
// (errno set) when it could not be, for example because it does not exist or
// may not be run. *pid receives the child's pid.
bool RunProgram(const QString& program, const QStringList& arguments, bool wait, int showCode,
                TProcessId* pid = nullptr);

// The same with no arguments: the command line is the program's path as a
// whole. It is not split, so a folder with blanks in it is no hazard; pass
// arguments through the list form.
bool RunProgram(const QString& commandLine, bool wait, int showCode, TProcessId* pid = nullptr);

// RunProgram without waiting: the child's pid, or 0 (errno set) when the
// program could not be started.
TProcessId StartProgram(const QString& program, const QStringList& arguments = QStringList(), int showCode = 0);

// Whether a program we started is still running; reaps it once it has ended.
// False for a pid we did not start (or already reaped).
bool IsProgramRunning(TProcessId pid);

// Stops a program we started: SIGTERM to its process group, then, when it has
// not ended within graceMilliseconds, SIGKILL; then reaps it. True when it is
// gone; false for a pid we did not start (or already reaped).
bool StopProgram(TProcessId pid, int graceMilliseconds = 2000);

// Reaps every started program that has ended; returns how many.
int ReapPrograms();

// One running process.
struct TProcessEntry {
    TProcessId ProcessID = 0;
    TProcessId ParentProcessID = 0;
    // The executable's file name: the last part of ExePath, or the kernel's
    // short name (at most 15 characters) when the path cannot be read
    // (another user's process, a kernel thread).
    QString ExeFile;
    QString ExePath;  // empty when it cannot be read
};

// The processes running now, read from /proc, in pid order.
std::vector<TProcessEntry> CreateProcessSnapshot();
