#include "core/Component.h"

#include "platform/Layer.h"

namespace
{

class ExtensionProperties final
    : public ValueObject<ExtensionProperties, CLSID_ExtensionProperties, IExtensionProperties>
{
public:
    HRESULT get_Properties(IPropertySet** properties) noexcept override { return Answer(properties, properties_); }
    HRESULT putref_Properties(IPropertySet* properties) noexcept override { return Store(properties_, properties); }
    auto Values() noexcept { return std::tie(properties_); }

private:
    ComPtr<IPropertySet> properties_;
};

const Served<ExtensionProperties> extensionProperties(CLSID_ExtensionProperties);

// Interface and Item are deduced from the two getters passed in, so a caller names just the
// methods.
template <class Interface, class Item>
std::vector<ComPtr<Item>> ItemsOf(IUnknown* object, HRESULT (Interface::*getCount)(long*) noexcept,
                                  HRESULT (Interface::*getItem)(long, Item**) noexcept)
{
    std::vector<ComPtr<Item>> items;
    const auto list = As<Interface>(object);
    // The loop relies on a count of 0 for an object that lacks Interface, because list is null
    // then. Items that fail or come back null are skipped, so a position in the result need not be
    // the index in the source.
    for (long index = 0, count = TryGet<Interface>(list, getCount); index < count; ++index)
        if (ComPtr<Item> item; SUCCEEDED((list.Get()->*getItem)(index, &item)) && item)
            items.push_back(std::move(item));
    return items;
}

} // namespace

// Direct children only; a layer that is not composite has none. CollectParents goes deeper by
// recursion.
std::vector<ComPtr<ILayer>> ChildrenOf(IUnknown* layer)
{
    return ItemsOf(layer, &ICompositeLayer::get_Count, &ICompositeLayer::get_Layer);
}

std::vector<ComPtr<IUnknown>> ExtensionsOf(IUnknown* layer)
{
    return ItemsOf(layer, &ILayerExtensions::get_ExtensionCount, &ILayerExtensions::get_Extension);
}

HRESULT ExtensionHelper::SaveExtensions(std::span<const ComPtr<IUnknown>> extensions, IStream* stream,
                                        BOOL clearDirty) noexcept
try
{
    std::vector<ComPtr<IUnknown>> persistent(extensions.begin(), extensions.end());
    // Removes what cannot write itself to a stream, nulls included, so the stream holds persistent
    // objects only. It works on a copy, and the caller's list keeps them all.
    std::erase_if(persistent, [](IUnknown* extension) { return !As<IPersistStream>(extension); });
    return (StreamWriter(stream, clearDirty) << persistent).Result();
}
CATCH_RETURN()

HRESULT ExtensionHelper::LoadExtensions(std::vector<ComPtr<IUnknown>>& extensions, IStream* stream) noexcept
{
    RETURN_IF_FAILED((StreamReader(stream) >> extensions).Result());
    // An extension that an older document cannot hold was saved as null.
    std::erase_if(extensions, [](IUnknown* extension) { return !extension; });
    return S_OK;
}

HRESULT ExtensionHelper::SetCopyrightText(ILayer* layer, TextView text) noexcept
try
{
    // Writes into each extension that offers a property set. A layer built on HostLayer starts
    // with one, so the text has a place to go unless that extension was removed.
    for (const auto& extension : ExtensionsOf(layer))
        SetProperty(TryGet(As<IExtensionProperties>(extension), &IExtensionProperties::get_Properties),
                    L"CopyrightText", text);
    return S_OK;
}
CATCH_RETURN()

std::vector<ComPtr<ILayer>> CollectParents(ILayer* root, ILayer* layer)
{
    for (const auto& child : ChildrenOf(root))
    {
        std::vector<ComPtr<ILayer>> parents = CollectParents(child, layer);
        // Either the layer lies deeper, or this child is the layer itself. For a root G that holds
        // H, which holds L, the inner call returns {H} and the outer one {H, G}: nearest parent
        // first, root last.
        if (!parents.empty() || IsSameObject(child, layer))
        {
            parents.emplace_back(root);
            return parents;
        }
    }
    // Empty when the layer is not below root, which includes the case where it is root.
    return {};
}
