#include "featureservice/layers/FeatureTemplates.h"

#include "featureservice/layers/ServiceState.h"

namespace
{

constexpr std::pair<TextView, const wchar_t*> editorTools[] = {
    {L"tolmFeatureEditToolPoint", L"tolmEditor.PointFeatureTool.1"},
    {L"tolmFeatureEditToolLine", L"tolmEditor.LineFeatureTool.1"},
    {L"tolmFeatureEditToolPolygon", L"tolmEditor.PolygonFeatureTool.1"},
    {L"tolmFeatureEditToolAutoCompletePolygon", L"tolmEditor.AutoCompletePolygonFeatureTool.1"},
    {L"tolmFeatureEditToolCircle", L"tolmEditor.CircleTool.1"},
    {L"tolmFeatureEditToolEllipse", L"tolmEditor.EllipseTool.1"},
    {L"tolmFeatureEditToolRectangle", L"tolmEditor.RectangleTool.1"},
    {L"tolmFeatureEditToolFreehand", L"tolmEditor.FreehandFeatureTool.1"},
};

// Null for a tool that the editor does not have.
const wchar_t* DrawingToolToProgID(TextView drawingTool) noexcept
{
    for (const auto& [name, progId] : editorTools)
        if (name == drawingTool)
            return progId;
    return nullptr;
}

// Null for a template that lacks a piece.
ComPtr<IFeatureTemplate> ReadTemplate(IFeatureLayer* layer, IJSONObject* json)
{
    const auto name = Json::Text(json, L"name");
    const auto description = Json::Text(json, L"description");
    const auto attributes = Json::Object(Json::Object(json, L"prototype"), L"attributes");
    const auto drawingTool = Json::Text(json, L"drawingTool");
    if (!name || !description || !attributes || !drawingTool)
        return nullptr;

    ComPtr<IFeatureTemplate> made;
    ThrowIfFailed(Create<IFeatureTemplateFactory>(CLSID_FeatureTemplateFactory)->Create(BString(*name), layer, &made));
    ThrowIfFailed(made->put_Description(BString(*description)));
    const auto serviceClass = Get(layer, &IFeatureLayer::get_FeatureClass);
    for (const auto& [field, value] : Json::Members(attributes))
        made->SetDefaultValue(BString(LocalFieldName(serviceClass, field)), value);

    CLSID tool;
    if (const wchar_t* progId = DrawingToolToProgID(*drawingTool); progId && SUCCEEDED(CLSIDFromProgID(progId, &tool)))
        made->put_Tool(&tool);
    return made;
}

// An incomplete template ends its list.
void LoadFeatureTemplateArray(IFeatureLayer* layer, IJSONArray* templates, IFeatureTemplateSetEdit* set)
{
    for (const Variant& element : Json::Values(templates))
    {
        const auto made = ReadTemplate(layer, As<IJSONObject>(ObjectOf(element)));
        if (!made)
            return;
        ThrowIfFailed(set->Add(made));
        made->put_Hidden(VARIANT_FALSE);
    }
}

} // namespace

HRESULT LoadFeatureTemplates(IFeatureLayer* layer, IJSONObject* layerDescription) noexcept
try
{
    const auto types = Json::Array(layerDescription, L"types");
    if (!types)
        return E_FAIL;
    std::vector<Variant> owners = Json::Values(types);
    if (owners.empty())
        owners.emplace_back(layerDescription);

    const auto set = Create<IFeatureTemplateSetEdit>(CLSID_FeatureTemplateSet);
    for (const Variant& owner : owners)
    {
        const auto templates = Json::Array(As<IJSONObject>(ObjectOf(owner)), L"templates");
        if (!templates)
            return E_FAIL;
        LoadFeatureTemplateArray(layer, templates, set);
    }
    return Require<ILayerExtensions>(layer)->AddExtension(set);
}
CATCH_RETURN()
