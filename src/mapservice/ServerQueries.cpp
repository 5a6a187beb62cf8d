#include "mapservice/ServerQueries.h"

#include "framework/SafeArray.h"
#include "mapservice/SublayerTree.h"
#include "platform/Display.h"
#include "platform/Geodatabase.h"
#include "plexa/ClassIds.h"
#include "rest/ProxyFeature.h"

#include <set>

namespace
{

constexpr GUID identifyObjectCategory = Guid("997E7AC0-D353-11D2-8CD0-00C04F5B951E");
constexpr long defaultImageSize = 1000;

ComPtr<ILongArray> LayerIdsOf(const RequestContext& context)
{
    return MakeLongArray(std::span(&context.layerId, 1));
}

std::vector<ComPtr<IIdentifyResult>> Identify(IGeometry* geometry, const RequestContext& context, long tolerance,
                                              IdentifyOption option)
{
    if (!geometry || !context.server || !context.map)
        throw ComFailure{E_POINTER};
    ComPtr<IArray> rows;
    ThrowIfFailed(context.server->Identify(context.map, context.display, geometry, tolerance, option,
                                           LayerIdsOf(context), &rows));
    return ElementsAs<IIdentifyResult>(rows);
}

bool OfferLayer(IUnknown* identifyObject, ILayer* layer) noexcept
{
    const auto object = As<IIdentifyObj>(identifyObject);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    return object && SUCCEEDED(object->AcceptLayer(layer, &accepted)) && accepted;
}

// The host may have a class of its own for showing this layer's features.
CLSID ChooseIdentifyObjectClass(ILayer* layer)
{
    for (const CLSID& clsid : ClassesInCategory(identifyObjectCategory))
    {
        ComPtr<IIdentifyObject> candidate;
        if (SUCCEEDED(Create(clsid, &candidate)) && OfferLayer(candidate, layer))
            return clsid;
    }
    return CLSID_SimpleMapServerIdentifyObject;
}

ComPtr<IIdentifyObject> MakeIdentifyObject(REFCLSID clsid, IIdentifyResult* row, ILayer* layer)
{
    const auto object = Create<IIdentifyObject>(clsid);
    OfferLayer(object, layer);
    object->put_Name(BString(Get(row, &IIdentifyResult::get_Name)));
    if (const auto holder = As<IMapServerIdentifyObject>(object))
        holder->putref_Row(row);
    else
        object->putref_Fields(Get(row, &IIdentifyResult::get_Attributes));
    return object;
}

ComPtr<IFindResult2> MakeFindResult(IServerFindResult* found, ILayer* layer)
{
    const long objectId = Get(found, &IServerFindResult::get_ObjectId);
    const auto result = Create<IFindResult2>(CLSID_FindResult);
    result->put_Value(BString(Get(found, &IServerFindResult::get_Value)));
    result->put_FoundFieldName(BString(Get(found, &IServerFindResult::get_FoundFieldName)));
    result->put_LayerName(BString(Get(layer, &ILayer::get_Name)));
    result->put_ObjectId(objectId);

    const auto feature = Require<IFindResultFeature>(result);
    feature->putref_Layer(layer);
    feature->putref_Feature(MakeProxyFeature(objectId, Get(found, &IServerFindResult::get_Shape),
                                             Get(found, &IServerFindResult::get_Attributes)));
    return result;
}

ComPtr<ISpatialReference> GeographicSystemOf(ISpatialReference* reference)
{
    if (const auto geographic = As<IGeographicCoordinateSystem>(reference))
        return geographic;
    return TryGet(As<IProjectedCoordinateSystem>(reference),
                  &IProjectedCoordinateSystem::get_GeographicCoordinateSystem);
}

ComPtr<IUnknown> FindDatumTransformation(ISpatialReference* from, ISpatialReference* to)
{
    const auto source = Create<IDatumTransformationSource>(CLSID_SpatialReferenceFactory);
    ComPtr<IUnknown> transformation;
    long direction = 0;
    if (const auto known = TryGet(source, &IDatumTransformationSource::get_DatumTransformations))
        known->Find(from, to, &direction, &transformation);
    return transformation;
}

} // namespace

HRESULT IdentifyOnServer(IGeometry* geometry, const RequestContext& context, IArray** results)
{
    RETURN_IF_FAILED(ClearOut(results));
    EnsureImageSize(context.display, 1);
    const auto rows = Identify(geometry, context, identifyTolerance, IdentifyOption::AllFeatures);
    if (rows.empty())
        return S_FALSE;

    const CLSID clsid = ChooseIdentifyObjectClass(context.layer);
    std::vector<ComPtr<IUnknown>> objects;
    for (const auto& row : rows)
        objects.push_back(MakeIdentifyObject(clsid, row, context.layer));
    return Answer(results, MakeArray(objects));
}

