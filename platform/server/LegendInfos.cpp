/*
 * Turns the JSON answer of a legend request into legend objects, and also makes the images that
 * servers answer with. The answer is kept as it came, and GetLegendGroups searches it for a layer
 * and builds that layer's group with its classes on request. A class in turn decodes its swatch
 * only when asked for it, so an unreadable picture does not keep the labels from being read.
 */
#include "platform/MapJson.h"
#include "server/Answers.h"
#include "server/Requests.h"

#include <wincrypt.h>

namespace
{

constexpr CLSID CLSID_ServerLegendInfos = Guid("71ADC36E-11DD-4B46-A3EE-68899097D617");

class ServerImage final : public Component<IServerImage>
{
public:
    ServerImage(Bytes bytes, TextView url, long width, double resolution)
        : bytes_(std::move(bytes)), url_(url), width_(width), resolution_(resolution)
    {
    }

    HRESULT get_Bytes(SAFEARRAY** out) noexcept override
    {
        // An image known only by its URL has no bytes and gives a null array, not an empty one.
        return bytes_.empty() ? ClearOut(out) : Answer(out, bytes_);
    }
    HRESULT get_URL(BSTR* url) noexcept override { return Answer(url, url_); }
    HRESULT get_Width(long* pixels) noexcept override { return Answer(pixels, width_); }
    HRESULT get_Resolution(double* dpi) noexcept override { return Answer(dpi, resolution_); }

private:
    const Bytes bytes_;
    const String url_;
    const long width_;
    const double resolution_;
};

// Empty for a text of another form.
Bytes FromBase64(const String& text)
{
    // Base64 text is never shorter than the bytes it stands for, so a buffer of the text's length
    // is large enough: 8 characters give at most 6 bytes.
    Bytes bytes(text.size());
    auto size = static_cast<DWORD>(bytes.size());
    // The length must not be 0, because the function would then take the text as null-terminated
    // and measure it itself. On input, size is both the length of the text and the room in the
    // buffer; on output it is the number of bytes written, to which the buffer is then cut.
    const bool decoded = size > 0 && CryptStringToBinaryW(text.c_str(), size, CRYPT_STRING_BASE64, bytes.data(), &size,
                                                          nullptr, nullptr);
    bytes.resize(decoded ? size : 0);
    return bytes;
}

// Returns null, instead of throwing, for an entry whose picture is missing or cannot be decoded.
ComPtr<IServerImage> ReadSwatch(IJSONObject* entry)
{
    constexpr long long largestSwatch = 1024 * 1024;
    Bytes bytes = FromBase64(Json::Text(entry, L"imageData").value_or(L""));
    Image image;
    // The picture is decoded only to test it and to learn its width. The bytes handed on are the
    // original encoded ones.
    if (FAILED(DecodeImage(bytes, image, largestSwatch)))
        return nullptr;
    return MakeServerImage(std::move(bytes), {}, image.width, ImageRequestDisplay::usualDpi);
}

class ServerLegendClass final : public Component<IServerLegendClass>
{
public:
    explicit ServerLegendClass(IJSONObject* entry)
        : label_(Json::Text(entry, L"label").value_or(L"")),
          description_(Json::Text(entry, L"description").value_or(L"")), entry_(entry)
    {
    }

    HRESULT get_Label(BSTR* label) noexcept override { return Answer(label, label_); }
    HRESULT get_Description(BSTR* description) noexcept override { return Answer(description, description_); }
    // Swatches carry their own transparency.
    HRESULT get_TransparentColor(IColor** color) noexcept override { return ClearOut(color); }

    HRESULT get_Swatch(IServerImage** swatch) noexcept override
    try
    {
        return Answer(swatch, ReadSwatch(entry_));
    }
    CATCH_RETURN()

private:
    const String label_;
    const String description_;
    // Kept for get_Swatch, which reads the picture anew at each call.
    const ComPtr<IJSONObject> entry_;
};

// All entries of one layer.
class ServerLegendGroup final : public Component<IServerLegendGroup>
{
public:
    explicit ServerLegendGroup(IJSONObject* layer) : heading_(Json::Text(layer, L"heading").value_or(L""))
    {
        // Classes keep the order of the entries. One that cannot be added fails the whole group,
        // since the exception leaves the constructor.
        for (const auto& entry : Json::Objects(Json::Array(layer, L"legend")))
            ThrowIfFailed(classes_->Add(Make<ServerLegendClass>(entry)));
    }

    HRESULT get_Heading(BSTR* heading) noexcept override { return Answer(heading, heading_); }
    HRESULT get_Classes(IArray** classes) noexcept override { return Answer(classes, classes_); }

private:
    const String heading_;
    const ComPtr<IArray> classes_ = Create<IArray>(CLSID_Array);
};

class ServerLegendInfos final : public ValueObject<ServerLegendInfos, CLSID_ServerLegendInfos, IServerLegendInfos>
{
public:
    // The result is an array with a single group, that of the first layer with this id. For an
    // unknown id the array pointer is null and the call still succeeds, so callers must test the
    // pointer.
    HRESULT GetLegendGroups(long layerId, IArray** groups) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(groups));
        for (const auto& layer : Json::Objects(Json::Array(answer, L"layers")))
        {
            if (Json::Long(layer, L"layerId") == layerId)
                return Answer(groups, MakeArray({{Make<ServerLegendGroup>(layer)}}));
        }
        return S_OK;
    }
    CATCH_RETURN()

    auto Values() noexcept { return std::tie(answer); }

    // The whole "layers" answer; MakeLegendInfos sets it after construction.
    ComPtr<IJSONObject> answer;
};

const Served<ServerLegendInfos> legendInfos(CLSID_ServerLegendInfos);

} // namespace

ComPtr<IServerLegendInfos> MakeLegendInfos(IJSONObject* legendAnswer)
{
    const auto infos = Make<ServerLegendInfos>();
    infos->answer = legendAnswer;
    return infos;
}

ComPtr<IServerImage> MakeServerImage(Bytes bytes, TextView url, long width, double resolution)
{
    return Make<ServerImage>(std::move(bytes), url, width, resolution);
}
