// Services whose answers are unusual, incomplete or wrong.
#include "platform/Settings.h"
#include "support/HttpServer.h"

#include "ServiceFixtures.h"

namespace
{

class OddService : public testing::Test
{
protected:
    struct Answers
    {
        std::string service = R"({"layers":[{"id":0}]})";
        std::string layer =
            R"({"name":"L","type":"Feature Layer","geometryType":"tolmGeometryPoint","capabilities":"Query, Editing",)"
            R"("extent":{"xmin":0,"ymin":0,"xmax":1,"ymax":1,"spatialReference":{"wkid":4326}},"displayField":"N",)"
            R"("minScale":0,"maxScale":0,"drawingInfo":{},"objectIdField":"id","fields":[)"
            R"({"name":"ID","type":"tolmFieldTypeInteger"},{"name":"N","type":"tolmFieldTypeSmallInteger"}]})";
        std::string query = R"({"features":[{"attributes":{"ID":1,"N":2},"geometry":{"x":1,"y":2}}]})";
    };

    // Answers as usual, but for one replaced piece.
    void Serve(std::string Answers::*answer, std::string_view piece, std::string_view replacement)
    {
        Answers changed;
        (changed.*answer).replace((changed.*answer).find(piece), piece.size(), replacement);
        Serve(changed);
    }

    void Serve(const Answers& answers)
    {
        const std::lock_guard lock(lock_);
        answers_ = answers;
    }

