/*
 * Adds a map service through the server-object layer, made by the same factory that first judges
 * whether the address fits.
 */
#include "Host.h"

#include "platform/ServerNames.h"
#include "plexa/ClassIds.h"

namespace
{

void AddServer(Document& document, const Source& source)
{
    const TextView what = L"cannot add the map service";
    const auto name = MakeServerObjectName(source.url, source.user, source.password);
    VARIANT_BOOL isMapService = VARIANT_FALSE;
    Check(Create<ILayerFactory>(CLSID_QuorvelFactory)->CanCreate(name, &isMapService), what);
    if (!isMapService)
        throw HostFailure{Format(L"%s: the address does not end in /MapServer", what)};

    try
    {
        // CreateLayers throws rather than return nothing, so front() is valid; further layers are
        // dropped.
        document.layers.push_back(CreateLayers(CLSID_QuorvelFactory, name, what).front());
    }
    catch (const HostFailure&)
    {
        // The factory only says that it could not connect; the service's name can say why.
        ComPtr<IUnknown> server;
        // If opening fails too, its reason replaces the factory's; if it succeeds, the first
        // failure is thrown on.
        Check(Require<IName>(name)->Open(&server), what);
        throw;
    }
}

const SourceKind server(L"server", AddServer);

} // namespace
