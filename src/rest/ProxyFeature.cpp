#include "rest/ProxyFeature.h"

#include "framework/Unknown.h"
#include "platform/Geodatabase.h"

namespace
{

class ProxyFeature final : public Object<IFeature>
{
public:
    static constexpr ClassInfo info{L"ProxyFeature"};

    ProxyFeature(long objectId, IGeometry* shape, IPropertySet* attributes)
        : Object(info), objectId_(objectId), shape_(shape), attributes_(attributes)
    {
    }

    // The feature has no fields to give its attributes a place, so an index is only checked.
    HRESULT get_Value(long index, VARIANT* value) noexcept override { return value ? CheckIndex(index) : E_POINTER; }
    HRESULT put_Value(long index, VARIANT) noexcept override { return CheckIndex(index); }
    HRESULT get_Fields(IFields** fields) noexcept override { return Answer(fields, fields_); }
    HRESULT get_HasId(VARIANT_BOOL* hasId) noexcept override { return Answer(hasId, true); }
    HRESULT get_Id(long* objectId) noexcept override { return Answer(objectId, objectId_); }
    HRESULT get_Owner(IUnknown** owner) noexcept override { return AnswerNothing(owner); }
    HRESULT ReservedFirst() noexcept override { return S_FALSE; }
    HRESULT ReservedSecond() noexcept override { return S_FALSE; }
    HRESULT ReservedThird() noexcept override { return E_NOTIMPL; }

    HRESULT get_GeometryCopy(IGeometry** geometry) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(geometry));
        const auto copy = CloneAs<IGeometry>(shape_);
        if (const auto protection = As<IShapeProtection>(copy))
            protection->put_Protected(VARIANT_FALSE);
        return Answer(geometry, copy);
    }
    CATCH_RETURN()

    HRESULT get_Geometry(IGeometry** geometry) noexcept override { return Answer(geometry, shape_); }
    HRESULT putref_Geometry(IGeometry* geometry) noexcept override { return Store(shape_, geometry); }

    HRESULT get_Extent(IEnvelope** extent) noexcept override
    {
        return shape_ ? shape_->get_Envelope(extent) : AnswerNothing(extent);
    }

    HRESULT get_Kind(long* kind) noexcept override { return Answer(kind, simpleFeatureKind); }

private:
    // A feature, an object and a row, but not a buffer to be written into.
    bool Refuses(REFIID iid) const noexcept override { return iid == IidOf<IRowBuffer>(); }

    template <class T>
    static HRESULT AnswerNothing(T** out) noexcept
    {
        RETURN_IF_FAILED(ClearOut(out));
        return S_FALSE;
    }

    HRESULT CheckIndex(long index) const noexcept
    {
        return index >= 0 && index < TryGet(attributes_, &IPropertySet::get_Count) ? S_OK : E_INVALIDARG;
    }

    const long objectId_;
    ComPtr<IGeometry> shape_;
    const ComPtr<IPropertySet> attributes_;
    const ComPtr<IFields> fields_ = Create<IFields>(CLSID_Fields);
};

} // namespace

ComPtr<IFeature> MakeProxyFeature(long objectId, IGeometry* shape, IPropertySet* attributes)
{
    return Make<ProxyFeature>(objectId, shape, attributes);
}