HRESULT FindOnServer(BSTR text, VARIANT_BOOL contains, const VARIANT& fields, const RequestContext& context,
                     IArray** results)
{
    RETURN_IF_FAILED(ClearOut(results));
    if (!context.server || !context.layer)
        return E_POINTER;
    EnsureImageSize(context.display, defaultImageSize);
    const BString fieldList(Join(SafeArray(fields).Texts(), L","));
    ComPtr<IArray> found;
    RETURN_IF_FAILED(context.server->Find(context.map, context.display, text, contains, fieldList,
                                          FindOption::AllFeatures, LayerIdsOf(context), &found));

    std::vector<ComPtr<IUnknown>> objects;
    for (const auto& item : ElementsAs<IServerFindResult>(found))
        objects.push_back(MakeFindResult(item, context.layer));
    return Answer(results, MakeArray(objects));
}

Variant GetLayerSearchFields(IQuorvelImpl2* parent, long layerId)
{
    const auto info = FindLayerInfo(LayerInfosOf(Get(parent, &IQuorvelImpl::get_MapServerInfo)), layerId);
    const auto names = ElementsOf(TryGet(info, &IServerLayerInfo::get_FieldNames));
    const auto aliases =
        ElementsOf(TryGet(As<IServerLayerFieldAliases>(info), &IServerLayerFieldAliases::get_FieldAliases));

    std::vector<String> texts;
    std::set<String, LessNoCase> seen;
    for (size_t index = 0; index < names.size(); ++index)
    {
        const String& text = aliases.size() == names.size() && !aliases[index].empty() ? aliases[index] : names[index];
        if (seen.insert(text).second)
            texts.push_back(text);
    }
    return texts.empty() ? Variant() : SafeArray::ToVariant(texts);
}

HRESULT QueryHtmlPopups(IGeometry* geometry, const RequestContext& context, const PopupQuery& query,
                        IStringArray** names, IStringArray** pages, IArray** shapes)
{
    RETURN_IF_FAILED(ClearOut(names));
    RETURN_IF_FAILED(ClearOut(pages));
    auto rows = Identify(geometry, context, query.tolerance, query.option);
    if (rows.empty())
        return S_FALSE;
    if (query.maximumCount != PopupQuery::all)
        rows.resize(std::clamp<long>(query.maximumCount, 0, std::ssize(rows)));

    std::vector<String> nameList;
    std::vector<String> pageList;
    std::vector<ComPtr<IUnknown>> shapeList;
    for (const auto& row : rows)
    {
        nameList.push_back(TryGet(row, &IIdentifyResult::get_Name));
        pageList.push_back(TryGet(As<IIdentifyResultPopup>(row), &IIdentifyResultPopup::get_HTML));
        shapeList.push_back(TryGet(row, &IIdentifyResult::get_Shape));
    }
    const auto nameArray = MakeStringArray(nameList);
    const auto pageArray = MakeStringArray(pageList);
    if (shapes)
        Answer(shapes, MakeArray(shapeList));
    Answer(names, nameArray);
    return Answer(pages, pageArray);
}

void PrepareIdentifyGeometry(IDisplay* display, const RequestContext& context)
{
    if (!display || !context.map || !context.display)
        return;
    const auto transformation = Get(display, &IDisplay::get_DisplayTransformation);
    auto area = As<IMapExtent>(TryGet(context.map, &IMapRequestDescription::get_MapArea));
    if (!area)
        area = Create<IMapExtent>(CLSID_MapRequestArea);
    area->putref_Extent(Get(transformation, &IDisplayTransformation::get_VisibleBounds));
    context.map->putref_MapArea(area);

    const RECT frame = Get(transformation, &IDisplayTransformation::get_DeviceFrame);
    context.display->put_Height(frame.bottom - frame.top);
    context.display->put_Width(frame.right - frame.left);
    context.display->put_Resolution(
        TryGet(As<IOutputTransformation>(transformation), &IOutputTransformation::get_OutputResolution));
}

void EnsureImageSize(IImageRequestDisplay* display, long pixels)
{
    if (display && Get(display, &IImageRequestDisplay::get_Height) == 0)
        display->put_Height(pixels);
    if (display && Get(display, &IImageRequestDisplay::get_Width) == 0)
        display->put_Width(pixels);
}

bool ProjectToServiceSpatialReference(ISpatialReference* service, ISpatialReference* current,
                                      IMapRequestDescription* map)
{
    if (CompareDatums(current, service))
        return false;
    const auto transformation = FindDatumTransformation(GeographicSystemOf(service), GeographicSystemOf(current));
    const auto request = As<IMapRequestTransformation>(map);
    return transformation && request && SUCCEEDED(request->putref_DatumTransformation(transformation));
}
