#pragma once
// TRefObject: the reference-counted root of every library class.
//
// The count starts at 1 (the creator's reference). Free and Release are the
// same operation: each drops one reference; at zero the object runs its
// Dispose chain and is deleted. Destructors are protected so an object can
// only end through Release; C++ code holds objects through RefPtr<T>.

#include "wpTypes.h"

#include <atomic>
#include <cstdint>
#include <utility>

// COM-style results of QueryInterface and the late-bound calls.
using THResult = int32_t;
constexpr THResult S_OK = 0;
constexpr THResult E_NOINTERFACE = THResult(0x80004002u);

// {00000000-0000-0000-C000-000000000046}: the interface every object offers.
extern const TGuid IID_IInterface;

// Every library class names itself; the names appear in user-visible texts
// ("Keldane Exception: \"EStreamReadError\"", "Error: inherited X.Dispose not called!").
#define KD_CLASS(Name) \
    const char* className() const override { return #Name; }

// A constructor here always runs its base's, so a descendant can neither skip
// the inherited constructor nor finish construction with a count of 0: the
// reports "Error: inherited X.Create not called!" and "No Inherited Create
// call at X" have no situation to report.
class TRefObject {
public:
    TRefObject();
    TRefObject(const TRefObject&) = delete;
    TRefObject& operator=(const TRefObject&) = delete;

    virtual const char* className() const { return "TRefObject"; }

    // Slot 0: the object's own clean-up. Every override does its work and then
    // calls the inherited Dispose; the root's sets the disposed bit.
    virtual void Dispose();

    int32_t AddRef();
    // Drops one reference; at zero disposes and deletes the object.
    // Returns the decremented count. Never throws from the deletion itself;
    // an exception escaping Dispose is reported and then rethrown here.
    int32_t Release();
    int32_t Free() { return Release(); }

    // Looks iid up in the class's interface table (GetInterface): S_OK with
    // the interface in *object, else E_NOINTERFACE with nil.
    THResult QueryInterface(const TGuid& iid, void** object);

    int32_t RefCount() const { return FRefCount.load(std::memory_order_relaxed); }
    bool IsDisposed() const { return (FFlags & FlagDisposed) != 0; }

protected:
    virtual ~TRefObject();

    // The interface table: a class answers for the interfaces it adds and
    // asks its parent for the rest; the root answers IInterface with itself.
    virtual void* GetInterface(const TGuid& iid);

private:
    enum : uint8_t { FlagCreated = 1, FlagConstructed = 2, FlagDisposed = 4 };
    std::atomic<int32_t> FRefCount;
    uint8_t FFlags;
};

// AddRef on a nil object returns 0 without touching memory.
int32_t AddRef(TRefObject* obj);
// Release that accepts nil (returns 0).
int32_t ReleaseRef(TRefObject* obj);

// Intrusive handle. RefPtr(p) takes an extra reference; AdoptRef(p) takes over
// the creator's reference (use it right after `new`).
template <class T>
class RefPtr {
public:
    RefPtr() noexcept = default;
    RefPtr(std::nullptr_t) noexcept {}
    explicit RefPtr(T* p) noexcept : FPtr(p) { if (FPtr) FPtr->AddRef(); }
    RefPtr(const RefPtr& o) noexcept : FPtr(o.FPtr) { if (FPtr) FPtr->AddRef(); }
    RefPtr(RefPtr&& o) noexcept : FPtr(o.FPtr) { o.FPtr = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& o) noexcept : FPtr(o.get()) { if (FPtr) FPtr->AddRef(); }
    template <class U>
    RefPtr(RefPtr<U>&& o) noexcept : FPtr(o.detach()) {}
    // Never throws: an exception escaping Dispose has already been reported
    // by Release, and a destructor must not let it go on.
    ~RefPtr()
    {
        T* p = FPtr;
        FPtr = nullptr;
        if (p) {
            try {
                p->Release();
            } catch (...) {
            }
        }
    }

    RefPtr& operator=(const RefPtr& o) { RefPtr(o).swap(*this); return *this; }
    RefPtr& operator=(RefPtr&& o) noexcept { RefPtr(std::move(o)).swap(*this); return *this; }
    RefPtr& operator=(std::nullptr_t) { reset(); return *this; }

    static RefPtr adopt(T* p) noexcept { RefPtr r; r.FPtr = p; return r; }

    void reset() {
        T* p = FPtr;
        FPtr = nullptr;
        if (p) p->Release();
    }
    // Gives up the reference without releasing it.
    T* detach() noexcept { T* p = FPtr; FPtr = nullptr; return p; }
    void swap(RefPtr& o) noexcept { std::swap(FPtr, o.FPtr); }

    T* get() const noexcept { return FPtr; }
    T* operator->() const noexcept { return FPtr; }
    T& operator*() const noexcept { return *FPtr; }
    explicit operator bool() const noexcept { return FPtr != nullptr; }

    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.FPtr == b.FPtr; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) { return a.FPtr == nullptr; }

private:
    T* FPtr = nullptr;
};

template <class T>
RefPtr<T> AdoptRef(T* p) noexcept { return RefPtr<T>::adopt(p); }

template <class T, class... Args>
RefPtr<T> MakeRef(Args&&... args) { return RefPtr<T>::adopt(new T(std::forward<Args>(args)...)); }
