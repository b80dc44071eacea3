#pragma once
// The table printer's root classes, TObj and TRefObj, as thin classes over
// the library's one root (TRefObject, SysObj2.h): both programs link the same
// library build, and every object's life still ends through its references
// (RefPtr). What differs is only the interface each class offers:
//  - TObj answers the interface calls _AddRef and _Release with 1 and counts
//    nothing there; its Free reports an exception escaping Dispose
//    ("Unhandled Exception at ...") and returns to the caller.
//  - TRefObj counts: _AddRef and _Release move the shared count, and Free on
//    an object that still has references is the programming error the
//    printer reports ("Disposing the Non Zerro Ref Object ..."); the object
//    is then left to its references, never freed under them.
// Interface calls through a nil object are the free functions below, which
// report instead of touching memory.

#include "SysObj2.h"
#include "wpTypes.h"

#include <cstdint>

// COM results of QueryInterface.
constexpr int32_t S_OK = 0;
constexpr int32_t E_NOINTERFACE = int32_t(0x80004002u);

// {00000000-0000-0000-C000-000000000046}
extern const TGuid IID_IInterface;

class TObj : public TRefObject {
public:
    KD_CLASS(TObj)

    // S_OK and the object for the interfaces it implements (IInterface: every
    // object), else E_NOINTERFACE and nil.
    virtual int32_t QueryInterface(const TGuid& iid, void** object);
    // Uncounted: nothing changes.
    virtual int32_t _AddRef() { return 1; }
    virtual int32_t _Release() { return 1; }

    // Drops the caller's reference. An exception escaping Dispose has been
    // reported by then; it does not travel on.
    int32_t Free() noexcept;
};

class TRefObj : public TObj {
public:
    KD_CLASS(TRefObj)

    // The count (the shared root's), 1 after construction.
    int32_t _AddRef() override;
    // At 0 the object is disposed and freed.
    int32_t _Release() override;

    // A counted object ends by _Release. Free while references remain only
    // reports; the object stays with its references. Returns the count.
    int32_t Free() noexcept;
};

// _AddRef / _Release through a pointer that may be nil: a nil object reports
// "(nil)._AddRef call" / "(nil)._Release call" and gives 0.
int32_t ObjAddRef(TObj* object);
int32_t ObjRelease(TObj* object);
