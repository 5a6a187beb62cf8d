/*
 * Draws a document into a PNG file. Draw loads it, SetupOf settles size, rotation, spatial
 * reference and bounds from the options or the layers, and a Painter draws the layers from lowest
 * to highest on one display. Since layers can report success without drawing, the Painter compares
 * the pixels before and after to tell a failed layer from an incomplete one.
 */
#include "Host.h"

#include "platform/Display.h"
#include "platform/PlugIn.h"

#include <chrono>

namespace
{

// Returns nothing when the option is absent, otherwise exactly as many numbers as form has parts,
// so callers may index without a check. With form WxH, "800x600" gives two numbers; "800xabc" has
// two pieces but one number and is refused, as is "800".
std::vector<double> Numbers(const Arguments& arguments, TextView option, wchar_t separator, TextView form)
{
    std::vector<double> numbers;
    if (!arguments.options.contains(option))
        return numbers;
    const auto pieces = Split(arguments.Text(option), separator);
    for (const String& piece : pieces)
        if (const auto number = ParseDouble(piece))
            numbers.push_back(*number);
    if (numbers.size() != pieces.size() || numbers.size() != Split(form, separator).size())
        throw HostFailure{Format(L"--%s needs %s, not \"%s\"", option, form, arguments.Text(option))};
    return numbers;
}

// The map takes the spatial reference of its lowest layer that has one.
ComPtr<ISpatialReference> SpatialReferenceOf(const Document& document)
{
    for (const auto& layer : document.layers)
    {
        // A dataset's own reference goes before that of the layer's extent.
        if (auto own = TryGet(As<IGeoDataset>(layer), &IGeoDataset::get_SpatialReference))
            return own;
        if (auto ofExtent = SpatialReferenceOf(TryGet(layer, &ILayer::get_LayerExtent)))
            return ofExtent;
    }
    // Null when no layer knows its reference.
    return nullptr;
}

// The view is the extent of the highest layer that has one: what was added last.
WKSEnvelope BoundsOf(const Document& document, ISpatialReference* reference)
{
    for (auto layer = document.layers.rbegin(); layer != document.layers.rend(); ++layer)
    {
        // Project changes the envelope in place, so it works on a copy and not on the layer's own.
        const auto extent = CloneAs<IEnvelope>(TryGet(*layer, &ILayer::get_LayerExtent));
        // A layer whose extent cannot be projected, or gives no bounds, leaves the choice to the
        // next one below.
        if (extent && SUCCEEDED(extent->Project(reference)))
            if (const auto bounds = BoundsOf(extent))
                return *bounds;
    }
    const String reason = CurrentErrorText();
    throw HostFailure{L"cannot tell what to draw: " +
                      (reason.empty() ? L"no layer has an extent; give --bbox" : reason)};
}

DisplaySetup SetupOf(const Arguments& arguments, const Document& document)
{
    DisplaySetup setup{.width = 1024, .height = 768};
    if (const auto size = Numbers(arguments, L"size", L'x', L"WxH"); !size.empty())
    {
        // Clamped before the cast, because a double outside the range of long has no defined
        // result: -5 becomes 0 and 1e9 becomes 1000000.
        setup.width = static_cast<long>(std::clamp(size[0], 0.0, 1e6));
        setup.height = static_cast<long>(std::clamp(size[1], 0.0, 1e6));
    }
    if (const auto rotation = Numbers(arguments, L"rotate", L',', L"DEGREES"); !rotation.empty())
        setup.rotation = rotation[0];

    const auto srid = arguments.Integer(L"srid");
    // Settled before the bounds, since BoundsOf projects into it. The numbers of --bbox are taken
    // as already being in this reference.
    setup.spatialReference = srid ? SpatialReferenceFromCode(*srid) : SpatialReferenceOf(document);
    const auto box = Numbers(arguments, L"bbox", L',', L"XMIN,YMIN,XMAX,YMAX");
    setup.bounds =
        box.empty() ? BoundsOf(document, setup.spatialReference) : WKSEnvelope{box[0], box[1], box[2], box[3]};
    return setup;
}

// Reads width times height pixels from the first row on, so it relies on the rows lying one after
// another in memory without gaps.
size_t Fingerprint(IDisplay* display)
{
    const PixelView view = PixelsOf(display);
    return std::hash<std::string_view>()(
        {reinterpret_cast<const char*>(view.Row(0)), sizeof(*view.Row(0)) * view.width * view.height});
}

// Draws single layers, measures them and explains their trouble. loadTrouble is the error text
// left from loading, used for a layer that is not valid and gives no reason itself.
class Painter
{
public:
    Painter(IDisplay* display, String loadTrouble) : display_(display), loadTrouble_(std::move(loadTrouble)) {}

