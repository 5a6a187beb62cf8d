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

namespace
{

using Names = std::set<String>;

#define KNOWN(Interface)                                                                                               \
    {                                                                                                                  \
        L"" #Interface, IidOf<Interface>()                                                                             \
    }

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

const String persistent = L" IPersist IPersistStream IDocumentVersionSupport ";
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
const String reader = L"IPersistStream IDocumentVersionSupport ITileReader ";
const String serviceReader = reader + L"ITileReader2 IMapServerTileReader IMapServerTileReader2 ITileAttributeInfo ";
const String factory = L"ILayerFactory ISupportErrorInfo ";
const String extension = L"IPersist IPersistStream IDocumentVersionSupportGEN ";

constexpr long never = LONG_MAX;
// In the list of stream versions: Save writes nothing for that document version.
constexpr short nothing = SHRT_MIN;
using StreamVersions = std::array<short, currentDocumentVersion + 1>;

struct ClassRules
{
    const wchar_t* name;
    // What a new object answers, besides IUnknown and IClassID.
    String interfaces;
    long firstDocumentVersion = never;
    // What Save writes first, for each document version from 0 on.
    StreamVersions streamVersions{};
};

constexpr StreamVersions always1{1, 1, 1, 1, 1, 1};
constexpr StreamVersions fromVersion5(short version)
{
    return {nothing, nothing, nothing, nothing, nothing, version};
}

constexpr StreamVersions sublayerVersions{nothing, 4, 8, 8, 11, 11};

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

void PrintTo(const ClassRules& rules, std::ostream* out)
{
    *out << ToUtf8(rules.name);
}

class Outer final : public Extends<ComRoot, IUnknown>
{
};

template <class Interface, class... Outs>
void ExpectNullRefused(IUnknown* object, HRESULT (Interface::*... getters)(Outs*) noexcept)
{
    const auto answered = As<Interface>(object);
    for (const HRESULT result : {(answered ? (answered.Get()->*getters)(nullptr) : E_POINTER)...})
        EXPECT_TRUE(FAILED(result)) << typeid(Interface).name();
}

class Class : public testing::TestWithParam<ClassRules>
{
protected:
    static void SetUpTestSuite() { ASSERT_OK(CallLibrary("tolmDllRegisterServer")); }
    static void TearDownTestSuite() { EXPECT_OK(CallLibrary("tolmDllUnregisterServer")); }

    void SetUp() override
    {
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

    static Names Expected()
    {
        const auto names = DelimitedList(GetParam().interfaces + L" IClassID", L' ');
        return {names.begin(), names.end()};
    }

    static Names Difference(const Names& left, const Names& right)
    {
        Names names;
        std::ranges::set_symmetric_difference(left, right, std::inserter(names, names.end()));
        return names;
    }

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
    EXPECT_HR(CLASS_E_NOAGGREGATION, KvCreateInstance(clsid_, outer, CLSCTX_ALL, IidOf<IClassID>(), inner.PutVoid()));
    const bool singleton = clsid_ == CLSID_FeatureServiceWorkspaceFactory;
    ASSERT_HR(singleton ? CLASS_E_NOAGGREGATION : S_OK,
              KvCreateInstance(clsid_, outer, CLSCTX_ALL, IID_IUnknown, inner.PutVoid()));
    EXPECT_TRUE(singleton || AnswersOf(inner, outer) == Expected());
    inner.Reset();
    EXPECT_EQ(outer->ReferenceCount(), 1u);
}

TEST_P(Class, RefusesNullOutPointers)
{
    EXPECT_HR(E_POINTER, object_->QueryInterface(IID_IUnknown, nullptr));
    ExpectNullRefused(object_, &IClassID::get_CLSID, &IClassID::get_ProgID);
    ExpectNullRefused(object_, &ILayer::get_Name, &ILayer::get_Valid, &ILayer::get_LayerExtent,
                      &ILayer::get_MinimumScale, &ILayer::get_MaximumScale, &ILayer::get_Visible,
                      &ILayer::get_ShowPointText, &ILayer::get_CacheFlag, &ILayer::get_DrawPhases);
    ExpectNullRefused(object_, &IGeoDataset::get_Extent, &IGeoDataset::get_SpatialReference);
    ExpectNullRefused(object_, &IDataLayer::get_DataSourceName, &IDataLayer::get_SourceText);
    ExpectNullRefused(object_, &IPublishLayer::get_DataSourceType, &IPublishLayer::get_DataValid);
    ExpectNullRefused(object_, &ITimeData::get_HasTimeInfo, &ITimeData::get_TimeExtent, &ITimeData::get_TimeReference);
    ExpectNullRefused(object_, &ILayerGeneralProperties::get_Description);
    ExpectNullRefused(object_, &ICompositeLayer::get_Count);
    ExpectNullRefused(object_, &ISecureLayer2::get_IsSecured);
    ExpectNullRefused(object_, &ILayerFactory::get_Name, &ILayerFactory::get_Description);
    ExpectNullRefused(object_, &IName::get_NameString, &IName::Open);
    ExpectNullRefused(object_, &IInternetLayerProvider::get_Name, &IInternetLayerProvider::get_ServerURL,
                      &IInternetLayerProvider::get_LayerIDs);
    ExpectNullRefused(object_, &ITileReader::get_TileFormat);
    if (const auto stream = As<IPersistStream>(object_))
    {
        EXPECT_HR(E_POINTER, stream->GetClassID(nullptr));
        EXPECT_TRUE(FAILED(stream->Save(nullptr, FALSE)) && FAILED(stream->Load(nullptr)));
    }
}

TEST_P(Class, LoadsWhatItSavedAtEveryDocumentVersionThatItSupports)
{
    ASSERT_EQ(As<IPersistStream>(object_) != nullptr, GetParam().firstDocumentVersion != never);
    for (long version = 0; version <= currentDocumentVersion && As<IPersistStream>(object_); ++version)
    {
        SCOPED_TRACE(version);
        Bytes saved = SaveToBytes(object_, version);
        const auto loaded = LoadFromBytes(saved, version);
        ASSERT_EQ(loaded != nullptr, version >= GetParam().firstDocumentVersion);
        if (!loaded)
            continue;
        EXPECT_EQ(SaveToBytes(loaded, version).size(), saved.size());
        EXPECT_THROW(LoadFromBytes(std::span(saved).first(saved.size() - 1), version), ComFailure);
        // This one class takes any version for its own.
        if (clsid_ == CLSID_CacheRasterDatasetName)
            continue;
        saved[sizeof(CLSID)] = 99;
        saved[sizeof(CLSID) + 1] = 0;
        EXPECT_THROW(LoadFromBytes(saved, version), ComFailure) << "a newer stream version";
    }
}

TEST_P(Class, WritesTheStreamVersionOfEachDocumentVersion)
{
    const auto persist = As<IPersistStream>(object_);
    for (long version = 0; persist && version <= currentDocumentVersion; ++version)
    {
        SCOPED_TRACE(version);
        const auto memory = CreateMemoryStream();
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
        EXPECT_EQ(static_cast<short>(bytes[0] | bytes[1] << 8), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(, Class, testing::ValuesIn(classes), [](const auto& info) { return ToUtf8(info.param.name); });

} // namespace
