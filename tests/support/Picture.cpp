/*
 * Turns a display or an encoded image into a Picture of opaque pixels and measures it: the colour
 * at a point, the number and centre of pixels near a colour, and how well two pictures agree. A
 * Pixel holds blue in its lowest byte, then green, red and alpha, while a COLORREF has red lowest;
 * At and OpaquePixel cross between the two orders. MakePng and SavePicture go the other way,
 * through one PNG encoder.
 */
#include "support/Picture.h"

#include "platform/Files.h"

#include <cmath>

namespace
{
int Channel(Pixel pixel, int index)
{
    // The shift binds tighter than the mask: for 0xFF102030, index 1 shifts by 8 and keeps 0x20.
    return pixel >> 8 * index & 0xFF;
}

double Brightness(const Picture& picture, long x, long y)
{
    const Pixel pixel = picture.pixels[static_cast<size_t>(y) * picture.width + x];
    // Green counts double, which gives a range from 0 to 255; pure green comes to 127.5. The
    // position is not checked, so callers must stay inside the picture.
    return (Channel(pixel, 0) + 2 * Channel(pixel, 1) + Channel(pixel, 2)) / 4.0;
}

// The mean square difference inside the area when the first picture is moved by whole pixels.
double Disagreement(const Picture& moved, const Picture& fixed, const RECT& area, long dx, long dy)
{
    double sum = 0;
    for (long y = area.top; y < area.bottom; ++y)
        for (long x = area.left; x < area.right; ++x)
        {
            const double difference = Brightness(moved, x + dx, y + dy) - Brightness(fixed, x, y);
            sum += difference * difference;
        }
    // An empty area, as in a very small picture, gives 0 and not a division by zero.
    return sum / std::max((area.right - area.left) * (area.bottom - area.top), 1L);
}

double MeanDifference(const Picture& left, const Picture& right)
{
    // Both pictures must have the same size and at least one pixel, which MatchWithinHalfPixel
    // checks first. Alpha is left out.
    double sum = 0;
    for (size_t i = 0; i < left.pixels.size(); ++i)
        for (int channel = 0; channel < 3; ++channel)
            sum += std::abs(Channel(left.pixels[i], channel) - Channel(right.pixels[i], channel));
    return sum / 3 / static_cast<double>(left.pixels.size());
}

std::string Encode(PixelView view, bool withAlpha)
{
    Bytes png;
    ThrowIfFailed(EncodePng(view, withAlpha, png));
    return std::string(AsChars(png));
}
} // namespace

COLORREF Picture::At(long x, long y) const
{
    if (x < 0 || x >= width || y < 0 || y >= height)
        throw std::out_of_range("The position is outside the picture.");
    const Pixel pixel = pixels[static_cast<size_t>(y) * width + x];
    return RGB(Channel(pixel, 2), Channel(pixel, 1), Channel(pixel, 0));
}

long Picture::Count(COLORREF color, int tolerance) const
{
    return static_cast<long>(
        std::ranges::count_if(pixels, [&](Pixel pixel) { return IsNear(pixel, OpaquePixel(color), tolerance); }));
}

std::optional<WKSPoint> Picture::CentreOf(COLORREF color, int tolerance) const
{
    WKSPoint sum;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            if (IsNear(At(x, y), color, tolerance))
                sum = {sum.x + x + 0.5, sum.y + y + 0.5};
    // Count compares in Pixel order and the loop above in COLORREF order, but both test the same
    // three channels, so the divisor equals the number of points added. No match gives an empty
    // result.
    const long count = Count(color, tolerance);
    return count ? std::optional(WKSPoint{sum.x / count, sum.y / count}) : std::nullopt;
}

void PrintTo(const Picture& picture, std::ostream* out)
{
    *out << "a picture of " << picture.width << " by " << picture.height << " pixels";
}

Picture PictureOf(IDisplay* display)
{
    const PixelView view = PixelsOf(display);
    Picture picture{view.width, view.height, {view.All().begin(), view.All().end()}};
    for (Pixel& pixel : picture.pixels)
        pixel |= OpaquePixel(0);
    return picture;
}

Picture PictureOf(ByteView image)
{
    Image decoded;
    ThrowIfFailed(DecodeImage(image, decoded));
    // Lays the image on white, for channels already multiplied by alpha. With alpha 128 and a
    // channel of 64, each byte gains 127: the channel becomes 191 and alpha 255. Since such a
    // channel is no larger than alpha, no byte overflows into the next.
    for (Pixel& pixel : decoded.pixels)
        pixel += (255 - Channel(pixel, 3)) * 0x01010101u;
    return {decoded.width, decoded.height, std::move(decoded.pixels)};
}

void SavePicture(const Picture& picture, TextView path)
{
    std::vector<Pixel> pixels = picture.pixels;
    ThrowIfFailed(File::Write(path, AsBytes(Encode({pixels.data(), picture.width, picture.height}, false))));
}

bool IsNear(COLORREF left, COLORREF right, int tolerance)
{
    // Works for two COLORREFs or two Pixels, as long as both have the same byte order. The top
    // byte is not compared.
    const auto isNear = [&](int index) { return std::abs(Channel(left, index) - Channel(right, index)) <= tolerance; };
    return isNear(0) && isNear(1) && isNear(2);
}

std::string MakePng(long width, long height, const std::function<Pixel(long x, long y)>& paint)
{
    Image image{width, height};
    // Row by row from the top and left to right, the order in which y * width + x finds a pixel.
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            image.pixels.push_back(paint(x, y));
    return Encode(image.View(), true);
}

std::string MakePng(long width, long height, COLORREF color)
{
    return MakePng(width, height, [&](long, long) { return OpaquePixel(color); });
}

// Pictures that are more than half a pixel apart agree better once one of them is moved by a whole pixel.
testing::AssertionResult MatchWithinHalfPixel(const Picture& actual, const Picture& expected, double meanDifference)
{
    if (actual.width != expected.width || actual.height != expected.height || actual.pixels.empty())
        return testing::AssertionFailure() << "the pictures differ in size";

    // An area without detail agrees about as well wherever it is moved.
    constexpr double noise = 0.5;
    // The quarters leave a border of one pixel, so that a move by one stays inside. A width of 100
    // gives columns 1 to 49 and 50 to 98, and a move to the right reads column 99 at most.
    const long columns[] = {1, actual.width / 2, actual.width - 1};
    const long rows[] = {1, actual.height / 2, actual.height - 1};
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        const RECT area{columns[quarter % 2], rows[quarter / 2], columns[quarter % 2 + 1], rows[quarter / 2 + 1]};
        const double inPlace = Disagreement(actual, expected, area, 0, 0);
        for (const auto [dx, dy] : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}})
            if (Disagreement(actual, expected, area, dx, dy) + noise < inPlace)
                return testing::AssertionFailure()
                       << "quarter " << quarter << " is out of place towards " << dx << ", " << dy;
    }

    // The test above looks only for shifts; this one catches colours that are wrong in place.
    if (const double difference = MeanDifference(actual, expected); difference > meanDifference)
        return testing::AssertionFailure() << "the pictures differ by " << difference << " on average";
    return testing::AssertionSuccess();
}
