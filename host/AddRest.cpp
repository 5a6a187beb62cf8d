/*
 * Adds map and image services through their REST layers: both kinds go through AddService and
 * differ in layer class, expected service type and the JSON that the layer starts from.
 */
#include "Host.h"

#include "plexa/ClassIds.h"
#include "plexa/Rest.h"

namespace
{

// Both layers are made as a web map would have them made.
void AddService(Document& document, const Source& source, REFCLSID layerClass, TextView type, IJSONObject* description)
{
    const String what = Format(L"cannot add the %s service", type == L"MapServer" ? L"map" : L"image");
    const auto name = MakeServerObjectName(source.url, source.user, source.password);
    // Checked before a layer is made, so that a wrong address gets a plain message.
    if (!EqualsNoCase(Get(name, &IServerObjectName::get_Type), type))
        throw HostFailure{Format(L"%s: the address does not end in /%s", what, type)};

    const auto layer = Create<IRESTServiceLayerImpl>(layerClass);
    Check(layer->putref_ConnectionProperties(ConnectionPropertiesOf(name)), what);
    // The address is added to the caller's object, so an image layer starts from both "format" and
    // "url", a map layer from "url" alone.
    Json::Set(description, L"url", Get(name, &IServerObjectName::get_URL));
    BString warnings;
    Check(layer->InitFromJSON(description, &warnings), what);
    // Warnings do not stop the work: the layer is still added.
    if (!warnings.empty())
        Warn(Concat(L"plexa: warning: ", warnings.View()));
    document.layers.push_back(Require<ILayer>(layer));
}

void AddMap(Document& document, const Source& source)
{
    AddService(document, source, CLSID_MapServerRESTLayer, L"MapServer", Json::NewObject());
}

void AddImage(Document& document, const Source& source)
{
    AddService(document, source, CLSID_RESTImageServiceLayer, L"ImageServer",
               Json::ParseObject(LR"({"format": "jpgpng"})"));
}

const SourceKind map(L"map", AddMap);
const SourceKind image(L"image", AddImage);

} // namespace
