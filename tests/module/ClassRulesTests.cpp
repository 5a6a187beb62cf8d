// Takes every class of the class map through the rules of COM and of persistence.
#include "support/Testing.h"

#include "platform/Attachments.h"
#include "platform/Geodatabase.h"
#include "platform/Identify.h"
#include "platform/Layer.h"
#include "platform/Legend.h"
#include "platform/PlugIn.h"
#include "platform/Popups.h"
#include "platform/RasterName.h"
#include "platform/ServerProxy.h"
#include "platform/TileCache.h"
#include "platform/TiledRaster.h"
#include "platform/TiledServer.h"
#include "platform/UrlDownload.h"
#include "platform/Xml.h"
#include "plexa/FeatureService.h"
#include "plexa/Framework.h"
#include "plexa/MapService.h"
#include "plexa/Rest.h"
#include "plexa/Tiled.h"
#include "plexa/Wmts.h"

// An interface that no class of the library implements. Outer alone answers it, which makes it the
// proof that a query reached the outer object, and also the request that a class factory must
// refuse.
struct COM_INTERFACE(IOuterOnly, IUnknown, "6E3F0C2A-1B4D-4F6E-9A7B-0C1D2E3F4A5B")
{
};

namespace
{

using Names = std::set<String>;

// Takes the name and the IID from one token, so the two cannot disagree. The empty wide literal in
// front turns the narrow text of # into a wide one.
#define KNOWN(Interface)                                                                                               \
    {                                                                                                                  \
        L"" #Interface, IidOf<Interface>()                                                                             \
    }

// The interfaces that AnswersOf asks for. One that a class answers but that is absent here goes
// unnoticed, while one that a rule names but that is absent here fails the comparison. A new
// interface therefore belongs both here and in the rules of its classes.
const std::map<String, IID> knownInterfaces{
    KNOWN(IAttachmentManager),
    KNOWN(IBindStatusCallback),
    KNOWN(ICacheRasterDatasetName),
    KNOWN(ICachedQuorvel),
    KNOWN(IClassID),
    KNOWN(ICompositeLayer),
    KNOWN(ICompositeLayer2),
    KNOWN(IConnectionPointContainer),
    KNOWN(IDataLayer),
    KNOWN(IDataLayer2),
    KNOWN(IDataset),
    KNOWN(IDatasetName),
    KNOWN(IDisplayAdmin),
    KNOWN(IDisplayAdmin2),
    KNOWN(IDocumentVersionSupport),
    KNOWN(IDocumentVersionSupportGEN),
    KNOWN(IFeatureServiceAttachmentManagerImpl),
    KNOWN(IFeatureServiceEditExtension),
    KNOWN(IFeatureServiceLayerEditExtension),
    KNOWN(IFeatureServiceLayerFactory),
    KNOWN(IFind),
    KNOWN(IGeoDataset),
    KNOWN(IHTMLPopupIdentify),
    KNOWN(IHTMLPopupIdentify2),
    KNOWN(IHTMLPopupIdentify3),
    KNOWN(IHTMLPopupInfo),
    KNOWN(IHTMLPopupInfo2),
    KNOWN(IIdentify),
    KNOWN(IIdentify2),
    KNOWN(IIdentifyDisplay),
    KNOWN(IIdentifyGroup),
    KNOWN(IIdentifyObj),
    KNOWN(IIdentifyObject),
    KNOWN(IInternetLayerProvider),
    KNOWN(IInternetLayerProviderImpl),
    KNOWN(IInternetTileReader),
    KNOWN(IInternetTiledLayer),
    KNOWN(IInternetTiledLayerImpl),
    KNOWN(IInternetTiledLayerName),
    KNOWN(IInternetURLParser),
    KNOWN(ILayer),
    KNOWN(ILayer2),
    KNOWN(ILayerAttribution),
    KNOWN(ILayerDrawingProperties),
    KNOWN(ILayerEffects),
    KNOWN(ILayerExtensions),
    KNOWN(ILayerFactory),
    KNOWN(ILayerGeneralProperties),
    KNOWN(ILayerGeneralProperties2),
    KNOWN(ILayerInfo),
    KNOWN(ILayerNotRepairable),
    KNOWN(ILayerPosition),
    KNOWN(ILayerRefreshAdmin),
    KNOWN(ILayerStatus),
    KNOWN(ILayerSymbologyExtents),
    KNOWN(ILegendInfo),
    KNOWN(IMapServerGroupLayer),
    KNOWN(IMapServerIdentifyObject),
    KNOWN(IMapServerRESTImpl),
    KNOWN(IMapServerRESTLayer),
    KNOWN(IMapServerRESTLayerImpl),
    KNOWN(IMapServerRESTSubLayerImpl),
    KNOWN(IMapServerSublayer),
    KNOWN(IMapServerSublayer2),
    KNOWN(IMapServerSublayerImpl),
    KNOWN(IMapServerTileReader),
    KNOWN(IMapServerTileReader2),
    KNOWN(IMapTileReader),
    KNOWN(IMessageProxy),
    KNOWN(IMetadata),
    KNOWN(IMetadataEdit),
    KNOWN(IName),
    KNOWN(INativeType),
    KNOWN(INativeTypeInfo),
    KNOWN(INoPersistInKestroDocument),
    KNOWN(IPersist),
    KNOWN(IPersistStream),
    KNOWN(IPlugInWorkspaceFactoryHelper),
    KNOWN(IPlugInWorkspaceFactoryHelper2),
    KNOWN(IPublishLayer),
    KNOWN(IQVRInternetProviderAdmin),
    KNOWN(IQuorvel),
    KNOWN(IQuorvelImpl),
    KNOWN(IQuorvelImpl2),
    KNOWN(IRESTServiceLayerImpl),
    KNOWN(IRasterResamplingControl),
    KNOWN(IReadOnly),
    KNOWN(ISecureLayer),
    KNOWN(ISecureLayer2),
    KNOWN(IServerObjectInternetProxy),
    KNOWN(IServerObjectInternetProxy2),
    KNOWN(IServerObjectProxy),
    KNOWN(IServiceLayerImageFormat),
    KNOWN(ISupportErrorInfo),
    KNOWN(ITileAttributeInfo),
    KNOWN(ITileReader),
    KNOWN(ITileReader2),
    KNOWN(ITileReaderImpl),
    KNOWN(ITiledMapServer),
    KNOWN(ITiledMapServer2),
    KNOWN(ITiledMapServer3),
    KNOWN(ITimeData),
    KNOWN(ITimeData2),
    KNOWN(ITimeDataDisplay),
    KNOWN(IWMTSLayer),
    KNOWN(IWMTSLayerProvider),
    KNOWN(IWebTiledLayerProviderImpl),
    KNOWN(IWorkspaceFactory),
    KNOWN(IXMLSerialize),
    KNOWN(IXMLVersionSupport),
    KNOWN(IZPNServerObject),
    KNOWN(IZPNServerObject2),
};

// Sets of interface names, separated by blanks. The blanks at the ends keep names apart when
// pieces are joined. Joined pieces can have two blanks in a row, and Expected relies on
// DelimitedList to give no empty name for them.
const String persistent = L" IPersist IPersistStream IDocumentVersionSupport ";
// Each combined set is built from earlier ones, and objects at namespace scope in one file are
// initialized in the order of their definitions. One moved above its parts would read strings that
// are not yet constructed; the same holds for the table of classes.
const String anyLayer = persistent + L"IConnectionPointContainer ILayer IGeoDataset ILayerDrawingProperties ";
const String effects = L" ILayerEffects IDisplayAdmin IDisplayAdmin2 ";
const String timeData = L" ITimeData ITimeData2 ";
const String identify = L" IIdentify IIdentify2 IIdentifyDisplay ";
const String popups = L" IHTMLPopupInfo IHTMLPopupInfo2 IHTMLPopupIdentify IHTMLPopupIdentify2 ";
const String dataLayer = anyLayer + effects +
                         L"ILayerExtensions ILayerGeneralProperties IDataLayer IPublishLayer ISecureLayer "
                         L"ISecureLayer2 IRasterResamplingControl ";
const String mapLayer = dataLayer + timeData + identify +
                        L"ITimeDataDisplay ICompositeLayer ICompositeLayer2 IDataLayer2 ILayerSymbologyExtents "
                        L"ILayerRefreshAdmin IServiceLayerImageFormat ICachedQuorvel ";
const String tiledLayer = dataLayer + L"ILayerInfo ILayerPosition IDataset IReadOnly ILayerNotRepairable "
                                      L"ILayerAttribution IInternetTiledLayer IInternetTiledLayerImpl ";
const String anySublayer = anyLayer + timeData +
                           L"ILayer2 ILegendInfo ILayerGeneralProperties ILayerGeneralProperties2 IReadOnly "
                           L"ILayerExtensions ITimeDataDisplay ";
const String sublayer =
    anySublayer +
    L"IMapServerSublayer IMapServerSublayer2 IMapServerSublayerImpl ILayerSymbologyExtents IMapServerGroupLayer ";
const String provider = persistent + L"IInternetLayerProvider IInternetLayerProviderImpl IInternetURLParser ";
// Readers answer IPersistStream but not IPersist, although the one derives from the other:
// QueryInterface knows just what it is told. ReleasesToAnIdleModule therefore does not get to ask
// them for their class ID.
const String reader = L"IPersistStream IDocumentVersionSupport ITileReader ";
const String serviceReader = reader + L"ITileReader2 IMapServerTileReader IMapServerTileReader2 ITileAttributeInfo ";
const String factory = L"ILayerFactory ISupportErrorInfo ";
const String extension = L"IPersist IPersistStream IDocumentVersionSupportGEN ";

// Larger than any document version, so the comparison in the load test is false at each version,
// and a loop that starts here does not run.
constexpr long never = LONG_MAX;
// In the list of stream versions: Save writes nothing for that document version.
constexpr short nothing = SHRT_MIN;
using StreamVersions = std::array<short, currentDocumentVersion + 1>;

// One row of the table: what the Class tests expect of a registered class. A class without
// persistence gives its name and interfaces and keeps the defaults; its stream versions are not
// read, because the tests stop at the missing IPersistStream.
struct ClassRules
{
    // Follows "tolmPlexa." in the ProgID and also names the test instance, where GoogleTest takes
    // just letters, digits and underscores.
    const wchar_t* name;
    // What a new object answers, besides IUnknown and IClassID.
    String interfaces;
    // The first document version from which a saved object can be loaded again. It need not be the
    // first that has a stream version: WMSLayerProvider writes 1 from document version 2 on, yet
    // loads from 4 on.
    long firstDocumentVersion = never;
    // What Save writes first, for each document version from 0 on.
    StreamVersions streamVersions{};
};

// One entry for each document version, 0 to 5. If currentDocumentVersion grows, the language fills
// the new entry of each table with 0, which the version test would take as the expected number, so
// the tables have to grow with it.
constexpr StreamVersions always1{1, 1, 1, 1, 1, 1};
// Nothing for the versions 0 to 4 and the given number for 5: fromVersion5(7) expects an empty
// stream five times and then a 7.
constexpr StreamVersions fromVersion5(short version)
{
    return {nothing, nothing, nothing, nothing, nothing, version};
}

// Document versions 2 and 3 share stream version 8, and 4 and 5 share 11, so the number in a
// stream does not tell which document version it was saved for.
constexpr StreamVersions sublayerVersions{nothing, 4, 8, 8, 11, 11};

// Each row becomes one instance of each Class test. Quorvel, the first, loads from document
// version 1 on; it writes nothing at 0 and starts its stream with 5 at 1, with 10 at 3 and with 14
// at 5. Negative numbers, such as the -3 to -1 of MSVirtualEarthLayerProvider, are written as
// well, but at document versions below the first that loads.
const ClassRules classes[] = {
    {L"Quorvel",
     mapLayer + popups +
         L"IQuorvel IQuorvelImpl IQuorvelImpl2 ILayerPosition ILayerInfo ILayerStatus IIdentifyGroup "
         L"IMapServerGroupLayer IBindStatusCallback",
     1,
     {nothing, 5, 6, 10, 13, 14}},
    {L"QuorvelFactory", factory},
    {L"FeatureServerLayerFactory", factory + L"IFeatureServiceLayerFactory"},
    {L"SimpleMapServerIdentifyObject", L"IIdentifyObj IIdentifyObject IMapServerIdentifyObject"},
    {L"MapServerBasicSublayer", sublayer, 1, sublayerVersions},
    {L"MapServerIdentifySublayer", sublayer + identify + popups, 1, sublayerVersions},
    {L"MapServerFindSublayer", sublayer + L"IFind", 1, sublayerVersions},
    {L"MapServerQuerySublayer", sublayer + identify + popups + L"IFind IHTMLPopupIdentify3", 1, sublayerVersions},
    {L"InternetTiledLayer", tiledLayer, 3, {nothing, nothing, nothing, 2, 2, 2}},
    {L"InternetTileReader", reader + L"ITileReader2 ITileReaderImpl IInternetTileReader ITileAttributeInfo", 3,
     always1},
    {L"MSVirtualEarthLayerProvider", provider + L"ILayerAttribution", 3, {-3, -2, -1, 1, 2, 4}},
    {L"GoogleMapsLayerProvider", provider, 3, always1},
    {L"YahooMapsLayerProvider", provider, 3, always1},
    {L"QVRLayerProvider", provider + L"IQVRInternetProviderAdmin", 4, {-1, -1, 1, 1, 1, 2}},
    {L"WMSLayerProvider", provider + L"IQVRInternetProviderAdmin", 4, {nothing, nothing, 1, 1, 1, 2}},
    {L"InternetTiledLayerName",
     L"IName IInternetTiledLayerName IPersistStream IMetadata IMetadataEdit IDocumentVersionSupport", 3, always1},
    {L"KestroOnlineProvider", provider, 4, {nothing, nothing, nothing, 1, 1, 1}},
    {L"MapTileReader", reader + L"ITileReaderImpl IMapTileReader", 3, {nothing, nothing, nothing, 1, 1, 2}},
    {L"MapServerTileReader", serviceReader, 3, {-1, -1, 1, 1, 1, 2}},
    {L"CacheRasterDatasetName",
     L"IName IDatasetName IPersist IPersistStream IXMLSerialize IXMLVersionSupport ICacheRasterDatasetName IMetadata "
     L"IMetadataEdit IDocumentVersionSupportGEN INativeTypeInfo",
     4,
     {-1, -1, -1, -1, 1, 1}},
    {L"OpenStreetMapProvider", provider + L"IWebTiledLayerProviderImpl", 4, {nothing, nothing, nothing, nothing, 1, 2}},
    {L"RESTImageServiceLayer", anyLayer + effects + timeData + L"IRESTServiceLayerImpl ILegendInfo", 5,
     fromVersion5(2)},
    {L"MapServerREST",
     persistent +
         L"IMapServerRESTImpl IMessageProxy IZPNServerObject IZPNServerObject2 ITiledMapServer ITiledMapServer2 "
         L"ITiledMapServer3 IServerObjectProxy IServerObjectInternetProxy IServerObjectInternetProxy2",
     5, fromVersion5(5)},
    {L"MapServerRESTLayer", mapLayer + L"IRESTServiceLayerImpl IMapServerRESTLayer IMapServerRESTLayerImpl", 5,
     fromVersion5(7)},
    {L"MapServerRESTSubLayer",
     anySublayer + effects + identify + L"ILayerRefreshAdmin IMapServerRESTSubLayerImpl IFind", 5, fromVersion5(7)},
    {L"FeatureServiceWorkspaceFactory",
     L"IPlugInWorkspaceFactoryHelper IPlugInWorkspaceFactoryHelper2 IWorkspaceFactory"},
    {L"FeatureServiceNativeType", L"INativeType"},
    {L"FeatureServiceEditExtension", extension + L"IFeatureServiceEditExtension", 5, fromVersion5(1)},
    {L"FeatureServiceLayerEditExtension", extension + L"IFeatureServiceLayerEditExtension", 5, always1},
    {L"FeatureServiceAttachmentManager", L"IAttachmentManager IFeatureServiceAttachmentManagerImpl"},
    {L"WMTSLayerFactory", factory},
    {L"WMTSLayerProvider", provider + L"IWMTSLayerProvider IPublishLayer", 5, {-1, -1, -1, -1, -1, 1}},
    {L"WMTSLayer", tiledLayer + L"IWMTSLayer", 5, {-1, -1, -1, -1, -1, 1}},
    {L"MapServerRESTTileReader", serviceReader + L"INoPersistInKestroDocument", 4, {-1, -1, 1, 1, 1, 1}},
};

// GoogleTest finds this through argument-dependent lookup and shows the class name in messages
// instead of the bytes of the row.
void PrintTo(const ClassRules& rules, std::ostream* out)
{
    *out << ToUtf8(rules.name);
}

// The controlling object of the aggregation tests. It has none of the known interfaces, so what an
// aggregate answers comes from the inner object, and its count shows which references were passed
// on to it.
class Outer final : public Extends<ComRoot, IOuterOnly>
{
};

// A getter that answers must write its out value: an object, a text or null, or a proper flag.
template <class Interface, class Out>
void ExpectWritten(Interface* object, HRESULT (Interface::*getter)(Out*) noexcept)
{
    const char* const name = typeid(Interface).name();
    // A getter of a number or a structure matches neither branch and is not called, as no starting
    // value could prove there that it wrote.
    if constexpr (std::is_pointer_v<Out>)
    {
        // An address that no object has, so a pointer that still holds it was left alone. Null
        // could not serve, because null is a proper answer.
        const auto unwritten = reinterpret_cast<Out>(uintptr_t{0x10});
        Out value = unwritten;
        if (FAILED((object->*getter)(&value)))
            return;
        EXPECT_NE(value, unwritten) << name << " answered without writing its out pointer";
        // EXPECT_NE lets the function go on, so the mark must be caught here before it is freed or
        // released as if it were real.
        if (!value || value == unwritten)
            return;
        // The caller owns what a getter gives: a BSTR goes back to the string allocator, and any
        // other pointer is taken as a COM object. One left unreleased could keep the library busy
        // in later tests.
        if constexpr (std::same_as<Out, BSTR>)
            SysFreeString(value);
        else
            value->Release();
    }
    else if constexpr (std::same_as<Out, VARIANT_BOOL>)
    {
        // Neither -1 nor 0, the two legal flags. VARIANT_BOOL is a typedef of short, so a getter
        // of a plain short comes this way too and must give one of these two.
        VARIANT_BOOL value = 0x1234;
        if (SUCCEEDED((object->*getter)(&value)))
        {
            EXPECT_TRUE(value == VARIANT_TRUE || value == VARIANT_FALSE) << name;
        }
    }
}

// Interface is deduced from the method pointers, and a pointer to an inherited method carries the
// type of the base, so the getters of a derived interface and of its base need separate calls. An
// object that does not answer the interface passes unchecked, which lets one list serve all
// classes.
template <class Interface, class... Outs>
void ExpectOutsHandled(IUnknown* object, HRESULT (Interface::*... getters)(Outs*) noexcept)
{
    const auto answered = As<Interface>(object);
    if (!answered)
        return;
    // Null comes first, for each getter in turn, since a braced list is evaluated from left to
    // right. Any failure code will do.
    for (const HRESULT result : {(answered.Get()->*getters)(nullptr)...})
        EXPECT_TRUE(FAILED(result)) << typeid(Interface).name();
    (ExpectWritten(answered.Get(), getters), ...);
}

// Gives each test a new object of one class, made through its ProgID and COM's own activation, so
// the registration is tested on the way. Checks with LibraryIsIdle count on no earlier test having
// left an object alive.
class Class : public testing::TestWithParam<ClassRules>
{
protected:
    static void SetUpTestSuite() { ASSERT_OK(CallLibrary("tolmDllRegisterServer")); }
    static void TearDownTestSuite() { EXPECT_OK(CallLibrary("tolmDllUnregisterServer")); }

