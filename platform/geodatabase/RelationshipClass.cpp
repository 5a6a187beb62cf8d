/*
 * Keeps relationships between two tables in memory, and converts the text form of a cardinality.
 * The factory stores each table in a NamedData together with its key field and label. A fresh
 * relationship answers with the table it was given, while one that has been read from a stream
 * holds just the table's name and opens it at the first request. No related rows are looked up
 * here; the class only describes the link.
 */
#include "geodatabase/NamedData.h"
#include "geodatabase/Table.h"

#include "platform/FeatureLayer.h"

namespace
{

constexpr CLSID CLSID_MemoryRelationshipClass = Guid("D35C7A18-4E0B-4962-BF83-21A6C9E0F754");

class MemoryRelationshipClass final
    : public ValueObject<MemoryRelationshipClass, CLSID_MemoryRelationshipClass, IRelationshipClass, DatasetBase>
{
public:
    struct Side
    {
        // Member order matters, as the factory fills this struct by position: data, key, label.
        NamedData data;
        String key;
        // Of the way from this side to the other.
        String label;
    };

    MemoryRelationshipClass() = default;
    MemoryRelationshipClass(TextView name, Side origin, Side destination, Cardinality cardinality)
        : name_(name), origin_(std::move(origin)), destination_(std::move(destination)), cardinality_(cardinality)
    {
    }

    HRESULT get_OriginPrimaryKey(BSTR* field) noexcept override { return Answer(field, origin_.key); }
    HRESULT get_DestinationPrimaryKey(BSTR* field) noexcept override { return Answer(field, destination_.key); }
    // Succeeds with null if the side has neither data nor a name, so callers must test the result
    // as well as the return code.
    HRESULT get_OriginClass(IObjectClass** origin) noexcept override { return origin_.data.Open(origin); }
    HRESULT get_DestinationClass(IObjectClass** out) noexcept override { return destination_.data.Open(out); }
    HRESULT get_ForwardLabel(BSTR* label) noexcept override { return Answer(label, origin_.label); }
    HRESULT get_BackwardLabel(BSTR* label) noexcept override { return Answer(label, destination_.label); }
    HRESULT get_Cardinality(Cardinality* cardinality) noexcept override { return Answer(cardinality, cardinality_); }

    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    // The relationship belongs to no workspace and has no name object to reopen it by, so this and
    // get_Workspace clear the result to null.
    HRESULT get_FullName(IName** name) noexcept override { return ClearOut(name); }
    HRESULT get_Type(DatasetType* type) noexcept override { return Answer(type, DatasetType::RelationshipClass); }
    HRESULT get_Workspace(IWorkspace** workspace) noexcept override { return ClearOut(workspace); }

    // Gathers the fields that make up the value. The stream operators of NamedData carry the
    // table's name alone, so an opened table is not part of what is written.
    auto Values() noexcept
    {
        return std::tie(name_, origin_.data, origin_.key, origin_.label, destination_.data, destination_.key,
                        destination_.label, cardinality_);
    }

private:
    String name_;
    Side origin_;
    Side destination_;
    Cardinality cardinality_ = Cardinality::OneToMany;
};

class RelationshipClassFactory final : public Component<IRelationshipClassFactory>
{
public:
    HRESULT Open(BSTR name, IObjectClass* origin, BSTR originKey, IObjectClass* destination, BSTR destinationKey,
                 BSTR forwardLabel, BSTR backwardLabel, Cardinality cardinality,
                 IRelationshipClass** relationshipClass) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(relationshipClass));
        if (!origin || !destination)
            return E_INVALIDARG;
        // The forward label goes with the origin and the backward label with the destination,
        // because a label describes the way that starts at its side.
        MemoryRelationshipClass::Side from{{}, originKey, forwardLabel};
        MemoryRelationshipClass::Side to{{}, destinationKey, backwardLabel};
        // SetData asks a dataset for its full name at once, so a table that cannot give one fails
        // here and not when the relationship is saved.
        RETURN_IF_FAILED(from.data.SetData(origin));
        RETURN_IF_FAILED(to.data.SetData(destination));
        return Answer(relationshipClass, Make<MemoryRelationshipClass>(name, from, to, cardinality));
    }
    CATCH_RETURN()
};

const Served<MemoryRelationshipClass> memoryRelationshipClass(CLSID_MemoryRelationshipClass);
const Served<RelationshipClassFactory> relationshipClassFactory(CLSID_RelationshipClassFactory);

} // namespace

// Compares without regard to case. Text that is neither of the two names, empty text included,
// gives OneToMany, so a misspelt value is not reported.
Cardinality MapServiceHelpers::ConvertXMLStringToCardinalityType(TextView text) noexcept
{
    if (EqualsNoCase(text, L"tolmRelCardinalityOneToOne"))
        return Cardinality::OneToOne;
    return EqualsNoCase(text, L"tolmRelCardinalityManyToMany") ? Cardinality::ManyToMany : Cardinality::OneToMany;
}
