// What the host's own layers and standalone tables are built from.
#pragma once

#include "core/Component.h"
#include "core/LayerProperties.h"
#include "geodatabase/ListEnumerator.h"
#include "geodatabase/NamedData.h"
#include "platform/FeatureLayer.h"
#include "platform/Time.h"

// The objects of a layer or table, indexed as COM's lists are. Null is never among them.
template <class Item>
struct ObjectList
{
    std::vector<ComPtr<Item>> items;

    // ssize is signed like the index, so a negative index compares as negative instead of turning
    // into a huge number.
    bool Holds(long index) const noexcept { return index >= 0 && index < std::ssize(items); }

    HRESULT At(long index, Item** item) const noexcept
    {
        // Cleared first, so the output does not keep an old pointer when the index is bad.
        RETURN_IF_FAILED(ClearOut(item));
        return Holds(index) ? Answer(item, items[index]) : DISP_E_BADINDEX;
    }

    HRESULT Add(Item* item) noexcept
    try
    {
        // Keeps null out of the list, which lets loops over items call methods without a test.
        // Duplicates are allowed.
        if (!item)
            return E_INVALIDARG;
        items.emplace_back(item);
        return S_OK;
    }
    CATCH_RETURN()

    friend StreamWriter& operator<<(StreamWriter& out, const ObjectList& list) noexcept
    try
    {
        // SaveExtensions takes a span of IUnknown pointers, so the items are copied into such a
        // list, whatever their type. It writes only those that can persist, so a loaded list may
        // be shorter than the saved one.
        const std::vector<ComPtr<IUnknown>> objects(list.items.begin(), list.items.end());
        // A stream that has already failed is passed through untouched, which keeps its first
        // error.
        return out ? out.Check(ExtensionHelper::SaveExtensions(objects, out.Stream(), out.ClearDirty())) : out;
    }
    catch (...)
    {
        return out.Check(ResultFromCaughtException());
    }

    friend StreamReader& operator>>(StreamReader& in, ObjectList& list) noexcept
    {
        in >> list.items;
        // Objects can be read back as null; removing them restores the rule that the list holds
        // none.
        std::erase_if(list.items, [](Item* item) { return !item; });
        return in;
    }
};

// Mix-in: the extensions of a layer or of a table.
template <class Extensions>
class ExtensionList : public Extensions
{
public:
    using Interface = Extensions;

    HRESULT get_ExtensionCount(long* count) noexcept override { return Answer(count, extensions_.items.size()); }
    HRESULT get_Extension(long index, IUnknown** out) noexcept override { return extensions_.At(index, out); }
    HRESULT AddExtension(IUnknown* extension) noexcept override { return extensions_.Add(extension); }

protected:
    ObjectList<IUnknown> extensions_;
};

// What every layer has. It starts with the extension that holds its properties, such as the copyright text.
template <class Base, class Layer>
class HostLayer : public Extends<Base, LayerProperties<Layer>, ILayerGeneralProperties, ExtensionList<ILayerExtensions>,
                                 IGeoDataset>
{
public:
    HostLayer()
    {
        // The constructor throws if any of these steps fails, so a layer that exists has a
        // property set for SetCopyrightText to write to.
        const auto extension = Create<IExtensionProperties>(CLSID_ExtensionProperties);
        ThrowIfFailed(extension->putref_Properties(Create<IPropertySet>(CLSID_PropertySet)));
        ThrowIfFailed(this->AddExtension(extension));
    }

    // get_Extent comes from the derived layer, so a layer has one place that works out its extent.
    HRESULT get_LayerExtent(IEnvelope** extent) noexcept override { return this->get_Extent(extent); }
    HRESULT get_DrawPhases(long* phases) noexcept override { return Answer(phases, geographyPhase); }
    // It projects as it draws.
    HRESULT putref_SpatialReference(ISpatialReference*) noexcept override { return S_OK; }

    HRESULT get_SpatialReference(ISpatialReference** reference) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(reference));
        ComPtr<IEnvelope> extent;
        RETURN_IF_FAILED(this->get_Extent(&extent));
        // The layer stores no reference of its own: it reports that of its extent, so the answer
        // can change as the content does.
        return Answer(reference, SpatialReferenceOf(extent));
    }

    // No earlier limits are remembered; the current ones are given, here and in the next method.
    HRESULT get_PreviousMinimumScale(double* scale) noexcept override { return this->get_MinimumScale(scale); }
    HRESULT get_PreviousMaximumScale(double* scale) noexcept override { return this->get_MaximumScale(scale); }
    HRESULT get_Description(BSTR* description) noexcept override { return Answer(description, description_); }
    HRESULT put_Description(BSTR description) noexcept override { return Store(description_, description); }

    HRESULT RemoveExtension(long index) noexcept override
    {
        // The index must be checked before the erase, which is undefined for a position outside
        // the vector. The extensions after the removed one move down by one.
        if (!this->extensions_.Holds(index))
            return DISP_E_BADINDEX;
        this->extensions_.items.erase(this->extensions_.items.begin() + index);
        return S_OK;
    }