    void SetUp() override
    {
        // A fatal failure here keeps GoogleTest from running the test body, which uses object_
        // without a check.
        ASSERT_OK(CLSIDFromProgID(progId_.c_str(), &clsid_));
        ASSERT_OK(CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object_.PutVoid()));
        EXPECT_FALSE(LibraryIsIdle());
    }

    // Each answer must lead back to the identity.
    static Names AnswersOf(IUnknown* object, IUnknown* identity)
    {
        Names names;
        for (const auto& [name, iid] : knownInterfaces)
        {
            ComPtr<IUnknown> answer;
            if (SUCCEEDED(object->QueryInterface(iid, answer.PutVoid())))
                names.insert(name);
            EXPECT_TRUE(!answer || IsSameObject(answer, identity)) << ToUtf8(name);
        }
        return names;
    }

    // Adds IClassID, which the rows leave out because each class must answer it. The set sorts the
    // names, so their order within a row does not matter.
    static Names Expected()
    {
        const auto names = DelimitedList(GetParam().interfaces + L" IClassID", L' ');
        return {names.begin(), names.end()};
    }

    // The names that stand in just one of the sets, whether missing or surplus: {IFind, IName}
    // against {IName, IPersist} gives {IFind, IPersist}. Empty means equal, and a failed test
    // prints just the names that differ. The algorithm needs sorted input, which std::set gives.
    static Names Difference(const Names& left, const Names& right)
    {
        Names names;
        std::ranges::set_symmetric_difference(left, right, std::inserter(names, names.end()));
        return names;
    }

