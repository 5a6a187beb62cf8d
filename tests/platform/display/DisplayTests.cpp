/*
 * Draws, decodes and compares small pictures whose right pixels can be worked out by hand.
 * Pictures are made in memory by MakePng or held as base64 text, pass through a display,
 * TransformBlt, DecodeImage or a file raster, and are then read back pixel by pixel. COLORREF
 * values describe opaque colours, while 32-bit Pixel values carry alpha in their top byte, and
 * OpaquePixel leads from the first to the second.
 */
#include "support/Picture.h"
#include "support/Testing.h"

#include <cmath>
#include <thread>

namespace
{
constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF green = RGB(0, 255, 0);
constexpr COLORREF blue = RGB(0, 0, 255);
constexpr COLORREF white = RGB(255, 255, 255);

// Gathers six bits for each digit and gives out a byte as soon as eight are there. "R0" shows it:
// 17 and 52 make 17 * 64 + 52 = 1140, and 1140 >> 4 is 71, the letter G that starts a GIF. Old
// bits are never cleared, as the cast keeps only the lowest eight. Up to the first '=' the text
// must hold nothing but digits of the alphabet.
Bytes FromBase64(std::string_view text)
{
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    size_t bits = 0;
    for (size_t count = 0; const char digit : text.substr(0, text.find('=')))
    {
        bits = bits << 6 | digits.find(digit);
        // The first digit of each four has only six bits, so no byte is due yet; the next three
        // shift by 4, 2 and 0.
        if (const size_t place = count++ % 4)
            bytes.push_back(static_cast<BYTE>(bits >> (6 - 2 * place)));
    }
    return bytes;
}

// Grey levels stay within 28 and 228, so the cast to BYTE never wraps. The shift counts in pixels
// and moves the waves along x only.
Picture Waves(double shift)
{
    return PictureOf(AsBytes(MakePng(64, 64, [&](long x, long y) {
        const auto level = static_cast<BYTE>(128 + 50 * std::sin((x + shift) / 3) + 50 * std::sin(y / 2.0));
        return OpaquePixel(RGB(level, level, level));
    })));
}
} // namespace

TEST(Display, FitsItsBoundsAndTurnsTheMapCounterClockwise)
{
    const auto display = CreateBitmapDisplay({.width = 200, .height = 100, .bounds = {0, 0, 10, 10}, .rotation = 90});
    const auto transformation = Get(display, &IDisplay::get_DisplayTransformation);
    // The height decides the scale: 100 pixels for 10 units make 10 pixels a unit, so 200 pixels
    // show 20 units, centred on x = 5. The rotation does not enter into these bounds.
    EXPECT_EQ(BoundsOf(Get(transformation, &IDisplayTransformation::get_VisibleBounds)), (WKSEnvelope{-5, 0, 15, 10}));

    WKSPoint points[3] = {{8, 5}};
    const auto area = Get(Require<IOutputTransformation>(transformation), &IOutputTransformation::get_VisibleArea);
    // The first two corners of the turned visible area go behind the point already in the array;
    // they must land on the ends of the device's top edge.
    ASSERT_OK(Require<IShapeVertices>(area)->QueryPoints(0, 2, points + 1));
    POINT device[3];
    ASSERT_OK(transformation->TransformCoords(points, device, 3, positionsToDevice));
    // (8, 5) lies 3 units right of the centre (5, 5). A quarter turn counterclockwise puts it 3
    // units above, and device y grows downwards, so it lands at 50 - 30 = 20.
    EXPECT_EQ(std::tuple(device[0].x, device[0].y), std::tuple(100, 20));
    EXPECT_EQ(std::tuple(device[1].x, device[1].y, device[2].x, device[2].y), std::tuple(0, 0, 200, 0));

    // Bounds without any extent give no scale, and ten billion pixels are too many for a bitmap;
    // both must throw.
    EXPECT_THROW(CreateBitmapDisplay({10, 10, {1, 1, 1, 1}}), ComFailure);
    EXPECT_THROW(CreateBitmapDisplay({100'000, 100'000, {0, 0, 1, 1}}), ComFailure);
}

TEST(TransformBlt, RotatesKeysAndFades)
{
    KvBitmap source;
    ASSERT_TRUE(source.Create(2, 2));
    std::ranges::copy(std::array{OpaquePixel(red), OpaquePixel(green), OpaquePixel(blue), Pixel(0x80000000)},
                      source.Pixels().pixels);
    // Each call draws on a fresh white display of 2 by 2 pixels. The corners name the source
    // positions that appear at the upper left, upper right and lower left of the target.
    const auto draw = [&](const SourceCorners& corners, COLORREF key, BYTE alpha) {
        const auto display = CreateBitmapDisplay({2, 2, {0, 0, 1, 1}});
        HDC context = nullptr;
        display->get_DeviceContext(&context);
        EXPECT_TRUE(TransformBlt(static_cast<HBITMAP>(GetCurrentObject(context, OBJ_BITMAP)), 0, 0, 2, 2,
                                 source.GetHandle(), corners, key, alpha, true, false));
        const Picture picture = PictureOf(display);
        return std::array{picture.At(0, 0), picture.At(1, 0), picture.At(0, 1), picture.At(1, 1)};
    };
    // Black with alpha 0x80 over white leaves 255 - 128 = 127 in each channel.
    constexpr COLORREF grey = RGB(127, 127, 127);
    constexpr SourceCorners upright{{0, 0}, {2, 0}, {0, 2}};

    EXPECT_EQ(draw(upright, green, 255), (std::array{red, white, blue, grey}));
    // The target's top edge runs down the source's right edge, so green and grey come on top: a
    // quarter turn counterclockwise.
    EXPECT_EQ(draw({{2, 0}, {2, 2}, {0, 0}}, noColorKey, 255), (std::array{green, grey, red, blue}));
    // The left half of the target lies outside the source and must stay white instead of repeating
    // the edge.
    EXPECT_EQ(draw({{-1, 0}, {1, 0}, {-1, 2}}, noColorKey, 255), (std::array{white, red, white, blue}));
    EXPECT_EQ(draw(upright, noColorKey, 128)[0], RGB(255, 127, 127));
}

