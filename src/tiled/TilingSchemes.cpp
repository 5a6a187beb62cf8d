/*
 * Locates the tiling scheme files in the install folder, reads them into scheme objects and works
 * out a scheme's full extent from its origin. LoadTilingScheme takes its path from
 * TilingSchemePath, and GetTilingSchemeExtent loads the file itself only when its caller has no
 * scheme at hand.
 */
#include "tiled/TilingSchemes.h"

#include "platform/Files.h"
#include "platform/Xml.h"

String TilingSchemePath(TextView fileName)
{
    const String installFolder = InstallFolder();
    ThrowIfFailed(installFolder.empty() ? E_FAIL : S_OK);
    return FileSystemPath::Append(FileSystemPath::Append(installFolder, L"TilingSchemes"), fileName);
}

HRESULT LoadTilingScheme(TextView fileName, ITilingScheme** scheme) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(scheme));
    ComPtr<ITilingScheme> loaded;
    RETURN_IF_FAILED(ReadObjectFile(TilingSchemePath(fileName), &loaded));
    const auto info = Get(loaded, &ITilingScheme::get_TileCacheInfo);
    if (!info)
        return E_FAIL;

    // Only the object in memory gets the other code. The file stays as it is, so the swap is
    // repeated at each load.
    if (CodeOf(Get(info, &ITileCacheInfo::get_SpatialReference)) == oldWebMercatorCode)
    {
        const auto factory = Create<ISpatialReferenceFactory>(CLSID_SpatialReferenceFactory);
        ComPtr<IProjectedCoordinateSystem> mercator;
        RETURN_IF_FAILED(factory->CreateProjectedCoordinateSystem(webMercatorCode, &mercator));
        // A factory that succeeds without yielding an object counts as a failure, so no scheme
        // leaves here with the old code.
        RETURN_IF_FAILED(mercator ? info->putref_SpatialReference(mercator) : E_FAIL);
    }
    return Answer(scheme, loaded);
}
CATCH_RETURN()

HRESULT GetTilingSchemeExtent(TextView fileName, ITilingScheme* scheme, IEnvelope** extent) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extent));
    ComPtr<ITilingScheme> measured = scheme;
    if (!measured)
        RETURN_IF_FAILED(LoadTilingScheme(fileName, &measured));

    const auto info = Get(measured, &ITilingScheme::get_TileCacheInfo);
    if (!info)
        return E_FAIL;
    const auto reference = Get(info, &ITileCacheInfo::get_SpatialReference);
    const auto origin = CoordinatesOf(Get(info, &ITileCacheInfo::get_Origin));
    if (!reference || !origin)
        return E_FAIL;
    // The origin is taken as the upper left corner and mirrored through 0, 0: an origin of (-180,
    // 90) gives x from -180 to 180 and y from -90 to 90.
    return Answer(extent, MakeEnvelope({origin->x, -origin->y, -origin->x, origin->y}, reference));
}
CATCH_RETURN()