    // "tolmPlexa.Quorvel" for the first row. GoogleTest sets the parameter before it constructs
    // the fixture, so GetParam can be used this early.
    const String progId_ = Concat(L"tolmPlexa.", GetParam().name);
    CLSID clsid_{};
    ComPtr<IUnknown> object_;
};

TEST_P(Class, AnswersExactlyItsInterfacesAloneAndAggregated)
{
    EXPECT_EQ(Difference(AnswersOf(object_, object_), Expected()), Names());
    // The providers do not tell their class.
    EXPECT_EQ(TryGet(As<IClassID>(object_), &IClassID::get_ProgID),
              progId_.ends_with(L"Provider") ? L"" : progId_ + L".1");

    const auto outer = Make<Outer>();
    ComPtr<IUnknown> inner;
    // COM lets an aggregating caller ask for IUnknown alone, since that is the one pointer that
    // leads to the inner object itself. Asking for IClassID must therefore fail for each class.
    EXPECT_HR(CLASS_E_NOAGGREGATION, KvCreateInstance(clsid_, outer, CLSCTX_ALL, IidOf<IClassID>(), inner.PutVoid()));
    // The workspace factory hands out a shared instance, which cannot belong to one outer object,
    // so it refuses even IUnknown. There is then no inner object, and the check of its answers
    // must be passed over.
    const bool singleton = clsid_ == CLSID_FeatureServiceWorkspaceFactory;
    ASSERT_HR(singleton ? CLASS_E_NOAGGREGATION : S_OK,
              KvCreateInstance(clsid_, outer, CLSCTX_ALL, IID_IUnknown, inner.PutVoid()));
    EXPECT_TRUE(singleton || AnswersOf(inner, outer) == Expected());
    // The inner object must not hold a counted reference to its outer: the two would keep each
    // other alive, and the count would stay above 1.
    inner.Reset();
    EXPECT_EQ(outer->ReferenceCount(), 1u);
}

