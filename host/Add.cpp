/*
 * Puts one more layer on a document file. Add checks the operands, loads the document or starts an
 * empty one, lets the function registered for the kind append its layer, and saves. The kinds live
 * in a map that other files fill; CreateLayers is shared help for making layers through a factory.
 */
#include "Host.h"

#include "platform/Files.h"
#include "platform/Url.h"

namespace
{

void Add(const Arguments& arguments)
{
    const String& path = arguments.operands[0];
    const auto kind = SourceKind::All().find(arguments.operands[1]);
    if (kind == SourceKind::All().end())
        throw HostFailure{Format(L"unknown kind \"%s\"; ./plexa add --help lists them", arguments.operands[1])};

    // A document keeps its addresses as they are.
    if (WithoutUserInfo(arguments.operands[2]) != arguments.operands[2])
        throw HostFailure{L"the address must not hold a login; give --user and PLEXA_PASSWORD"};

    const Source source{.url = arguments.operands[2],
                        .layer = arguments.Text(L"layer"),
                        .srid = arguments.Integer(L"srid"),
                        .user = arguments.Text(L"user"),
                        .password = EnvironmentVariable(L"PLEXA_PASSWORD")};
    // Save comes last, so when the kind's function throws, the file on disk stays as it was.
    Document document = FileSystemPath::Exists(path) ? Document::Load(path) : Document();
    // Clears error text left by loading, which Check would otherwise give as the reason for a
    // later failure.
    SetErrorInfo(0, nullptr);
    ShowProgress(L"Connecting...");
    kind->second(document, source);
    document.Save(path);
}

const Verb add(
    L"add DOC KIND URL [--layer NAME] [--srid N] [--user NAME]",
    L"Puts a layer on top of the document, which is made when missing. The password comes from PLEXA_PASSWORD.\n"
    L"  xyz        a base URL of tiles, or a template with {level}, {col} and {row}\n"
    L"  wms, wmts  the service's address, with or without a query\n"
    L"  map        a map service, through the REST layer\n"
    L"  server     a map service, through the server-object layer\n"
    L"  image      an image service\n"
    L"  feature    a feature service, with its tables",
    Add);

} // namespace

std::map<String, SourceKind::Adder>& SourceKind::All()
{
    // Built on the first call, so it exists even when a global's constructor in another file asks
    // first; the order of those is unspecified.
    static std::map<String, Adder> kinds;
    return kinds;
}

// Never returns an empty list: no enumerator and an enumerator without layers both throw, so
// callers may take front().
std::vector<ComPtr<ILayer>> CreateLayers(REFCLSID factory, IUnknown* name, TextView what)
{
    ComPtr<IEnumLayer> made;
    Check(Create<ILayerFactory>(factory)->Create(name, &made), what);
    std::vector<ComPtr<ILayer>> layers;
    for (ComPtr<ILayer> layer; made && made->Next(&layer) == S_OK;)
        layers.push_back(layer);
    if (layers.empty())
        throw HostFailure{Format(L"%s: the address is not a service of that kind", what)};
    return layers;
}
