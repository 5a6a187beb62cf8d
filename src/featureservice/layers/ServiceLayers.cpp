/*
 * Builds the map's layers and standalone tables from the service's JSON and records them in the
 * state. The ids come from the service's own description; for each id the class is opened first,
 * because its detailed description is read through the class's helper. The service workspace must
 * therefore be open already. Each layer or table gets an edit extension with its service id, which
 * later steps use to find its class again. Reading the descriptions also fills the state's
 * capabilities.
 */
#include "featureservice/datasource/ServiceRequests.h"
#include "featureservice/layers/FeatureTemplates.h"
#include "featureservice/layers/ServiceState.h"

namespace
{

// Flags are only ever added, and unknown items are ignored. Query with Editing alone ends up
// allowing create, update and delete; Create with Editing allows create only.
void ParseCapabilities(TextView text, ServiceCapabilities& capabilities)
{
    for (const String& item : DelimitedList(text))
    {
        capabilities.canQuery |= item == L"Query";
        capabilities.canCreate |= item == L"Create";
        capabilities.canUpdate |= item == L"Update";
        capabilities.canDelete |= item == L"Delete";
        capabilities.canEdit |= item == L"Editing";
    }
    // Older services say only that they can be edited.
    if (capabilities.canEdit && !capabilities.AllowsChanges())
        capabilities.canCreate = capabilities.canUpdate = capabilities.canDelete = true;
}

// The first description that lists capabilities speaks for the whole service.
ComPtr<IJSONObject> ReadDescription(ServiceState& state, IUnknown* serviceClass)
{
    auto description = Get(DatasetHelperOf(serviceClass), &IFeatureServiceDatasetHelperImpl::get_LayerJson);
    // A description without capabilities leaves the flag set, so that the next one read can still
    // supply them.
    if (const auto text = Json::Text(description, L"capabilities"); text && state.capabilitiesUnread)
    {
        ParseCapabilities(*text, state.capabilities);
        state.capabilitiesUnread = false;
    }
    return description;
}

ComPtr<IJSONObject> ServiceJson(const ServiceState& state)
{
    const auto helper =
        Get(As<IPlugInWorkspaceAccess>(state.serviceWorkspace), &IPlugInWorkspaceAccess::get_WorkspaceHelper);
    return Get(As<IFeatureServiceWorkspaceHelperImpl>(helper), &IFeatureServiceWorkspaceHelperImpl::get_ServiceJson);
}

// Keeps the service's order. The filter applies to layers and tables alike: if it is "2" and only
// the table list holds id 2, no layer is built and one table is.
std::vector<String> IdsToBuild(const ServiceState& state, TextView list)
{
    std::vector<String> ids;
    for (IJSONObject* entry : ObjectsIn(ServiceJson(state), list))
        if (String id = Needed(Json::Text, entry, L"id"); state.layerIdFilter.empty() || id == state.layerIdFilter)
            ids.push_back(std::move(id));
    return ids;
}

// Empty texts are not written, so what the layer already has stays. Serves the group layer too,
// with the service's JSON in place of a layer's.
void SetDescriptionAndCopyright(ILayer* layer, IJSONObject* json)
{
    if (const String text = OptionalText(json, L"description"); !text.empty())
        ThrowIfFailed(Require<ILayerGeneralProperties>(layer)->put_Description(BString(text)));
    if (const String text = OptionalText(json, L"copyrightText"); !text.empty())
        ExtensionHelper::SetCopyrightText(layer, text);
}

// The caller's putName decides whether the name is stored as that of a feature class or of a
// table. The extension receives the dataset's name object, not the open class.
ComPtr<IUnknown> MakeLayerEditExtension(IUnknown* serviceClass, TextView id,
                                        HRESULT (IFeatureServiceLayerEditExtension::*putName)(IUnknown*) noexcept)
{
    const auto extension = Create<IFeatureServiceLayerEditExtension>(CLSID_FeatureServiceLayerEditExtension);
    ThrowIfFailed((extension.Get()->*putName)(Get(Require<IDataset>(serviceClass), &IDataset::get_FullName)));
    ThrowIfFailed(extension->put_ServiceLayerId(BString(id)));
    return extension;
}

void SetRendererAndTime(IFeatureLayer* layer, IFeatureClass* serviceClass, IJSONObject* description)
{
    const auto json = Json::Object(Needed(Json::Object, description, L"drawingInfo"), L"renderer");
    if (!json)
        return;
    // A renderer that cannot be converted is not an error: the layer keeps the one it has.
    if (ComPtr<IFeatureRenderer> renderer; SUCCEEDED(JSONDeserializerPlexa::ToIFeatureRenderer(json, &renderer)))
    {
        // Done before the layer receives the renderer, so that it is never handed over with
        // unadjusted fields.
        JSONDeserializerPlexa::FixServiceLayerRendererFields(serviceClass, renderer);
        Require<IFeatureLayerRendering>(layer)->putref_Renderer(renderer);
    }
    JSONDeserializerPlexa::SetupTimeInfo(As<ITimeData>(layer), Json::Object(description, L"timeInfo"));
}

// The data source has checked the extent already.
ComPtr<IFeatureLayer> MakeLayer(ServiceState& state, TextView id)
{
    const auto serviceClass = OpenServiceFeatureClass(state, id);
    const auto description = ReadDescription(state, serviceClass);

    const auto layer = Create<IFeatureLayer>(CLSID_FeatureLayer);
    ThrowIfFailed(layer->put_Name(BString(Needed(Json::Text, description, L"name"))));
    const String displayField = Needed(Json::Text, description, L"displayField");
    // The description uses the service's field name, while the class shows the validated one, so
    // the name is translated first.
    ThrowIfFailed(layer->put_DisplayField(BString(LocalFieldName(serviceClass, displayField))));
    layer->put_MinimumScale(Needed(Json::Double, description, L"minScale"));
    layer->put_MaximumScale(Needed(Json::Double, description, L"maxScale"));
    ThrowIfFailed(layer->putref_FeatureClass(serviceClass));
    SetDescriptionAndCopyright(layer, description);
    // The result is dropped on purpose of the build going on: a layer whose template lists are
    // missing is still of use.
    LoadFeatureTemplates(layer, description);
    ThrowIfFailed(Require<ILayerExtensions>(layer)->AddExtension(
        MakeLayerEditExtension(serviceClass, id, &IFeatureServiceLayerEditExtension::putref_FeatureClassName)));
    SetRendererAndTime(layer, serviceClass, description);

    return layer;
}

// Follows the steps of MakeLayer without those that need a drawn layer: scales, renderer and
// templates.
ComPtr<IStandaloneTable> MakeTable(ServiceState& state, TextView id)
{
    const auto serviceTable = OpenServiceTable(state, id);
    const auto description = ReadDescription(state, serviceTable);

    const auto table = Create<IStandaloneTable>(CLSID_StandaloneTable);
    ThrowIfFailed(table->put_Name(BString(Needed(Json::Text, description, L"name"))));
    if (const String text = OptionalText(description, L"description"); !text.empty())
        ThrowIfFailed(Require<IStandaloneTableInfo>(table)->put_Description(BString(text)));
    ThrowIfFailed(table->putref_Table(serviceTable));
    ThrowIfFailed(Require<ITableExtensions>(table)->AddExtension(
        MakeLayerEditExtension(serviceTable, id, &IFeatureServiceLayerEditExtension::putref_TableName)));
    JSONDeserializerPlexa::SetupTimeInfo(As<ITimeData>(table), Json::Object(description, L"timeInfo"));
    return table;
}

} // namespace

void BuildServiceLayers(ServiceState& state, IGroupLayer* groupLayer)
{
    SetDescriptionAndCopyright(groupLayer, ServiceJson(state));
    for (const String& id : IdsToBuild(state, L"layers"))
    {
        const auto layer = MakeLayer(state, id);
        // The group gets the layer before the state does. If a later id fails, the layers built so
        // far remain in both.
        ThrowIfFailed(groupLayer->Add(layer));
        state.layers.push_back(layer);
    }
}

std::vector<ComPtr<ITable>> BuildServiceTables(ServiceState& state)
{
    std::vector<ComPtr<ITable>> built;
    for (const String& id : IdsToBuild(state, L"tables"))
    {
        state.tables.push_back(MakeTable(state, id));
        // The state may already hold tables from before, so the new ones are collected separately.
        built.push_back(Require<ITable>(state.tables.back()));
    }
    return built;
}