TEST_P(Class, CountsEveryReferenceOfItsAggregatedInterfacesInTheOuterObject)
{
    if (clsid_ == CLSID_FeatureServiceWorkspaceFactory)
        GTEST_SKIP() << "one instance for each thread, never aggregated";
    const auto outer = Make<Outer>();
    ComPtr<IUnknown> inner;
    ASSERT_OK(KvCreateInstance(clsid_, outer, CLSCTX_ALL, IID_IUnknown, inner.PutVoid()));

    std::vector<ComPtr<IUnknown>> held;
    for (const auto& [name, iid] : knownInterfaces)
    {
        ComPtr<IUnknown> answer;
        if (FAILED(inner->QueryInterface(iid, answer.PutVoid())))
            continue;
        // One reference is the variable outer, one is the answer just received, and the rest are
        // in held: 2 for the first answer, 4 for the third.
        EXPECT_EQ(outer->ReferenceCount(), held.size() + 2) << ToUtf8(name);
        // By COM's rules a query on an aggregated interface goes to the outer object, and
        // IOuterOnly is known there alone.
        EXPECT_TRUE(As<IOuterOnly>(answer)) << ToUtf8(name) << " does not reach the outer object";
        held.push_back(std::move(answer));
    }
    // The inner object's own IUnknown counts for itself: 1 for the variable inner plus this AddRef
    // makes 2. A higher number would mean that an interface in held counts there too. The Release
    // below takes the extra reference back.
    EXPECT_EQ(inner->AddRef(), 2u) << "the inner object counted a reference of its interfaces";
    inner->Release();
    held.clear();
    EXPECT_EQ(outer->ReferenceCount(), 1u);
}

