#include "layer/LegendLimit.h"
#include "mapservice/MapServerSublayerBase.h"
#include "platform/Display.h"

namespace
{

std::vector<ComPtr<IServerLegendClass>> ClassesOf(IServerLegendGroup* group)
{
    return ElementsAs<IServerLegendClass>(Get(group, &IServerLegendGroup::get_Classes));
}

ComPtr<ISymbol> MakeSwatchSymbol(IServerImage* swatch, IColor* transparentColor)
{
    constexpr double pointsPerInch = 72;
    ComPtr<IPicture> picture;
    PictureFromBytes(TryGet(swatch, &IServerImage::get_Bytes).View(), &picture);

    const auto symbol = Create<IPictureSymbol>(CLSID_PictureSymbol);
    symbol->putref_TransparentColor(transparentColor);
    if (const double dpi = Get(swatch, &IServerImage::get_Resolution); dpi > 0)
        symbol->put_Size(Get(swatch, &IServerImage::get_Width) * pointsPerInch / dpi);
    symbol->putref_Picture(As<IPictureDisp>(picture));
    return As<ISymbol>(symbol);
}

ComPtr<ILegendGroup> MakeLegendGroup(IServerLegendGroup* source, TextView layerName)
{
    const auto group = Create<ILegendGroup>(CLSID_LegendGroup);
    group->put_Heading(BString(Get(source, &IServerLegendGroup::get_Heading)));
    const auto classes = ClassesOf(source);
    for (const auto& given : classes)
    {
        const auto legendClass = Create<ILegendClass>(CLSID_LegendClass);
        // The table of contents shows the layer's name right above.
        if (const String label = Get(given, &IServerLegendClass::get_Label); classes.size() > 1 || label != layerName)
            legendClass->put_Label(BString(label));
        legendClass->put_Description(BString(Get(given, &IServerLegendClass::get_Description)));
        if (const auto swatch = TryGet(given, &IServerLegendClass::get_Swatch))
            legendClass->putref_Symbol(
                MakeSwatchSymbol(swatch, TryGet(given, &IServerLegendClass::get_TransparentColor)));
        group->AddClass(legendClass);
    }
    group->put_Editable(VARIANT_FALSE);
    return group;
}

} // namespace

HRESULT MapServerSublayerBase::get_LegendGroupCount(long* count) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(count));
    LoadServerLayerInfo();
    EnsureLegend();
    return keptLegend_ ? keptLegend_->get_Count(count) : S_OK;
}
CATCH_RETURN()

HRESULT MapServerSublayerBase::get_LegendGroup(long index, ILegendGroup** group) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(group));
    EnsureLegend();
    return keptLegend_ ? keptLegend_->get_Item(index, group) : E_FAIL;
}
CATCH_RETURN()

// The saved legend is shown until the server has answered.
void MapServerSublayerBase::EnsureLegend()
{
    if (!fetchedLegend_)
    {
        const auto infos = mapServer_ ? TryGet(Parent(), &IQuorvelImpl::get_ServerLegendInfos) : nullptr;
        ComPtr<IArray> serverGroups;
        if (!infos || FAILED(Require<IServerLegendInfos>(infos)->GetLegendGroups(layerId_, &serverGroups)))
            return;
        FetchLegend(serverGroups);
    }
    keptLegend_ = fetchedLegend_;
}

void MapServerSublayerBase::FetchLegend(IArray* serverGroups)
{
    const auto groups = ElementsAs<IServerLegendGroup>(serverGroups);
    long long classCount = 0;
    for (const auto& group : groups)
        classCount += std::ssize(ClassesOf(group));
    if (!serverGroups || classCount > MapServiceLegendLimit())
        return;

    const auto legend = Create<ILegendGroupCollection>(CLSID_LegendGroupCollection);
    for (const auto& source : groups)
    {
        const auto group = MakeLegendGroup(source, name_);
        group->put_Visible(ToVariantBool(legendVisible_));
        ThrowIfFailed(legend->Add(group));
    }
    fetchedLegend_ = legend;
}
