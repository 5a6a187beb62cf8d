#include "ServiceFixtures.h"

#include "platform/Time.h"

namespace
{

using Texts = std::vector<String>;

std::vector<long> IdsOf(IUnknown* table, IQueryFilter* filter)
{
    std::vector<long> ids;
    for (const String& row : ReadRows(table, filter))
        ids.push_back(*Json::Long(Json::Object(Json::ParseObject(row), L"attributes"), L"OBJECTID"));
    return ids;
}

String LastParameters()
{
    return Json::ToString(Json::Object(TakeSiteRequests().back(), L"params"));
}

ComPtr<IPlugInDatasetHelper3> HelperOf(IUnknown* table)
{
    return Require<IPlugInDatasetHelper3>(Get(As<IPlugInClassAccess>(table), &IPlugInClassAccess::get_DatasetHelper));
}

Variant FieldMap(const std::vector<long>& places)
{
    Variant map;
    map.vt = VT_ARRAY | VT_I4;
    map.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(places.size()));
    std::ranges::copy(places, static_cast<long*>(map.parray->pvData));
    return map;
}

// Says that it holds an id, and fails to give it.
struct BrokenIdSet final : Extends<ComRoot, IObjectIdSet>
{
    HRESULT Add(long) noexcept override { return E_FAIL; }
    HRESULT Next(long*) noexcept override { return E_FAIL; }
    HRESULT Reset() noexcept override { return S_OK; }
    HRESULT get_Count(long* count) noexcept override { return Answer(count, 1); }
};

TEST(FeatureReading, EveryFieldTypeArrivesUnchangedAndNoRowInheritsFromTheLast)
{
    const auto trees = OpenServiceDataset(SampleUrl(), L"0");
    const Texts rows = ReadRows(trees);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0],
              String(LR"({"attributes":{"OBJECTID":1,"GlobalID":"{00000000-0000-4000-8000-000000000001}",)"
                     LR"("Name":"Große Eiche 樫 🌳","Kind":1,"Order_":-2147483648,"Height":31.25,"Girth":4.1,)"
                     LR"("Health":"good","Planted":1577836800123,"Tag":"{00000009-0000-4000-8000-000000000009}",)"
                     LR"("Notes":"<note>old & hollow</note>","Sample":"AAH+/w=="},"geometry":{"x":10.5,"y":50.25}})"));
    EXPECT_EQ(rows[1], String(LR"({"attributes":{"OBJECTID":2,"GlobalID":"{00000000-0000-4000-8000-000000000002}",)"
                              LR"("Name":null,"Kind":null,"Order_":null,"Height":null,"Girth":null,"Health":null,)"
                              LR"("Planted":null,"Tag":null,"Notes":null,"Sample":null}})"));
    EXPECT_TRUE(Contains(ReadRows(OpenServiceDataset(SampleUrl(), L"4"))[1], L"\"Day\":-86401500"));

    ComPtr<ICursor> cursor;
    ASSERT_OK(trees->Search(nullptr, VARIANT_FALSE, &cursor));
    const auto first = Get(cursor, &ICursor::NextRow);
    Get(cursor, &ICursor::NextRow);
    long index = 0;
    for (const int type : std::initializer_list<int>{VT_I4, VT_BSTR, VT_BSTR, VT_I2, VT_I4, VT_R8, VT_R4, VT_BSTR,
                                                     VT_DATE, VT_BSTR, VT_BSTR, VT_ARRAY | VT_UI1, VT_UNKNOWN})
    {
        Variant value;
        ASSERT_OK(first->get_Value(index++, &value));
        EXPECT_EQ(value.vt, type) << index;
    }
}

TEST(FeatureReading, EveryGeometryTypeArrivesWithItsZAndM)
{
    const std::pair<TextView, TextView> cases[] = {
        {L"1", L"\"paths\":[[[9,49,100,0],[11,52,140.5,3.5]],[[11,52,140.5,4],[17,53,90,9]]]"},
        {L"2", L"\"points\":[[13,50.5,12],[13.5,51,14.5]]"},
        {L"3", L"\"rings\":[[[9.5,49.5],[9.5,54],[14,54],[14,49.5],[9.5,49.5]],[[11,50.5],[11.5,50.5],"},
    };
    for (const auto& [id, geometry] : cases)
    {
        const String row = ReplaceAll(ReadRows(OpenServiceDataset(SampleUrl(), id))[0], L".0", L"");
        EXPECT_TRUE(Contains(row, geometry)) << ToUtf8(row);
    }
}