TEST_P(Class, ReleasesToAnIdleModule)
{
    CLSID versioned{};
    ASSERT_OK(CLSIDFromProgID((progId_ + L".1").c_str(), &versioned));
    EXPECT_EQ(versioned, clsid_);
    // Starts as the expected value, so a class that does not answer IPersist passes.
    CLSID persisted = clsid_;
    if (const auto persist = As<IPersist>(object_))
    {
        EXPECT_OK(persist->GetClassID(&persisted));
    }
    EXPECT_EQ(persisted, clsid_);

    // A tear-off keeps its object alive.
    auto id = Require<IClassID>(object_);
    object_.Reset();
    EXPECT_FALSE(LibraryIsIdle());
    id.Reset();
    EXPECT_TRUE(LibraryIsIdle());

    // What the factory makes and cannot hand out is gone at once.
    ComPtr<IClassFactory> factory;
    ASSERT_OK(CoGetClassObject(clsid_, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()));
    EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    // Starts non-null, with its own address, because COM requires a failed CreateInstance to set
    // the out pointer to null.
    void* refused = &refused;
    EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(nullptr, IidOf<IOuterOnly>(), &refused));
    EXPECT_EQ(refused, nullptr);
    // The factory pointer is still held here, so holding a class factory must not count as use of
    // the module.
    EXPECT_TRUE(LibraryIsIdle());
}

TEST_P(Class, OffersOneConnectionPointForLayerEvents)
{
    ComPtr<IEnumConnectionPoints> points;
    if (const auto container = As<IConnectionPointContainer>(object_))
    {
        ASSERT_OK(container->EnumConnectionPoints(&points));
    }
    if (!points)
        return;
    // The enumerator alone keeps the object alive.
    object_.Reset();
    IConnectionPoint* found[2]{};
    ULONG count = 0;
    // Asks for two to prove that there is one: S_FALSE says that fewer came than were asked for,
    // and count says how many.
    EXPECT_HR(S_FALSE, points->Next(2, found, &count));
    ASSERT_EQ(count, 1u);
    // Next has already counted a reference for the caller; Adopt takes it over without adding
    // another, so it is released once.
    const auto point = ComPtr<IConnectionPoint>::Adopt(found[0]);
    IID iid{};
    EXPECT_OK(point->GetConnectionInterface(&iid));
    EXPECT_EQ(iid, IidOf<ILayerEvents>());

    ComPtr<IConnectionPointContainer> owner;
    ASSERT_OK(point->GetConnectionPointContainer(&owner));
    ComPtr<IConnectionPoint> again;
    EXPECT_OK(owner->FindConnectionPoint(IidOf<ILayerEvents>(), &again));
    EXPECT_TRUE(IsSameObject(again, point));
    EXPECT_HR(E_NOINTERFACE, owner->FindConnectionPoint(IID_IPropertyNotifySink, &again));
}

