#include "platform/MapJson.h"
#include "rest/MapServerREST.h"

using JSONSerializerPlexa::LoadJSON;
using JSONSerializerPlexa::SaveJSON;

namespace
{
constexpr short streamVersion = 5;
constexpr short saveVersions[] = {notSaved, notSaved, notSaved, notSaved, notSaved, streamVersion};
} // namespace

HRESULT MapServerREST::Save(IStream* stream, VARIANT_BOOL keepJSON) noexcept
{
    return Write(stream, TRUE, keepJSON != VARIANT_FALSE);
}

HRESULT MapServerREST::Save(IStream* stream, BOOL clearDirty) noexcept
{
    return Write(stream, clearDirty, false);
}

// The answers are always written; the flag tells the reader whether to rely on them.
HRESULT MapServerREST::Write(IStream* stream, BOOL clearDirty, bool keepJSON) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    if (!out.WriteVersion(saveVersions))
        return out.Result();

    out << short{keepJSON} << serviceUrl_;
    SaveJSON(out << streamTexts_[0], serviceDescription_);
    SaveJSON(out << streamTexts_[1], layers_.ofService.answer);
    SaveJSON(out << streamTexts_[2], legend_.ofService.answer);
    SaveJSON(out << tileBaseUrl_, allDynamicLayers_);
    SaveJSON(out, layers_.ofDynamicLayers.answer);
    SaveJSON(out, legend_.ofDynamicLayers.answer);

    // The name of an open connection carries the sender's properties.
    const auto openName =
        TryGet(As<IServerConnectionFullName>(serverObject_), &IServerConnectionFullName::get_FullName);
    const auto handler = openName ? nullptr : As<IRequestHandler>(sender_);
    out << (openName ? openName : serverObjectName_) << TryGet(handler, &IRequestHandler::get_ConnectionProperties);
    return out.Result();
}
CATCH_RETURN()

HRESULT MapServerREST::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    const short version = in.ReadVersion(streamVersion);
    const bool keepJSON = in.Read<short>() != 0;
    if (!(in >> serviceUrl_))
        return in.Result();
    parsedUrl_.ParseURLInfo(serviceUrl_);
    CheckFederation();

    LoadJSON(in >> streamTexts_[0], serviceDescription_);
    LoadJSON(in >> streamTexts_[1], layers_.ofService.answer);
    LoadJSON(in >> streamTexts_[2], legend_.ofService.answer);
    if (version >= 2)
        in >> tileBaseUrl_;
    if (version >= 3)
    {
        LoadJSON(in, allDynamicLayers_);
        LoadJSON(in, layers_.ofDynamicLayers.answer);
        LoadJSON(in, legend_.ofDynamicLayers.answer);
        pendingDynamicLayers_ = CloneAs<IJSONArray>(allDynamicLayers_);
    }
    if (version >= 4)
        in >> serverObjectName_;
    if (version >= 5)
        RestoreConnectionProperties(in.Read<ComPtr<IPropertySet>>());
    RETURN_IF_FAILED(in.Result());

    if (!keepJSON)
        serviceDescription_ = nullptr;
    // A document opens also while its service is away.
    GetServiceInfo();
    RebuildIndexes(keepJSON);
    return S_OK;
}
CATCH_RETURN()

void MapServerREST::RestoreConnectionProperties(IPropertySet* properties)
{
    if (!properties)
        return;
    // The first request may go to a tile server, which the credentials are not for.
    if (!PropertyText(properties, L"USER").empty() && PropertyText(properties, L"URL").empty())
        SetProperty(properties, L"URL", parsedUrl_.serverURL.empty() ? serviceUrl_ : parsedUrl_.serverURL);
    SetUpRequestHandler();
    ThrowIfFailed(Require<IRequestHandler>(sender_)->put_ConnectionProperties(properties));
}

void MapServerREST::RebuildIndexes(bool keepJSON)
{
    dynamicLayers_.clear();
    singleLayersAsked_.clear();
    BuildLayerMap(pendingDynamicLayers_, L"id", dynamicLayers_);
    for (LayerResource* resource : {&layers_, &legend_})
    {
        for (LayerList* list : {&resource->ofService, &resource->ofDynamicLayers})
        {
            list->index.clear();
            if (!keepJSON)
                list->answer = nullptr;
            BuildLayerMap(Json::Array(list->answer, L"layers"), resource->idKey, list->index);
        }
    }
}
