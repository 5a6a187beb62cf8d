/*
 * Adds tiles by address: AddXyz checks the form of the address, gives it to a tile provider and
 * connects a tiled layer to that.
 */
#include "Host.h"

#include "platform/Url.h"
#include "plexa/ClassIds.h"
#include "plexa/Tiled.h"

namespace
{

void AddXyz(Document& document, const Source& source)
{
    const String& url = source.url;
    // One brace makes it a template, and then all three names are required: /{level}/{row}.png is
    // refused for want of {col}, while /tiles counts as a base URL.
    const bool isTemplate = Contains(url, L"{");
    if (!IsHttpUrl(url))
        throw HostFailure{L"the address of a tile service starts with http:// or https://"};
    if (isTemplate && !(Contains(url, L"{level}") && Contains(url, L"{col}") && Contains(url, L"{row}")))
        throw HostFailure{L"a tile template names {level}, {col} and {row}"};

    const auto provider = Create<IInternetLayerProvider>(CLSID_OpenStreetMapProvider);
    // The provider must know the address before the layer connects to it.
    Check(Require<IInternetLayerProviderImpl>(provider)->put_CustomURL(BString(url)), L"cannot use the address");
    const auto layer = Create<ILayer>(CLSID_InternetTiledLayer);
    Check(Require<IInternetTiledLayer>(layer)->Connect(provider, isTemplate ? OpenStreetMapLayer::Template
                                                                            : OpenStreetMapLayer::Street),
          L"cannot set up the tiled layer");
    ThrowIfFailed(layer->put_Name(BString(source.layer.empty() ? WithoutQuery(WithoutUserInfo(url)) : source.layer)));
    document.layers.push_back(layer);
}

const SourceKind xyz(L"xyz", AddXyz);

} // namespace