    String Url() const { return server_.Url(L"/rest/services/Odd/FeatureServer"); }
    ServiceLayers Layers() const { return MakeServiceLayers(MakeServerObjectName(Url())); }
    std::vector<String> Rows() const { return ReadRows(OpenServiceDataset(Url(), L"0")); }

private:
    std::mutex lock_;
    Answers answers_;
    HttpServer server_{[this](const ServedRequest& request) {
        const std::lock_guard lock(lock_);
        const auto asks = [&](std::string_view path) { return request.target.find(path) != std::string::npos; };
        return ServedAnswer{asks("/query") ? answers_.query : asks("Server/") ? answers_.layer : answers_.service};
    }};
};

struct Change
{
    std::string_view piece;
    std::string_view replacement;
};

TEST_F(OddService, AFaultyDescriptionFails)
{
    ASSERT_EQ(ChildrenOf(Layers().group).size(), 1u);
    for (const auto& [piece, replacement] :
         std::initializer_list<Change>{{"\"name\":\"L\"", "\"name\":{}"},
                                       {"Feature Layer", "Raster Layer"},
                                       {"GeometryPoint", "GeometryBlob"},
                                       {"\"extent\"", "\"e\""},
                                       {"\"xmin\":0", "\"xmin\":[]"},
                                       {"{\"wkid\":4326}", "{}"},
                                       {"\"fields\":[", "\"fields\":7,\"f\":["},
                                       {"displayField", "d"},
                                       {"\"minScale\":0", "\"minScale\":[]"},
                                       {"\"drawingInfo\":{}", "\"drawingInfo\":null"},
                                       {"capabilities", "c"},
                                       {"]}", "]"},
                                       {"{", R"({"error":{"code":500,"message":"No"},)"}})
    {
        Serve(&Answers::layer, piece, replacement);
        EXPECT_THROW(Layers(), ComFailure) << replacement;
    }
}

TEST_F(OddService, AFieldNameThatHoldsANulIsRefused)
{
    Serve(&Answers::layer, R"("name":"N")", R"("name":"N\u0000cut")");
    SetErrorInfo(0, nullptr);
    EXPECT_THROW(Layers(), ComFailure);
    EXPECT_PRED2(Contains, CurrentErrorText(), LR"("N\0cut" has a NUL character)");
    EXPECT_THROW(Rows(), ComFailure);
}

TEST_F(OddService, AFaultyAnswerGivesNoRowsAtAll)
{
    ASSERT_EQ(Rows().size(), 1u);
    for (const auto& [piece, replacement] :
         std::initializer_list<Change>{{"features", "f"},
                                       {"}]", "},7]"},
                                       {"}]", "},{}]"},
                                       {"\"ID\":1", "\"ID\":null"},
                                       {"\"ID\":1", "\"ID\":1.5"},
                                       {"\"N\":2", "\"N\":\"two\""},
                                       {"\"N\":2", "\"N\":32768"},
                                       {"\"x\":1", "\"x\":[]"},
                                       {"{\"x\":1,\"y\":2}", "{\"paths\":[[[0,0],[1,1]]]}"},
                                       {"]}", ""}})
    {
        Serve(&Answers::query, piece, replacement);
        EXPECT_THROW(Rows(), ComFailure) << replacement;
    }
}

TEST_F(OddService, AListThatFailsMidwayLeavesNothingBehind)
{
    Serve(&Answers::service, "]", R"(],"tables":[{"id":1},{"name":"no id"}])");
    const auto helper =
        Get(As<IPlugInWorkspaceAccess>(OpenService(Url())), &IPlugInWorkspaceAccess::get_WorkspaceHelper);
    const auto connection = Create<IServiceConnection>(CLSID_ServiceConnection);
    const auto datasetCount = [&] {
        ComPtr<IArray> datasets;
        ThrowIfFailed(helper->GetDatasetNames(DatasetType::Any, &datasets));
        return ElementsOf(datasets).size();
    };
    EXPECT_HR(E_FAIL, As<IFeatureServiceWorkspaceHelperImpl>(helper)->SetConnection(connection));
    EXPECT_EQ(datasetCount(), 0u);

    Serve({});
    EXPECT_OK(As<IFeatureServiceWorkspaceHelperImpl>(helper)->SetConnection(connection));
    EXPECT_EQ(datasetCount(), 1u);
}

TEST_F(OddService, AwkwardFieldsKeepTheirOwnValues)
{
    Answers answers;
    answers.layer.insert(
        answers.layer.size() - 2,
        R"(,{"name":"n","type":"tolmFieldTypeString"},{"name":"shape","type":"tolmFieldTypeString"},)"
        R"({"name":"2 b","type":"tolmFieldTypeString"},{"name":"Odd","type":"tolmFieldTypeOdd"},)"
        R"({"name":"G","type":"tolmFieldTypeGeometry"},{"name":"SHAPE_Area","type":"tolmFieldTypeDouble"},7)");
    answers.query = R"({"fields":[{"name":"id"}],"features":[{"geometry":{"x":1.5,"y":2.5},)"
                    R"("attributes":{"2 b":"b","shape":"round","n":"small","N":2,"id":1,"SHAPE_Area":3}}]})";
    Serve(answers);
    EXPECT_EQ(Rows().at(0), String(LR"({"attributes":{"ID":1,"N":2,"n_1":"small","shape_1":"round","F2_b":"b",)"
                                   LR"("SHAPE_Area":null},"geometry":{"x":1.5,"y":2.5}})"));
}

TEST_F(OddService, CapabilitiesDecideWhetherItCanGoOffline)
{
    for (const auto& [capabilities, expected] :
         {std::pair{"Query, Editing", VARIANT_TRUE}, {"Update", VARIANT_TRUE}, {"Query,editing", VARIANT_FALSE}})
    {
        Serve(&Answers::layer, "Query, Editing", capabilities);
        const auto extension = FindExtension<IFeatureServiceEditExtension>(Layers().group);
        VARIANT_BOOL can = 7, syncEnabled = 7, offline = 7;
        EXPECT_OK(extension->get_CanTakeOffline(&can));
        EXPECT_OK(extension->get_IsSyncEnabled(&syncEnabled));
        EXPECT_OK(extension->get_IsOffline(&offline));
        EXPECT_EQ(std::tuple(can, syncEnabled, offline), std::tuple(expected, VARIANT_FALSE, VARIANT_FALSE))
            << capabilities;
    }
}

TEST_F(OddService, OnlyAUserWithoutCredentialsSignsInThroughThePortal)
{
    Serve(&Answers::service, "{", R"({"owningSystemUrl":"http://portal.test",)");
    SetEnvironmentVariableW(L"PLEXA_PORTAL", L"http://portal.test");
    const auto providerFor = [&](const wchar_t* user, const wchar_t* password) {
        const auto name = MakeServerObjectName(Url());
        const auto properties = ConnectionPropertiesOf(name);
        ThrowIfFailed(user ? SetProperty(properties, L"USER", user) : S_OK);
        ThrowIfFailed(password ? SetProperty(properties, L"PASSWORD", password) : S_OK);
        MakeServiceLayers(name);
        return ToUtf8(PropertyText(properties, L"TOKENPROVIDERTYPE"));
    };
    EXPECT_EQ(providerFor(nullptr, nullptr), "VORN");
    EXPECT_EQ(providerFor(L"", nullptr), "VORN");
    EXPECT_EQ(providerFor(L"", L"secret"), "");
    EXPECT_EQ(providerFor(L"ann", nullptr), "");
    SetEnvironmentVariableW(L"PLEXA_PORTAL", nullptr);
}

TEST_F(OddService, AnIncompleteTemplateEndsItsListAndAMissingListLeavesNone)
{
    const std::string whole = R"({"name":"T","description":"","prototype":{"attributes":{}},"drawingTool":"x"})";
    const std::pair<std::string, long> cases[] = {
        {R"("types":[],"templates":[)" + whole + "," + whole + "]", 2},
        {R"("types":[{"templates":[{"name":"T"},)" + whole + R"(]},{"templates":[)" + whole + "]}]", 1},
        {R"("types":[{"templates":[)" + whole + "]},{}]", 0},
        {R"("templates":[)" + whole + "]", 0},
    };
    for (const auto& [members, count] : cases)
    {
        Serve(&Answers::layer, "{", "{" + members + ",");
        const auto set = FindExtension<IFeatureTemplateSet>(ChildrenOf(Layers().group).at(0));
        EXPECT_EQ(TryGet(set, &IFeatureTemplateSet::get_Count), count) << members;
    }
}

// An editor tool class, registered under a ProgID for as long as it lives.
class RegisteredTool
{
public:
    RegisteredTool(TextView progId, TextView clsid) : progId_(progId)
    {
        ThrowIfFailed(RegistryKey::Create(HKEY_CLASSES_ROOT, Concat(progId, L"\\CLSID")).WriteText(L"", clsid)
                          ? S_OK
                          : E_ACCESSDENIED);
    }
    RegisteredTool(const RegisteredTool&) = delete;
    ~RegisteredTool() { RegDeleteTreeW(HKEY_CLASSES_ROOT, progId_.c_str()); }

private:
    const String progId_;
};

TEST_F(OddService, ATemplateTakesTheToolRegisteredUnderItsVersionedProgID)
{
    constexpr CLSID pointTool = Guid("6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F1");
    const RegisteredTool point(L"tolmEditor.PointFeatureTool.1", L"{6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F1}");
    const RegisteredTool line(L"tolmEditor.LineFeatureTool", L"{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
    const std::pair<std::string_view, CLSID> cases[] = {
        {"Point", pointTool}, {"point", {}}, {"Line", {}}, {"None", {}}, {"Circle", {}}};

    std::string templates;
    for (const auto& [tool, clsid] : cases)
        templates += std::string(templates.empty() ? "" : ",") + R"({"name":"T","description":"",)" +
                     R"("prototype":{"attributes":{}},"drawingTool":"tolmFeatureEditTool)" + std::string(tool) + "\"}";
    Serve(&Answers::layer, "{", R"({"types":[],"templates":[)" + templates + "],");
    const auto set = FindExtension<IFeatureTemplateSet>(ChildrenOf(Layers().group).at(0));
    ASSERT_EQ(TryGet(set, &IFeatureTemplateSet::get_Count), static_cast<long>(std::size(cases)));
    for (long index = 0; const auto& [tool, clsid] : cases)
    {
        ComPtr<IFeatureTemplate> made;
        ASSERT_OK(set->get_Template(index++, &made));
        CLSID taken = Guid("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
        EXPECT_OK(made->get_Tool(&taken));
        EXPECT_TRUE(IsEqualCLSID(taken, clsid)) << tool;
    }
}

} // namespace
