// Tiling schemes, the readers that supply tiles, and the cache that keeps them on disk.
#pragma once

#include "platform/Core.h"

#include <limits>

struct IEnvelope;
struct IPoint;
struct ISpatialReference;

inline constexpr CLSID CLSID_LevelOfDetail = Guid("D58294FC-6E52-4188-A51B-870944C8955A");

struct COM_INTERFACE(ILevelOfDetail, IUnknown, "DD08A5AA-9BAC-43C5-8139-425F6A6C6A71")
{
    virtual HRESULT get_Level(long* level) noexcept = 0;
    virtual HRESULT get_Scale(double* scale) noexcept = 0;
    virtual HRESULT put_Scale(double scale) noexcept = 0;
    // Map units to a pixel.
    virtual HRESULT get_Resolution(double* resolution) noexcept = 0;
    virtual HRESULT put_Resolution(double resolution) noexcept = 0;
};

inline constexpr CLSID CLSID_LevelOfDetailArray = Guid("6EC89F6B-4732-4DE0-A1B7-315466F33C5F");

struct COM_INTERFACE(ILevelOfDetailArray, IUnknown, "162C47F7-C38A-4C26-9486-A3D01F690280")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT get_Element(long index, ILevelOfDetail** level) noexcept = 0;
    virtual HRESULT Add(ILevelOfDetail* level) noexcept = 0;
};

struct TileLevel
{
    long level = 0;
    double scale = 0;
    double resolution = 0;
};

// A null array reads as an empty one.
PLATFORM_API std::vector<TileLevel> ElementsOf(ILevelOfDetailArray* levels);
PLATFORM_API ComPtr<ILevelOfDetailArray> MakeLevelArray(std::span<const TileLevel> levels);

// The grid by which a service cuts the world into tiles.
inline constexpr CLSID CLSID_TileCacheInfo = Guid("802F009C-822E-4ADD-95BA-43D54657F74D");

struct COM_INTERFACE(ITileCacheInfo, IUnknown, "F92F8C28-7EFA-4DA3-A126-5F2D2F117280")
{
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) noexcept = 0;
    virtual HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept = 0;
    // The upper-left corner of row 0, column 0.
    virtual HRESULT get_Origin(IPoint** origin) noexcept = 0;
    virtual HRESULT putref_Origin(IPoint* origin) noexcept = 0;
    // A tile's width, then its height, in pixels.
    virtual HRESULT get_TileCols(long* width) noexcept = 0;
    virtual HRESULT put_TileCols(long width) noexcept = 0;
    virtual HRESULT get_TileRows(long* height) noexcept = 0;
    virtual HRESULT put_TileRows(long height) noexcept = 0;
    virtual HRESULT get_DPI(long* dpi) noexcept = 0;
    virtual HRESULT put_DPI(long dpi) noexcept = 0;
    virtual HRESULT get_Levels(ILevelOfDetailArray** levels) noexcept = 0;
    virtual HRESULT putref_Levels(ILevelOfDetailArray* levels) noexcept = 0;
    // Each derives one value of every level from the other and the DPI.
    virtual HRESULT ComputeScales() noexcept = 0;
    virtual HRESULT ComputeResolutions() noexcept = 0;
};

struct COM_INTERFACE(ITileCacheInfoEx, ITileCacheInfo, "D0FAC2F1-1E2F-4062-9476-6865A5157DB9")
{
    virtual HRESULT get_PreciseDPI(double* dpi) noexcept = 0;
    virtual HRESULT put_PreciseDPI(double dpi) noexcept = 0;
};

inline constexpr CLSID CLSID_TileImageInfo = Guid("0CA787D5-FCAE-412D-85D8-61AA304B1AE1");

struct COM_INTERFACE(ITileImageInfo, IUnknown, "035F6865-018A-4E22-BCA7-E842DC37667D")
{
    // "PNG", "JPEG", "MIXED" and the like.
    virtual HRESULT get_Format(BSTR* format) noexcept = 0;
    virtual HRESULT put_Format(BSTR format) noexcept = 0;
};

