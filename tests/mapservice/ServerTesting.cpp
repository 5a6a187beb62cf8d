/*
 * Connects layers to the sample map services and prepares the caches and map files that tests work
 * on. Both overloads of ServerLayer end in one connection, and the cache helpers need a layer that
 * is already connected. LayerThatDownloads joins them: it connects once to learn the folder and
 * the service info, writes a file there, and connects again.
 */
#include "ServerTesting.h"

ComPtr<ILayer> ServerLayer(IServerObjectName* name)
{
    const auto layer = Create<IQuorvel>(CLSID_Quorvel);
    if (FAILED(layer->ServerConnect(name, nullptr)))
        throw std::runtime_error("cannot connect: " + ToUtf8(CurrentErrorText()));
    return Require<ILayer>(layer);
}

ComPtr<ILayer> ServerLayer(TextView service)
{
    return ServerLayer(MakeServerObjectName(MapUrl(service)));
}

// Goes depth first and leaves out the name of the layer itself: for Land the inner call returns
// "Roads,Parcels", which becomes "Land(Roads,Parcels)". A child without children gives an empty
// text and stays bare.
String TreeOf(ILayer* layer)
{
    std::vector<String> names;
    for (const auto& child : ChildrenOf(layer))
    {
        const String below = TreeOf(child);
        names.push_back(Concat(Get(child, &ILayer::get_Name), below.empty() ? String() : Concat(L'(', below, L')')));
    }
    return Join(names, L",");
}

void SetExpression(ILayer* sublayer, TextView expression)
{
    ThrowIfFailed(Require<IMapServerSublayer2>(sublayer)->put_DefinitionExpression(BString(expression)));
}

// Returns the result instead of throwing, unlike SetExpression, so that a caller can check a
// refusal.
HRESULT ShowSublayers(ILayer* group, bool show, std::initializer_list<long> ids)
{
    return Require<IMapServerGroupLayer>(group)->SetVisibleSublayers(ToVariantBool(show), MakeLongArray(ids));
}

void TakeServerDown()
{
    Control(L"fault?kind=drop&count=1000000");
}

String CacheFolderOf(ILayer* layer)
{
    return Get(Require<ICachedQuorvel>(layer), &ICachedQuorvel::get_TileCache);
}

String BinariesOf(ILayer* layer)
{
    return FileSystemPath::Append(CacheFolderOf(layer), L"binaries");
}

ComPtr<ILayer> LayerThatDownloads(IServerObjectName* name)
{
    const auto first = ServerLayer(name);
    const auto memory = CreateMemoryStream();
    const ComPtr<IUnknown> none;
    // The fields must go out in the order in which they are read back, and the C++ type of each
    // value picks how it is written: hence the shorts and the typed null.
    StreamWriter out(memory);
    out << short{14} << L"County" << L"Map,Query,Data";
    out << Get(Require<IQuorvelImpl2>(first), &IQuorvelImpl::get_MapServerInfo) << none;
    out << static_cast<short>(ImageReturnKind::Url) << VARIANT_FALSE << VARIANT_FALSE << none << none;
    ThrowIfFailed(File::Write(BinariesOf(first), BytesOf(memory)));
    return ServerLayer(name);
}

String WriteMapFile(TextView fileName)
{
    const auto write = [](TextView name, std::string_view content) {
        String path = FileSystemPath::Append(SandboxFolder(), name);
        ThrowIfFailed(File::Write(path, AsBytes(content)));
        return path;
    };
    write(L"square.png", MakePng(4, 4, townRed));
    write(L"ground.png", MakePng(4, 4, lakeBlue));
    const std::string whole = R"({"xmin": 0, "ymin": 0, "xmax": 10240, "ymax": 10240})";
    const std::string place = R"("spatialReference": {"wkid": 3857}, "fullExtent": )" + whole;
    // Both maps share the ground as id 1, so the sole layer of "Other" does not have id 0. The
    // pictures lie beside the map file, which names them without a folder.
    const std::string ground = R"({"id": 1, "name": "Ground", "image": "ground.png", "extent": )" + whole + "}";
    return write(fileName, R"({"maps": [{"mapName": "Plan", )" + place + R"(, "layers": [
        {"id": 0, "name": "Square", "image": "square.png", "extent": {"xmin": 1280, "ymin": 1920, "xmax": 4480, "ymax": 3840}},
        )" + ground + R"(]}, {"mapName": "Other", )" +
                               place + R"(, "layers": [)" + ground + "]}]}");
}
