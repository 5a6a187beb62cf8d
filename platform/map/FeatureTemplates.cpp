/*
 * Implements the feature templates of a layer as COM objects: the template itself, a factory that
 * makes one from a name, and an indexed set of them. The factory hands out a template that has its
 * name; callers then fill in the description, tool and default values through its interface and
 * can add it to a set. The classes sit in an unnamed namespace, so other code reaches them through
 * their interfaces and the Served objects at the end.
 */
#include "map/MapMembers.h"

namespace
{

constexpr CLSID CLSID_FeatureTemplate = Guid("98C4E05B-3D71-4A86-B2F9-7A15D8C63E20");

class FeatureTemplate final : public ValueObject<FeatureTemplate, CLSID_FeatureTemplate, IFeatureTemplate>
{
public:
    explicit FeatureTemplate(TextView name = {}) : name_(name) {}

    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT put_Description(BSTR description) noexcept override { return Store(description_, description); }
    HRESULT put_Hidden(VARIANT_BOOL hidden) noexcept override { return Store(hidden_, hidden); }
    HRESULT get_Tool(CLSID* tool) noexcept override { return Answer(tool, tool_); }
    // The tool arrives by pointer, so null is refused with E_POINTER and the former tool stays.
    HRESULT put_Tool(const CLSID* tool) noexcept override { return tool ? Store(tool_, *tool) : E_POINTER; }

    HRESULT GetDefaultValue(BSTR field, VARIANT* value) noexcept override
    {
        // No property set exists until a default is first stored; before that, a request for any
        // field answers E_FAIL.
        return defaults_ ? defaults_->GetProperty(field, value) : E_FAIL;
    }

    HRESULT SetDefaultValue(BSTR field, VARIANT value) noexcept override
    {
        // Made on the first call only, since a new set on a later call would lose the defaults
        // stored before.
        RETURN_IF_FAILED(defaults_ ? S_OK : Create(CLSID_PropertySet, &defaults_));
        return defaults_->SetProperty(field, value);
    }

    auto Values() noexcept { return std::tie(name_, description_, hidden_, tool_, defaults_); }

private:
    String name_;
    String description_;
    bool hidden_ = true;
    CLSID tool_{};
    ComPtr<IPropertySet> defaults_;
};

class FeatureTemplateFactory final : public Component<IFeatureTemplateFactory>
{
public:
    // The template does not keep the layer, which will own it.
    HRESULT Create(BSTR name, ILayer* layer, IFeatureTemplate** featureTemplate) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(featureTemplate));
        // The layer is only tested for null. Making the template can throw, which CATCH_RETURN
        // turns into a result code.
        return layer ? Answer(featureTemplate, Make<FeatureTemplate>(name)) : E_INVALIDARG;
    }
    CATCH_RETURN()
};

class FeatureTemplateSet final
    : public ValueObject<FeatureTemplateSet, CLSID_FeatureTemplateSet, IFeatureTemplateSet, IFeatureTemplateSetEdit>
{
public:
    HRESULT get_Count(long* count) noexcept override { return Answer(count, templates_.items.size()); }
    HRESULT get_Template(long index, IFeatureTemplate** out) noexcept override { return templates_.At(index, out); }
    HRESULT Add(IFeatureTemplate* featureTemplate) noexcept override { return templates_.Add(featureTemplate); }

    auto Values() noexcept { return std::tie(templates_); }

private:
    // Keeps the order of adding. A null template is refused with E_INVALIDARG, and an index out of
    // range gives DISP_E_BADINDEX.
    ObjectList<IFeatureTemplate> templates_;
};

const Served<FeatureTemplate> featureTemplateClass(CLSID_FeatureTemplate);
const Served<FeatureTemplateFactory> featureTemplateFactory(CLSID_FeatureTemplateFactory);
const Served<FeatureTemplateSet> featureTemplateSet(CLSID_FeatureTemplateSet);

} // namespace
