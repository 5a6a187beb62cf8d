/*
 * Serves Bing's road, aerial and hybrid tiles, whose URLs carry either the host's key or a token
 * from the sign-in service. TileUrl enters a gate shared by all providers, makes sure that the
 * layer has a template and the token is still valid, copies both and fills in the URL outside.
 * Setting a key or loading a document drops the access obtained so far, so the next tile obtains
 * it anew. Attribution uses the same token and keeps a list of suppliers for each layer.
 */
#include "tiled/providers/MSVirtualEarthLayerProvider.h"

#include "framework/RegistryPaths.h"
#include "platform/HostedSignIn.h"
#include "platform/Url.h"
#include "tiled/TilingSchemes.h"
#include "tiled/providers/ServiceHosts.h"
#include "tiled/providers/SignInGate.h"

#include <algorithm>
#include <ctime>

namespace
{

constexpr ProviderLayer layers[] = {
    {0, IDS_STREET, Resampling::Discrete, false, L"*"},
    {1, IDS_AERIAL, Resampling::Bilinear, false, L"*"},
    {2, IDS_HYBRID, Resampling::Bilinear, false, L"*"},
};
constexpr PublicService service{L"Microsoft Bing", ServiceHosts::bing, mercatorSchemeFile, L"MicrosoftVE", 3, layers};

struct ImagerySet
{
    TextView name;
    // Of the tiles that a key gives access to.
    TextView path;
};

// Layer ids 0 to 2 index this table as well as templates_ and suppliers_, so all of them must keep
// the same order and size. The placeholders in a path must follow the order that BingUrlTemplate
// expects.
constexpr ImagerySet imagerySets[] = {
    {L"Road", L"/tiles/r{quadkey}.jpeg?g=845&mkt={culture}&shading=hill&token={token}"},
    {L"Aerial", L"/tiles/a{quadkey}.jpeg?g=845&token={token}"},
    {L"AerialWithLabels", L"/tiles/h{quadkey}.jpeg?g=845&mkt={culture}&token={token}"},
};

constexpr size_t installedLevels = 20;

constexpr short versionWithCulture = 2;
constexpr short versionWithKey = 3;
constexpr short versionWithTemplate = 4;
// Indexed by the document version. The entries below versionWithCulture get the shared fields
// only. Version 3 is no longer written, but Load still reads it.
constexpr short saveVersions[] = {-3, -2, -1, 1, versionWithCulture, versionWithTemplate};

// One provider at a time talks to the sign-in service, and the token and templates are read and changed only inside.
SignInGate signInGate;

// Throws for a thread that is signing in already.
SignInGate::Pass EnterSignIn()
{
    auto pass = signInGate.Enter();
    if (!pass)
        throw ComFailure{Fail(E_FAIL, L"A sign-in to the hosted services is under way")};
    return std::move(*pass);
}

String UserLocaleText(LCTYPE kind)
{
    // Starts zeroed, so a failed query yields an empty text, which UserCulture relies on.
    wchar_t text[LOCALE_NAME_MAX_LENGTH]{};
    GetLocaleInfoW(TOLMLocale::GetLocale(), kind, text, LOCALE_NAME_MAX_LENGTH);
    return text;
}

String UserCulture()
{
    const String language = UserLocaleText(LOCALE_SISO639LANGNAME);
    const String country = UserLocaleText(LOCALE_SISO3166CTRYNAME);
    // "de" and "CH" give "de-CH", and "de" without a country stays "de". Only a missing language
    // leads to the default.
    if (language.empty())
        return L"en-US";
    return country.empty() ? language : Concat(language, L'-', country);
}

// Measured through the middle of each edge.
WKSEnvelope InDegrees(IEnvelope* extent)
{
    const auto box = BoundsOf(extent);
    ThrowIfFailed(box ? S_OK : E_INVALIDARG);
    const auto convert = [reference = SpatialReferenceOf(extent)](WKSPoint point) {
        ThrowIfFailed(ConvertUnits(reference, MapUnits::Degrees, &point));
        return point;
    };
    const auto [x, y] = box->Centre();
    // Each converted point supplies one bound. For x from 0 to 10 and y from 0 to 20 the points
    // are (0, 10), (5, 0), (10, 10) and (5, 20), giving west, south, east and north in turn.
    return {convert({box->xMin, y}).x, convert({x, box->yMin}).y, convert({box->xMax, y}).x, convert({x, box->yMax}).y};
}

} // namespace

