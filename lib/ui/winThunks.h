#pragma once
// Machine-code thunks that bind an object to a plain callback address, for
// code that only takes a bare function pointer (window procedures, hooks).
// x86-64 System V; the code lives in executable memory from
// winVirtualMemoryManager, which is never writable and executable at once.

#include "winWndAPI.h"

// A window procedure that calls target(object, &args). The thunk only jumps:
// it is not on the stack while the target runs, so the target may free it.
WNDPROC MakeWndProcThunk(TWndProcTarget target, void* object);
// Points an existing window-procedure thunk at another target and object.
void RebindWndProcThunk(WNDPROC thunk, TWndProcTarget target, void* object);

// A callback that inserts object as the first argument of procedure and jumps
// to it: a thunk made for procedure(object, a, b, c) is called as (a, b, c).
// At most five integer or pointer arguments are passed on (the sixth register
// carries the fifth).
void* MakeHookThunk(const void* procedure, void* object);

template <class F>
F HookThunkAs(void* thunk)
{
    return reinterpret_cast<F>(thunk);
}

// Frees a thunk and clears the variable; nil is ignored.
void FreeThunk(void*& thunk);
void FreeThunk(WNDPROC& thunk);

constexpr size_t WndProcThunkSize = 36;
constexpr size_t HookThunkSize = 41;
