// The machine-code thunks, called as the plain function pointers they stand for.
#include "winThunks.h"
#include "winVirtualMemoryManager.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What CountingTarget saw: how often it ran and the arguments of its last call.
struct TCounter {
    int Calls = 0;
    TWndProcArgs Last{};
};

// Target of the window-procedure thunk: object is the pointer bound at creation, and the result
// encodes the arguments so the caller can check them, 7 and -3 giving 7 * 10 - 3 = 67.
LRESULT CountingTarget(void* object, TWndProcArgs* args)
{
    auto* c = static_cast<TCounter*>(object);
    ++c->Calls;
    c->Last = *args;
    return LRESULT(args->WParam) * 10 + args->LParam;
}

TEST(Thunks, WindowProcedureThunkPassesObjectAndAllFourArguments)
{
    TCounter counter;
    WNDPROC proc = MakeWndProcThunk(&CountingTarget, &counter);
    HWND window = reinterpret_cast<HWND>(uintptr_t(0x1234));
    // The upper half of the message register is garbage under the ABI.
    EXPECT_EQ(proc(window, 0xFFFFFFFFu, WPARAM(7), LPARAM(-3)), 67);
    EXPECT_EQ(counter.Calls, 1);
    EXPECT_EQ(counter.Last.Window, window);
    EXPECT_EQ(counter.Last.Message, 0xFFFFFFFFu);
    EXPECT_EQ(counter.Last.WParam, 7u);
    EXPECT_EQ(counter.Last.LParam, -3);
    // FreeThunk takes the pointer by reference and sets it to null; with its only block freed, the
    // executable-memory manager goes away.
    FreeThunk(proc);
    EXPECT_EQ(proc, nullptr);
    EXPECT_FALSE(ExecutableMemoryInfo().ManagerExists);
}

LRESULT OtherTarget(void* object, TWndProcArgs* args)
{
    // With b.Calls 5 and message 1 this gives -5 - 1 = -6, a value CountingTarget on a could not
    // produce.
    return -static_cast<TCounter*>(object)->Calls - LRESULT(args->Message);
}

TEST(Thunks, RebindingRetargetsTheSameAddress)
{
    TCounter a, b;
    b.Calls = 5;
    WNDPROC proc = MakeWndProcThunk(&CountingTarget, &a);
    // proc keeps its address; only the target and the bound object change.
    RebindWndProcThunk(proc, &OtherTarget, &b);
    EXPECT_EQ(proc(nullptr, 1, 0, 0), -6);
    // a never ran, so the old binding no longer reaches the thunk.
    EXPECT_EQ(a.Calls, 0);
    FreeThunk(proc);
}

WNDPROC GSelfFreeing = nullptr;

LRESULT FreesItsThunk(void*, TWndProcArgs*)
{
    // The thunk only jumps here, so it is not on the way back.
    FreeThunk(GSelfFreeing);
    return 99;
}

TEST(Thunks, TargetMayFreeTheThunkItCameThrough)
{
    GSelfFreeing = MakeWndProcThunk(&FreesItsThunk, nullptr);
    // A copy is called because FreeThunk sets GSelfFreeing to null during the call.
    WNDPROC call = GSelfFreeing;
    EXPECT_EQ(call(nullptr, 0, 0, 0), 99);
    // The block was freed inside the call, and no other thunk exists.
    EXPECT_FALSE(ExecutableMemoryInfo().ManagerExists);
}

LRESULT Throws(void*, TWndProcArgs* args)
{
    throw std::runtime_error("message " + std::to_string(args->Message));
}

TEST(Thunks, ExceptionsUnwindThroughTheThunk)
{
    WNDPROC proc = MakeWndProcThunk(&Throws, nullptr);
    try {
        // The catch must receive the exception thrown in Throws, carrying the message built from
        // the argument 42.
        proc(nullptr, 42, 0, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "message 42");
    }
    FreeThunk(proc);
}

struct THookObject {
    long Base;
};

long FiveArguments(THookObject* self, long a, long b, long c, long d, long e)
{
    return self->Base + a * 10000 + b * 1000 + c * 100 + d * 10 + e;
}

TEST(Thunks, HookThunkInsertsTheObjectAsFirstArgument)
{
    THookObject object{700000};
    // The thunk takes five arguments and calls FiveArguments with object put in front of them.
    void* thunk = MakeHookThunk(reinterpret_cast<const void*>(&FiveArguments), &object);
    auto call = HookThunkAs<long (*)(long, long, long, long, long)>(thunk);
    // 700000 + 1*10000 + 2*1000 + 3*100 + 4*10 + 5 = 712345.
    EXPECT_EQ(call(1, 2, 3, 4, 5), 712345);
    // The thunk holds the object's address, not a copy, so the new Base shows in the next result:
    // 98765 with Base 0.
    object.Base = 0;
    EXPECT_EQ(call(9, 8, 7, 6, 5), 98765);
    FreeThunk(thunk);
    EXPECT_EQ(thunk, nullptr);
}

} // namespace
