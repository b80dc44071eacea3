#pragma once
// The table printer's root classes, TObj and TRefObj, as thin classes over
// the library's one root (TRefObject, SysObj2.h): every object's life still
// ends through its references (RefPtr). The printer's build of the framework
// stands its classes on them (kdUiRoots.h). What differs is only the
// interface each class offers:
//  - TObj answers the interface calls _AddRef and _Release with 1 and counts
//    nothing there; its Free reports an exception escaping Dispose
//    ("Unhandled Exception at ...") and returns to the caller.
//  - TRefObj counts: _AddRef and _Release move the shared count, and Free on
//    an object that still has references is the programming error the
//    printer reports ("Disposing the Non Zerro Ref Object ..."); the object
//    is then left to its references, never freed under them. A count of 0
//    marks an uncounted object: the interface calls change nothing and Free
//    ends it.
// Interface calls through a nil object are the free functions below, which
// report instead of touching memory.
//
// The foundation library is one build for both programs, so its own classes
// (TFileAPI, the streams, lists, the row store, the ini storage) stand on
// TRefObject in the printer as well, not on TObj. The printer shows the
// same, because none of its code does what tells the two apart: every such
// object is held through RefPtr and ends when its last holder lets go, none
// offers interface calls to count, and C++ runs every inherited
// constructor. A caller that did would see TRefObject's behaviour, not
// TObj's: a Free while another reference holds the object keeps it for that
// reference (TObj would end it under the holder), and a Dispose override
// that skips the inherited one, or a second Free, is reported (TObj reports
// neither).

#include "SysObj2.h"
#include "wpTypes.h"

#include <cstdint>
#include <utility>

class TObj : public TRefObject {
public:
    KD_CLASS(TObj)

    // QueryInterface is the root's: S_OK or E_NOINTERFACE.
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

    // The interface count, 1 after construction; 0 marks an uncounted object.
    int32_t Count() const { return FUncounted ? 0 : RefCount() - FDebt; }

    // Uncounted (count 0): 0, nothing changes. Else the incremented count.
    int32_t _AddRef() override;
    // Uncounted: 0, nothing changes. Else the decremented count; at 0 the
    // object is disposed and freed. While the object is being built, and
    // once its count went below 1 there, the count goes down without
    // freeing anything (a half-built object is never freed under its
    // constructor).
    int32_t _Release() override;

    // A counted object ends by _Release. Free while the count is positive
    // only reports; the object stays with its references. An uncounted
    // object (or one whose count went wrong while it was built) is freed.
    // Returns the count left.
    int32_t Free() noexcept;

    // From now on the interface calls count nothing; Free ends the object.
    void MakeUncounted() { FUncounted = true; }

    // Run once the constructors are done (NewRefObj): a count of 0 or less
    // is the misuse reported as "Incorrect RefObject: ..."; a count of
    // exactly 0 is then set back to 1.
    void AfterConstruction();

private:
    // Releases the shared count did not take: they would have freed the
    // object while it was built (or after its count went wrong there).
    int32_t FDebt = 0;
    bool FBuilt = false;
    bool FUncounted = false;
};

// Builds a TRefObj descendant and runs its after-construction check.
template <class T, class... Args>
RefPtr<T> NewRefObj(Args&&... args)
{
    RefPtr<T> object = MakeRef<T>(std::forward<Args>(args)...);
    object->AfterConstruction();
    return object;
}

// _AddRef / _Release through a pointer that may be nil: a nil object reports
// "(nil)._AddRef call" / "(nil)._Release call" and gives 0.
int32_t ObjAddRef(TObj* object);
int32_t ObjRelease(TObj* object);
