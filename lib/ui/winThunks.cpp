#include "winThunks.h"

#include "winVirtualMemoryManager.h"
#include "wpExceptions.h"

#include <cstring>

#if !defined(__x86_64__)
#error "The thunks are written for x86-64"
#endif

// The common body of every window-procedure thunk. The thunk leaves the object
// in r10 and the target in r11 and jumps here; the four register arguments are
// stored as a TWndProcArgs on the stack and the target is called with
// (object, &args). Its result is the procedure's result.
extern "C" void KdWndProcThunkEntry();
asm(R"(
    .text
    .p2align 4
    .globl KdWndProcThunkEntry
    .hidden KdWndProcThunkEntry
    .type KdWndProcThunkEntry, @function
KdWndProcThunkEntry:
    .cfi_startproc
    endbr64
    subq $40, %rsp
    .cfi_adjust_cfa_offset 40
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r10, %rdi
    movq %rsp, %rsi
    call *%r11
    addq $40, %rsp
    .cfi_adjust_cfa_offset -40
    ret
    .cfi_endproc
    .size KdWndProcThunkEntry, .-KdWndProcThunkEntry
)");

static_assert(offsetof(TWndProcArgs, Window) == 0 && offsetof(TWndProcArgs, Message) == 8 &&
                  offsetof(TWndProcArgs, WParam) == 16 && offsetof(TWndProcArgs, LParam) == 24 &&
                  sizeof(TWndProcArgs) == 32,
              "TWndProcArgs must match the thunk entry's stack record");

namespace {

void PutAddress(uint8_t* at, const void* value)
{
    uint64_t v = uint64_t(uintptr_t(value));
    std::memcpy(at, &v, sizeof v);
}

void BuildWndProcThunk(uint8_t (&code)[WndProcThunkSize], TWndProcTarget target, void* object)
{
    static const uint8_t Pattern[WndProcThunkSize] = {
        0xF3, 0x0F, 0x1E, 0xFA,                          // endbr64
        0x49, 0xBA, 0, 0, 0, 0, 0, 0, 0, 0,              // movabs r10, object
        0x49, 0xBB, 0, 0, 0, 0, 0, 0, 0, 0,              // movabs r11, target
        0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0,              // movabs rax, entry
        0xFF, 0xE0,                                      // jmp rax
    };
    std::memcpy(code, Pattern, sizeof Pattern);
    PutAddress(code + 6, object);
    PutAddress(code + 16, reinterpret_cast<const void*>(target));
    PutAddress(code + 26, reinterpret_cast<const void*>(&KdWndProcThunkEntry));
}

} // namespace

WNDPROC MakeWndProcThunk(TWndProcTarget target, void* object)
{
    uint8_t code[WndProcThunkSize];
    BuildWndProcThunk(code, target, object);
    void* p = AllocExecutable(sizeof code);
    WriteExecutable(p, code, sizeof code);
    return reinterpret_cast<WNDPROC>(p);
}

void RebindWndProcThunk(WNDPROC thunk, TWndProcTarget target, void* object)
{
    uint8_t code[WndProcThunkSize];
    BuildWndProcThunk(code, target, object);
    WriteExecutable(reinterpret_cast<void*>(thunk), code, sizeof code);
}

void* MakeHookThunk(const void* procedure, void* object)
{
    static const uint8_t Pattern[HookThunkSize] = {
        0xF3, 0x0F, 0x1E, 0xFA,                          // endbr64
        0x4D, 0x89, 0xC1,                                // mov r9, r8
        0x49, 0x89, 0xC8,                                // mov r8, rcx
        0x48, 0x89, 0xD1,                                // mov rcx, rdx
        0x48, 0x89, 0xF2,                                // mov rdx, rsi
        0x48, 0x89, 0xFE,                                // mov rsi, rdi
        0x48, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0,              // movabs rdi, object
        0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0,              // movabs rax, procedure
        0xFF, 0xE0,                                      // jmp rax
    };
    uint8_t code[HookThunkSize];
    std::memcpy(code, Pattern, sizeof Pattern);
    PutAddress(code + 21, object);
    PutAddress(code + 31, procedure);
    void* p = AllocExecutable(sizeof code);
    WriteExecutable(p, code, sizeof code);
    return p;
}

void FreeThunk(void*& thunk)
{
    void* p = thunk;
    thunk = nullptr;
    if (p)
        FreeExecutable(p);
}

void FreeThunk(WNDPROC& thunk)
{
    void* p = reinterpret_cast<void*>(thunk);
    thunk = nullptr;
    if (p)
        FreeExecutable(p);
}
