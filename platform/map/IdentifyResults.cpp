/*
 * Holds what an identify or a find turned up, one object for each hit. Both classes are plain
 * records: whoever runs the search fills them through the put and putref methods, and whoever
 * shows the results reads them back through the getters. Nothing is computed or checked between
 * the two, so the fields agree with each other only as far as the filler makes them.
 */
#include "core/Component.h"
#include "platform/Geodatabase.h"
#include "platform/Identify.h"

namespace
{

class IdentifyResultRow final : public Component<IIdentifyResultRow, IIdentifyResult, IIdentifyResultPopup>
{
public:
    HRESULT put_LayerId(long id) noexcept override { return Store(layerId_, id); }
    HRESULT putref_Shape(IGeometry* shape) noexcept override { return Store(shape_, shape); }
    HRESULT putref_Attributes(IPropertySet* attributes) noexcept override { return Store(attributes_, attributes); }
    HRESULT put_Value(BSTR value) noexcept override { return Store(value_, value); }

    // The name shown for a row is the text given to put_Value; there is no separate name to set.
    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, value_); }
    HRESULT get_Attributes(IPropertySet** attributes) noexcept override { return Answer(attributes, attributes_); }
    HRESULT get_Shape(IGeometry** shape) noexcept override { return Answer(shape, shape_); }

    // The popup's HTML is kept as given and is not built from the attributes, so a change to those
    // leaves it as it was.
    HRESULT get_HTML(BSTR* html) noexcept override { return Answer(html, html_); }
    HRESULT put_HTML(BSTR html) noexcept override { return Store(html_, html); }

private:
    // Stays -1 until put_LayerId is called, which tells an unset id from layer 0.
    long layerId_ = -1;
    ComPtr<IGeometry> shape_;
    ComPtr<IPropertySet> attributes_;
    String value_;
    String html_;
};

class FindResult final : public Component<IFindResult2, IFindResultFeature>
{
public:
    HRESULT get_Value(BSTR* value) noexcept override { return Answer(value, value_); }
    HRESULT put_Value(BSTR value) noexcept override { return Store(value_, value); }
    HRESULT put_FoundFieldName(BSTR name) noexcept override { return Store(fieldName_, name); }
    HRESULT get_LayerName(BSTR* name) noexcept override { return Answer(name, layerName_); }
    HRESULT put_LayerName(BSTR name) noexcept override { return Store(layerName_, name); }
    // Set apart from the feature: storing a feature does not fill in the id, nor the other way
    // round.
    HRESULT get_ObjectId(long* id) noexcept override { return Answer(id, objectId_); }
    HRESULT put_ObjectId(long id) noexcept override { return Store(objectId_, id); }

    HRESULT get_Feature(IFeature** feature) noexcept override { return Answer(feature, feature_); }
    HRESULT putref_Feature(IFeature* feature) noexcept override { return Store(feature_, feature); }
    HRESULT putref_Layer(ILayer* layer) noexcept override { return Store(layer_, layer); }

private:
    String value_;
    String fieldName_;
    String layerName_;
    long objectId_ = -1;
    // A counted reference, like the layer below, so what it points to lives at least as long as
    // this result.
    ComPtr<IFeature> feature_;
    ComPtr<ILayer> layer_;
};

const Served<IdentifyResultRow> identifyResultRow(CLSID_IdentifyResultRow);
const Served<FindResult> findResult(CLSID_FindResult);

} // namespace
