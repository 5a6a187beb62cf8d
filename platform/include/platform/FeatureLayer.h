// The host's own layers and tables, which show the data of a workspace.
#pragma once

#include "platform/Geodatabase.h"
#include "platform/Json.h"
#include "platform/Layer.h"

// Also answers ICompositeLayer, ILayerGeneralProperties, ILayerExtensions and IGeoDataset.
inline constexpr CLSID CLSID_GroupLayer = Guid("EDAD6647-1810-11D1-86AE-0000F8751720");

struct COM_INTERFACE(IGroupLayer, ILayer, "EDAD6644-1810-11D1-86AE-0000F8751720")
{
    virtual HRESULT Add(ILayer* layer) noexcept = 0;
};

// Feature layers and standalone tables answer IDataLayer, ITimeData and the two relationship interfaces below. A
// document holds the name of their data, which is opened when it is first asked for.
//
// The layer also answers ILayerGeneralProperties, ILayerExtensions and IGeoDataset.
inline constexpr CLSID CLSID_FeatureLayer = Guid("E663A651-8AAD-11D0-BEC7-00805F7C4268");

struct COM_INTERFACE(IFeatureLayer, ILayer, "40A9E885-5533-11D0-98BE-00805F7CED21")
{
    virtual HRESULT get_FeatureClass(IFeatureClass** featureClass) noexcept = 0;
    virtual HRESULT putref_FeatureClass(IFeatureClass* featureClass) noexcept = 0;
    virtual HRESULT put_DisplayField(BSTR field) noexcept = 0;
};

// Chooses a feature's colour: one for all, or by the value of a field.
struct COM_INTERFACE(IFeatureRenderer, IUnknown, "84B1E6A3-2C5F-49D7-A0E8-6F93D52B7C14")
{
    // Empty for a renderer with one symbol.
    virtual HRESULT get_Field(BSTR* field) noexcept = 0;
    virtual HRESULT put_Field(BSTR field) noexcept = 0;
    virtual HRESULT GetColor(VARIANT value, COLORREF* color) noexcept = 0;
};

struct COM_INTERFACE(IFeatureLayerRendering, IUnknown, "E156D7E5-22AF-11D3-9F99-00C04F6BC78E")
{
    virtual HRESULT putref_Renderer(IFeatureRenderer* renderer) noexcept = 0;
};

// Also an ITable, over its table.
inline constexpr CLSID CLSID_StandaloneTable = Guid("EE7C5047-E3DB-11D3-A096-00C04F6BC626");

struct COM_INTERFACE(IStandaloneTable, IUnknown, "FFC6B179-E3EC-11D3-A096-00C04F6BC626")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT put_Name(BSTR name) noexcept = 0;
    virtual HRESULT get_Table(ITable** table) noexcept = 0;
    virtual HRESULT putref_Table(ITable* table) noexcept = 0;
};

struct COM_INTERFACE(IStandaloneTableInfo, IUnknown, "085FF932-0921-4752-A2C7-34ABBC48FBE4")
{
    virtual HRESULT put_Description(BSTR description) noexcept = 0;
};

struct COM_INTERFACE(ITableExtensions, IUnknown, "5E0CB456-F494-4C34-9396-1197C3AFA734")
{
    virtual HRESULT get_ExtensionCount(long* count) noexcept = 0;
    virtual HRESULT get_Extension(long index, IUnknown** extension) noexcept = 0;
    virtual HRESULT AddExtension(IUnknown* extension) noexcept = 0;
};

// The first extension of a layer or standalone table that answers the interface, or null.
template <class Interface>
ComPtr<Interface> FindExtension(IUnknown* layerOrTable)
{
    std::vector<ComPtr<IUnknown>> extensions = ExtensionsOf(layerOrTable);
    const auto table = As<ITableExtensions>(layerOrTable);
    for (long index = 0; index < TryGet(table, &ITableExtensions::get_ExtensionCount); ++index)
        ThrowIfFailed(table->get_Extension(index, &extensions.emplace_back()));

    for (IUnknown* extension : extensions)
        if (auto found = As<Interface>(extension))
            return found;
    return nullptr;
}

