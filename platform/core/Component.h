// What the platform's classes are built from.
#pragma once

#include "platform/ComObject.h"
#include "platform/Stream.h"

#include <tuple>

// Counted in KvObjectCount.
class CountedRoot : public ComRoot
{
public:
    explicit CountedRoot(const CLSID& clsid = {}) noexcept;
    HRESULT InternalQueryInterface(REFIID iid, void** object) noexcept override;

protected:
    ~CountedRoot() override;
};

// A class that is saved or asked for its class identifier passes it on: "Thing() : Component(CLSID_Thing) {}".
template <class... Entries>
class Component : public Extends<CountedRoot, Entries...>
{
public:
    using Extends<CountedRoot, Entries...>::Extends;
};

class ServedClass
{
public:
    using Creator = HRESULT (*)(IUnknown* outer, REFIID iid, void** object) noexcept;
    static Creator Find(REFCLSID clsid) noexcept;

protected:
    ServedClass(const CLSID& clsid, Creator creator) noexcept;

private:
    const CLSID clsid_;
    const Creator creator_;
    const ServedClass* const next_;
};

// Makes a class creatable; it stands beside the class: "const Served<Thing> thing(CLSID_Thing);".
template <class T>
class Served : ServedClass
{
public:
    explicit Served(const CLSID& clsid) noexcept : ServedClass(clsid, &CreateInstanceOf<T>) {}
};

CountedRoot* PlatformRootOf(IUnknown* object) noexcept;

// The object behind an interface pointer, without a reference of its own; null when it is not a T.
template <class T>
T* Implementation(IUnknown* object) noexcept
{
    return dynamic_cast<T*>(PlatformRootOf(object));
}

HRESULT CloneThroughStream(IPersistStream* source, IClone** copy) noexcept;
HRESULT AssignThroughStream(IPersistStream* target, IClone* source) noexcept;

// A class that only holds values. It lists them once, and so can be saved, loaded and cloned:
//
//     class Size final : public ValueObject<Size, CLSID_Size, ISize>
//     {
//     public:
//         HRESULT get_Width(long* width) noexcept override { return Answer(width, width_); }
//         HRESULT put_Width(long width) noexcept override { return Store(width_, width); }
//         auto Values() noexcept { return std::tie(width_); }
//     ...
template <class Self, const CLSID& clsid, class... Entries>
class ValueObject : public Component<Entries..., AlwaysDirtyPersistStream, IClone>
{
public:
    ValueObject() noexcept : ValueObject::Component(clsid) {}

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override
    {
        StreamWriter out(stream, clearDirty);
        out << version;
        std::apply([&](const auto&... values) { (void)(out << ... << values); }, static_cast<Self*>(this)->Values());
        return out.Result();
    }

    HRESULT Load(IStream* stream) noexcept override
    {
        StreamReader in(stream);
        in.ReadVersion(version);
        std::apply([&](auto&... values) { (void)(in >> ... >> values); }, static_cast<Self*>(this)->Values());
        return in.Result();
    }

    HRESULT Clone(IClone** copy) noexcept override { return CloneThroughStream(this, copy); }
    HRESULT Assign(IClone* source) noexcept override { return AssignThroughStream(this, source); }

private:
    static constexpr short version = 1;
};
