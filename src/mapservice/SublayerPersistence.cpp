#include "mapservice/MapServerSublayerBase.h"

namespace
{

constexpr short saveVersions[] = {notSaved, 4, 8, 8, 11};
constexpr short newestVersion = 11;

} // namespace

HRESULT MapServerSublayerBase::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    if (!out.WriteVersion(saveVersions))
        return out.Result();
    const short version = out.VersionFrom(saveVersions);

    out << layerId_ << name_ << visible_ << minimumScale_ << maximumScale_;
    out << option1Supported_ << option1_ << option2Supported_ << option2_;
    children_.SaveChildren(out);
    SaveLegend(out);
    out << legendItem_ << layerExtent_ << fullExtent_ << compositeFlag_ << description_;
    out << previousMinimumScale_ << previousMaximumScale_ << layerDescriptionText_ << displayField_;
    if (version >= 8)
    {
        ComPtr<ILegendGroup> firstGroup;
        if (fetchedLegend_ && SUCCEEDED(fetchedLegend_->get_Item(0, &firstGroup)))
            firstGroup->get_Visible(&legendVisible_);
        children_.SaveHiddenIds(out << definitionExpression_);
        SaveExtensions(out << legendVisible_);
    }
    if (version >= 11)
        out << time_.useTime << time_.cumulative << popupFlag_ << time_.offset << time_.offsetUnits;
    return out.Result();
}
CATCH_RETURN()

HRESULT MapServerSublayerBase::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    popupFlag_ = VARIANT_FALSE;
    const short version = in.ReadVersion(newestVersion);

    in >> layerId_ >> name_ >> visible_ >> minimumScale_ >> maximumScale_;
    in >> option1Supported_ >> option1_ >> option2Supported_ >> option2_;
    children_.LoadChildren(in);
    LoadLegend(in);
    in >> legendItem_ >> layerExtent_ >> fullExtent_ >> compositeFlag_;
    if (version >= 2)
        in >> description_;
    if (version == 2)
        in.Read<short>();
    if (version >= 3)
        in >> previousMinimumScale_ >> previousMaximumScale_;
    if (version >= 4)
        in >> layerDescriptionText_ >> displayField_;
    if (version >= 5)
        in >> definitionExpression_;
    if (version >= 6 && in)
        children_.SetHiddenIds(ReadLongArray(in));
    if (version >= 7)
        in >> legendVisible_;
    if (version >= 8)
        LoadExtensions(in);
    if (version >= 9)
        in >> time_.useTime >> time_.cumulative;
    if (version >= 10)
        in >> popupFlag_;
    if (version >= 11)
        in >> time_.offset >> time_.offsetUnits;
    return in.Result();
}
CATCH_RETURN()

void MapServerSublayerBase::SaveLegend(StreamWriter& out) const
{
    const long count = TryGet(keptLegend_, &ILegendGroupCollection::get_Count);
    out << count;
    for (long index = 0; index < count; ++index)
    {
        ComPtr<ILegendGroup> group;
        out.Check(keptLegend_->get_Item(index, &group)) << group;
    }
}

void MapServerSublayerBase::LoadLegend(StreamReader& in)
{
    if (!in)
        return;
    keptLegend_ = Create<ILegendGroupCollection>(CLSID_LegendGroupCollection);
    const long count = in.Read<long>();
    if (!in)
        throw ComFailure{E_FAIL};
    for (long index = 0; index < count && in; ++index)
    {
        if (const auto group = in.Read<ComPtr<ILegendGroup>>())
            in.Check(keptLegend_->Add(group));
    }
}