TEST_P(Class, RefusesNullOutPointersAndWritesTheOnesThatItAnswers)
{
    EXPECT_HR(E_POINTER, object_->QueryInterface(IID_IUnknown, nullptr));
    // From here on a call passes over a class that does not answer its interface, so the list is
    // the same for all rows. A new getter with one out pointer belongs in it, under the interface
    // that declares it.
    ExpectOutsHandled(object_, &IClassID::get_CLSID, &IClassID::get_ProgID);
    ExpectOutsHandled(object_, &ILayer::get_Name, &ILayer::get_Valid, &ILayer::get_LayerExtent,
                      &ILayer::get_MinimumScale, &ILayer::get_MaximumScale, &ILayer::get_Visible,
                      &ILayer::get_ShowPointText, &ILayer::get_CacheFlag, &ILayer::get_DrawPhases);
    ExpectOutsHandled(object_, &IGeoDataset::get_Extent, &IGeoDataset::get_SpatialReference);
    ExpectOutsHandled(object_, &IDataLayer::get_DataSourceName, &IDataLayer::get_SourceText);
    ExpectOutsHandled(object_, &IPublishLayer::get_DataSourceType, &IPublishLayer::get_DataValid);
    ExpectOutsHandled(object_, &ITimeData::get_HasTimeInfo, &ITimeData::get_TimeExtent, &ITimeData::get_TimeReference);
    ExpectOutsHandled(object_, &ILayerGeneralProperties::get_Description);
    ExpectOutsHandled(object_, &ICompositeLayer::get_Count);
    ExpectOutsHandled(object_, &ISecureLayer2::get_IsSecured);
    ExpectOutsHandled(object_, &ILayerFactory::get_Name, &ILayerFactory::get_Description);
    // Open is no getter but has the same shape, one out pointer. It may fail on a new name; an
    // object that it does give is released by ExpectWritten.
    ExpectOutsHandled(object_, &IName::get_NameString, &IName::Open);
    ExpectOutsHandled(object_, &IInternetLayerProvider::get_Name, &IInternetLayerProvider::get_ServerURL,
                      &IInternetLayerProvider::get_LayerIDs);
    ExpectOutsHandled(object_, &ITileReader::get_TileFormat);
    ExpectOutsHandled(object_, &ICacheRasterDatasetName::get_TileReader, &ICacheRasterDatasetName::get_Extent);
    ExpectOutsHandled(object_, &ICachedQuorvel::get_CacheInfo, &ICachedQuorvel::get_HasMapCache,
                      &ICachedQuorvel::get_CacheRasterDataset, &ICachedQuorvel::get_CacheInfoItem,
                      &ICachedQuorvel::get_TileCache, &ICachedQuorvel::get_LocalCacheMode,
                      &ICachedQuorvel::get_HasMultiLayerCache, &ICachedQuorvel::get_ClientCachingAllowed,
                      &ICachedQuorvel::get_CheckCachedInfo, &ICachedQuorvel::get_CacheTiledMapServer);
    ExpectOutsHandled(object_, &ICompositeLayer2::get_CompositeFlag);
    ExpectOutsHandled(object_, &IDataset::get_Name, &IDataset::get_FullName, &IDataset::get_BrowseName,
                      &IDataset::get_Type, &IDataset::get_Category, &IDataset::get_Subsets, &IDataset::get_Workspace,
                      &IDataset::get_PropertySet);
    ExpectOutsHandled(object_, &IDatasetName::get_Name, &IDatasetName::get_WorkspaceName);
    ExpectOutsHandled(object_, &IDisplayAdmin::get_DisplayFlagA);
    ExpectOutsHandled(object_, &IDisplayAdmin2::get_DisplayFlagB, &IDisplayAdmin2::get_DisplayFlagC);
    ExpectOutsHandled(object_, &IFeatureServiceEditExtension::get_CanTakeOffline,
                      &IFeatureServiceEditExtension::get_IsSyncEnabled, &IFeatureServiceEditExtension::get_IsOffline);
    ExpectOutsHandled(object_, &IFeatureServiceLayerEditExtension::get_FeatureClassName,
                      &IFeatureServiceLayerEditExtension::get_TableName,
                      &IFeatureServiceLayerEditExtension::get_ServiceLayerId);
    ExpectOutsHandled(object_, &IFind::get_SearchFields, &IFind::get_DisplayField);
    ExpectOutsHandled(object_, &IHTMLPopupIdentify::get_PopupFlag, &IHTMLPopupIdentify::get_PopupValue);
    ExpectOutsHandled(object_, &IHTMLPopupInfo::get_PopupFlag, &IHTMLPopupInfo::get_PopupValue,
                      &IHTMLPopupInfo::get_LinkStart, &IHTMLPopupInfo::get_LinkField, &IHTMLPopupInfo::get_LinkEnd,
                      &IHTMLPopupInfo::get_PageTemplate, &IHTMLPopupInfo::get_PageWidth,
                      &IHTMLPopupInfo::get_PageHeight);
    ExpectOutsHandled(object_, &IHTMLPopupInfo2::get_PageTitle);
    ExpectOutsHandled(object_, &IIdentifyObj::get_Window, &IIdentifyObj::get_Name, &IIdentifyObj::get_Layer);
    ExpectOutsHandled(object_, &IIdentifyObject::get_Name, &IIdentifyObject::get_Fields);
    ExpectOutsHandled(object_, &IInternetLayerProviderImpl::get_Password,
                      &IInternetLayerProviderImpl::get_AllowPermanentCache, &IInternetLayerProviderImpl::get_IsSecure,
                      &IInternetLayerProviderImpl::get_CacheFolderName, &IInternetLayerProviderImpl::get_HasChanged);
    ExpectOutsHandled(object_, &IInternetTiledLayer::get_LayerID, &IInternetTiledLayer::get_Provider);
    ExpectOutsHandled(object_, &IInternetTiledLayerImpl::get_Raster, &IInternetTiledLayerImpl::get_Renderer,
                      &IInternetTiledLayerImpl::get_TileImageInfo, &IInternetTiledLayerImpl::get_TileCacheInfo,
                      &IInternetTiledLayerImpl::get_AccessChecked, &IInternetTiledLayerImpl::get_CacheMode,
                      &IInternetTiledLayerImpl::get_AccessOption);
    ExpectOutsHandled(object_, &IInternetTiledLayerName::get_Provider, &IInternetTiledLayerName::get_LayerID);
    ExpectOutsHandled(object_, &IInternetURLParser::get_BaseURL);
    ExpectOutsHandled(object_, &ILayerDrawingProperties::get_DrawingPropsChanged);
    ExpectOutsHandled(object_, &ILayerEffects::get_SupportsTransparency, &ILayerEffects::get_SupportsBrightness,
                      &ILayerEffects::get_SupportsContrast, &ILayerEffects::get_EffectsFlag,
                      &ILayerEffects::get_Transparency, &ILayerEffects::get_Brightness, &ILayerEffects::get_Contrast);
    ExpectOutsHandled(object_, &ILayerExtensions::get_ExtensionCount);
    ExpectOutsHandled(object_, &ILayerGeneralProperties2::get_PropertiesEditable,
                      &ILayerGeneralProperties2::get_GeneralFlag);
    ExpectOutsHandled(object_, &ILayerInfo::get_SmallImage, &ILayerInfo::get_SmallImageAlt, &ILayerInfo::get_LargeImage,
                      &ILayerInfo::get_LargeImageAlt);
    ExpectOutsHandled(object_, &ILayerPosition::get_Position);
    ExpectOutsHandled(object_, &ILayerRefreshAdmin::get_RefreshSupported);
    ExpectOutsHandled(object_, &ILegendInfo::get_LegendGroupCount, &ILegendInfo::get_LegendItem,
                      &ILegendInfo::get_LegendFlag);
    ExpectOutsHandled(object_, &IMapServerGroupLayer::get_Count);
    ExpectOutsHandled(object_, &IMapServerIdentifyObject::get_Row);
    ExpectOutsHandled(object_, &IMapServerRESTImpl::get_ServiceName, &IMapServerRESTImpl::get_ServerURL,
                      &IMapServerRESTImpl::get_FullExtent, &IMapServerRESTImpl::get_InitialExtent,
                      &IMapServerRESTImpl::get_SpatialReference, &IMapServerRESTImpl::get_ServiceJSON);
    ExpectOutsHandled(object_, &IMapServerRESTLayer::get_Transparent);
    ExpectOutsHandled(object_, &IMapServerRESTSubLayerImpl::get_ClientSubLayerId,
                      &IMapServerRESTSubLayerImpl::get_LayerJSON);
    ExpectOutsHandled(object_, &IMapServerSublayer::get_SupportsOption1, &IMapServerSublayer::get_Option1,
                      &IMapServerSublayer::get_Option2, &IMapServerSublayer::get_ServerLayerDescription);
    ExpectOutsHandled(object_, &IMapServerSublayer2::get_DefinitionExpression,
                      &IMapServerSublayer2::get_SupportsOption1, &IMapServerSublayer2::get_Option1,
                      &IMapServerSublayer2::get_Option2, &IMapServerSublayer2::get_ServerLayerDescription);
    ExpectOutsHandled(object_, &IMapServerSublayerImpl::get_StateFlag1, &IMapServerSublayerImpl::get_StateFlag2,
                      &IMapServerSublayerImpl::get_LayerInfo);
    ExpectOutsHandled(object_, &IMapServerTileReader::get_TileCache, &IMapServerTileReader::get_TransparentColor);
    ExpectOutsHandled(object_, &IMapServerTileReader2::get_ServerTileFlag);
    ExpectOutsHandled(object_, &IMapTileReader::get_TileCache);
    ExpectOutsHandled(object_, &IMessageProxy::get_RequestHandler, &IMessageProxy::get_URL);
    ExpectOutsHandled(object_, &IMetadata::get_Metadata);
    ExpectOutsHandled(object_, &IMetadataEdit::get_CanEditMetadata);
    ExpectOutsHandled(object_, &INativeType::get_TypeID, &INativeType::get_Name);
    ExpectOutsHandled(object_, &INativeTypeInfo::get_NativeType);
    ExpectOutsHandled(object_, &IPlugInWorkspaceFactoryHelper::get_DataSourceName,
                      &IPlugInWorkspaceFactoryHelper::get_WorkspaceFactory,
                      &IPlugInWorkspaceFactoryHelper::get_TypeCode, &IPlugInWorkspaceFactoryHelper::get_FlagA);
    ExpectOutsHandled(object_, &IQuorvel::get_MapBackgroundColor, &IQuorvel::get_TransparentColor);
    ExpectOutsHandled(object_, &IQuorvelImpl::get_ServerLegendInfos, &IQuorvelImpl::get_MapServerInfo,
                      &IQuorvelImpl::get_CacheInfo, &IQuorvelImpl::get_HasMapCache,
                      &IQuorvelImpl::get_CacheRasterDataset, &IQuorvelImpl::get_CacheInfoItem,
                      &IQuorvelImpl::get_TileCache, &IQuorvelImpl::get_LocalCacheMode,
                      &IQuorvelImpl::get_HasMultiLayerCache, &IQuorvelImpl::get_ClientCachingAllowed);
    ExpectOutsHandled(object_, &IQuorvelImpl2::get_TileCacheInfo, &IQuorvelImpl2::get_CheckCachedInfo);
    ExpectOutsHandled(object_, &IRasterResamplingControl::get_ResamplingType);
    ExpectOutsHandled(object_, &IReadOnly::get_ReadOnly);
    ExpectOutsHandled(object_, &IServerObjectInternetProxy2::get_Connection);
    ExpectOutsHandled(object_, &IServiceLayerImageFormat::get_ImageFormatCount,
                      &IServiceLayerImageFormat::get_CurrentImageFormat);
    ExpectOutsHandled(object_, &ITileReaderImpl::get_Origin, &ITileReaderImpl::get_SpatialReference,
                      &ITileReaderImpl::get_TileRows, &ITileReaderImpl::get_TileCols, &ITileReaderImpl::get_DPI);
    ExpectOutsHandled(object_, &ITimeData2::get_HasLiveData);
    ExpectOutsHandled(object_, &ITimeDataDisplay::get_TimeDataCumulative, &ITimeDataDisplay::get_TimeInterval,
                      &ITimeDataDisplay::get_TimeIntervalUnits, &ITimeDataDisplay::get_TimeOffset,
                      &ITimeDataDisplay::get_TimeOffsetUnits);
    ExpectOutsHandled(object_, &IWMTSLayer::get_ConnectionName, &IWMTSLayer::get_ServiceDescription,
                      &IWMTSLayer::get_LayerIdentifier, &IWMTSLayer::get_Dimensions, &IWMTSLayer::get_TileMatrixSet,
                      &IWMTSLayer::get_Option, &IWMTSLayer::get_Style);
    ExpectOutsHandled(object_, &IWMTSLayerProvider::get_ServiceDescription, &IWMTSLayerProvider::get_ConnectionName,
                      &IWMTSLayerProvider::get_LayerIdentifier, &IWMTSLayerProvider::get_Dimensions,
                      &IWMTSLayerProvider::get_TileMatrixSet, &IWMTSLayerProvider::get_Option,
                      &IWMTSLayerProvider::get_Style);
    ExpectOutsHandled(object_, &IXMLVersionSupport::get_FirstXMLVersion);
    ExpectOutsHandled(object_, &IZPNServerObject::get_ServerObjectName);
    ExpectOutsHandled(object_, &IZPNServerObject2::get_LongValue);
    // These two take a null out pointer as a request for nothing.
    if (const auto admin = As<IQVRInternetProviderAdmin>(object_))
        ExpectWritten(admin.Get(), &IQVRInternetProviderAdmin::get_SourceLayer);
    if (const auto provider = As<IInternetLayerProviderImpl>(object_))
        ExpectWritten(provider.Get(), &IInternetLayerProviderImpl::get_Culture);
    if (const auto stream = As<IPersistStream>(object_))
    {
        // Called by hand because GetClassID is declared by IPersist: a pointer to it would make
        // ExpectOutsHandled ask for IPersist, which some classes with IPersistStream do not
        // answer.
        EXPECT_HR(E_POINTER, stream->GetClassID(nullptr));
        EXPECT_TRUE(FAILED(stream->GetSizeMax(nullptr)));
        EXPECT_TRUE(FAILED(stream->Save(nullptr, FALSE)) && FAILED(stream->Load(nullptr)));
    }
}

