/*
 * Implements the legend of a layer as nested COM objects: a collection holds groups, a group holds
 * classes, and a class pairs a symbol with its texts. Picture symbols keep their swatch as encoded
 * image bytes and convert at the edges: a picture handed in is encoded as PNG, a data URL is
 * decoded from base64, and a picture asked for is made afresh from the bytes. The two list
 * templates at the top give groups and classes the same rules for indexes and nulls.
 */
#include "platform/Legend.h"

#include "core/Component.h"
#include "platform/Display.h"

#include <wincrypt.h>

#include <algorithm>

namespace
{

// A swatch is a few pixels wide.
constexpr long long mostSwatchPixels = 1024 * 1024;

// Shared by the legend's lists. The output is cleared before the index is judged, so a caller with
// a bad index is not left with a stale pointer.
template <class Item>
HRESULT AnswerItem(const std::vector<ComPtr<Item>>& items, long index, Item** item) noexcept
{
    RETURN_IF_FAILED(ClearOut(item));
    // cmp_less compares by value across signed and unsigned, by which -1 is less than any size;
    // hence the separate test for index >= 0. With three items, 0 to 2 are valid and the rest
    // gives E_INVALIDARG.
    return index >= 0 && std::cmp_less(index, items.size()) ? Answer(item, items[index]) : E_INVALIDARG;
}

template <class Item>
HRESULT AddItem(std::vector<ComPtr<Item>>& items, Item* item) noexcept
try
{
    if (!item)
        return E_POINTER;
    // Holds a reference to the item. Null was refused above, so readers of these lists need no
    // null test; the same item may be added twice. Growing the vector can throw, which is why the
    // function has a try block.
    items.emplace_back(item);
    return S_OK;
}
CATCH_RETURN()

Bytes DecodeBase64(TextView text)
{
    // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
    // large enough: 8 characters need 6 bytes at most.
    Bytes bytes(text.size());
    auto count = static_cast<DWORD>(bytes.size());
    // On input count is the room in the buffer, on output the bytes written. Empty text must not
    // reach the call, which takes a length of 0 to mean that the string ends at a null character,
    // and a TextView need not have one.
    const bool decoded = !text.empty() && CryptStringToBinaryW(text.data(), static_cast<DWORD>(text.size()),
                                                               CRYPT_STRING_BASE64, bytes.data(), &count, {}, {});
    // Cuts the buffer to what was decoded. Text that is not base64 gives no bytes rather than an
    // error, and the caller finds out when it decodes the image.
    bytes.resize(decoded ? count : 0);
    return bytes;
}

Bytes PngOf(IPicture* picture)
{
    OLE_HANDLE handle = 0;
    ThrowIfFailed(picture->get_Handle(&handle));
    // OLE_HANDLE has 32 bits even in a 64-bit process, so the value is sign-extended to the width
    // of a real handle.
    const auto bitmap = static_cast<HBITMAP>(LongToHandle(static_cast<long>(handle)));
    BITMAP shape{};
    KvBitmap copy;
    // GetObjectW returns 0 when the handle is not that of a bitmap. The copy takes the size found
    // here, whatever the colour depth of the source.
    if (!GetObjectW(bitmap, sizeof shape, &shape) || !copy.Create(shape.bmWidth, shape.bmHeight))
        throw ComFailure{E_INVALIDARG};

    const PixelView pixels = copy.Pixels();
    BITMAPINFO layout{};
    layout.bmiHeader.biSize = sizeof layout.bmiHeader;
    layout.bmiHeader.biWidth = pixels.width;
    // A negative height asks GetDIBits for the top row first; with a positive one the picture
    // would come out upside down.
    layout.bmiHeader.biHeight = -pixels.height;
    layout.bmiHeader.biPlanes = 1;
    layout.bmiHeader.biBitCount = 32;
    if (!GetDIBits(copy.CreateDCW(), bitmap, 0, pixels.height, pixels.pixels, &layout, DIB_RGB_COLORS))
        throw ComFailure{E_INVALIDARG};

    // A bitmap without an alpha channel reads as wholly transparent.
    const bool withAlpha = std::ranges::any_of(pixels.All(), [](Pixel pixel) { return pixel >> 24 != 0; });
    Bytes png;
    ThrowIfFailed(EncodePng(pixels, withAlpha, png));
    return png;
}

class SimpleFillSymbol final : public ValueObject<SimpleFillSymbol, CLSID_SimpleFillSymbol, ISymbol, IFillSymbol>
{
public:
    HRESULT get_Color(IColor** color) noexcept override { return Answer(color, color_); }
    HRESULT put_Color(IColor* color) noexcept override { return Store(color_, color); }
    auto Values() noexcept { return std::tie(color_); }

private:
    ComPtr<IColor> color_;
};

// Keeps its picture as an image file, which is also how a document holds it.
class PictureSymbol final
    : public ValueObject<PictureSymbol, CLSID_PictureSymbol, ISymbol, IPictureSymbol, IPictureSymbolURL>
{
public:
    HRESULT get_Size(double* size) noexcept override { return Answer(size, size_); }
    HRESULT put_Size(double size) noexcept override { return Store(size_, size); }
    HRESULT putref_TransparentColor(IColor* color) noexcept override { return Store(transparentColor_, color); }

    HRESULT get_Picture(IPictureDisp** picture) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(picture));
        // Having no picture is a success with a null result, not an error.
        if (image_.empty())
            return S_OK;
        ComPtr<IPicture> made;
        RETURN_IF_FAILED(PictureFromBytes(image_, &made));
        return Query(made, picture);
    }

    HRESULT putref_Picture(IPictureDisp* picture) noexcept override
    try
    {
        // Stores an encoded copy, so later changes to the given picture do not show here. Null
        // clears the image. If encoding throws, the assignment is not reached and the former image
        // stays.
        return Store(image_, picture ? PngOf(Require<IPicture>(picture)) : Bytes());
    }
    CATCH_RETURN()

    HRESULT LoadFromURL(BSTR url) noexcept override
    try
    {
        constexpr TextView marker = L";base64,";
        const TextView text = url;
        const size_t start = text.find(marker);
        if (!StartsWithNoCase(text, L"data:") || start == TextView::npos)
            return E_INVALIDARG;

        // The payload starts right after the marker. In "data:image/png;base64,..." the marker is
        // found at 14 and is 8 long, so decoding starts at 22.
        Bytes bytes = DecodeBase64(text.substr(start + marker.size()));
        Image decoded;
        // Decoded only to prove that the bytes are an image of acceptable size; the pixels are
        // dropped and the original bytes kept. image_ is replaced after that, so a bad URL leaves
        // the former picture in place.
        RETURN_IF_FAILED(DecodeImage(bytes, decoded, mostSwatchPixels));
        image_ = std::move(bytes);
        return S_OK;
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(size_, image_, transparentColor_); }