struct COM_INTERFACE(IRelationshipCollection, IUnknown, "741D6114-FB6B-11D3-ADF5-00C04FA33A15")
{
    virtual HRESULT get_RelationshipClasses(IEnumRelationshipClass** classes) noexcept = 0;
};

struct COM_INTERFACE(IRelationshipClassSink, IUnknown, "B725DE95-FF76-11D3-A0B5-00C04F6BC626")
{
    virtual HRESULT AddRelationshipClass(IRelationshipClass* relationshipClass) noexcept = 0;
    virtual HRESULT RemoveRelationshipClass(IRelationshipClass* relationshipClass) noexcept = 0;
    virtual HRESULT RemoveAllRelationshipClasses() noexcept = 0;
};

// What an editor starts a new feature from.
struct COM_INTERFACE(IFeatureTemplate, IUnknown, "6D0F93B2-E748-4A5C-91D6-B82A47C3E05F")
{
    virtual HRESULT get_Name(BSTR* name) noexcept = 0;
    virtual HRESULT put_Description(BSTR description) noexcept = 0;
    virtual HRESULT put_Hidden(VARIANT_BOOL hidden) noexcept = 0;
    // The null identifier for no tool.
    virtual HRESULT get_Tool(CLSID* tool) noexcept = 0;
    virtual HRESULT put_Tool(const CLSID* tool) noexcept = 0;
    virtual HRESULT GetDefaultValue(BSTR field, VARIANT* value) noexcept = 0;
    virtual HRESULT SetDefaultValue(BSTR field, VARIANT value) noexcept = 0;
};

inline constexpr CLSID CLSID_FeatureTemplateFactory = Guid("09876368-3969-40F4-BF3A-60805EB29598");

struct COM_INTERFACE(IFeatureTemplateFactory, IUnknown, "A423E23D-A43B-42B0-9815-1CB559F5A2E8")
{
    virtual HRESULT Create(BSTR name, ILayer* layer, IFeatureTemplate** featureTemplate) noexcept = 0;
};

// A layer extension.
inline constexpr CLSID CLSID_FeatureTemplateSet = Guid("A0162E85-E170-4B10-A370-CEE08D8D4B8C");

struct COM_INTERFACE(IFeatureTemplateSet, IUnknown, "000F7E24-8470-40C7-B0C1-8D2E8C33A619")
{
    virtual HRESULT get_Count(long* count) noexcept = 0;
    virtual HRESULT get_Template(long index, IFeatureTemplate** featureTemplate) noexcept = 0;
};

struct COM_INTERFACE(IFeatureTemplateSetEdit, IUnknown, "D06CB85E-F42C-4B1C-9807-B796A5CCF069")
{
    virtual HRESULT Add(IFeatureTemplate* featureTemplate) noexcept = 0;
};

namespace JSONDeserializerPlexa
{
// Keeps the colours of a "simple" or "uniqueValue" renderer; any other draws in the colour of its default symbol.
PLATFORM_API HRESULT ToIFeatureRenderer(IJSONObject* json, IFeatureRenderer** renderer) noexcept;
// Gives the renderer's field the name that it has in the class, where the service's was not valid.
PLATFORM_API HRESULT FixServiceLayerRendererFields(IFeatureClass* featureClass, IFeatureRenderer* renderer) noexcept;
// From a layer's "timeInfo", or null for a layer or table without time.
PLATFORM_API HRESULT SetupTimeInfo(ITimeData* layerOrTable, IJSONObject* timeInfo) noexcept;
} // namespace JSONDeserializerPlexa

namespace MapServiceHelpers
{
// "tolmRelCardinalityOneToOne" and "tolmRelCardinalityManyToMany"; anything else is one to many.
PLATFORM_API Cardinality ConvertXMLStringToCardinalityType(TextView text) noexcept;
} // namespace MapServiceHelpers