TEST_P(Class, LoadsWhatItSavedAtEveryDocumentVersionThatItSupports)
{
    // The table and the object must agree on whether the class is persistent at all; for a class
    // that is not, the loop below ends at once.
    ASSERT_EQ(As<IPersistStream>(object_) != nullptr, GetParam().firstDocumentVersion != never);
    for (long version = 0; version <= currentDocumentVersion && As<IPersistStream>(object_); ++version)
    {
        SCOPED_TRACE(version);
        Bytes saved = SaveToBytes(object_, version);
        const auto loaded = LoadFromBytes(saved, version);
        // Below the first supported version the load must give null: for QVRLayerProvider, whose
        // first is 4, at the versions 0 to 3.
        ASSERT_EQ(loaded != nullptr, version >= GetParam().firstDocumentVersion);
        if (!loaded)
            continue;
        // Saving the copy must give the same bytes, which compares all the saved state without
        // naming a single property.
        EXPECT_EQ(SaveToBytes(loaded, version), saved);
        // One byte short must fail, so the load has to read to the very end of what was saved.
        EXPECT_THROW(LoadFromBytes(std::span(saved).first(saved.size() - 1), version), ComFailure);
        // This one class takes any version for its own.
        if (clsid_ == CLSID_CacheRasterDatasetName)
            continue;
        // The saved bytes start with the 16 bytes of the CLSID and go on with the stream version,
        // low byte first: 99 and 0 make 99, far above the highest number in the table, 14. This
        // check comes last because it spoils saved.
        saved[sizeof(CLSID)] = 99;
        saved[sizeof(CLSID) + 1] = 0;
        EXPECT_THROW(LoadFromBytes(saved, version), ComFailure) << "a newer stream version";
    }
}