TEST(Images, DecodeOnAThreadWithoutComAndRefuseWhatIsCutHugeOrNoImage)
{
    const std::string png = MakePng(40, 30, [](long x, long) { return x ? OpaquePixel(red) : 0x80800000; });
    // The temporary jthread joins at the end of this statement, so png outlives its use and the
    // checks are done before the test returns.
    std::jthread([&] {
        Image image;
        ASSERT_OK(DecodeImage(AsBytes(png), image));
        EXPECT_EQ(std::tuple(image.width, image.height, image.opaque), std::tuple(40, 30, false));
        EXPECT_EQ(image.pixels[0], 0x80800000);

        // The same bytes were decoded just before, so only the limit can cause this refusal.
        EXPECT_HR(E_FAIL, DecodeImage(AsBytes(png), image, 1000));
        EXPECT_HR(E_FAIL, DecodeImage(AsBytes("<html>"), image));
        // Tries each shorter beginning, from no bytes at all to all but the last one.
        for (size_t length = 0; length < png.size(); ++length)
            EXPECT_HR(E_FAIL, DecodeImage(AsBytes(png).first(length), image));
    });
}

TEST(Images, DecodeTheKindsThatServersSendOnlyWhenTheyAreWhole)
{
    const std::tuple<const char*, const char*, std::vector<Pixel>> cases[] = {
        {"palette PNG",
         "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABAQMAAADO7O3JAAAABlBMVEUAAAD/AAAb/40iAAAAAXRSTlMAQObYZgAAAApJREFUeJxj"
         "cAAAAEIAQSk39O8AAAAASUVORK5CYII=",
         {0, 0xFFFF0000}},
        {"PNG with a key colour",
         "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAABnRSTlMAAQACAAPJS6v1AAAAD0lEQVR4nGNgZGL+z8AAAAMgAQZ9"
         "VCUtAAAAAElFTkSuQmCC",
         {0, 0xFFFF0000}},
        {"grey PNG with alpha",
         "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAQAAABeK7cBAAAADUlEQVR4nGP838DAAAAFhgGBJFTxAwAAAABJRU5ErkJggg==",
         {0x80808080, 0x80808080}},
        {"GIF", "R0lGODlhAgABAIEAAAAAAP8AAAAAAAAAACH5BAEAAAAALAAAAAACAAEAAAgFAAEECAgAOw==", {0, 0xFFFF0000}},
        {"JPEG",
         "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAx"
         "NDQ0Hyc5PTgyPC4zNDL/wAALCAABAAIBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAAAP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAI"
         "AQEAAD8AP//Z",
         {0xFF808080, 0xFF808080}},
    };
    for (const auto& [kind, text, pixels] : cases)
    {
        SCOPED_TRACE(kind);
        const Bytes bytes = FromBase64(text);
        Image image;
        EXPECT_OK(DecodeImage(bytes, image));
        EXPECT_EQ(image.pixels, pixels);
        // Two bytes less only touch the end of each format, such as the JPEG end marker or the
        // checksum of the last PNG chunk, so a decoder that is content with complete pixels would
        // not notice.
        EXPECT_HR(E_FAIL, DecodeImage(ByteView(bytes).first(bytes.size() - 2), image));
    }
}

TEST(FileRaster, GivesAlphaOrElseAKeyColour)
{
    const BString path(FileSystemPath::Append(SandboxFolder(), L"image"));
    ASSERT_OK(File::Write(path, AsBytes(MakePng(2, 1, [](long x, long) { return x ? OpaquePixel(red) : 0; }))));
    const auto raster = Create<IFileRaster>(CLSID_FileRaster);
    // One raster object serves both modes, so the second round also shows that nothing of the
    // first one sticks. The mode is set before Open.
    for (const bool keepAlpha : {true, false})
    {
        ComPtr<IRasterPicture> picture;
        HBITMAP bitmap = nullptr;
        ASSERT_OK(raster->put_AlphaMode(keepAlpha));
        ASSERT_OK(raster->Open(path, &picture));
        ASSERT_OK(picture->get_Bitmap(&bitmap));
        const auto key = Get(raster, &IFileRaster::get_TransparentColor);
        EXPECT_EQ(Get(raster, &IFileRaster::get_AlphaFlag), ToVariantBool(keepAlpha));
        // The transparent pixel stays 0 when alpha is kept; otherwise it must hold the raster's
        // own key colour, made opaque.
        EXPECT_EQ(PixelsOf(bitmap).pixels[0], keepAlpha ? 0 : OpaquePixel(Get(key, &IColor::get_RGB)));
    }
}

TEST(Pictures, MatchOnlyWithinHalfAPixel)
{
    EXPECT_TRUE(MatchWithinHalfPixel(Waves(0.4), Waves(0)));
    // Even 255 as the last argument must not let a shift of 0.6 pixels pass.
    EXPECT_FALSE(MatchWithinHalfPixel(Waves(0.6), Waves(0), 255));
}
