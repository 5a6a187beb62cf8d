/*
 * Writes a sublayer to a stream and reads it back, field by field in one fixed order that both
 * methods must share. Children and legend go along as they stand, and so do the web map
 * description and time options as JSON. Fields added in later versions are read only if the
 * stream's version has them; otherwise the member keeps its value or is derived.
 */
#include "platform/MapJson.h"
#include "rest/MapServerRESTSubLayer.h"

using JSONSerializerPlexa::LoadJSON;
using JSONSerializerPlexa::SaveJSON;

namespace
{
// A new field needs a higher number here, a place at the end of Save and a matching version test
// at the end of Load.
constexpr short streamVersion = 7;
constexpr short saveVersions[] = {notSaved, notSaved, notSaved, notSaved, notSaved, streamVersion};
} // namespace

HRESULT MapServerRESTSubLayer::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    if (!out.WriteVersion(saveVersions))
        return out.Result();
    // The user may have switched the group since it was built, so its current state is fetched
    // before the fields are written.
    if (ComPtr<ILegendGroup> group; SUCCEEDED(get_LegendGroup(0, &group)) && group)
        group->get_Visible(&legendGroupState_);

    out << layerId_ << visible_ << layerExtent_ << storedFlag1_ << storedText_ << legendGroupState_;
    out << useTime_ << timeDataCumulative_ << timeOffset_ << timeOffsetUnits_;
    out << name_ << minimumScale_ << maximumScale_ << extent_ << description_;
    SaveSubLayers(SaveExtensions(out) << storedFlag2_);
    // A saved legend is never asked for again.
    out << timeInterval_ << timeIntervalUnits_ << (legendUnanswered_ ? nullptr : legendGroups_.Get());
    SaveJSON(out, webMapLayer_) << definitionExpression_ << displayField_ << hasSubLayers_ << copyrightText_;
    SaveJSON(out, timeOptions_) << hasTimeInfo_;
    return out.Result();
}
CATCH_RETURN()

HRESULT MapServerRESTSubLayer::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    const short version = in.ReadVersion(streamVersion);
    in >> layerId_ >> visible_ >> layerExtent_ >> storedFlag1_ >> storedText_ >> legendGroupState_;
    in >> useTime_ >> timeDataCumulative_ >> timeOffset_ >> timeOffsetUnits_;
    in >> name_ >> minimumScale_ >> maximumScale_ >> extent_ >> description_;
    // Stops here on a failed read, before children are created from what follows.
    if (!(LoadExtensions(in) >> storedFlag2_))
        return in.Result();

    // Streams before version 3 hold the children without class identifiers. The count is kept
    // because streams before version 4 have no hasSubLayers_ of their own.
    const long childCount = LoadSubLayers(in, parent_, version >= 3);
    in >> timeInterval_ >> timeIntervalUnits_ >> legendGroups_;
    // Save writes null in place of an unanswered legend, so a collection that comes back was a
    // real answer.
    legendUnanswered_ = false;
    LoadJSON(in, webMapLayer_);
    if (version >= 2)
        in >> definitionExpression_;
    if (version >= 4)
        in >> displayField_ >> hasSubLayers_;
    else
        hasSubLayers_ = ToVariantBool(childCount > 0);
    if (version >= 5)
        in >> copyrightText_;
    if (version >= 6)
        LoadJSON(in, timeOptions_);
    if (version >= 7)
        in >> hasTimeInfo_;
    return in.Result();
}
CATCH_RETURN()