// A snapshot of the properties that the next test compares. TryGet lets a layer without
// ILayerEffects still give a value for its transparency.
struct LayerProperties
{
    String name;
    double minimumScale = 0;
    double maximumScale = 0;
    VARIANT_BOOL visible = 0;
    short transparency = 0;

    explicit LayerProperties(ILayer* layer)
        : name(TryGet(layer, &ILayer::get_Name)), minimumScale(TryGet(layer, &ILayer::get_MinimumScale)),
          maximumScale(TryGet(layer, &ILayer::get_MaximumScale)), visible(TryGet(layer, &ILayer::get_Visible)),
          transparency(TryGet(As<ILayerEffects>(layer), &ILayerEffects::get_Transparency))
    {
    }

    // Compares the scales exactly, which suits whole numbers such as 50000 and 1000: a double
    // keeps them without rounding.
    bool operator==(const LayerProperties&) const = default;
};

void PrintTo(const LayerProperties& properties, std::ostream* out)
{
    *out << ToUtf8(properties.name) << " 1:" << properties.minimumScale << " to 1:" << properties.maximumScale
         << (properties.visible ? " visible " : " hidden ") << properties.transparency << "%";
}

// What the object takes must come back from every document version that it supports.
TEST_P(Class, KeepsTheLayerPropertiesThatItTookAtEveryDocumentVersion)
{
    const auto layer = As<ILayer>(object_);
    if (!layer || !As<IPersistStream>(object_))
        return;
    // Has a letter beyond ASCII and an ampersand, which a narrow or unescaped text format would
    // damage.
    const BString name(L"Straßen & Wege");
    // A class may refuse some of these, and E_NOINTERFACE stands in where there is no
    // ILayerEffects. At least two must return S_OK, or the comparison below would see hardly more
    // than defaults.
    const HRESULT results[] = {layer->put_Name(name), layer->put_MinimumScale(50000), layer->put_MaximumScale(1000),
                               layer->put_Visible(VARIANT_FALSE),
                               As<ILayerEffects>(layer) ? As<ILayerEffects>(layer)->put_Transparency(40)
                                                        : E_NOINTERFACE};
    EXPECT_TRUE(std::ranges::count(results, S_OK) >= 2) << "too few properties to see";

    // Read back from the object rather than taken from the numbers above, so a refused property is
    // expected at the value that it still has.
    LayerProperties given(layer);
    // Its documents have no place for it.
    if (clsid_ == CLSID_MapServerRESTSubLayer)
        given.transparency = 0;
    for (long version = GetParam().firstDocumentVersion; version <= currentDocumentVersion; ++version)
    {
        SCOPED_TRACE(version);
        const auto loaded = SaveAndLoad<ILayer>(object_, version);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(LayerProperties(loaded), given);
    }
}

TEST(ClassMap, HasRulesForEveryClassThatItRegisters)
{
    // This test is outside the Class fixture, so it registers and unregisters the library itself.
    ASSERT_OK(CallLibrary("tolmDllRegisterServer"));
    Names registered;
    wchar_t name[MAX_PATH];
    // length goes in as the size of the buffer and comes back as the length of the name, so it is
    // reset in each round. Any nonzero result ends the loop, as the one after the last key does.
    // The filter drops the versioned ProgIDs, and std::size counts the terminator after the 10
    // characters of the prefix, hence the 1 taken off.
    for (DWORD index = 0, length = MAX_PATH;
         !RegEnumKeyExW(HKEY_CLASSES_ROOT, index, name, &length, nullptr, nullptr, nullptr, nullptr);
         ++index, length = MAX_PATH)
        if (const TextView progId = name; progId.starts_with(L"tolmPlexa.") && !progId.ends_with(L".1"))
            registered.insert(String(progId.substr(std::size(L"tolmPlexa.") - 1)));
    EXPECT_OK(CallLibrary("tolmDllUnregisterServer"));

    Names ruled;
    for (const ClassRules& rules : classes)
        ruled.insert(rules.name);
    // The set swallows a repeated name, so a smaller size shows that two rows share one.
    EXPECT_EQ(ruled.size(), std::size(classes));
    EXPECT_EQ(registered, ruled);
    // A fixed number catches a class that vanished from the library and the table together, which
    // the comparison above cannot see.
    EXPECT_EQ(registered.size(), 34u);
}

TEST_P(Class, WritesTheStreamVersionOfEachDocumentVersion)
{
    const auto persist = As<IPersistStream>(object_);
    for (long version = 0; persist && version <= currentDocumentVersion; ++version)
    {
        SCOPED_TRACE(version);
        const auto memory = CreateMemoryStream();
        // Save writes the object alone, without the CLSID that stands first in the result of
        // SaveToBytes, so the stream version is at byte 0 here and not at 16.
        const HRESULT result = persist->Save(CreateObjectStream(memory, version), FALSE);
        const ByteView bytes = BytesOf(memory);
        const short expected = GetParam().streamVersions[version];
        if (expected == nothing)
        {
            EXPECT_TRUE(bytes.empty());
            continue;
        }
        EXPECT_OK(result);
        ASSERT_GE(bytes.size(), sizeof(short));
        // Puts the number together low byte first, and the cast restores the sign: -3 is stored as
        // FD FF, which gives 65533 and then -3 again.
        EXPECT_EQ(static_cast<short>(bytes[0] | bytes[1] << 8), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(, Class, testing::ValuesIn(classes), [](const auto& info) { return ToUtf8(info.param.name); });

} // namespace