protected:
    auto LayerValues() noexcept
    {
        // References to the common state, for a derived class to join with its own in Values(), as
        // GroupLayer does with tuple_cat.
        return std::tie(this->name_, description_, this->minimumScale_, this->maximumScale_, this->visible_,
                        this->extensions_);
    }

    // The minimum scale is the one furthest out; 0 is no limit.
    bool ShowsAt(double scale) const noexcept
    {
        // Scales are denominators, so further out means a larger number. With a minimum of 50000
        // and a maximum of 1000, 25000 shows, while 100000 and 500 do not. A maximum of 0 needs no
        // test of its own, as a scale is never below it.
        return this->visible_ && (this->minimumScale_ <= 0 || scale <= this->minimumScale_) &&
               scale >= this->maximumScale_;
    }

private:
    String description_;
};

// The part of a layer or table that the platform's JSON reader sets.
struct TimeSettings
{
    bool hasTime = false;
    bool useTime = false;
    ComPtr<ITimeExtent> timeExtent;
};

// What shows the data of one table.
template <class Base>
class DataView : public Extends<Base, IDataLayer, ITimeData2, IRelationshipCollection, IRelationshipClassSink>,
                 public TimeSettings
{
public:
    HRESULT get_DataSourceName(IName** name) noexcept override { return Answer(name, data_.Name()); }

    HRESULT putref_DataSourceName(IName* name) noexcept override
    {
        ComPtr<IUnknown> data;
        // A null name skips the opening and leaves data null, which takes the source away. If
        // opening fails, the former source is untouched.
        RETURN_IF_FAILED(name ? name->Open(&data) : S_OK);
        return data_.SetData(data);
    }

    HRESULT get_DataSourceSupported(IName* name, VARIANT_BOOL* supported) noexcept override
    {
        // Judges by the kind of name alone; nothing is opened, so a supported source may still
        // fail to connect.
        return Answer(supported, As<IDatasetName>(name) != nullptr);
    }

    HRESULT Connect(IName* name, VARIANT_BOOL* connected) noexcept override
    {
        ComPtr<ITable> table;
        // A null name tests the source already set. Failures are reported as not connected, not as
        // an error code. A new source is set before its table is opened, so it stays set even when
        // that fails.
        return Answer(connected,
                      (!name || SUCCEEDED(putref_DataSourceName(name))) && SUCCEEDED(data_.Open(&table)) && table);
    }

    HRESULT get_SourceText(BSTR* text) noexcept override { return ClearOut(text); }
    HRESULT Reserved() noexcept override { return S_FALSE; }

    HRESULT get_HasTimeInfo(VARIANT_BOOL* has) noexcept override { return Answer(has, hasTime); }
    HRESULT get_UseTime(VARIANT_BOOL* use) noexcept override { return Answer(use, useTime); }
    HRESULT put_UseTime(VARIANT_BOOL use) noexcept override { return Store(useTime, use); }
    HRESULT get_TimeReference(IUnknown** reference) noexcept override { return ClearOut(reference); }
    HRESULT get_TimeExtent(ITimeExtent** extent) noexcept override { return Answer(extent, timeExtent); }
    HRESULT get_HasLiveData(VARIANT_BOOL* live) noexcept override { return Answer(live, false); }
    // Live data is not offered: the value is ignored, and S_FALSE says so without being an error
    // to callers that test for failure.
    HRESULT put_HasLiveData(VARIANT_BOOL) noexcept override { return S_FALSE; }

    HRESULT get_RelationshipClasses(IEnumRelationshipClass** classes) noexcept override
    {
        return AnswerList(classes, relationships_.items);
    }

    // One of the same name makes way.
    HRESULT AddRelationshipClass(IRelationshipClass* added) noexcept override
    try
    {
        // Holds a reference during the call. If the same object is already listed, the erase below
        // releases the list's reference, which could be the last one, and added would then dangle.
        const ComPtr<IRelationshipClass> kept = added;
        const auto nameOf = [](IUnknown* relationship) {
            return TryGet(As<IDataset>(relationship), &IDataset::get_Name);
        };
        // Compares names, so both an older object of that name and added itself are taken out, and
        // the new one goes to the end of the list.
        std::erase_if(relationships_.items, [&](IRelationshipClass* old) { return nameOf(old) == nameOf(added); });
        return relationships_.Add(added);
    }
    CATCH_RETURN()

    HRESULT RemoveRelationshipClass(IRelationshipClass* removed) noexcept override
    {
        const auto isRemoved = [&](IRelationshipClass* held) { return IsSameObject(held, removed); };
        // Goes by identity and not by name, unlike adding. S_FALSE tells that nothing was removed.
        return std::erase_if(relationships_.items, isRemoved) > 0 ? S_OK : S_FALSE;
    }

    HRESULT RemoveAllRelationshipClasses() noexcept override
    {
        relationships_.items.clear();
        return S_OK;
    }

protected:
    // For the derived class to join with its own values. The time settings belong to the
    // TimeSettings base but are listed here with the data.
    auto DataValues() noexcept { return std::tie(data_, hasTime, useTime, timeExtent, relationships_); }

    NamedData data_;

private:
    ObjectList<IRelationshipClass> relationships_;
};