    // Returns the milliseconds that the layer took.
    double Draw(ILayer* layer, bool reportTrouble)
    {
        if (!Get(layer, &ILayer::get_Visible))
            return 0;
        const String what = Format(L"cannot draw \"%s\"", Get(layer, &ILayer::get_Name));
        // Hashing the picture stays outside the measured time, as does ReportTrouble.
        const size_t before = reportTrouble ? Fingerprint(display_) : 0;

        // Whatever error text is found after the draw then belongs to this layer.
        SetErrorInfo(0, nullptr);
        const auto start = std::chrono::steady_clock::now();
        Check(layer->Draw(geographyPhase, display_, tracker_), what);
        const std::chrono::duration<double, std::milli> taken = std::chrono::steady_clock::now() - start;
        if (reportTrouble)
            ReportTrouble(layer, what, before);
        return taken.count();
    }

private:
    // Layers answer success when they are not connected or tiles are missing; the user still wants to know. A layer
    // tells of missing tiles as a warning; the others of this draw are shown at the end with the rest.
    void ReportTrouble(ILayer* layer, TextView what, size_t before) const
    {
        const std::vector<String> warnings = TakeWarnings();
        for (size_t other = 1; other < warnings.size(); ++other)
            Warn(L"plexa: warning: " + warnings[other]);
        String reason = warnings.empty() ? CurrentErrorText() : warnings.front();
        // Reasons are tried in order: the first warning, the error text, then the trouble from
        // loading if the layer is not valid.
        if (reason.empty() && !TryGet(layer, &ILayer::get_Valid))
            reason = loadTrouble_.empty() ? L"the layer is not connected" : loadTrouble_;
        if (reason.empty())
            return;
        // Same pixels as before and a reason: the layer drew nothing, and the whole verb fails.
        // With changed pixels the picture is still worth keeping, so it is only a warning.
        if (Fingerprint(display_) == before)
            throw HostFailure{Format(L"%s: %s", what, reason)};
        Warn(Format(L"plexa: warning: \"%s\" may be incomplete: %s", Get(layer, &ILayer::get_Name), reason));
    }

    const ComPtr<IDisplay> display_;
    const ComPtr<ITrackCancel> tracker_ = NewProgressTracker();
    const String loadTrouble_;
};

void Draw(const Arguments& arguments)
{
    const auto repeat = arguments.Integer(L"repeat");
    const Document document = Document::Load(arguments.operands[0]);
    // Read right after loading, before later calls replace or clear it.
    const String loadTrouble = CurrentErrorText();
    const DisplaySetup setup = SetupOf(arguments, document);
    const auto display = CreateBitmapDisplay(setup);
    // Done for all layers before the first is drawn, so that they share the reference of the
    // display.
    for (const auto& layer : document.layers)
        Check(layer->putref_SpatialReference(setup.spatialReference), L"cannot set the spatial reference");

    Painter painter(display, loadTrouble);
    // Without --repeat there is one round and no printed time; --repeat 3 prints three lines, each
    // the sum over the layers.
    for (long round = 0; round < repeat.value_or(1); ++round)
    {
        // Each round starts from an empty picture; the file gets the last one.
        ClearDisplay(display);
        double milliseconds = 0;
        // Trouble is looked for in the first round only, so it is not told again with each repeat.
        for (const auto& layer : document.layers)
            milliseconds += painter.Draw(layer, round == 0);
        if (repeat)
            Print(Format(L"draw %.1f ms", milliseconds));
    }
    // A failure to write the file must not be explained with text that a layer left behind.
    SetErrorInfo(0, nullptr);
    Check(SaveDisplayAsPng(display, arguments.operands[1]), Format(L"cannot write %s", arguments.operands[1]));
}

const Verb draw(
    L"draw DOC OUT.png [--bbox XMIN,YMIN,XMAX,YMAX] [--srid N] [--size WxH] [--rotate DEGREES] [--repeat N]",
    L"Draws the document; by default the top layer's extent, in the lowest layer's spatial reference, at 1024x768.\n"
    L"With --repeat it draws N times and prints what each draw took.",
    Draw);

} // namespace
