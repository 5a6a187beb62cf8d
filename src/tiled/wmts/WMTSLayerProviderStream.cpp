/*
 * Stores the provider as one flat record and restores it without opening the service. The fields
 * carry no names or tags, so both methods must keep the same order and types; a field added to one
 * needs its twin in the other and a new stream version.
 */
#include "tiled/wmts/WMTSLayerProvider.h"

HRESULT WMTSLayerProvider::Save(IStream* stream, BOOL clearDirty) noexcept
{
    StreamWriter out(stream, clearDirty);
    out << out.VersionFrom(saveVersions) << allowPermanentCache_ << scheme_ << request_.urlTemplate << request_.format
        << request_.getTileUrl << request_.layer << title_ << request_.style << request_.tileMatrixSet << option_
        << spatialReference_ << extent_;

    // The cast fixes the count at 32 bits, the size of long on Windows, so that 32-bit and 64-bit
    // processes write the same layout.
    out << static_cast<long>(request_.dimensions.size());
    for (const auto& [name, value] : request_.dimensions)
        out << name << value;
    out << static_cast<long>(limits_.size());
    for (const WKSEnvelope& limits : limits_)
        out << limits.xMin << limits.yMin << limits.xMax << limits.yMax;

    out << request_.tileMatrices << request_.version << hasChanged_ << connectionName_;
    return out.Result();
}

HRESULT WMTSLayerProvider::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    in.ReadVersion(1);
    // Checked before Reset, so a stream refused for its version leaves the provider as it was. A
    // failure further down leaves it partly filled.
    RETURN_IF_FAILED(in.Result());
    Reset();
    in >> allowPermanentCache_ >> scheme_ >> request_.urlTemplate >> request_.format >> request_.getTileUrl >>
        request_.layer >> title_ >> request_.style >> request_.tileMatrixSet >> option_ >> spatialReference_ >> extent_;

    // The test of the stream ends the loop at the first failed read, whatever count a damaged
    // stream may claim.
    for (long count = in.ReadCount(); count > 0 && in; --count)
    {
        const auto name = in.Read<String>();
        in >> request_.dimensions[name];
    }
    limits_.resize(in.ReadCount(sizeof(WKSEnvelope)));
    for (WKSEnvelope& limits : limits_)
        in >> limits.xMin >> limits.yMin >> limits.xMax >> limits.yMax;

    in >> request_.tileMatrices >> request_.version >> hasChanged_ >> connectionName_;
    RETURN_IF_FAILED(in.Result());

    // These are not stored, but the layer needs them to find its own cache again without the service.
    serverText_ = ConnectionProperty(L"URL");
    // OpenServer sets this from the service's own answer; without a connection the constant takes
    // its place.
    cacheFolderName_ = wmtsServiceType;
    layerIds_ = {layerId};
    return S_OK;
}
CATCH_RETURN()