private:
    double size_ = 8;
    Bytes image_;
    ComPtr<IColor> transparentColor_;
};

class LegendClass final : public ValueObject<LegendClass, CLSID_LegendClass, ILegendClass>
{
public:
    HRESULT get_Symbol(ISymbol** symbol) noexcept override { return Answer(symbol, symbol_); }
    HRESULT putref_Symbol(ISymbol* symbol) noexcept override { return Store(symbol_, symbol); }
    HRESULT get_Label(BSTR* label) noexcept override { return Answer(label, label_); }
    HRESULT put_Label(BSTR label) noexcept override { return Store(label_, label); }
    HRESULT put_Description(BSTR description) noexcept override { return Store(description_, description); }
    auto Values() noexcept { return std::tie(symbol_, label_, description_); }

private:
    ComPtr<ISymbol> symbol_;
    String label_;
    String description_;
};

class LegendGroup final : public ValueObject<LegendGroup, CLSID_LegendGroup, ILegendGroup>
{
public:
    HRESULT get_Visible(VARIANT_BOOL* visible) noexcept override { return Answer(visible, visible_); }
    HRESULT put_Visible(VARIANT_BOOL visible) noexcept override { return Store(visible_, visible); }
    HRESULT put_Editable(VARIANT_BOOL editable) noexcept override { return Store(editable_, editable); }
    HRESULT put_Heading(BSTR heading) noexcept override { return Store(heading_, heading); }
    HRESULT get_ClassCount(long* count) noexcept override { return Answer(count, classes_.size()); }
    HRESULT get_Class(long index, ILegendClass** item) noexcept override { return AnswerItem(classes_, index, item); }
    HRESULT AddClass(ILegendClass* item) noexcept override { return AddItem(classes_, item); }
    auto Values() noexcept { return std::tie(visible_, editable_, heading_, classes_); }

private:
    bool visible_ = true;
    bool editable_ = true;
    String heading_;
    std::vector<ComPtr<ILegendClass>> classes_;
};

class LegendGroupCollection final
    : public ValueObject<LegendGroupCollection, CLSID_LegendGroupCollection, ILegendGroupCollection>
{
public:
    HRESULT get_Count(long* count) noexcept override { return Answer(count, groups_.size()); }
    HRESULT get_Item(long index, ILegendGroup** group) noexcept override { return AnswerItem(groups_, index, group); }
    // Drops the collection's references only; a group that someone else still holds lives on.
    HRESULT RemoveAll() noexcept override { return Store(groups_, decltype(groups_)()); }
    HRESULT Add(ILegendGroup* group) noexcept override { return AddItem(groups_, group); }
    auto Values() noexcept { return std::tie(groups_); }

private:
    std::vector<ComPtr<ILegendGroup>> groups_;
};

const Served<SimpleFillSymbol> simpleFillSymbol(CLSID_SimpleFillSymbol);
const Served<PictureSymbol> pictureSymbol(CLSID_PictureSymbol);
const Served<LegendClass> legendClass(CLSID_LegendClass);
const Served<LegendGroup> legendGroup(CLSID_LegendGroup);
const Served<LegendGroupCollection> legendGroupCollection(CLSID_LegendGroupCollection);

} // namespace

// OleLoadPicture cannot read PNG on Windows, and that is what services send.
HRESULT PictureFromBytes(ByteView bytes, IPicture** picture) noexcept
{
    RETURN_IF_FAILED(ClearOut(picture));
    Image image;
    RETURN_IF_FAILED(DecodeImage(bytes, image, mostSwatchPixels));
    KvBitmap bitmap;
    if (!bitmap.Create(image.width, image.height))
        return E_OUTOFMEMORY;
    // One run over all rows, which fits because the bitmap was made with the image's width and
    // height.
    std::ranges::copy(image.pixels, bitmap.Pixels().pixels);

    UniqueBitmap handle = bitmap.DetachHandle();
    PICTDESC description{};
    description.cbSizeofstruct = sizeof description;
    description.picType = PICTYPE_BITMAP;
    description.bmp.hbitmap = handle.get();
    // TRUE makes the picture the owner of the bitmap, to be deleted with it.
    RETURN_IF_FAILED(OleCreatePictureIndirect(&description, IID_IPicture, TRUE, reinterpret_cast<void**>(picture)));
    // Let go only after success. Before this line a failure returns with the handle still held
    // here, so it is freed; without the line the bitmap would be deleted twice.
    std::ignore = handle.release();
    return S_OK;
}
