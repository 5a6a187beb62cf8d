#include "rest/MapServerRESTTileReader.h"

namespace
{
constexpr short streamVersion = 1;
constexpr short saveVersions[] = {notSaved, notSaved, streamVersion, streamVersion, streamVersion};
} // namespace

// One attempt, when the server is opened; a REST service needs no map name.
HRESULT MapServerRESTTileReader::ReadMapName(bool serverJustOpened)
{
    if (serverJustOpened)
        AskForMapName();
    return S_OK;
}

HRESULT MapServerRESTTileReader::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    WriteFields(out << out.VersionFrom(saveVersions), true);
    return out.Result();
}
CATCH_RETURN()

HRESULT MapServerRESTTileReader::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    in.ReadVersion(streamVersion);
    ReadFields(in, true);
    return in.Result();
}
CATCH_RETURN()
