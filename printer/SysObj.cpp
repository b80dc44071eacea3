#include "SysObj.h"

#include "wpExceptions.h"

#include <string>

const TGuid IID_IInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

int32_t TObj::QueryInterface(const TGuid& iid, void** object)
{
    if (!object)
        return E_NOINTERFACE;
    if (iid == IID_IInterface) {
        *object = this;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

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
    return AddRef();
}

int32_t TRefObj::_Release()
{
    try {
        return Release();
    } catch (...) {
        return 0;
    }
}

int32_t TRefObj::Free() noexcept
{
    // A live object always holds a reference (its own count is at least 1
    // here), so Free on it is always the misuse.
    ReportAssertion(std::string("Disposing the Non Zerro Ref Object, possible the \"") + className() +
                        ".Free\" method direct call",
                    "SysObj", __LINE__);
    return RefCount();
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
