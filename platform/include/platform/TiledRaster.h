// Drawing tiles: a dataset describes the grid and holds a reader, makes a raster, and a renderer draws that.
#pragma once

#include "platform/TileCache.h"

struct IDisplay;
struct ITrackCancel;

inline constexpr CLSID CLSID_TiledRasterDataset = Guid("084900F3-5789-47F6-844F-02BE3CEC5ACF");

// For put_MemoryLimit.
inline constexpr long defaultMemoryLimit = -1;

struct COM_INTERFACE(ITiledRasterDataset, IUnknown, "918D0A2C-A74B-446B-911D-0814E41B3EE1")
{
    virtual HRESULT putref_Origin(IPoint* origin) noexcept = 0;
    virtual HRESULT put_TileWidth(long width) noexcept = 0;
    virtual HRESULT put_TileHeight(long height) noexcept = 0;
    virtual HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept = 0;
    // Only the tiles that meet the extent are asked for.
    virtual HRESULT putref_Extent(IEnvelope* extent) noexcept = 0;
    virtual HRESULT putref_TileReader(ITileReader* reader) noexcept = 0;
    // VT_UI4: that colour (0x00BBGGRR) lets the map show through. VT_BOOL: the raster's background does. With either,
    // so do the images' own transparent pixels.
    virtual HRESULT put_TransparentColor(VARIANT color) noexcept = 0;
    // The resolution that the tiles were drawn for, and that of the display.
    virtual HRESULT put_DPI(double dpi) noexcept = 0;
    virtual HRESULT put_DisplayResolution(double dpi) noexcept = 0;
    // The pixels of each image that make the tile; the rest is a margin.
    virtual HRESULT SetTileClip(long left, long top, long right, long bottom) noexcept = 0;
    // Megabytes for decoded tiles.
    virtual HRESULT put_MemoryLimit(long megabytes) noexcept = 0;
    // Whether tiles that a reader has cached may also be kept, decoded, from one draw to the next.
    virtual HRESULT put_ReuseTiles(VARIANT_BOOL reuse) noexcept = 0;
};

struct COM_INTERFACE(ITiledRasterSource, IUnknown, "7ACA3D01-0629-11D2-8D24-0000F8780535")
{
    // The raster answers IRasterGeoSetup, IRasterResamplingControl and IRasterDisplaySetup.
    virtual HRESULT CreateRaster(IUnknown** raster) noexcept = 0;
    // A cache folder or its "conf.xml", which gives the levels. Drawing fails once that file is gone.
    virtual HRESULT put_CachePath(BSTR path) noexcept = 0;
};

// The spatial reference counts for a display that has none; the extent takes the place of the dataset's.
struct COM_INTERFACE(IRasterGeoSetup, IUnknown, "4B7B1BD0-A705-11D2-8E30-00A0249480F0")
{
    virtual HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept = 0;
    virtual HRESULT putref_Extent(IEnvelope* extent) noexcept = 0;
};

// The platform's renderer draws every type but the first bilinearly.
namespace Resampling
{
inline constexpr long Nearest = 0;
inline constexpr long Bilinear = 1;
// For pictures made of flat colours, such as street maps.
inline constexpr long Discrete = 3;
} // namespace Resampling

struct COM_INTERFACE(IRasterResamplingControl, IUnknown, "DFEF659C-012D-41AE-965D-5E1EC4841ADD")
{
    virtual HRESULT get_ResamplingType(long* type) noexcept = 0;
    virtual HRESULT put_ResamplingType(long type) noexcept = 0;
};

inline constexpr CLSID CLSID_RasterBackground = Guid("FE5D7778-565C-449E-A194-1A35432CC156");

struct COM_INTERFACE(IRasterBackground, IUnknown, "7B45924F-D423-446A-BC51-2338DD853E23")
{
    // VT_UI4, 0xFFRRGGBB: the colour that the tiles were drawn on.
    virtual HRESULT put_Value(VARIANT color) noexcept = 0;
};

struct COM_INTERFACE(IPixelFilter, IUnknown, "25C98A24-1331-49A0-BCF2-4F5155E1E016")
{
};

struct COM_INTERFACE(IPixelFilterHolder, IUnknown, "1DBE9E41-D3CB-4641-A351-B376689B27CF")
{
    virtual HRESULT putref_PixelFilter(IPixelFilter* filter) noexcept = 0;
};

struct COM_INTERFACE(IRasterDisplaySetup, IUnknown, "0D668D08-92C1-4999-9A77-490790821969")
{
    virtual HRESULT get_FilterHolder(IPixelFilterHolder** holder) noexcept = 0;
};

// Also answers IRasterTransparency, IRasterAlpha and, for its raster, IRasterGeoSetup.
inline constexpr CLSID CLSID_TiledRasterRenderer = Guid("3232D0EF-3460-4879-A1E6-366590CF3EEC");

struct COM_INTERFACE(ITiledRasterRenderer, IUnknown, "6F5322D1-3790-11D2-8D26-0000F8780535")
{
    virtual HRESULT putref_Raster(IUnknown* raster) noexcept = 0;
    // Neither a cancel nor a tile that cannot be had is a failure. Draws in phase 1 only.
    virtual HRESULT Draw(IUnknown* raster, long phase, IDisplay* display, ITrackCancel* cancel) noexcept = 0;
    // Forgets the decoded tiles.
    virtual HRESULT Refresh() noexcept = 0;
};

// Brightness and contrast run from -100 to 100, transparency from 0 to 100; values beyond count as the nearer end.
struct COM_INTERFACE(IRasterTransparency, IUnknown, "A6A46058-92F3-11D3-ABA5-0008C73FCA1C")
{
    virtual HRESULT put_Brightness(long percent) noexcept = 0;
    virtual HRESULT put_Contrast(long percent) noexcept = 0;
    virtual HRESULT put_Transparency(long percent) noexcept = 0;
};

struct COM_INTERFACE(IRasterAlpha, IUnknown, "2CCFF3F8-B68C-4FE7-A7A9-624FDD1635A4")
{
    // Without it, and without a transparent colour, tiles are opaque.
    virtual HRESULT put_UseAlpha(VARIANT_BOOL use) noexcept = 0;
};
