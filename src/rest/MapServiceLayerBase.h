#pragma once

#include "framework/KnownObject.h"
#include "layer/BasicLayer.h"
#include "layer/LayerExtensions.h"
#include "plexa/ClassIds.h"
#include "plexa/Rest.h"
#include "rest/MapServerRESTSubLayerCollection.h"
#include "rest/ServiceTime.h"

// What the REST map-service layer and its sublayers share.
template <class LayerInterface, class GeneralProperties>
class MapServiceLayerBase : public Extends<EffectsLayer<LayerInterface>, MapServerRESTSubLayerCollection, ServiceTime,
                                           LayerExtensions, GeneralProperties, ILayerRefreshAdmin,
                                           SavedFromDocumentVersion<5>, IIdentify, IIdentify2, IIdentifyDisplay>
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
    // The request is made of the display's extent and size.
    static HRESULT FailIdentifyWithoutDisplay() { return Fail(E_FAIL, L"a REST layer can only identify on a display"); }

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
