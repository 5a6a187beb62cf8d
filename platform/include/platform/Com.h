// The vocabulary of COM that every other header uses: identifiers, the smart pointer, failures.
#pragma once

#include <windows.h>

#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>

#include <concepts>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#ifdef BUILDING_PLATFORM
#define PLATFORM_API __declspec(dllexport)
#else
#define PLATFORM_API __declspec(dllimport)
#endif

// The text of an identifier, without braces, as the identifier. A malformed text does not compile.
consteval GUID Guid(const char (&text)[37])
{
    const auto hex = [&](int first, int count) {
        unsigned long value = 0;
        for (const char digit : std::string_view(text + first, count))
        {
            const size_t position = std::string_view("0123456789ABCDEF").find(digit);
            value = position < 16 ? value * 16 + static_cast<unsigned long>(position) : throw "not a digit";
        }
        return value;
    };
    GUID guid{hex(0, 8), static_cast<WORD>(hex(9, 4)), static_cast<WORD>(hex(14, 4)), {}};
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<BYTE>(hex(19 + 2 * i + (i >= 2), 2));
    return guid;
}

// An interface's identifier and the interface that it extends. Windows' own have their identifier from its headers.
template <class Interface>
struct InterfaceTraits
{
    using Base = std::conditional_t<std::same_as<Interface, IPersistStream>, IPersist, IUnknown>;
};

template <class Interface>
const IID& IidOf() noexcept
{
    if constexpr (requires { typename InterfaceTraits<Interface>::Declared; })
        return InterfaceTraits<Interface>::iid;
    else
        return __uuidof(Interface);
}

// struct COM_INTERFACE(ILayer2, ILayer, "599DEE2E-...") { virtual HRESULT get_...(...) noexcept = 0; };
#define COM_INTERFACE(name, base, guid)                                                                                \
    name;                                                                                                              \
    template <>                                                                                                        \
    struct InterfaceTraits<name>                                                                                       \
    {                                                                                                                  \
        using Declared = name;                                                                                         \
        using Base = base;                                                                                             \
        static constexpr IID iid = Guid(guid);                                                                         \
    };                                                                                                                 \
    struct name : base

// Owns one reference. "&pointer" releases it and gives the address that an out parameter fills.
template <class T>
class ComPtr
{
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(T* object) noexcept : object_(object)
    {
        if (object_)
            object_->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.object_) {}
    ComPtr(ComPtr&& other) noexcept : object_(other.Detach()) {}

    template <std::derived_from<T> U>
    ComPtr(const ComPtr<U>& other) noexcept : ComPtr(static_cast<T*>(other.Get()))
    {
    }

    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }

    // Takes over a reference that the caller holds.
    static ComPtr Adopt(T* object) noexcept
    {
        ComPtr owner;
        owner.object_ = object;
        return owner;
    }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    operator T*() const noexcept { return object_; }
    T* Detach() noexcept { return std::exchange(object_, nullptr); }

    void Reset() noexcept
    {
        if (T* object = Detach())
            object->Release();
    }

    T** operator&() noexcept
    {
        Reset();
        return &object_;
    }

    void** PutVoid() noexcept { return reinterpret_cast<void**>(operator&()); }

private:
    T* object_ = nullptr;
};

struct TaskMemoryFreer
{
    void operator()(void* memory) const noexcept { CoTaskMemFree(memory); }
};

template <class T>
using TaskMemory = std::unique_ptr<T, TaskMemoryFreer>;

// A failure on its way to the exception barrier of the COM method that is running.
struct ComFailure : std::exception
{
    explicit ComFailure(HRESULT result) noexcept : code(result)
    {
        for (int digit = 0; digit < 8; ++digit)
            text[sizeof text - 2 - digit] = "0123456789ABCDEF"[(result >> 4 * digit) & 0xF];
    }

    const char* what() const noexcept override { return text; }

    HRESULT code;
    char text[11] = "0x00000000";
};

// The code of the exception being handled: its own, E_OUTOFMEMORY for a failed allocation, else E_FAIL.
// Inline, because each module has a C++ runtime of its own, which knows only the exceptions that it has caught.
inline HRESULT ResultFromCaughtException() noexcept
{
    try
    {
        throw;
    }
    catch (const ComFailure& failure)
    {
        return failure.code;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

#define RETURN_IF_FAILED(call)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const HRESULT failure_ = (call); FAILED(failure_))                                                         \
            return failure_;                                                                                           \
    } while (false)

// The barrier: "HRESULT Class::Method() noexcept try { ... } CATCH_RETURN()".
#define CATCH_RETURN()                                                                                                 \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        return ResultFromCaughtException();                                                                            \
    }

// For code that returns a value and so cannot return the failure.
inline void ThrowIfFailed(HRESULT result)
{
    if (FAILED(result))
        throw ComFailure{result};
}

// Asks for an interface; a null object answers E_NOINTERFACE.
template <class Interface>
HRESULT Query(IUnknown* object, Interface** answer) noexcept
{
    if (!answer)
        return E_POINTER;
    *answer = nullptr;
    return object ? object->QueryInterface(IidOf<Interface>(), reinterpret_cast<void**>(answer)) : E_NOINTERFACE;
}

// The interface, or null when the object is null or does not answer it.
template <class Interface>
ComPtr<Interface> As(IUnknown* object) noexcept
{
    ComPtr<Interface> answer;
    Query(object, &answer);
    return answer;
}

// The interface; throws when the object does not answer it.
template <class Interface>
ComPtr<Interface> Require(IUnknown* object)
{
    ComPtr<Interface> answer;
    ThrowIfFailed(Query(object, &answer));
    return answer;
}

inline bool IsSameObject(IUnknown* left, IUnknown* right) noexcept
{
    return As<IUnknown>(left).Get() == As<IUnknown>(right).Get();
}

constexpr VARIANT_BOOL ToVariantBool(bool value) noexcept
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

inline HRESULT LastErrorResult() noexcept
{
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}
