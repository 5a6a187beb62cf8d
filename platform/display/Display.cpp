#include "platform/Display.h"

#include "core/Component.h"
#include "platform/Files.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double metresPerInch = 0.0254;

WKSEnvelope FitToDisplay(const WKSEnvelope& bounds, long width, long height) noexcept
{
    const double unitsPerPixel = std::max(bounds.Width() / width, bounds.Height() / height);
    const double dx = (unitsPerPixel * width - bounds.Width()) / 2;
    const double dy = (unitsPerPixel * height - bounds.Height()) / 2;
    // Bounds that fit but for rounding stay exactly as they are.
    if (dx + dy < unitsPerPixel * 1e-9)
        return bounds;
    return {bounds.xMin - dx, bounds.yMin - dy, bounds.xMax + dx, bounds.yMax + dy};
}

MapView MakeView(const WKSEnvelope& bounds, const RECT& frame, double rotation) noexcept
{
    const double radians = rotation * std::numbers::pi / 180;
    return {bounds.Centre(),
            {(frame.left + frame.right) / 2.0, (frame.top + frame.bottom) / 2.0},
            bounds.Width() / (frame.right - frame.left),
            std::cos(radians),
            std::sin(radians)};
}

// Far enough inside the range of a long that the difference of two stays in it.
long ToPixel(double position) noexcept
{
    constexpr double farthest = 1e9;
    return std::isnan(position) ? 0 : static_cast<long>(std::floor(std::clamp(position, -farthest, farthest) + 0.5));
}

class DisplayTransformation final : public Component<IDisplayTransformation, IOutputTransformation>
{
public:
    explicit DisplayTransformation(const DisplaySetup& setup)
        : setup_(setup), frame_{0, 0, setup.width, setup.height},
          bounds_(FitToDisplay(setup.bounds, setup.width, setup.height)),
          view_(MakeView(bounds_, frame_, setup.rotation))
    {
    }

    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override
    {
        return Answer(reference, setup_.spatialReference);
    }

    HRESULT get_VisibleBounds(IEnvelope** bounds) noexcept override
    try
    {
        return Answer(bounds, MakeEnvelope(bounds_, setup_.spatialReference));
    }
    CATCH_RETURN()

    HRESULT get_DeviceFrame(RECT* frame) noexcept override { return Answer(frame, frame_); }

    HRESULT get_ScaleRatio(double* scale) noexcept override
    {
        const double metresPerPixel = view_.unitsPerPixel * MetresPerUnit(setup_.spatialReference);
        return Answer(scale, metresPerPixel * setup_.resolution / metresPerInch);
    }

    HRESULT get_Rotation(double* degrees) noexcept override { return Answer(degrees, setup_.rotation); }
    HRESULT get_Resolution(double* resolution) noexcept override { return Answer(resolution, setup_.resolution); }

    HRESULT TransformCoords(const WKSPoint* mapPoints, POINT* devicePoints, long count, long flags) noexcept override
    {
        if (!mapPoints || !devicePoints)
            return E_POINTER;
        if (count < 0 || flags != positionsToDevice)
            return E_INVALIDARG;
        std::transform(mapPoints, mapPoints + count, devicePoints, [&](WKSPoint point) {
            const WKSPoint device = view_.ToDevice(point);
            return POINT{ToPixel(device.x), ToPixel(device.y)};
        });
        return S_OK;
    }

    HRESULT get_OutputResolution(double* resolution) noexcept override
    {
        return Answer(resolution, setup_.outputResolution);
    }

    HRESULT get_VisibleArea(IGeometry** area) noexcept override
    try
    {
        const auto [left, bottom, right, top] = bounds_;
        const auto polygon =
            MakePolygon({{{left, top}, {right, top}, {right, bottom}, {left, bottom}}}, setup_.spatialReference);
        if (setup_.rotation != 0)
            RETURN_IF_FAILED(Require<IShapeTransform>(polygon)->Rotate(MakePoint(view_.mapCentre),
                                                                       -std::atan2(view_.sine, view_.cosine)));
        return Answer(area, polygon);
    }
    CATCH_RETURN()

private:
    const DisplaySetup setup_;
    const RECT frame_;
    const WKSEnvelope bounds_;
    const MapView view_;
};