inline constexpr CLSID CLSID_TilingScheme = Guid("262E345E-B6CB-41CD-9F88-5453741E63F4");

struct COM_INTERFACE(ITilingScheme, IUnknown, "A8ED7FA5-572B-4668-A6CC-F3EC9E6E06A8")
{
    virtual HRESULT get_TileCacheInfo(ITileCacheInfo** info) noexcept = 0;
    virtual HRESULT get_TileImageInfo(ITileImageInfo** info) noexcept = 0;
};

PLATFORM_API ComPtr<ITileImageInfo> MakeTileImageInfo(TextView format);
PLATFORM_API ComPtr<ITilingScheme> MakeTilingScheme(ITileCacheInfo* info, ITileImageInfo* imageInfo);

struct COM_INTERFACE(ITileStorageOptions, IUnknown, "539C1E75-2301-43F5-80CC-88CA8E4AAE83")
{
    // Other processes may use the folder at the same time. The stand-in's cache allows for that either way.
    virtual HRESULT get_Shared(VARIANT_BOOL* shared) noexcept = 0;
    virtual HRESULT put_Shared(VARIANT_BOOL shared) noexcept = 0;
};

struct COM_INTERFACE(ITilingSchemeOptions, IUnknown, "E8C16C27-CDC1-4954-8461-495CC1F0936B")
{
    virtual HRESULT get_StorageOptions(ITileStorageOptions** options) noexcept = 0;
};

struct COM_INTERFACE(ITileCacheOptions, IUnknown, "B77D1A50-AEF0-4150-ADD4-E5D1BC4177D4")
{
    virtual HRESULT get_StorageOptions(ITileStorageOptions** options) noexcept = 0;
};

// The expiry of a tile that stays fresh for ever.
inline constexpr DATE noExpiry = std::numeric_limits<DATE>::quiet_NaN();

// Whether the expiry is not a number, or lies after the present time in UTC.
PLATFORM_API bool IsTileFresh(DATE expiry) noexcept;
PLATFORM_API DATE CurrentUtcDate() noexcept;

// What GetTileEx says of a tile.
namespace TileStatus
{
inline constexpr long Unknown = -1;
inline constexpr long Present = 0;
inline constexpr long NoTile = 1;
inline constexpr long Failed = 2;
} // namespace TileStatus

// Supplies a tiled raster with the image files of its tiles; S_FALSE or no bytes for a tile that it does not have.
struct COM_INTERFACE(ITileReader, IUnknown, "6FE312B6-1796-4AA2-BC1E-B3722BA1DCC8")
{
    // How often the reader's cache has been reset.
    virtual HRESULT QueryCache1(long reserved, long* resets) noexcept = 0;
    // Drops a tile from the cache.
    virtual HRESULT QueryCache3(long level, long row, long column) noexcept = 0;
    virtual HRESULT GetTile(long reserved, long level, long row, long column, SAFEARRAY** bytes) noexcept = 0;
    // Whether the cache's grid has the level.
    virtual HRESULT QueryCache2(long reserved, long level, VARIANT_BOOL* known) noexcept = 0;
    virtual HRESULT get_TileFormat(BSTR* format) noexcept = 0;
    virtual HRESULT GetTileEx(long reserved, long level, long row, long column, SAFEARRAY** bytes, DATE* expiry,
                              long* status) noexcept = 0;
};

struct COM_INTERFACE(ITileReader2, IUnknown, "5012D053-8F0C-43EC-BDA8-DA356960CDEA")
{
    virtual HRESULT PutTile(long level, long row, long column, SAFEARRAY** bytes, DATE expiry,
                            long status) noexcept = 0;
};

