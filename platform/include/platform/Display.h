// What a layer draws on, colours, and the tracker through which a draw is followed and stopped.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Geometry.h"
#include "platform/Time.h"

// Black at first. Can be cloned, saved and loaded.
inline constexpr CLSID CLSID_RgbColor = Guid("044EFF40-1DAE-4B50-B5C8-920AD5A31471");

struct COM_INTERFACE(IColor, IUnknown, "20CD40B0-8F3D-11D0-8590-0800091A2A72")
{
    virtual HRESULT get_RGB(COLORREF* rgb) noexcept = 0;
    // A null colour stands for no colour at all.
    virtual HRESULT get_NullColor(VARIANT_BOOL* isNull) noexcept = 0;
};

PLATFORM_API ComPtr<IColor> MakeColor(COLORREF rgb);

// The flags of a conversion: the coordinates are positions, and go to the device, rounded to whole pixels.
inline constexpr long positionsToDevice = 9;

// The map is turned counter-clockwise by the rotation, about the centre of the device frame.
struct COM_INTERFACE(IDisplayTransformation, IUnknown, "7E7C5BC3-B7DE-4F4F-95C1-FCE6D67188C4")
{
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) noexcept = 0;
    // What the device frame would show without the rotation.
    virtual HRESULT get_VisibleBounds(IEnvelope** bounds) noexcept = 0;
    virtual HRESULT get_DeviceFrame(RECT* frame) noexcept = 0;
    // The denominator of the map scale.
    virtual HRESULT get_ScaleRatio(double* scale) noexcept = 0;
    virtual HRESULT get_Rotation(double* degrees) noexcept = 0;
    // In dots per inch.
    virtual HRESULT get_Resolution(double* resolution) noexcept = 0;
    virtual HRESULT TransformCoords(const WKSPoint* mapPoints, POINT* devicePoints, long count,
                                    long flags) noexcept = 0;
};

// Answered by the transformation.
struct COM_INTERFACE(IOutputTransformation, IUnknown, "7184DF56-E8C0-43F7-AF05-C731F00C47CA")
{
    // The dots per inch at which images are wanted.
    virtual HRESULT get_OutputResolution(double* resolution) noexcept = 0;
    // A new polygon: the corners of the device frame on the map, from the top left, clockwise.
    virtual HRESULT get_VisibleArea(IGeometry** area) noexcept = 0;
};

// The platform's display also answers ITimeBounds and IDisplayTime.
struct COM_INTERFACE(IDisplay, IUnknown, "C6A5FF97-3F7E-4EA1-AED8-F2E108FC95EC")
{
    virtual HRESULT get_DisplayTransformation(IDisplayTransformation** transformation) noexcept = 0;
    virtual HRESULT get_DeviceContext(HDC* context) noexcept = 0;
    // A layer has finished drawing the area; null is the whole display.
    virtual HRESULT FinishDrawing(const RECT* area) noexcept = 0;
};

struct DisplaySetup
{
    long width;
    long height;
    // Widened or heightened about their centre to the shape of the display.
    WKSEnvelope bounds;
    ComPtr<ISpatialReference> spatialReference;
    double rotation = 0;
    double resolution = 96;
    double outputResolution = 96;
    COLORREF background = RGB(255, 255, 255);
};

// Throws, with the reason, for a size, bounds or resolution that cannot be drawn.
PLATFORM_API ComPtr<IDisplay> CreateBitmapDisplay(const DisplaySetup& setup);
PLATFORM_API HRESULT SaveDisplayAsPng(IDisplay* display, TextView path) noexcept;
// Fills it with its background.
PLATFORM_API void ClearDisplay(IDisplay* display);
// The bitmap in its device context, whose top bytes mean nothing; empty when that is no 32-bit bitmap.
PLATFORM_API PixelView PixelsOf(IDisplay* display) noexcept;

// A display's transformation without rounding. On the device 0, 0 is the outer corner of the top left pixel.
struct MapView
{
    WKSPoint mapCentre;
    WKSPoint deviceCentre;
    double unitsPerPixel = 1;
    // Of the rotation.
    double cosine = 1;
    double sine = 0;

    WKSPoint ToDevice(WKSPoint map) const noexcept
    {
        const double x = (map.x - mapCentre.x) / unitsPerPixel;
        const double y = (map.y - mapCentre.y) / unitsPerPixel;
        return {deviceCentre.x + x * cosine - y * sine, deviceCentre.y - x * sine - y * cosine};
    }

    WKSPoint ToMap(WKSPoint device) const noexcept
    {
        const double x = (device.x - deviceCentre.x) * unitsPerPixel;
        const double y = (deviceCentre.y - device.y) * unitsPerPixel;
        return {mapCentre.x + x * cosine + y * sine, mapCentre.y - x * sine + y * cosine};
    }
};

PLATFORM_API MapView MapViewOf(IDisplayTransformation* transformation);

// Where the host shows a line of text about the work in hand.
struct COM_INTERFACE(IStatusLine, IUnknown, "49B9B400-A215-4F85-B68C-AD0F66A1CC17")
{
    virtual HRESULT ShowText(long pane, BSTR text) noexcept = 0;
};

// Shown while something lasts; what ILayerStatus is given.
struct COM_INTERFACE(IProgressIndicator, IUnknown, "9E01CC25-F558-482E-924A-C92E2A7E9197")
{
    virtual HRESULT Show() noexcept = 0;
    virtual HRESULT put_Message(BSTR message) noexcept = 0;
    virtual HRESULT Hide() noexcept = 0;
};

// Answers both interfaces below. Cancel may be called from any thread.
inline constexpr CLSID CLSID_CancelTracker = Guid("5E1E4AC0-E1F5-4BED-9099-64445402A392");

struct COM_INTERFACE(ITrackCancel, IUnknown, "DE173966-56F7-4C06-B5BE-EB5401E674E8")
{
    virtual HRESULT Cancel() noexcept = 0;
    virtual HRESULT Continue(VARIANT_BOOL* goOn) noexcept = 0;
};

struct COM_INTERFACE(ITrackStatus, IUnknown, "DAE73729-281D-11D3-B8AC-00600802E603")
{
    // The indicator that is replaced is hidden.
    virtual HRESULT putref_ProgressIndicator(IProgressIndicator* indicator) noexcept = 0;
    virtual HRESULT get_StatusLine(IStatusLine** line) noexcept = 0;
    virtual HRESULT putref_StatusLine(IStatusLine* line) noexcept = 0;
};

// False without a tracker.
inline bool IsCancelled(ITrackCancel* cancel) noexcept
{
    VARIANT_BOOL goOn = VARIANT_TRUE;
    return cancel && SUCCEEDED(cancel->Continue(&goOn)) && !goOn;
}