MSVirtualEarthLayerProvider::MSVirtualEarthLayerProvider() : Extends(info, service), culture_(UserCulture())
{
    description_ = Format(L"This layer contains data from the Microsoft Bing system (https://%s/maps). Its use needs a "
                          L"subscription to the Kestro Online premium services (https://%s) and a sign-in at first "
                          L"access, and implies agreement with the applicable terms of use.",
                          ServiceHosts::bing, ServiceHosts::maker);
    copyrightText_ = L"\u00A9 Microsoft Corporation and its data suppliers";
    allowPermanentCache_ = VARIANT_FALSE;
}

HRESULT MSVirtualEarthLayerProvider::get_IsAccessible(long id, VARIANT_BOOL* accessible) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(accessible));
    RETURN_IF_FAILED(CheckLayer(id));
    const auto pass = signInGate.Enter();
    // Being refused, or being called during a sign-in on the same thread, is no error here: the
    // answer stays cleared and the result is S_FALSE. Access is asked for even when a template is
    // already at hand.
    return pass && SUCCEEDED(ObtainTemplate(id)) ? Answer(accessible, true) : S_FALSE;
}
CATCH_RETURN()

HRESULT MSVirtualEarthLayerProvider::get_BaseURL(BSTR* url) noexcept
try
{
    // The thread that is signing in is the one that writes it.
    const auto pass = signInGate.Enter();
    return Answer(url, urlTemplate_.empty() ? baseText_ : urlTemplate_);
}
CATCH_RETURN()

HRESULT MSVirtualEarthLayerProvider::ClearCredentials() noexcept
try
{
    RegOpenKeyMapped(HKEY_CURRENT_USER, hostedSignInKey, KEY_ALL_ACCESS).DeleteValue(hostedSignInValue);
    return S_OK;
}
CATCH_RETURN()

HRESULT MSVirtualEarthLayerProvider::put_Key(BSTR key) noexcept
try
{
    const auto pass = EnterSignIn();
    // The token and templates belong to the former key and must not outlive it.
    ForgetAccess();
    return Store(key_, key);
}
CATCH_RETURN()

void MSVirtualEarthLayerProvider::ForgetAccess() noexcept
{
    // The expiry may stay, since a missing template alone makes TileUrl obtain new access, which
    // sets the expiry again when it matters.
    token_.clear();
    templates_ = {};
}

HRESULT MSVirtualEarthLayerProvider::ObtainTemplate(long id) noexcept
try
{
    RETURN_IF_FAILED(CheckLayer(id));
    if (!key_.empty())
    {
        // With a key no service is asked. The key takes the token's place, and the template is put
        // together from the built-in path of the layer.
        token_ = key_;
        baseText_ = urlTemplate_;
        templates_[id].emplace(Concat(L"http://{subdomain}.", ServiceHosts::bingTiles, imagerySets[id].path));
        return S_OK;
    }

    // The strings arrive in locals, so a refused call leaves the present token and base text in
    // place.
    BString token;
    BString baseText;
    BString urlTemplate;
    const auto access = Create<IHostedTileAccess>(CLSID_HostedSignIn);
    RETURN_IF_FAILED(
        access->GetTileAccess(BString(imagerySets[id].name), &token, &baseText, &tokenExpiry_, &urlTemplate));
    token_ = token.Text();
    baseText_ = baseText.Text();
    // The token is stored by now, which is enough for get_AttributionText; tiles need the template
    // as well.
    if (urlTemplate.empty())
        return Fail(E_FAIL, L"The sign-in service named no tile address");
    templates_[id].emplace(urlTemplate.View());
    return S_OK;
}
CATCH_RETURN()

bool MSVirtualEarthLayerProvider::HasExpired() const noexcept
{
    // A key does not run out. For a token, the very second of its expiry already counts as too
    // late.
    return key_.empty() && std::time(nullptr) >= tokenExpiry_;
}

// Refreshing a token that has run out and, when that is refused, signing in anew are one step for the process.
void MSVirtualEarthLayerProvider::RenewAccess(long id)
{
    // A refresh brings a token but no template, so a layer without one goes straight to
    // ObtainTemplate.
    if (!templates_[id] || !RefreshToken())
        ThrowIfFailed(ObtainTemplate(id));
}