TEST(FeatureReading, FiltersReachTheService)
{
    using Ids = std::vector<long>;
    const auto trees = OpenServiceDataset(SampleUrl(), L"0");
    const auto filter = Create<ISpatialFilter>(CLSID_SpatialFilter);
    const auto options = Require<IQueryFilterOptions>(filter);

    filter->put_SubFields(BString(L"order_"));
    EXPECT_EQ(IdsOf(trees, filter), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(LastParameters(), String(LR"({"f":"json","where":"1=1","outFields":"OBJECTID,Order",)"
                                       LR"("returnGeometry":"false","returnIdsOnly":"false"})"));

    filter->put_WhereClause(BString(L"Name = 'O''Hara''s oak' OR Name LIKE '%樫%'"));
    EXPECT_EQ(IdsOf(trees, filter), (Ids{1, 4}));
    filter->put_WhereClause(nullptr);

    const auto area = MakeEnvelope({11.5, 51, 20, 60}, SpatialReferenceFromCode(4326));
    ASSERT_OK(area->Project(SpatialReferenceFromCode(3857)));
    filter->putref_Geometry(area);
    EXPECT_EQ(IdsOf(trees, filter), (Ids{3, 4}));

    const auto ids = Create<IObjectIdSet>(CLSID_ObjectIdSet);
    for (const long id : {1, 3, 4})
        ids->Add(id);
    filter->put_SubFields(BString(L"Shape"));
    filter->put_SpatialRelation(SpatialRelation::EnvelopeIntersects);
    filter->putref_Geometry(MakeEnvelope({1.5, -2, 13, 60.25}));
    options->putref_ObjectIds(ids);
    options->putref_Time(MakeTimeExtent(1577836800124, std::nullopt));
    options->put_MaxAllowableOffset(0.5);
    EXPECT_EQ(IdsOf(trees, filter), Ids{3});
    EXPECT_EQ(
        LastParameters(),
        String(
            LR"({"f":"json","where":"","outFields":"OBJECTID","returnGeometry":"true","returnIdsOnly":"false",)"
            LR"("outSR":"{\"wkid\":4326}","geometry":"1.5, -2, 13, 60.25","geometryType":"tolmGeometryEnvelope",)"
            LR"("spatialRel":"tolmSpatialRelEnvelopeIntersects","inSR":"{\"wkid\":4326}","maxAllowableOffset":"0.5",)"
            LR"("time":"1577836800124,null","objectIds":"1, 3, 4"})"));
}

TEST(FeatureReading, AnEmptyOrFailingIdSetNeverSelectsEveryRow)
{
    const auto trees = OpenServiceDataset(SampleUrl(), L"0");
    const auto filter = Create<IQueryFilter>(CLSID_QueryFilter);
    TakeSiteRequests();
    As<IQueryFilterOptions>(filter)->putref_ObjectIds(Create<IObjectIdSet>(CLSID_ObjectIdSet));
    EXPECT_EQ(ReadRows(trees, filter), Texts());

    As<IQueryFilterOptions>(filter)->putref_ObjectIds(Make<BrokenIdSet>());
    ComPtr<ICursor> cursor;
    EXPECT_HR(E_FAIL, trees->Search(filter, VARIANT_TRUE, &cursor));
    EXPECT_TRUE(TakeSiteRequests().empty());
}

TEST(FeatureReading, FetchByIdFollowsTheFieldMapAndChecksIt)
{
    const auto trails = HelperOf(OpenServiceDataset(SampleUrl(), L"1?a=1&LAYER=7&b=&a=2&c"));
    EXPECT_EQ(LastParameters(), String(LR"({"f":"json","layer":"7"})"));
    EXPECT_EQ(Get(As<IPlugInDatasetInfo>(trails), &IPlugInDatasetInfo::get_LocalDatasetName), String(L"1"));

    ComPtr<IPlugInCursorHelper> cursor;
    ASSERT_OK(trails->FetchById(0, 2, FieldMap({2, 0, 1}), &cursor));
    EXPECT_FALSE(Get(cursor, &IPlugInCursorHelper::IsFinished));
    EXPECT_EQ(LastParameters(),
              String(LR"({"f":"json","where":"OBJECTID=2","outFields":"Name,OBJECTID","returnGeometry":"true",)"
                     LR"("returnIdsOnly":"false","a":"1","LAYER":"7","returnM":"true","returnZ":"true"})"));
    ASSERT_OK(trails->FetchById(0, 99, FieldMap({0, 1, 2}), &cursor));
    EXPECT_TRUE(Get(cursor, &IPlugInCursorHelper::IsFinished));

    for (const Variant& map : {FieldMap({0, 1, 3}), FieldMap({0, -2, 1}), FieldMap({0}), Variant()})
        EXPECT_HR(E_FAIL, trails->FetchById(0, 2, map, &cursor));
    EXPECT_HR(E_FAIL, trails->FetchByEnvelope(0, nullptr, VARIANT_TRUE, nullptr, FieldMap({0, 1, 2}), &cursor));
    Control(L"fault?kind=error&match=query");
    EXPECT_HR(E_FAIL, trails->FetchById(0, 2, FieldMap({0, 1, 2}), &cursor));
}

TEST(FeatureReading, TheWorkspaceListsItsDatasetsAndStaysOneWhileItLives)
{
    const auto workspace = OpenService(SampleUrl());
    const auto namesOf = [&](DatasetType type) {
        ComPtr<IEnumDataset> datasets;
        ThrowIfFailed(As<IWorkspace>(workspace)->GetDatasets(type, &datasets));
        String names;
        for (IDataset* dataset : Remaining<IDataset>(datasets))
            names += Get(dataset, &IDataset::get_Name);
        return ToUtf8(names);
    };
    EXPECT_EQ(namesOf(DatasetType::Any), "01234");
    EXPECT_EQ(namesOf(DatasetType::FeatureClass), "0123");
    EXPECT_EQ(namesOf(DatasetType::Table), "4");
    EXPECT_EQ(namesOf(DatasetType::RasterDataset), "");

    TakeSiteRequests();
    const auto table = OpenServiceDataset(SampleUrl(), L"4");
    const auto again = Get(SaveAndLoad<IName>(Get(As<IDataset>(table), &IDataset::get_FullName)), &IName::Open);
    EXPECT_TRUE(IsSameObject(Get(As<IDataset>(again), &IDataset::get_Workspace), workspace));
    EXPECT_TRUE(IsSameObject(HelperOf(again), HelperOf(table)));
    EXPECT_TRUE(TakeSiteRequests().empty());

    EXPECT_FALSE(As<IFeatureClass>(table));
    EXPECT_EQ(Get(As<IPlugInDatasetInfo>(HelperOf(table)), &IPlugInDatasetInfo::get_DatasetType),
              DatasetType::FeatureClass);
    ComPtr<IEnvelope> extent;
    EXPECT_HR(E_NOTIMPL, HelperOf(table)->get_Extent(&extent));

    const auto helper = Get(As<IPlugInWorkspaceAccess>(workspace), &IPlugInWorkspaceAccess::get_WorkspaceHelper);
    for (const auto& [name, ending] : {std::pair{L"0", L"\\0.xml"}, {L"0.XML", L"\\0.XML"}})
    {
        BString path;
        EXPECT_OK(As<IPlugInMetadataPath>(helper)->GetMetadataPath(BString(name), &path));
        EXPECT_EQ(path.Text(), Concat(SampleUrl(), ending));
    }
}

TEST(FeatureReading, TheFactoryIsOneObjectAndOpensWithTheCredentialsGiven)
{
    const auto factory = Create<IWorkspaceFactory2>(CLSID_FeatureServiceWorkspaceFactory);
    EXPECT_TRUE(IsSameObject(factory, Create<IPlugInWorkspaceFactoryHelper2>(CLSID_FeatureServiceWorkspaceFactory)));

    ComPtr<ITable> table;
    const auto anonymous = OpenService(SampleUrl(L"Secure/Park"));
    EXPECT_TRUE(FAILED(anonymous->OpenTable(BString(L"4"), &table)));

    const auto properties = Create<IPropertySet>(CLSID_PropertySet);
    SetProperty(properties, L"DATABASE", SampleUrl(L"Secure/Park"));
    SetProperty(properties, L"USER", L"demo");
    SetProperty(properties, L"PASSWORD", L"open sesame");
    ComPtr<IWorkspace> workspace;
    ASSERT_OK(factory->Open(properties, nullptr, &workspace));
    EXPECT_OK(Require<IFeatureWorkspace>(workspace)->OpenTable(BString(L"4"), &table));
}

TEST(FeatureReading, FieldsCarryTheirDomains)
{
    const auto fields = Get(OpenServiceDataset(SampleUrl(), L"0"), &ITable::get_Fields);
    const auto domainOf = [&](TextView name) {
        return Get(FieldAt(fields, FieldIndex(fields, name)), &IFieldInfo::get_Domain);
    };
    EXPECT_EQ(NumberOf(Get(As<IRangeDomainSetup>(domainOf(L"Height")), &IRangeDomainSetup::get_Maximum)), 120);
    EXPECT_EQ(Get(domainOf(L"Health"), &IFieldDomain::get_FieldType), FieldType::String);
    Variant code;
    BString name;
    ASSERT_OK(Require<ICodedValueDomainSetup>(domainOf(L"Health"))->GetCode(1, &code, &name));
    EXPECT_EQ(Concat(TextOf(code), L'=', name.View()), String(L"poor=Poor"));
}

TEST(FeatureAttachments, AreListedByFeatureAndDownloadedByteForByte)
{
    const auto trees = Require<ITableAttachments>(OpenServiceDataset(SampleUrl(), L"0"));
    EXPECT_TRUE(Get(trees, &ITableAttachments::get_HasAttachments));
    const auto manager = Get(trees, &ITableAttachments::get_AttachmentManager);
    const auto ask = [&](auto operation, std::vector<long> ids, VARIANT_BOOL infoOnly) {
        ComPtr<IEnumAttachment> found;
        ThrowIfFailed((manager.Get()->*operation)(MakeLongArray(ids), infoOnly, &found));
        return Remaining<IAttachment>(found);
    };
    const auto byParents = &IAttachmentManager::GetAttachmentsByParentIds;
    const auto byIds = &IAttachmentManager::GetAttachmentsByAttachmentIds;

    TakeSiteRequests();
    EXPECT_TRUE(ask(byIds, {1}, VARIANT_FALSE).empty());
    const auto listed = ask(byParents, {1, 2, 1}, VARIANT_TRUE);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(TakeSiteRequests().size(), 2u);
    EXPECT_EQ(Get(listed[1], &IAttachment::get_Name), String(L"Größe.txt"));
    EXPECT_EQ(Get(listed[0], &IAttachment::get_Size), 1024);
    EXPECT_FALSE(Get(listed[0], &IAttachment::get_Data));

    const auto loaded = ask(byIds, {3, 1, 1}, 1);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(TakeSiteRequests().size(), 1u);
    Bytes expected(1024);
    std::ranges::generate(expected, [next = 0]() mutable { return static_cast<BYTE>(next++); });
    EXPECT_TRUE(std::ranges::equal(BytesOf(Get(loaded[0], &IAttachment::get_Data)), expected));

    EXPECT_EQ(AsChars(BytesOf(Get(ask(byParents, {3}, VARIANT_FALSE).at(0), &IAttachment::get_Data))), "Found in May");
    EXPECT_TRUE(ask(byIds, {1}, VARIANT_TRUE).empty());
    Control(L"fault?kind=cut&match=attachments/");
    EXPECT_THROW(ask(byParents, {3}, VARIANT_FALSE), ComFailure);
}

} // namespace
