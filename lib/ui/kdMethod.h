#pragma once
// TMethod: an event handler as the library knows it, an object together with
// the routine that runs on it. Two handlers are equal when both name the same
// object and the same routine, which is what RemoveHandler and the hook lists
// compare; std::function cannot be compared, so it cannot serve here.
//
//   auto h = TMethod<void(int)>::Of<&TForm::Changed>(form);   // member routine
//   auto g = TMethod<void(int)>(self, &PlainRoutine);          // void* first argument

#include "wpTypes.h"

#include <type_traits>

template <class Sig>
class TMethod;

template <class R, class... A>
class TMethod<R(A...)> {
public:
    using TCode = R (*)(void* object, A... args);

    constexpr TMethod() noexcept = default;
    constexpr TMethod(void* object, TCode code) noexcept : FObject(object), FCode(code) {}

    // A member routine of C bound to obj. Each member gets its own trampoline,
    // so the trampoline's address identifies the routine.
    template <auto Member, class C>
    static TMethod Of(C* obj) noexcept
    {
        return TMethod(const_cast<void*>(static_cast<const void*>(obj)), &MemberTrampoline<Member, C>);
    }

    R operator()(A... args) const { return FCode(FObject, static_cast<A>(args)...); }

    explicit operator bool() const noexcept { return FCode != nullptr; }
    void* Object() const noexcept { return FObject; }
    TCode Code() const noexcept { return FCode; }

    TMethodPointer Pointer() const noexcept
    {
        return TMethodPointer{FObject, reinterpret_cast<const void*>(FCode)};
    }

    friend bool operator==(const TMethod& a, const TMethod& b) noexcept
    {
        return a.FObject == b.FObject && a.FCode == b.FCode;
    }

private:
    template <auto Member, class C>
    static R MemberTrampoline(void* object, A... args)
    {
        return (static_cast<C*>(object)->*Member)(static_cast<A>(args)...);
    }

    void* FObject = nullptr;
    TCode FCode = nullptr;
};
