/*
 * Maps the printer's two root classes onto TRefObject's shared count. TRefObj keeps FDebt, the
 * releases it absorbed instead of passing them to Release, so Count is the shared count minus that
 * debt. _AddRef pays the debt off before raising the real count. AfterConstruction marks the
 * object built, after which a release at count 1 is no longer absorbed.
 */
#include "SysObj.h"

#include "wpExceptions.h"

#include <string>

int32_t TObj::Free() noexcept
{
    try {
        return Release();
    } catch (...) {
        // Release reported it ("Unhandled Exception at ... Disposing") and
        // freed the object; the printer's root goes on from here.
        return 0;
    }
}

int32_t TRefObj::_AddRef()
{
    if (FUncounted)
        return 0;
    // For example, a debt of 1 with a shared count of 2 gives Count 1; _AddRef clears the debt and
    // returns 2 without calling AddRef.
    if (FDebt > 0) {
        --FDebt;
        return Count();
    }
    AddRef();
    return Count();
}

int32_t TRefObj::_Release()
{
    if (FUncounted)
        return 0;
    // Once there is a debt, every further release is absorbed too, even after construction, until
    // _AddRef calls pay it back.
    if (FDebt > 0 || (!FBuilt && Count() <= 1)) {
        ++FDebt;
        return Count();
    }
    try {
        return Release();
    } catch (...) {
        return 0;
    }
}

int32_t TRefObj::Free() noexcept
{
    if (Count() > 0) {
        // A live counted object always holds a reference, so Free on it is
        // always the misuse.
        ReportAssertion(std::string("Disposing the Non Zerro Ref Object, possible the \"") + className() +
                            ".Free\" method direct call",
                        "SysObj", __LINE__);
        return Count();
    }
    // Only an uncounted object or a count of 0 or less gets here. The debt is dropped before the
    // shared count is released once.
    FDebt = 0;
    return TObj::Free();
}

void TRefObj::AfterConstruction()
{
    if (FBuilt)
        return;
    FBuilt = true;
    const int32_t count = Count();
    if (count > 0)
        return;
    ReportAssertion(std::string("Incorrect RefObject: \"") + className() +
                        "\" contruction COUNT, possible INHERITED CREATE is not call or too many _Release calls",
                    "SysObj", __LINE__);
    // A negative count keeps its debt. Exactly 0 cancels the debt, so Count becomes the shared
    // count again.
    if (count == 0)
        FDebt = 0;
}

int32_t ObjAddRef(TObj* object)
{
    if (!object) {
        ReportAssertion("(nil)._AddRef call", "SysObj", __LINE__);
        return 0;
    }
    return object->_AddRef();
}

int32_t ObjRelease(TObj* object)
{
    if (!object) {
        ReportAssertion("(nil)._Release call", "SysObj", __LINE__);
        return 0;
    }
    return object->_Release();
}
