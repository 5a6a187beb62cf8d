// Reference counting, aggregation and QueryInterface, written once for every COM class.
#pragma once

#include "platform/Values.h"

#include <atomic>

// The life of one object. It starts with the reference of its maker.
class ComRoot
{
public:
    ComRoot(const ComRoot&) = delete;
    ComRoot& operator=(const ComRoot&) = delete;

    // The object's identity when it stands alone, and the pointer by which an outer object owns it.
    IUnknown* NonDelegatingUnknown() noexcept { return &inner_; }
    IUnknown* ControllingUnknown() noexcept { return controllingUnknown_; }

    // From now on the object's interfaces count their references in the outer object.
    void AggregateInto(IUnknown* outer) noexcept { controllingUnknown_ = outer; }
    ULONG ReferenceCount() const noexcept { return refCount_; }

    virtual HRESULT InternalQueryInterface(REFIID iid, void** object) noexcept
    {
        return iid == IidOf<IUnknown>() ? HandOut(NonDelegatingUnknown(), object) : E_NOINTERFACE;
    }

    ULONG InternalAddRef() noexcept { return ++refCount_; }

    ULONG InternalRelease() noexcept
    {
        const ULONG count = --refCount_;
        if (count == 0)
        {
            // What is released from here on may call back; it must not end the object a second time.
            refCount_ = 1;
            FinalRelease();
            delete this;
        }
        return count;
    }

protected:
    explicit ComRoot(const CLSID& clsid = {}) noexcept : clsid_(clsid) {}
    virtual ~ComRoot() = default;

    // Runs once, while the object is still whole.
    virtual void FinalRelease() noexcept {}

    // For the interfaces that an object implements but does not answer, or not in its present state.
    virtual bool Refuses(REFIID) const noexcept { return false; }

    const CLSID& ClassId() const noexcept { return clsid_; }

    template <class Interface>
    static HRESULT HandOut(Interface* answer, void** object) noexcept
    {
        answer->AddRef();
        *object = answer;
        return S_OK;
    }

private:
    class Inner final : public IUnknown
    {
    public:
        explicit Inner(ComRoot& owner) noexcept : owner_(owner) {}

        HRESULT QueryInterface(REFIID iid, void** object) noexcept override
        {
            RETURN_IF_FAILED(ClearOut(object));
            return owner_.Refuses(iid) ? E_NOINTERFACE : owner_.InternalQueryInterface(iid, object);
        }

        ULONG AddRef() noexcept override { return owner_.InternalAddRef(); }
        ULONG Release() noexcept override { return owner_.InternalRelease(); }

    private:
        ComRoot& owner_;
    };

    Inner inner_{*this};
    IUnknown* controllingUnknown_ = &inner_;
    std::atomic<ULONG> refCount_ = 1;
    const CLSID clsid_;
};

template <class... Interfaces>
bool IsOneOf(REFIID iid) noexcept
{
    return ((iid == IidOf<Interfaces>()) || ...);
}

// Adds interfaces to Base. Each is answered, and so are the interfaces that it extends.
//
// An entry may also be a mix-in: a class that derives from one interface, implements some of it, and names it with
// "using Interface = ...".
template <class Base, class... Entries>
class Extends : public Base, public Entries...
{
public:
    using Base::Base;

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override
    {
        return this->ControllingUnknown()->QueryInterface(iid, object);
    }

    ULONG AddRef() noexcept override { return this->ControllingUnknown()->AddRef(); }
    ULONG Release() noexcept override { return this->ControllingUnknown()->Release(); }

    // Implements IPersist for the classes that have it.
    HRESULT GetClassID(CLSID* clsid) noexcept { return Answer(clsid, this->ClassId()); }

    HRESULT InternalQueryInterface(REFIID iid, void** object) noexcept override
    {
        return (Offer(static_cast<Entries*>(this), iid, object) || ...) ? S_OK
                                                                        : Base::InternalQueryInterface(iid, object);
    }

private:
    template <class Entry>
    static bool Offer(Entry* entry, REFIID iid, void** object) noexcept
    {
        if constexpr (requires { typename Entry::Interface; })
            return Offer<typename Entry::Interface>(entry, iid, object);
        else if constexpr (std::same_as<Entry, IUnknown>)
            return false;
        else if (iid == IidOf<Entry>())
            return SUCCEEDED(ComRoot::HandOut(entry, object));
        else
            return Offer<typename InterfaceTraits<Entry>::Base>(entry, iid, object);
    }
};

// A new object, held by the result alone.
template <class T, class... Arguments>
ComPtr<T> Make(Arguments&&... arguments)
{
    return ComPtr<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}

// What a class factory does, for a class with a default constructor.
template <class T>
HRESULT CreateInstanceOf(IUnknown* outer, REFIID iid, void** object) noexcept
try
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer && iid != IidOf<IUnknown>())
        return CLASS_E_NOAGGREGATION;

    T* created = new T();
    const auto inner = ComPtr<IUnknown>::Adopt(created->NonDelegatingUnknown());
    if (outer)
        created->AggregateInto(outer);
    return inner->QueryInterface(iid, object);
}
CATCH_RETURN()
