// The base of every COM class of the library.
#pragma once

#include "framework/Module.h"
#include "platform/ComObject.h"
#include "platform/Core.h"

// What a class says of itself, as its static member "info".
struct ClassInfo
{
    const wchar_t* name = L"Unknown";
    CLSID clsid{};
    // A class that names an error source answers ISupportErrorInfo.
    const wchar_t* errorSource = nullptr;
    const wchar_t* errorHelpFile = nullptr;
};

// Counts the object in the module, and answers IClassID and ISupportErrorInfo with tear-offs.
class Unknown : public ComRoot
{
public:
    // Keeps a reference to its argument.
    explicit Unknown(const ClassInfo& info) noexcept;

    HRESULT InternalQueryInterface(REFIID iid, void** object) noexcept override;

    const wchar_t* GetClassName() const noexcept { return info_.name; }
    const wchar_t* GetErrorSource() const noexcept { return info_.errorSource; }
    const wchar_t* GetErrorHelpFile() const noexcept { return info_.errorHelpFile; }

    // What IClassID reports: the null identifier for a class that has none or does not tell it.
    virtual HRESULT GetCLSID(CLSID* clsid) noexcept { return Answer(clsid, ClassId()); }

protected:
    ~Unknown() override;

private:
    const ClassInfo& info_;
};

//     class MapTileReader final : public Object<ITileReader, IMapTileReader, PersistStream>
//     {
//     public:
//         static constexpr ClassInfo info{L"MapTileReader", CLSID_MapTileReader};
//         MapTileReader() : Object(info) {}
template <class... Entries>
class Object : public Extends<Unknown, Entries...>
{
public:
    using Extends<Unknown, Entries...>::Extends;
};

// Creates an inner object for "outer" to aggregate; the holder gets its non-delegating unknown, or null.
HRESULT ComPtrCreateAggregated(ComPtr<IUnknown>& holder, REFCLSID clsid, IUnknown* outer,
                               DWORD context = CLSCTX_ALL) noexcept;
