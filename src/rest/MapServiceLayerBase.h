#pragma once

#include "layer/BasicLayer.h"
#include "layer/LayerExtensions.h"
#include "plexa/ClassIds.h"
#include "plexa/Rest.h"
#include "rest/MapServerRESTSubLayerCollection.h"
#include "rest/ServiceTime.h"

// Tells the REST layer and its sublayers from other objects that answer the same interfaces.
struct COM_INTERFACE(IOwnObject, IUnknown, "E3A7C914-52B8-4D6F-A0C1-7B94F2D85E36")
{
};

// The object behind an interface pointer; null when it is not a T.
template <class T>
ComPtr<T> OwnObject(IUnknown* object) noexcept
{
    return dynamic_cast<T*>(As<IOwnObject>(object).Get());
}

// What the REST map-service layer and its sublayers share.
template <class LayerInterface, class GeneralProperties>
class MapServiceLayerBase
    : public Extends<EffectsLayer<LayerInterface>, MapServerRESTSubLayerCollection, ServiceTime, LayerExtensions,
                     GeneralProperties, ILayerRefreshAdmin, SavedFromDocumentVersion<5>, IIdentify, IIdentify2,
                     IIdentifyDisplay, IOwnObject>
{
public:
    explicit MapServiceLayerBase(const ClassInfo& info) : MapServiceLayerBase::Extends(info) {}

    HRESULT get_PreviousMinimumScale(double*) noexcept override { return E_NOTIMPL; }
    HRESULT get_PreviousMaximumScale(double*) noexcept override { return E_NOTIMPL; }
    HRESULT get_Description(BSTR* text) noexcept override { return text ? Answer(text, description_) : E_FAIL; }
    HRESULT put_Description(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_RefreshSupported(VARIANT_BOOL* supported) noexcept override { return Answer(supported, true); }

    HRESULT Identify(IGeometry* shape, IArray** results) noexcept override { return Identify(shape, nullptr, results); }

    HRESULT Identify(IGeometry* shape, ITrackCancel* cancel, IArray** results) noexcept override
    {
        return static_cast<IIdentifyDisplay*>(this)->Identify(nullptr, shape, cancel, results);
    }

    HRESULT put_Scale(double scale) noexcept override { return Store(identifyScale_, scale); }

protected:
    // A service that names no capabilities may have any.
    bool Refuses(REFIID iid) const noexcept override
    {
        return IsOneOf<IIdentify, IIdentify2, IIdentifyDisplay, IFind>(iid) && !capabilities_.empty() &&
               !ContainsNoCase(capabilities_, L"Query");
    }

    ComPtr<IMapServerRESTImpl> proxy_;
    String description_;
    String capabilities_;
    bool supportsDynamicLayers_ = false;
    double identifyScale_ = 0;
};
