#include "layer/ImageView.h"

#include "platform/Display.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

// A service with a tiny image limit must not be sent requests without end.
constexpr double mostPieces = 4096;

// Halves go to the even neighbour.
long ToPixels(double length) noexcept
{
    return length > 0 ? static_cast<long>(std::nearbyint(std::min<double>(length, maxImagePixels))) : 0;
}

// What a draw needs to know of a display.
class Viewport
{
public:
    explicit Viewport(IDisplay* display) : time_(CurrentTimeOf(display))
    {
        const auto transformation = Get(display, &IDisplay::get_DisplayTransformation);
        const auto output = Require<IOutputTransformation>(transformation);
        frame_ = Get(transformation, &IDisplayTransformation::get_DeviceFrame);
        map_ = MapViewOf(transformation);
        reference_ = Get(transformation, &IDisplayTransformation::get_SpatialReference);
        rotation_ = Get(transformation, &IDisplayTransformation::get_Rotation);
        dpi_ = Get(output, &IOutputTransformation::get_OutputResolution);

        const double resolution = Get(transformation, &IDisplayTransformation::get_Resolution);
        ratio_ = dpi_ > 0 && resolution > 0 ? dpi_ / resolution : 1;
    }

    const RECT& Frame() const noexcept { return frame_; }

    // The image is the box around the turned rectangle.
    SIZE ImageSize(double width, double height) const noexcept
    {
        const double cosine = std::abs(map_.cosine);
        const double sine = std::abs(map_.sine);
        return {ToPixels((width * cosine + height * sine) * ratio_),
                ToPixels((width * sine + height * cosine) * ratio_)};
    }

    ImageView ViewOf(const RECT& part) const
    {
        const auto onMap = [&](double x, double y) { return map_.ToMap({x, y}); };
        const WKSPoint corners[] = {onMap(part.left, part.top), onMap(part.right, part.top),
                                    onMap(part.right, part.bottom), onMap(part.left, part.bottom)};
        const double width = part.right - part.left;
        const double height = part.bottom - part.top;
        return {.envelope = MakeEnvelope(BoundsOf(corners), reference_),
                .imageSize = IsRectEmpty(&part) ? SIZE() : ImageSize(width, height),
                .destination = part,
                .targetSize = {ToPixels(width * ratio_), ToPixels(height * ratio_)},
                .rotation = rotation_,
                .dpi = dpi_,
                .time = time_};
    }

private:
    const ComPtr<ITimeValue> time_;
    RECT frame_;
    MapView map_;
    ComPtr<ISpatialReference> reference_;
    double rotation_;
    double dpi_;
    double ratio_;
};

struct Grid
{
    long columns;
    long rows;
};

Grid GridWithin(const Viewport& viewport, SIZE frame, SIZE limit)
{
    const auto pieces = [](double length, double most) { return std::ceil(length / most); };
    const SIZE whole = viewport.ImageSize(frame.cx, frame.cy);
    double columns = std::clamp<double>(pieces(whole.cx, limit.cx), 1, frame.cx);
    double rows = std::clamp<double>(pieces(whole.cy, limit.cy), 1, frame.cy);

    // Under rotation a piece's height widens its image too, so that the first estimate can fall short.
    while (columns * rows <= mostPieces)
    {
        const double width = pieces(frame.cx, columns);
        const double height = pieces(frame.cy, rows);
        const SIZE largest = viewport.ImageSize(width, height);
        if (largest.cx <= limit.cx && largest.cy <= limit.cy)
            return {static_cast<long>(columns), static_cast<long>(rows)};
        ++(width >= height ? columns : rows);
    }
    throw ComFailure{Fail(E_FAIL, L"the service's largest image is too small for this view")};
}

} // namespace

ComPtr<ITimeValue> CurrentTimeOf(IDisplay* display)
{
    return TryGet(As<ITimeBounds>(display), &ITimeBounds::get_TimeValue);
}

ImageView WholeView(IDisplay* display)
{
    const Viewport viewport(display);
    return viewport.ViewOf(viewport.Frame());
}

// The cuts fall between device pixels, so that neighbours neither overlap nor leave a seam.
std::vector<ImageView> ViewPieces(IDisplay* display, SIZE limit)
{
    const Viewport viewport(display);
    const RECT& frame = viewport.Frame();
    if (IsRectEmpty(&frame))
        return {};

    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    const Grid grid = GridWithin(viewport, size, limit);
    const auto x = [&](long column) { return frame.left + MulDiv(size.cx, column, grid.columns); };
    const auto y = [&](long row) { return frame.bottom - MulDiv(size.cy, row, grid.rows); };

    std::vector<ImageView> views;
    for (long row = 0; row < grid.rows; ++row)
    {
        for (long column = 0; column < grid.columns; ++column)
            views.push_back(viewport.ViewOf({x(column), y(row + 1), x(column + 1), y(row)}));
    }
    std::erase_if(views, std::mem_fn(&ImageView::IsEmpty));
    return views;
}
