// The objects that the platform's map servers answer with, made of the JSON of the REST operations.
#pragma once

#include "platform/Json.h"
#include "platform/MapServer.h"

// From a service description whose "layers" items also carry the members of the layers' own descriptions. Throws, with
// the reason, for one without a usable extent.
ComPtr<IMapServerInfo> MakeMapServerInfo(IJSONObject* description);
ComPtr<IServerLegendInfos> MakeLegendInfos(IJSONObject* legendAnswer);
ComPtr<IServerImage> MakeServerImage(Bytes bytes, TextView url, long width, double resolution);

// The member as an envelope, in the given spatial reference when it names none; null when it is missing or unreadable.
ComPtr<IEnvelope> ReadExtent(IJSONObject* owner, TextView name, ISpatialReference* reference);
// That of a service description; null when it names none.
ComPtr<ISpatialReference> ReadSpatialReference(IJSONObject* description);

// The spatial reference serves for shapes that name none.
ComPtr<IUnknown> MakeIdentifyResult(IJSONObject* result, ISpatialReference* reference, bool withPopup);
ComPtr<IUnknown> MakeFindResult(IJSONObject* result, ISpatialReference* reference, TextView objectIdField);
