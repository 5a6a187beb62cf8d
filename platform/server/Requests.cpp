#include "server/Requests.h"

namespace
{

class LegendPatchSettings final : public Component<ILegendPatchSettings>
{
public:
    HRESULT put_Height(double points) noexcept override { return Store(height_, points); }
    HRESULT put_Width(double points) noexcept override { return Store(width_, points); }
    HRESULT put_Resolution(double dpi) noexcept override { return Store(resolution_, dpi); }

private:
    double height_ = 0;
    double width_ = 0;
    double resolution_ = 0;
};

const Served<ServerLayerDescription> layerDescription(CLSID_ServerLayerDescription);
const Served<MapRequestArea> mapArea(CLSID_MapRequestArea);
const Served<MapRequestDescription> mapRequest(CLSID_MapRequestDescription);
const Served<ImageRequestType> imageType(CLSID_ImageRequestType);
const Served<ImageRequestDisplay> imageDisplay(CLSID_ImageRequestDisplay);
const Served<ImageRequestDescription> imageRequest(CLSID_ImageRequestDescription);
const Served<LegendPatchSettings> patchSettings(CLSID_LegendPatchSettings);

} // namespace

ComPtr<IEnvelope> MapRequestDescription::Extent() const
{
    const auto extent = TryGet(area, &IMapArea::get_Extent);
    const auto box = BoundsOf(extent);
    if (!box)
        throw ComFailure{Fail(E_INVALIDARG, L"The map request has no extent")};
    const auto own = SpatialReferenceOf(extent);
    return MakeEnvelope(*box, own ? own : reference);
}

std::map<long, ComPtr<ServerLayerDescription>> MapRequestDescription::Descriptions() const
{
    std::map<long, ComPtr<ServerLayerDescription>> descriptions;
    for (const auto& element : ElementsOf(layers))
    {
        if (auto* description = Implementation<ServerLayerDescription>(element))
            descriptions.emplace(description->id, description);
    }
    return descriptions;
}
