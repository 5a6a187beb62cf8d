// Services whose descriptions and answers the samples do not have.
#include "OfflineFixtures.h"

#include "support/HttpServer.h"

namespace
{

// The geometry entry shifts the fields, and one editor-tracking name is no field.
constexpr const char* layerDescription = R"({
    "name": "GDB_Items", "type": "Feature Layer", "geometryType": "tolmGeometryPoint", "capabilities": "Editing",
    "extent": {"xmin": 0, "ymin": 0, "xmax": 1, "ymax": 1, "spatialReference": {"wkid": 4326}},
    "displayField": "A", "minScale": 0, "maxScale": 0, "drawingInfo": {}, "objectIdField": "ID", "maxRecordCount": -1,
    "editFieldsInfo": {"creationDateField": "A", "creatorField": "A", "editDateField": "A", "editorField": "Gone"},
    "fields": [{"name": "ID", "alias": "", "type": "tolmFieldTypeOID"},
               {"name": "Geom", "alias": "", "type": "tolmFieldTypeGeometry"},
               {"name": "A", "alias": "", "type": "tolmFieldTypeInteger",
                "domain": {"type": "range", "name": "Small", "range": [0, 9]}},
               {"name": "B", "alias": "", "type": "tolmFieldTypeInteger"}]})";

// One handler plays the whole service and picks its answer by what the request's target contains.
// A test changes the two atomics between calls, so the service can answer differently once a map
// is offline. Both are declared before the server whose handler reads them, and so outlive it.
class OddService : public testing::Test
{
protected:
    String Url() const { return server.Url(L"/rest/services/Odd/FeatureServer"); }

    // Synchronises against this answer, and gives the request's content.
    String Send(const Map& map, const char* answer, bool succeeds)
    {
        // Only the pointer is kept, and later requests read it too, so the text must live on after
        // this call, as a literal does.
        editAnswer = answer;
        // Drops what came before, so that the last request below is from this synchronisation; if
        // it sent none, the result is empty.
        server.TakeRequests();
        EXPECT_EQ(SUCCEEDED(map.Synchronize()), succeeds) << answer;
        EXPECT_EQ(map.IsOffline(), !succeeds);
        const auto requests = server.TakeRequests();
        return requests.empty() ? String() : PercentDecode(FromUtf8(requests.back().body));
    }

    std::atomic<bool> syncEnabled = false;
    std::atomic<const char*> editAnswer = "{}";
    HttpServer server{[this](const ServedRequest& request) -> ServedAnswer {
        const auto asksFor = [&](const char* resource) { return request.target.find(resource) != std::string::npos; };
        // The narrower resources come first: /FeatureServer/0/applyEdits also contains
        // /FeatureServer/0 and would otherwise get the layer's description.
        if (asksFor("/applyEdits"))
            return {editAnswer.load()};
        // The layer has no rows, so the copy starts empty and the first row added to it is row 1.
        if (asksFor("/query"))
            return {R"({"objectIds": null})"};
        if (asksFor("/FeatureServer/0"))
            return {layerDescription};
        return {syncEnabled ? R"({"layers": [{"id": 0}], "syncEnabled": true})" : R"({"layers": [{"id": 0}]})"};
    }};
};

TEST_F(OddService, SchemaIsMatchedByNameAndTheRoadStaysAsSaved)
{
    Bytes document;
    {
        const Map map(Url());
        ASSERT_OK(map.TakeOffline());
        document = map.Save();
    }
    // The service offers replicas only after the copy was made without one, and the loaded map
    // must not change over.
    syncEnabled = true;
    const Map map(document);
    EXPECT_FALSE(Get(map.Extension(), &IFeatureServiceEditExtension::get_IsSyncEnabled));
    EXPECT_EQ(NameOf(map.Shown(0)), L"_GDB_Items_0");

    // The description has A at 2 and B at 3, after Geom. Matched by position against a list
    // without Geom, A's domain would land on B.
    const auto fields = Get(map.Shown(0), &IClass::get_Fields);
    EXPECT_TRUE(Get(FieldAt(fields, FieldIndex(fields, L"A")), &IFieldInfo::get_Domain));
    EXPECT_FALSE(Get(FieldAt(fields, FieldIndex(fields, L"B")), &IFieldInfo::get_Domain));
}

TEST_F(OddService, OnlyAResultOfSuccessSettlesAnEdit)
{
    const Map map(Url());
    ASSERT_OK(map.TakeOffline());
    AddRow(map.Shown(0), LR"({"attributes": {"B": 111}})");
    AddRow(map.Shown(0), LR"({"attributes": {"B": 222}})");

    // None of the first three answers reports a success. The fourth settles the first add only, so
    // that run fails too, and its request, sent before the answer, still has 111.
    for (const char* answer : {"{}", R"({"addResults": []})", R"({"addResults": [3, {"objectId": 8}]})",
                               R"({"addResults": [{"objectId": 70, "success": true}]})"})
        EXPECT_TRUE(Contains(Send(map, answer, false), L"111"));

    // The first is now row 70. The second is accepted without an id, and so can never be updated.
    EXPECT_FALSE(Contains(Send(map, R"({"addResults": [{"success": true}]})", false), L"111"));
    DeleteRow(map.Shown(0), 1);
    // Row 1 of the copy goes out under the service's id, 70. An answer about row 1 therefore
    // settles nothing, and the delete stays pending.
    EXPECT_TRUE(Send(map, R"({"deleteResults": [{"objectId": 1, "success": true}]})", false)
                    .ends_with(L"adds=&updates=&deletes=70"));
    Send(map, R"({"deleteResults": [{"objectId": 70, "success": true}]})", true);
}

TEST(SecuredService, IsSynchronisedAfterALoad)
{
    Bytes document;
    {
        const Map map(Site(L"Secure/Park").Url(), L"demo", L"open sesame");
        ASSERT_OK(map.TakeOffline());
        document = map.Save();
    }
    // This map is given no user or password: what was loaded has to be enough to synchronise.
    const Map map(document);
    long id = 0;
    EXPECT_OK(AttachmentsOf(map.Shown(0))->AddAttachment(AddRow(map.Shown(0), L"{}"), NewAttachment(L"a", "b"), &id));
    EXPECT_OK(map.Synchronize());
    EXPECT_EQ(ReadRows(map.Shown(0)).size(), 5u);
}

} // namespace
