/*
 * Draws the layer with tiles or with images that the service exports. For an export, the display
 * is cut into pieces, and each is taken from the kept images or requested, then opened and
 * blended. The request is built from the view, the layer's settings and the visible sublayers, and
 * it is not sent when nothing would show.
 */
#include "rest/ImageFormats.h"
#include "rest/MapServerRESTLayer.h"
#include "rest/RequestParameters.h"

HRESULT MapServerRESTLayer::Draw(long phase, IDisplay* display, ITrackCancel* cancel) noexcept
try
{
    if (!display)
        return E_POINTER;
    if (!proxy_)
        return Fail(E_FAIL, L"the layer is not connected to a service");
    // Nothing to draw is a success. The validity test stands last because it asks the proxy for
    // the service's JSON.
    if (!visible_ || phase != geographyPhase || !Get(this, &ILayer::get_Valid))
        return S_OK;

    // A service that supports dynamic layers is drawn by export even if its tiles are ready.
    if (tiles_.Renderer() && !supportsDynamicLayers_)
        return DrawTiled(display, cancel);
    return DrawExported(display, cancel);
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::DrawExported(IDisplay* display, ITrackCancel* cancel)
{
    // Limits of 4096 by 0 are used as 4096 by 2048, so no piece is planned with an empty side.
    const auto usable = [](long limit) { return limit < 1 ? usualImageLimit : limit; };
    for (ImageView& view : ViewPieces(display, {usable(service_.imageLimit.cx), usable(service_.imageLimit.cy)}))
    {
        // Stored before GetImage, so that LastDpi and RequestTime already describe this piece
        // while its request is built.
        lastDpi_ = view.dpi;
        lastTime_ = view.time;
        images_.SettleSize(view, display);
        const String path = GetImage(view);
        if (IsCancelled(cancel))
            return Fail(E_FAIL, L"the draw was cancelled");
        images_.Open(path, AlphaModeFor(path, currentImageFormat_));
        if (IsCancelled(cancel))
            return S_OK;
        images_.Blend(display, view, transparency_);
    }
    // Called once, after the last piece has been blended.
    display->FinishDrawing(nullptr);
    return S_OK;
}

ComPtr<ITimeValue> MapServerRESTLayer::RequestTime(IDisplay* display) const
{
    if (!useTime_)
        return nullptr;
    return display ? CurrentTimeOf(display) : lastTime_;
}

String MapServerRESTLayer::GetImage(const ImageView& view)
{
    // The view is the whole key. A new setting that changes the request must therefore call
    // DropImages, or old images would be drawn for it.
    const String path = images_.Find(view);
    return path.empty() ? SendExport(BuildExportParameters(view), view) : path;
}

ComPtr<IJSONObject> MapServerRESTLayer::BuildExportParameters(const ImageView& view)
{
    // One box serves bbox and both references, so the image comes back in the reference in which
    // the view was asked for.
    const auto box = GeometryJson(view.envelope);
    auto parameters = Json::NewObject();
    Json::Set(parameters, L"size", Format(L"%ld,%ld", view.imageSize.cx, view.imageSize.cy));
    Json::Set(parameters, L"dpi", view.dpi);
    Json::Set(parameters, L"transparent", transparent_ != VARIANT_FALSE);
    if (mapScale_ > 0)
        Json::Set(parameters, L"mapScale", mapScale_);
    Json::Set(parameters, L"bbox", box.Get());
    AddSpatialReference(parameters, L"imageSR", box);
    AddSpatialReference(parameters, L"bboxSR", box);
    if (useTime_)
        AddTime(parameters, view.time);
    if (!gdbVersion_.empty())
        Json::Set(parameters, L"gdbVersion", gdbVersion_);

    // Throwing here stops GetImage before SendExport, so no request goes out for an empty map.
    if (!(useDynamicLayers_ ? AddDynamicLayers(parameters) : AddStaticLayers(parameters)))
        throw ComFailure{Fail(E_FAIL, L"none of the service's layers is visible")};
    return parameters;
}

// False when there are sublayers and none of them is visible.
bool MapServerRESTLayer::AddStaticLayers(IJSONObject* parameters)
{
    LayerSelection selection;
    BuildLayerDefs(selection, service_.version);
    // An empty list is fine for a service without sublayers, and the request then names no layers.
    // With sublayers it means that all are hidden.
    if (selection.showList.empty())
        return Get(this, &ICompositeLayer::get_Count) == 0;

    Json::Set(parameters, L"layers", Concat(L"show:", selection.showList));
    if (const String& definitions = selection.layerDefs; !definitions.empty())
    {
        // Definitions that read X are sent as X up to and including that version, and as {X} after
        // it.
        const bool plain = service_.version <= lastVersionWithPlainLayerDefs;
        Json::Set(parameters, L"layerDefs", plain ? definitions : Concat(L'{', definitions, L'}'));
    }
    const auto timeOptions = Json::NewObject();
    CollectLayerTimeOptions(timeOptions);
    AddTimeOptions(parameters, timeOptions);
    return true;
}

bool MapServerRESTLayer::AddDynamicLayers(IJSONObject* parameters)
{
    const auto layers = CollectDynamicLayers();
    // An empty list is written too, but the false below makes the caller throw the parameters
    // away.
    Json::Set(parameters, L"dynamicLayers", Json::ToString(layers));
    return Json::Count(layers) > 0;
}

String MapServerRESTLayer::SendExport(IJSONObject* parameters, const ImageView& view)
{
    Json::Set(parameters, L"f", L"image");
    Json::Set(parameters, L"format", ImageFormatToName(currentImageFormat_, service_.imageFormats));

    // The result of a geoprocessing job draws at its own address.
    ComPtr<IUnknown> body;
    // A request that fails throws, so nothing is saved for this view and the next draw tries
    // again.
    if (FAILED(proxy_->SendRequest(BString(service_.isGPServer ? L"" : L"export"), nullptr, parameters, &body)))
        throw ComFailure{E_FAIL};
    const ByteView bytes = BytesOf(body);
    // The extension depends on the bytes received as well as on the chosen format. Saving under
    // the view is what lets GetImage find the file next time.
    return images_.Save(view, bytes, L"QVL_", ImageExtension(bytes, currentImageFormat_));
}
