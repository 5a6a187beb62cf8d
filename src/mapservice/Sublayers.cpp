/*
 * Carries out the host's find, identify and pop-up calls for the sublayers that offer them. Each
 * method picks a request context, adds what the call needs and passes it to a shared helper such
 * as IdentifyOnServer, FindOnServer or QueryHtmlPopups. The pop-up methods first clear their
 * outputs and then check popupFlag_, so a layer with pop-ups off answers success with nothing in
 * it. All methods are noexcept, and the function-level handlers turn exceptions into an HRESULT
 * before they can end the process.
 */
#include "mapservice/Sublayers.h"

#include <climits>
#include <cmath>

HRESULT MapServerFindSublayer::Find(BSTR text, VARIANT_BOOL contains, VARIANT fields, ITrackCancel*,
                                    IArray** results) noexcept
try
{
    return FindOnServer(text, contains, fields, Context(), results);
}
CATCH_RETURN()

HRESULT MapServerIdentifySublayer::Identify(IGeometry* shape, ITrackCancel*, IArray** results) noexcept
try
{
    return IdentifyOnServer(shape, Context(), results);
}
CATCH_RETURN()

HRESULT MapServerIdentifySublayer::Identify(IDisplay* display, IGeometry* shape, ITrackCancel*,
                                            IArray** results) noexcept
try
{
    const RequestContext context = ProjectedContext();
    PrepareIdentifyGeometry(display, context);
    return IdentifyOnServer(shape, context, results);
}
CATCH_RETURN()

HRESULT MapServerIdentifySublayer::GetPopupHTML(IPoint* point, double tolerance, BSTR* html) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(html));
    // Pop-ups that are switched off are no error: the host gets S_OK and the cleared output.
    if (!popupFlag_)
        return S_OK;
    // The comparison is negated so that NaN, which compares false with everything, is refused too.
    // The cast to long below would be undefined for NaN or for a value such as 1e10.
    if (!(std::abs(tolerance) <= LONG_MAX))
        return E_INVALIDARG;

    // The cast drops the fraction, so a tolerance of 3.7 is sent as 3.
    const PopupQuery query{IdentifyOption::TopmostWithPopups, 1, static_cast<long>(tolerance)};
    ComPtr<IStringArray> names;
    ComPtr<IStringArray> pages;
    RETURN_IF_FAILED(QueryHtmlPopups(point, ProjectedContext(), query, &names, &pages));
    const std::vector<String> texts = ElementsOf(pages);
    // No page found gives an empty string and still counts as success.
    return Answer(html, texts.empty() ? String() : texts.front());
}
CATCH_RETURN()

HRESULT MapServerIdentifySublayer::GetPopupHTMLWithOptions(IDisplay* display, IGeometry* shape, IPropertySet* options,
                                                           IStringArray** names, IStringArray** pages) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(names));
    RETURN_IF_FAILED(ClearOut(pages));
    if (!popupFlag_)
        return S_OK;

    // Text that does not parse as a number counts as 1.
    const long count = ParseLong(ToText(PropertyOf(options, L"MAX_COUNT"))).value_or(1);
    // A MAX_COUNT of 5 selects AllWithPopups, while 1 or less selects TopmostWithPopups.
    const PopupQuery query{count > 1 ? IdentifyOption::AllWithPopups : IdentifyOption::TopmostWithPopups, count};
    const RequestContext context = ProjectedContext();
    PrepareIdentifyGeometry(display, context);
    return QueryHtmlPopups(shape, context, query, names, pages);
}
CATCH_RETURN()

HRESULT MapServerQuerySublayer::Identify(IGeometry* shape, ITrackCancel*, IArray** results) noexcept
try
{
    // Replaces the inherited version, which uses Context(), so that this kind identifies in the
    // projected context. The overload that takes a display is inherited unchanged.
    return IdentifyOnServer(shape, ProjectedContext(), results);
}
CATCH_RETURN()

HRESULT MapServerQuerySublayer::Find(BSTR text, VARIANT_BOOL contains, VARIANT fields, ITrackCancel*,
                                     IArray** results) noexcept
try
{
    return FindOnServer(text, contains, fields, ProjectedContext(), results);
}
CATCH_RETURN()

HRESULT MapServerQuerySublayer::get_DisplayField(BSTR* field) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(field));
    const auto name = ExpressionHelper::GetDisplayField(layerInfo_);
    // Without a display field the call fails, and the output stays as ClearOut left it.
    return name ? Answer(field, *name) : E_FAIL;
}
CATCH_RETURN()

HRESULT MapServerQuerySublayer::QueryPopupContent(IGeometry* shape, IStringArray** names, IStringArray** pages,
                                                  IArray** shapes) noexcept
try
{
    // The result is ignored here, unlike for the two outputs below, so a failure to clear shapes
    // does not end the call.
    ClearOut(shapes);
    RETURN_IF_FAILED(ClearOut(names));
    RETURN_IF_FAILED(ClearOut(pages));
    if (!popupFlag_)
        return S_OK;
    const RequestContext context = ProjectedContext();
    // The host passes no display to this call, so the size is ensured on the display of the
    // context itself.
    EnsureImageSize(context.display, 1);
    // The empty braces leave the query at its defaults, as the host gives neither a tolerance nor
    // a count here.
    return QueryHtmlPopups(shape, context, {}, names, pages, shapes);
}
CATCH_RETURN()
