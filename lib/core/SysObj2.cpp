/*
 * Implements TRefObject's count, its dispose-and-delete at zero, and a one-entry interface lookup.
 * Release is the one place an object is deleted here: it runs Dispose, checks the disposed bit
 * that the root Dispose sets, and deletes. The nil-tolerant AddRef and ReleaseRef forward to the
 * members.
 */
#include "SysObj2.h"

#include "wpExceptions.h"

#include <exception>
#include <string>

const TGuid IID_IInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

TRefObject::TRefObject() : FRefCount(1), FFlags(FlagCreated | FlagConstructed) {}

TRefObject::~TRefObject() = default;

void TRefObject::Dispose()
{
    FFlags |= FlagDisposed;
}

int32_t TRefObject::AddRef()
{
    // Raising the count needs no ordering, because the caller already holds a reference that keeps
    // the object alive.
    return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TRefObject::Release()
{
    // acq_rel makes writes other threads made before their releases visible to the thread that
    // disposes and deletes.
    const int32_t count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count > 0)
        return count;
    if (count < 0) {
        // Only a live object can get here (e.g. released again from inside its
        // own Dispose); a freed one is unreachable through RefPtr. Report, never
        // dispose twice.
        ReportAssertion(std::string("Dupliacte free or _release at ") + className(), "SysObj2", __LINE__);
        return count;
    }
    try {
        Dispose();
    } catch (...) {
        ReportAssertion(std::string("Unhandled Exception at \"") + className() + "\" Disposing", "SysObj2", __LINE__);
        // The object is deleted before the exception travels on, so a throwing Dispose still ends
        // the object.
        delete this;
        throw;
    }
    // Reached only when Dispose returned normally. The delete follows even when this check
    // reports.
    if ((FFlags & FlagDisposed) == 0)
        ReportAssertion(std::string("Error: inherited ") + className() + ".Dispose not called!", "SysObj2", __LINE__);
    delete this;
    return 0;
}

THResult TRefObject::QueryInterface(const TGuid& iid, void** object)
{
    if (!object)
        return E_NOINTERFACE;
    *object = GetInterface(iid);
    return *object ? S_OK : E_NOINTERFACE;
}

void* TRefObject::GetInterface(const TGuid& iid)
{
    return iid == IID_IInterface ? this : nullptr;
}

int32_t AddRef(TRefObject* obj)
{
    return obj ? obj->AddRef() : 0;
}

int32_t ReleaseRef(TRefObject* obj)
{
    return obj ? obj->Release() : 0;
}
