#pragma once

#include "layer/BasicLayer.h"
#include "layer/LayerExtensions.h"
#include "plexa/ClassIds.h"
#include "plexa/Rest.h"
#include "rest/MapServerRESTSubLayerCollection.h"
#include "rest/ServiceTime.h"

#include <mutex>
#include <set>

// Tells the REST layer and its sublayers from other objects that answer the same interface, without asking the object
// anything: each live one registers the pointer to that interface that it hands out.
template <class Interface>
class KnownObject
{
public:
    explicit KnownObject(Interface* self) : self_(self)
    {
        const std::scoped_lock guard(lock_);
        known_.insert(self_);
    }

    ~KnownObject()
    {
        const std::scoped_lock guard(lock_);
        known_.erase(self_);
    }

    KnownObject(const KnownObject&) = delete;
    KnownObject& operator=(const KnownObject&) = delete;

    static bool IsKnown(Interface* object)
    {
        const std::scoped_lock guard(lock_);
        return known_.contains(object);
    }

private:
    Interface* const self_;
    static inline std::mutex lock_;
    static inline std::set<Interface*> known_;
};

// The T behind an object, found through the interface that T registers; null when it is not a live T.
template <class T, class Interface>
ComPtr<T> OwnObject(IUnknown* object)
{
    const auto answer = As<Interface>(object);
    return answer && KnownObject<Interface>::IsKnown(answer.Get()) ? ComPtr<T>(static_cast<T*>(answer.Get())) : nullptr;
}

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
