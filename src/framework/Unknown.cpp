#include "framework/Unknown.h"

#include "plexa/Framework.h"

namespace
{

// One interface of an object, made anew for each request. It keeps its owner alive and has its owner's identity.
template <class Interface>
class TearOff : public Extends<ComRoot, Interface>
{
public:
    explicit TearOff(Unknown& owner) noexcept : owner_(owner), reference_(owner.ControllingUnknown()) {}

    HRESULT QueryInterface(REFIID iid, void** object) noexcept override
    {
        return reference_->QueryInterface(iid, object);
    }

protected:
    Unknown& owner_;

private:
    const ComPtr<IUnknown> reference_;
};

class ClassIDImpl final : public TearOff<IClassID>
{
public:
    using TearOff::TearOff;

    HRESULT get_CLSID(CLSID* clsid) noexcept override { return owner_.GetCLSID(clsid); }

    HRESULT get_ProgID(BSTR* progId) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(progId));
        CLSID clsid{};
        if (FAILED(owner_.GetCLSID(&clsid)) || clsid == CLSID{})
            return E_FAIL;

        wchar_t* text = nullptr;
        RETURN_IF_FAILED(ProgIDFromCLSID(clsid, &text));
        return Answer(progId, TaskMemory<wchar_t>(text).get());
    }
};

class ErrorInfoImpl final : public TearOff<ISupportErrorInfo>
{
public:
    using TearOff::TearOff;

    HRESULT InterfaceSupportsErrorInfo(REFIID) noexcept override { return S_OK; }
};

} // namespace

Unknown::Unknown(const ClassInfo& info) noexcept : ComRoot(info.clsid), info_(info)
{
    ++ModuleObjectCount;
}

Unknown::~Unknown()
{
    --ModuleObjectCount;
}

HRESULT Unknown::InternalQueryInterface(REFIID iid, void** object) noexcept
try
{
    if (iid == IidOf<IClassID>())
        return HandOut<IClassID>(Make<ClassIDImpl>(*this), object);
    if (iid == IidOf<ISupportErrorInfo>() && GetErrorSource())
        return HandOut<ISupportErrorInfo>(Make<ErrorInfoImpl>(*this), object);
    return ComRoot::InternalQueryInterface(iid, object);
}
CATCH_RETURN()

HRESULT ComPtrCreateAggregated(ComPtr<IUnknown>& holder, REFCLSID clsid, IUnknown* outer, DWORD context) noexcept
{
    holder.Reset();
    ComPtr<IUnknown> inner;
    RETURN_IF_FAILED(KvCreateInstance(clsid, outer, context, IidOf<IUnknown>(), inner.PutVoid()));
    RETURN_IF_FAILED(OleRun(inner));
    return Query(inner, &holder);
}
