/*
 * Builds the COM objects that the service tests share and reads single values back from them. The
 * helpers take a loose interface pointer and query for the one they need, so a provider loaded
 * from a document serves as well as a new one. The usual path leads from a connection name over an
 * opened layer and SetUpProvider to TiledLayerOf, whose result DrawnColor draws. Failures are
 * thrown, so a test that expects an error code calls the interface itself.
 */
#pragma once

#include "platform/Layer.h"
#include "plexa/Tiled.h"
#include "support/HttpServer.h"
#include "support/Picture.h"
#include "support/Testing.h"

template <class Name>
ComPtr<Name> MakeName(REFCLSID clsid, TextView url, TextView layer = {})
{
    const auto name = Create<Name>(clsid);
    const auto properties = Get(name, &Name::get_ConnectionProperties);
    ThrowIfFailed(SetProperty(properties, L"URL", url));
    ThrowIfFailed(SetProperty(properties, L"LAYERNAME", layer));
    return name;
}

inline ServedAnswer XmlAnswer(std::string document)
{
    return {std::move(document), "Content-Type: text/xml\r\n"};
}

inline ServedAnswer PngAnswer(long size, COLORREF color)
{
    return {MakePng(size, size, color), "Content-Type: image/png\r\n"};
}

// The text must be UTF-8, since it passes through wide characters and back. Bytes in another
// encoding have to be added after the last call.
inline std::string Replaced(std::string_view text, TextView sought, TextView replacement)
{
    return ToUtf8(ReplaceAll(FromUtf8(text), sought, replacement));
}

inline String TileUrl(IUnknown* provider, long row, long column, long level)
{
    BString url;
    ThrowIfFailed(Require<IInternetURLParser>(provider)->GetTileURL(row, column, level, 0, &url));
    return url.Text();
}

// Some tests call this for its effect alone: a QVR provider answers GetTileURL with E_PENDING
// until its scheme has been asked for.
inline ComPtr<ITilingScheme> SchemeOf(IUnknown* provider)
{
    ComPtr<ITilingScheme> scheme;
    ThrowIfFailed(Require<IInternetLayerProvider>(provider)->get_TilingScheme(0, &scheme));
    return scheme;
}

inline ComPtr<ITileCacheInfo> GridOf(IUnknown* provider)
{
    return Get(SchemeOf(provider), &ITilingScheme::get_TileCacheInfo);
}

inline String FormatOf(IUnknown* provider)
{
    return Get(Get(SchemeOf(provider), &ITilingScheme::get_TileImageInfo), &ITileImageInfo::get_Format);
}

inline String CacheNameOf(IUnknown* provider)
{
    BString name;
    ThrowIfFailed(Require<IInternetLayerProvider>(provider)->get_LayerName(0, &name));
    return name.Text();
}

inline ComPtr<IInternetLayerProvider> SetUpProvider(REFCLSID clsid, ILayer* source)
{
    const auto provider = Create<IInternetLayerProvider>(clsid);
    ThrowIfFailed(Require<IQVRInternetProviderAdmin>(provider)->SetupFromLayer(source));
    return provider;
}

inline ComPtr<ILayer> TiledLayerOf(IInternetLayerProvider* provider)
{
    const auto layer = Create<IInternetTiledLayer>(CLSID_InternetTiledLayer);
    ThrowIfFailed(layer->Connect(provider, 0));
    return Require<ILayer>(layer);
}

// The middle of the layer's picture of a small area in degrees.
inline COLORREF DrawnColor(IUnknown* layer)
{
    // 64 pixels span 10 degrees, so pixel 32, 32 shows the point 15, 15, far from the edges.
    const auto display = CreateBitmapDisplay({64, 64, {10, 10, 20, 20}, SpatialReferenceFromCode(wgs84Code)});
    ThrowIfFailed(Require<ILayer>(layer)->Draw(geographyPhase, display, nullptr));
    return PictureOf(display).At(32, 32);
}
