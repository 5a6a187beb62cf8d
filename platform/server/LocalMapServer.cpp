/*
 * Serves maps from a JSON map file on disk, drawing each as a stack of georeferenced pictures.
 * Init or Open must load the file first; the other methods then look maps up by name among the
 * loaded ones. To draw, an image is filled with the background, the shown layers are resampled
 * onto it from the bottom up, and the result is encoded as PNG. The answer carries the PNG itself
 * or names a temporary file, which this object owns and deletes.
 */
#include "platform/Files.h"
#include "server/Answers.h"
#include "server/RestParameters.h"

namespace
{

// Lays one pixel over another, with colours already multiplied by alpha. For example, 0x80400000
// over 0xFFFFFFFF leaves 127 of 255 showing, so each channel below becomes 0x7F and the sum is
// 0xFFBF7F7F. The plain addition needs every colour channel of the top to be no greater than its
// alpha; otherwise a channel could exceed 255 and carry into its neighbour.
Pixel Over(Pixel top, Pixel bottom)
{
    const Pixel showing = 255 - (top >> 24);
    Pixel under = 0;
    for (int shift = 0; shift < 32; shift += 8)
        under |= (bottom >> shift & 0xFF) * showing / 255 << shift;
    return top + under;
}

// Each pixel of the target takes the source pixel that its centre falls on.
void Paint(PixelView target, const WKSEnvelope& view, PixelView source, const WKSEnvelope& place, Projection toSource)
{
    for (long y = 0; y < target.height; ++y)
    {
        // Rows count downwards from yMax while map coordinates grow upwards, hence the
        // subtraction. With a view 100 units high and 10 rows, row 0 is sampled 5 units below the
        // top. The projection treats each axis by itself, so one mapY serves the whole row.
        const double mapY = toSource.Y(view.yMax - (y + 0.5) * view.Height() / target.height);
        const double row = (place.yMax - mapY) / place.Height() * source.height;
        // The row does not change within the loop, so a row outside the source ends it at once and
        // the target keeps its pixels.
        for (long x = 0; x < target.width && row >= 0 && row < source.height; ++x)
        {
            const double mapX = toSource.X(view.xMin + (x + 0.5) * view.Width() / target.width);
            const double column = (mapX - place.xMin) / place.Width() * source.width;
            // The range is tested before the casts, so truncation rounds down to a valid index,
            // and a column of -0.5 is skipped instead of becoming 0.
            if (column >= 0 && column < source.width)
                target.Row(y)[x] =
                    Over(source.Row(static_cast<long>(row))[static_cast<long>(column)], target.Row(y)[x]);
        }
    }
}

Pixel BackgroundOf(const MapRequestDescription& map)
{
    const auto color = TryGet(map.background, &IFillSymbol::get_Color);
    // A transparent colour in the request, or a background symbol without a colour, makes the
    // image start fully transparent.
    if (map.transparentColor || !color)
        return 0;
    const COLORREF rgb = Get(color, &IColor::get_RGB);
    // COLORREF keeps red in its lowest byte while a pixel keeps it above green and blue, so the
    // bytes are swapped: 0x000000FF becomes 0xFFFF0000.
    return 0xFF000000 | GetRValue(rgb) << 16 | GetGValue(rgb) << 8 | GetBValue(rgb);
}

// The maps of a map file. Their layers are pictures, so there is nothing to identify or find, and no legend.
class LocalMapServer final : public Component<IMapServer, IMapServerInit, IMapServerDocument>
{
public:
    // The last temporary image goes with the server object, so its URL must not be used after
    // that.
    ~LocalMapServer() override { DeleteOutput(); }

    HRESULT Init(IPropertySet* properties) noexcept override
    try
    {
        return Open(BString(PropertyText(properties, L"FilePath")));
    }
    CATCH_RETURN()

    HRESULT Open(BSTR path) noexcept override
    try
    {
        path_ = path;
        // An unreadable file throws out of ReadFile, and CATCH_RETURN makes it the method's
        // result.
        maps_ = Json::Objects(Json::Array(Json::ParseObject(ReadFile(path_)), L"maps"));
        return maps_.empty() ? FailWithoutMap() : S_OK;
    }
    CATCH_RETURN()

    HRESULT get_DefaultMapName(BSTR* name) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(name));
        // The first map in the file is the default one.
        return maps_.empty() ? FailWithoutMap() : Answer(name, NameOf(maps_.front()));
    }
    CATCH_RETURN()

    HRESULT GetMapInfo(BSTR mapName, IMapServerInfo** info) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(info));
        return Answer(info, MakeMapServerInfo(MapNamed(mapName)));
    }
    CATCH_RETURN()

    HRESULT DrawMapImage(IMapRequestDescription* map, IImageRequestDescription* image,
                         IServerImage** answer) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(answer));
        const auto& request = RequestOf<ImageRequestDescription>(image);
        const auto& display = RequestOf<ImageRequestDisplay>(request.display);
        Bytes png = Render(RequestOf<MapRequestDescription>(map), display.size);

        // The former file is deleted only after the new image has been rendered, so a request that
        // fails in Render leaves the last answer's file in place.
        DeleteOutput();
        if (RequestOf<ImageRequestType>(request.type).returnKind != ImageReturnKind::Data)
        {
            output_ = FileSystemPath::Append(TemporaryFolder(), Concat(NewUniqueText(), L".png"));
            // Writing takes the bytes out of png, so an answer that names a file carries no data.
            // In the other case output_ is empty and the answer has data but no URL.
            RETURN_IF_FAILED(File::Write(output_, std::exchange(png, {})));
        }
        return Answer(answer, MakeServerImage(std::move(png), output_, display.size.cx, display.Dpi()));
    }
    CATCH_RETURN()

    HRESULT Find(IMapRequestDescription*, IImageRequestDisplay*, BSTR, VARIANT_BOOL, BSTR, FindOption, ILongArray*,
                 IArray** results) noexcept override
    {
        return ClearOut(results);
    }

    HRESULT Identify(IMapRequestDescription*, IImageRequestDisplay*, IGeometry*, long, IdentifyOption, ILongArray*,
                     IArray** results) noexcept override
    {
        return ClearOut(results);
    }

    HRESULT GetMapLegend(BSTR, ILegendPatchSettings*, IImageRequestType*, IServerLegendInfos** legend) noexcept override
    try
    {
        return Answer(legend, MakeLegendInfos(nullptr));
    }
    CATCH_RETURN()