bool MSVirtualEarthLayerProvider::RefreshToken()
{
    BString token;
    long long expiry = 0;
    // Success with an empty token counts as a refusal too. The members change only after this
    // check, so the old token and expiry stay together until both can be replaced.
    if (FAILED(Create<IHostedTokenSource>(CLSID_HostedSignIn)->GetToken(&token, &expiry)) || token.empty())
        return false;
    token_ = token.Text();
    tokenExpiry_ = expiry;
    return true;
}

String MSVirtualEarthLayerProvider::TileUrl(const TileAddress& tile, long id)
{
    ThrowIfFailed(CheckLayer(id));
    // Copies, because another thread may replace the token and templates as soon as the gate is
    // left.
    std::optional<BingUrlTemplate> urlTemplate;
    String token;
    {
        // A tile that a redraw asks for during a sign-in on the same thread fails at once.
        const auto pass = EnterSignIn();
        if (!templates_[id] || HasExpired())
            RenewAccess(id);
        urlTemplate = templates_[id];
        token = token_;
    }

    const String quadkey = QuadtreePath(tile, L"0123");
    if (quadkey.empty())
        return {};
    // The values must stand in the order of the placeholders. The culture is encoded because a
    // host or a document can set it to any text.
    return urlTemplate->Fill({Format(L"t%d", servers_.Next()), quadkey, PercentEncode(culture_), token});
}

bool MSVirtualEarthLayerProvider::AdaptLevels(long, std::vector<TileLevel>& levels) const
{
    // A shorter list is refused untouched. Of 20 levels 19 remain, and the first entry is then
    // level 1.
    if (levels.size() < installedLevels)
        return false;
    // The single tile of level 0 has no quadkey.
    levels.erase(levels.begin());
    return true;
}

HRESULT MSVirtualEarthLayerProvider::get_AttributionText(IEnvelope* extent, double scale, long id, BSTR* text) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(text));
    // The id must pass CheckLayer before it is used as an index below.
    RETURN_IF_FAILED(extent && scale != 0 ? CheckLayer(id) : E_INVALIDARG);
    // An empty list is kept as well, so a layer whose fetch brought nothing is not asked for again
    // by this provider.
    if (!suppliers_[id])
    {
        String token;
        {
            const auto pass = EnterSignIn();
            // A refusal does not end the call: the request then goes out with an empty token.
            if (token_.empty())
                ObtainTemplate(id);
            token = token_;
        }
        // Fetched after the gate is left, so that a slow answer does not hold up other threads
        // that need a token for their tiles.
        suppliers_[id] = FetchImagerySuppliers(imagerySets[id].name, token, UserLocaleText(LOCALE_SISO639LANGNAME));
    }
    return Answer(text, AttributionFor(*suppliers_[id], InDegrees(extent), ZoomOfScale(scale)));
}
CATCH_RETURN()

HRESULT MSVirtualEarthLayerProvider::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    // Clamping keeps the index in the table: document version 4 writes 2, and 9 is treated as 5
    // and writes 4.
    const short version = saveVersions[std::clamp<long>(out.DocumentVersion(), 0, std::size(saveVersions) - 1)];
    SaveSharedFields(out << version);
    // The field is written even when the culture is not to be saved, to keep the later ones in
    // place. Load takes an empty text as a reason to keep the culture it has.
    if (version >= versionWithCulture)
        out << (saveCulture_ ? TextView(culture_) : TextView());
    // An empty key is written as it is, so that Load finds nothing to decrypt.
    if (version >= versionWithTemplate)
        out << (key_.empty() ? key_ : Encrypt::ToString(Encrypt::EncryptString(key_))) << urlTemplate_;
    return out.Result();
}
CATCH_RETURN()

HRESULT MSVirtualEarthLayerProvider::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    const short version = in.ReadVersion(versionWithTemplate);
    LoadSharedFields(in);
    if (version >= versionWithCulture)
        if (String culture = in.Read<String>(); !culture.empty())
            culture_ = std::move(culture);
    if (version >= versionWithKey && in >> key_)
        // Older documents hold the key itself.
        if (const Bytes encrypted = Encrypt::FromString(key_); !encrypted.empty())
            key_ = Encrypt::DecryptString(encrypted);
    if (version >= versionWithTemplate)
        in >> urlTemplate_;
    const auto pass = EnterSignIn();
    // What was obtained before the load may belong to another key.
    ForgetAccess();
    return in.Result();
}
CATCH_RETURN()
