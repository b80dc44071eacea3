#pragma once
// Binding to the system's own libraries and a few late-bound system calls.
//
// The system libraries the program once loaded by name (kernel, user, shell,
// image blending) do not exist here: their work is done by POSIX and Qt.
// What stays is loading a library of our own from the program's folder
// without touching the process-wide current directory.

#include "SysObj2.h"

#include <QByteArray>
#include <QString>

#include <cfenv>
#include <cstdint>

constexpr THResult E_NOTIMPL = THResult(0x80004001u);

// Loads name from the program's folder (a path with a '/' is taken as it is).
// Nil when there is no such library. Never changes the current directory.
void* LoadLibraryFromProgramFolder(const QString& name);
// The same with an 8-bit name, taken as the file system's bytes (no code
// page conversion: a name that is not valid text still finds its file).
void* LoadLibraryFromProgramFolderA(const QByteArray& name);
void FreeLibrary(void* library);
void* GetProcAddress(void* library, const char* name);

// The platform's version record: this platform counts as the newest
// Unicode system (6.3 and later).
struct TOSVersionRecord {
    uint32_t Platform;
    uint32_t Major;
    uint32_t Minor;
};
TOSVersionRecord WideVersionRecord();

// Keeps the floating-point environment across a call into foreign code that
// might change it (windows were once created this way).
class TFPUStateGuard {
public:
    TFPUStateGuard() { fegetenv(&FEnv); }
    ~TFPUStateGuard() { fesetenv(&FEnv); }
    TFPUStateGuard(const TFPUStateGuard&) = delete;
    TFPUStateGuard& operator=(const TFPUStateGuard&) = delete;

private:
    fenv_t FEnv;
};

template <class F>
auto CallPreservingFPU(F&& fn) -> decltype(fn())
{
    TFPUStateGuard guard;
    return fn();
}

// The shell-item factory of the native file dialogs. The dialogs here are
// Qt's, so without a replacement the answer is E_NOTIMPL.
using TSHCreateItemProc = THResult (*)(const QString& path, void* bindContext, const void* iid, void** item);
TSHCreateItemProc SetSHCreateItemFromParsingName(TSHCreateItemProc proc);  // returns the previous
THResult CallSHCreateItemFromParsingName(const QString& path, void* bindContext, const void* iid, void** item);