private:
    static String NameOf(IJSONObject* map) { return Json::Text(map, L"mapName").value_or(L""); }

    static Bytes ReadFile(TextView path)
    {
        Bytes bytes;
        if (const HRESULT result = File::Read(path, bytes); FAILED(result))
            throw ComFailure{Fail(result, Format(L"Cannot read %s", path))};
        return bytes;
    }

    HRESULT FailWithoutMap() const { return Fail(E_FAIL, Format(L"\"%s\" is no map file", path_)); }

    // The pointer is borrowed from maps_ and must not be used after the next Open. Of several maps
    // with the same name the first is found, and a map without a name is found by an empty one.
    IJSONObject* MapNamed(TextView name) const
    {
        const auto map = std::ranges::find(maps_, String(name), NameOf);
        if (map == maps_.end())
            throw ComFailure{Fail(E_INVALIDARG, Format(L"\"%s\" has no map \"%s\"", path_, name))};
        return *map;
    }

    Bytes Render(const MapRequestDescription& request, SIZE size) const
    {
        // The sides are multiplied as 64-bit numbers: 100000 by 100000 would overflow a long and
        // could slip under the limit. The check must come before the image is allocated.
        if (size.cx < 1 || size.cy < 1 || static_cast<long long>(size.cx) * size.cy > maxImagePixels)
            throw ComFailure{Fail(E_INVALIDARG, L"An image of that size cannot be drawn")};
        Image image{size.cx, size.cy, std::vector(static_cast<size_t>(size.cx) * size.cy, BackgroundOf(request))};

        IJSONObject* map = MapNamed(request.mapName);
        const auto shown = ShownLayers(map, request);
        const auto layers = Json::Objects(Json::Array(map, L"layers"));
        // The first layer in the list is the topmost, so painting runs from the last to the first.
        for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
        {
            // A layer without an id is looked up as -1.
            if (std::ranges::count(shown, Json::Long(*layer, L"id").value_or(-1)) > 0)
                PaintLayer(image.View(), request.Extent(), *layer, ReadSpatialReference(map));
        }
        Bytes png;
        ThrowIfFailed(EncodePng(image.View(), true, png));
        return png;
    }

    void PaintLayer(PixelView target, IEnvelope* view, IJSONObject* layer, ISpatialReference* reference) const
    {
        const auto extent = ReadExtent(layer, L"extent", reference);
        const auto fileName = Json::Text(layer, L"image");
        // A layer without a usable extent or a picture name is left out, and the others are still
        // drawn.
        if (!BoundsOf(extent) || !fileName)
            return;
        const auto toSource = Projection::Between(SpatialReferenceOf(view), SpatialReferenceOf(extent));
        // A layer that cannot be projected fails the whole image instead of being missing from it
        // unnoticed.
        if (!toSource)
            throw ComFailure{FailProjection(SpatialReferenceOf(extent), SpatialReferenceOf(view))};

        // Pictures are looked for in the folder of the map file, not in the current directory.
        const String path = FileSystemPath::Append(FileSystemPath::Parent(FileSystemPath::Full(path_)),
                                                   FileSystemPath::SafeComponent(*fileName));
        Image source;
        ThrowIfFailed(DecodeImage(ReadFile(path), source));
        Paint(target, *BoundsOf(view), source.View(), *BoundsOf(extent), *toSource);
    }

    void DeleteOutput() noexcept
    {
        // The name is cleared as the file is deleted, so a second call does nothing.
        if (!output_.empty())
            File::Delete(std::exchange(output_, {}));
    }

    String path_;
    std::vector<ComPtr<IJSONObject>> maps_;
    // The file that the last answer names; it lasts until the next.
    String output_;
};

class ServerObjectFactory final : public Component<IServerObjectFactory>
{
public:
    HRESULT CreateServerObject(IPropertySet* properties, IUnknown** object) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(object));
        // S_FALSE with a null object means that the properties describe no map file. A created
        // server is still empty; its Init reads the same FilePath property.
        return PropertyText(properties, L"FilePath").empty() ? S_FALSE : Create(CLSID_MapServerDefinitionFile, object);
    }
    CATCH_RETURN()
};

// One class serves both class ids, so definition and document files are opened alike.
const Served<LocalMapServer> definitionFile(CLSID_MapServerDefinitionFile);
const Served<LocalMapServer> documentFile(CLSID_MapServerDocumentFile);
const Served<ServerObjectFactory> serverObjectFactory(CLSID_ServerObjectFactory);

} // namespace