// Two numbers kept with each cached tile. A reader that does not use its cache answers S_FALSE; the cache fails for a
// tile that it does not hold.
struct COM_INTERFACE(ITileAttributeInfo, IUnknown, "F2BEE90A-5CDB-4094-B371-1F437F87CFAE")
{
    virtual HRESULT GetTileAttributes(long level, long row, long column, long* status, long* tag) noexcept = 0;
    virtual HRESULT SetTileAttributes(long level, long row, long column, long status, long tag) noexcept = 0;
};

// A reader of the host's own that has a cache.
struct COM_INTERFACE(ICachedTileReader, IUnknown, "D01974E4-DA3D-4499-986C-F6E96DEABC24")
{
    virtual HRESULT get_TileCache(IUnknown** cache) noexcept = 0;
};

// The tiles of one folder. Also answers ITileReader, ITileAttributeInfo and ITileCacheOptions. Reading a tile that is
// not there gives S_FALSE and no bytes, and leaves the expiry and the status alone.
inline constexpr CLSID CLSID_TileCache = Guid("DDC47E30-69A3-42A9-A21F-115B1C7EDCD3");

struct COM_INTERFACE(ITileCacheSetup, IUnknown, "842BA25B-FE2F-41A4-8867-B521951A2B34")
{
    virtual HRESULT get_FolderPath(BSTR* folder) noexcept = 0;
    virtual HRESULT put_FolderPath(BSTR folder) noexcept = 0;
    virtual HRESULT get_Extent(IEnvelope** extent) noexcept = 0;
    virtual HRESULT putref_Extent(IEnvelope* extent) noexcept = 0;
    virtual HRESULT get_TileFormat(BSTR* format) noexcept = 0;
    virtual HRESULT get_TileCacheInfo(ITileCacheInfo** info) noexcept = 0;
    virtual HRESULT putref_TileCacheInfo(ITileCacheInfo* info) noexcept = 0;
    // Takes the folder parent\name, its grid from "conf.xml" and, when that file is there, its extent from "conf.cdi".
    virtual HRESULT Open(BSTR parent, BSTR name) noexcept = 0;
    // A folder can hold several sets of tiles; the empty name is that of the whole map's.
    virtual HRESULT SelectTileSet(BSTR name) noexcept = 0;
    // Has whoever keeps tiles in memory read them again. No tile is deleted.
    virtual HRESULT ResetCache() noexcept = 0;
    virtual HRESULT ReadTile(long level, long row, long column, SAFEARRAY** bytes) noexcept = 0;
    virtual HRESULT WriteTile(long level, long row, long column, SAFEARRAY** bytes) noexcept = 0;
};

struct COM_INTERFACE(ITileCache, IUnknown, "23E09A17-8851-48FB-9867-0E51F49C1FBF")
{
    virtual HRESULT ReadTile(long level, long row, long column, SAFEARRAY** bytes, DATE* expiry,
                             long* status) noexcept = 0;
    virtual HRESULT WriteTile(long level, long row, long column, SAFEARRAY** bytes, DATE expiry,
                              long status) noexcept = 0;
};

struct COM_INTERFACE(ITileCacheStorage, IUnknown, "11F3E86E-9351-4226-A1E8-1A1338A9DCF2")
{
    virtual HRESULT get_StorageInfo(ITileImageInfo** info) noexcept = 0;
    virtual HRESULT putref_StorageInfo(ITileImageInfo* info) noexcept = 0;
    // Makes the folder the cache's own and writes the description files that it lacks. A null info stands for the one
    // that the cache has.
    virtual HRESULT CreateCache(ITileCacheInfo* info, ITileImageInfo* imageInfo, BSTR folder) noexcept = 0;
};

// The files that describe a cache folder: its tiling scheme and its extent.
inline constexpr const wchar_t* schemeFileName = L"conf.xml";
inline constexpr const wchar_t* extentFileName = L"conf.cdi";

// The scheme in a "conf.xml", which may also hold a tile cache info alone. Throws.
PLATFORM_API ComPtr<ITilingScheme> ReadSchemeFile(TextView path);
