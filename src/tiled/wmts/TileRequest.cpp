/*
 * Writes the address of a single WMTS tile, either by filling in the service's template or as a
 * list of key-value parameters. UrlOf checks the level, looks up its matrix and hands both to one
 * of two functions with the same signature.
 */
#include "tiled/wmts/TileRequest.h"

#include "platform/Url.h"

namespace
{
String KeyValueUrl(const TileRequest& request, long row, long column, TextView tileMatrix)
{
    String query = L"service=WMTS&request=GetTile";
    const auto add = [&](TextView name, TextView value) {
        query += Concat(L"&", PercentEncode(name), L"=", PercentEncode(value, L"/:,"));
    };
    add(L"version", request.version);
    add(L"layer", request.layer);
    add(L"style", request.style);
    add(L"format", request.format);
    for (const auto& [name, value] : request.dimensions)
        add(name, value);
    add(L"TileMatrixSet", request.tileMatrixSet);
    add(L"TileMatrix", tileMatrix);
    // Row 3 and column 5 end the query with "&TileRow=3&TileCol=5".
    return AppendQuery(request.getTileUrl, Concat(query, Format(L"&TileRow=%ld&TileCol=%ld", row, column)));
}

// Replaces the first occurrence as it is written, or else in lower or in upper case, or else in any case: services
// spell their dimensions in one case and their templates in another.
void ReplacePlaceholder(String& url, TextView name, TextView value)
{
    // With its braces, "{TileMatrix}" cannot match the beginning of "{TileMatrixSet}".
    const String placeholder = Concat(L"{", name, L"}");
    size_t position = String::npos;
    for (const String& form : {placeholder, ToLower(placeholder), ToUpper(placeholder)})
        if ((position = url.find(form)) != String::npos)
            break;
    if (position == String::npos)
        position = FindNoCase(url, placeholder);
    // The other spellings differ in case only, so the placeholder's length fits whichever was
    // found. A name that the template lacks changes nothing.
    if (position != String::npos)
        url.replace(position, placeholder.size(), PercentEncode(value, L":,"));
}

String RestfulUrl(const TileRequest& request, long row, long column, TextView tileMatrix)
{
    String url = request.urlTemplate;
    ReplacePlaceholder(url, L"Style", request.style);
    ReplacePlaceholder(url, L"TileMatrixSet", request.tileMatrixSet);
    ReplacePlaceholder(url, L"TileMatrix", tileMatrix);
    ReplacePlaceholder(url, L"TileRow", Format(L"%ld", row));
    ReplacePlaceholder(url, L"TileCol", Format(L"%ld", column));
    for (const auto& [name, value] : request.dimensions)
        ReplacePlaceholder(url, name, value);
    return url;
}
} // namespace

String TileRequest::UrlOf(long row, long column, long level) const
{
    // The level is checked here because it indexes tileMatrices below; a negative one or one past
    // the end gives an empty address.
    if ((urlTemplate.empty() && getTileUrl.empty()) || level < 0 || level >= std::ssize(tileMatrices))
        return {};
    return (urlTemplate.empty() ? KeyValueUrl : RestfulUrl)(*this, row, column, tileMatrices[level]);
}