class BitmapDisplay final : public Component<IDisplay, ITimeBounds, IDisplayTime>
{
public:
    explicit BitmapDisplay(const DisplaySetup& setup)
        : transformation_(Make<DisplayTransformation>(setup)), background_(OpaquePixel(setup.background))
    {
        if (!bitmap_.Create(setup.width, setup.height) || !bitmap_.CreateDCW())
            throw ComFailure(
                Fail(E_INVALIDARG, Format(L"A display of %ld by %ld pixels is too large.", setup.width, setup.height)));
        Clear();
    }

    void Clear() noexcept { std::ranges::fill(bitmap_.Pixels().All(), background_); }

    HRESULT get_DisplayTransformation(IDisplayTransformation** transformation) noexcept override
    {
        return Answer(transformation, transformation_);
    }

    HRESULT get_DeviceContext(HDC* context) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(context));
        *context = bitmap_.CreateDCW();
        return S_OK;
    }

    HRESULT FinishDrawing(const RECT*) noexcept override { return GdiFlush() ? S_OK : E_FAIL; }

    HRESULT get_TimeValue(ITimeValue** time) noexcept override { return Answer(time, time_); }
    HRESULT putref_TimeValue(ITimeValue* time) noexcept override { return Store(time_, time); }
    HRESULT get_TimeRelation(long* relation) noexcept override { return ClearOut(relation); }

    HRESULT get_TimeReference(ITimeReference** reference) noexcept override
    {
        return time_ ? time_->get_TimeReference(reference) : ClearOut(reference);
    }

private:
    const ComPtr<IDisplayTransformation> transformation_;
    const Pixel background_;
    KvBitmap bitmap_;
    ComPtr<ITimeValue> time_;
};
} // namespace

ComPtr<IDisplay> CreateBitmapDisplay(const DisplaySetup& setup)
{
    const auto isPositive = [](double value) { return std::isnormal(value) && value > 0; };
    const double width = setup.bounds.Width();
    const double height = setup.bounds.Height();
    if (setup.width < 1 || setup.height < 1)
        throw ComFailure(Fail(E_INVALIDARG, L"A display must be at least one pixel wide and high."));
    if (!(width >= 0 && height >= 0 && isPositive(width / setup.width + height / setup.height)))
        throw ComFailure(Fail(E_INVALIDARG, L"The area to draw is empty or endless."));
    if (!isPositive(setup.resolution) || !isPositive(setup.outputResolution) || !std::isfinite(setup.rotation))
        throw ComFailure(Fail(E_INVALIDARG, L"The display's resolution or rotation is not a usable number."));
    return Make<BitmapDisplay>(setup);
}

HRESULT SaveDisplayAsPng(IDisplay* display, TextView path) noexcept
{
    Bytes png;
    RETURN_IF_FAILED(EncodePng(PixelsOf(display), false, png));
    return File::Write(path, png);
}

void ClearDisplay(IDisplay* display)
{
    auto* own = Implementation<BitmapDisplay>(display);
    if (!own)
        throw ComFailure(E_INVALIDARG);
    own->Clear();
}

PixelView PixelsOf(IDisplay* display) noexcept
{
    HDC context = nullptr;
    if (!display || FAILED(display->get_DeviceContext(&context)))
        return {};
    return PixelsOf(static_cast<HBITMAP>(GetCurrentObject(context, OBJ_BITMAP)));
}

MapView MapViewOf(IDisplayTransformation* transformation)
{
    const auto bounds = BoundsOf(Get(transformation, &IDisplayTransformation::get_VisibleBounds));
    if (!bounds)
        throw ComFailure(E_INVALIDARG);
    return MakeView(*bounds, Get(transformation, &IDisplayTransformation::get_DeviceFrame),
                    Get(transformation, &IDisplayTransformation::get_Rotation));
}
