// The library's creatable classes. The ProgID of each is "tolmPlexa." and its name.
#pragma once

#include "platform/Com.h"

inline constexpr CLSID CLSID_Quorvel = Guid("34D94BB0-3628-4D65-B7FF-4945122F30D5");
inline constexpr CLSID CLSID_QuorvelFactory = Guid("5DBCE76C-0A71-4CE1-9E2E-2E030A55050D");
inline constexpr CLSID CLSID_FeatureServerLayerFactory = Guid("41F83D27-5F2A-4196-92A3-61B194F13EB8");
inline constexpr CLSID CLSID_SimpleMapServerIdentifyObject = Guid("58496D31-AFA0-41F6-9A94-1B23E8706F3D");
inline constexpr CLSID CLSID_MapServerBasicSublayer = Guid("2FEA41B6-D3EF-41AC-B037-622DF3C1388D");
inline constexpr CLSID CLSID_MapServerIdentifySublayer = Guid("4289879C-9CE3-43A4-9F13-5CE7FBA5CEB7");
inline constexpr CLSID CLSID_MapServerFindSublayer = Guid("F252D55C-D9F0-4DD7-A760-7470C66BD484");
inline constexpr CLSID CLSID_MapServerQuerySublayer = Guid("FC69B23B-9959-4DC8-AE26-3BA6F6386498");
inline constexpr CLSID CLSID_InternetTiledLayer = Guid("A4BADC1B-EBED-4A29-99DC-C6334DE352AD");
inline constexpr CLSID CLSID_InternetTileReader = Guid("034DA201-5CD6-474A-BFA8-55BA06EB3C4D");
inline constexpr CLSID CLSID_MSVirtualEarthLayerProvider = Guid("1CE3AC83-26E0-42CD-AF4D-213B72CEB864");
inline constexpr CLSID CLSID_GoogleMapsLayerProvider = Guid("3289772A-FAED-4A58-A7BB-371F0B52DE99");
inline constexpr CLSID CLSID_YahooMapsLayerProvider = Guid("C9467435-4A1F-4989-A0A8-5D485D3B9177");
inline constexpr CLSID CLSID_QVRLayerProvider = Guid("318E7DDD-EC30-421C-ACA9-244E77AB4C89");
inline constexpr CLSID CLSID_WMSLayerProvider = Guid("829F2845-C1C1-485D-91FE-D94629FF54FF");
inline constexpr CLSID CLSID_InternetTiledLayerName = Guid("A723A563-0E3C-4484-BBD1-68B81929B5FF");
inline constexpr CLSID CLSID_KestroOnlineProvider = Guid("D795D6C8-AB80-48E2-B5A2-C1F3D96C5957");
inline constexpr CLSID CLSID_MapTileReader = Guid("48B2EC16-B0DB-4D85-9A86-1DDB04048579");
inline constexpr CLSID CLSID_MapServerTileReader = Guid("DF008379-1C82-4E42-B3A9-F12A5648D7F0");
inline constexpr CLSID CLSID_CacheRasterDatasetName = Guid("343EB024-5F47-4813-8D4C-66AA8A6D2F19");
inline constexpr CLSID CLSID_OpenStreetMapProvider = Guid("351EEB0C-BCB9-4064-9E61-1219169AF633");
inline constexpr CLSID CLSID_RESTImageServiceLayer = Guid("7BE192EF-8889-43B5-BFAC-499523C9C41D");
inline constexpr CLSID CLSID_MapServerREST = Guid("D9EE02B7-5C71-4CAC-96AA-C26AD097E90F");
inline constexpr CLSID CLSID_MapServerRESTLayer = Guid("1DED52F5-8837-40DA-ADC3-596C1C4A29CE");
inline constexpr CLSID CLSID_MapServerRESTSubLayer = Guid("8AD8359A-D7F3-4CDB-83E4-FE54CA37CCFF");
inline constexpr CLSID CLSID_FeatureServiceWorkspaceFactory = Guid("C81194E7-4DAA-418B-8C83-2942E65D2B8C");
inline constexpr CLSID CLSID_FeatureServiceNativeType = Guid("D7DF31CE-888D-4EB9-BC88-40A16E50CB4F");
inline constexpr CLSID CLSID_FeatureServiceEditExtension = Guid("E85CB26E-E32D-442A-A178-84645F91EA26");
inline constexpr CLSID CLSID_FeatureServiceLayerEditExtension = Guid("9A2BDA48-AD26-4706-BB88-F47D7B0C8F32");
inline constexpr CLSID CLSID_FeatureServiceAttachmentManager = Guid("F953DCDE-4FC8-481E-8B90-A642B794755B");
inline constexpr CLSID CLSID_WMTSLayerFactory = Guid("9CD8C03C-9CA5-4D41-988C-BE6697B0DB0F");
inline constexpr CLSID CLSID_WMTSLayerProvider = Guid("F93B7019-9A14-4DA7-9A84-628C408412B9");
inline constexpr CLSID CLSID_WMTSLayer = Guid("61C743A1-8317-416A-8317-10964DADC6AD");
inline constexpr CLSID CLSID_MapServerRESTTileReader = Guid("27D88560-868E-4869-BF54-7EECA522594E");
