#include "platform/HostedSignIn.h"

#include "core/Component.h"
#include "platform/Files.h"
#include "platform/Net.h"
#include "platform/Settings.h"

namespace
{

constexpr TextView defaultService = L"https://signin.kestro.example/token";

String Credentials()
{
    const auto stored = RegistryKey::Open(HKEY_CURRENT_USER, hostedSignInKey).ReadText(hostedSignInValue);
    if (const String ticket = Encrypt::DecryptString(Encrypt::FromString(stored.value_or(String()))); !ticket.empty())
        return Concat(L"ticket=", PercentEncode(ticket));

    const String user = EnvironmentVariable(L"PLEXA_HOSTED_USER");
    if (user.empty())
        throw ComFailure{Fail(E_ACCESSDENIED, L"Nobody is signed in to the hosted services")};
    return Format(L"username=%s&password=%s", PercentEncode(user),
                  PercentEncode(EnvironmentVariable(L"PLEXA_PASSWORD")));
}

// The answer has "token" and "expires", for an imagery set "referrer" and "template", and may have a new "ticket".
ComPtr<IJSONObject> AskService(TextView imagerySet)
{
    const String service = EnvironmentVariable(L"PLEXA_SIGN_IN");
    const std::string form = ToUtf8(Format(L"%s&imagerySet=%s", Credentials(), PercentEncode(imagerySet)));
    ComPtr<IUnknown> body;
    ThrowIfFailed(Create<IServiceRequest>(CLSID_ServiceConnection)
                      ->Post(BString(service.empty() ? defaultService : TextView(service)),
                             BString(L"application/x-www-form-urlencoded"),
                             CreateMemoryStream({form.begin(), form.end()}), &body));

    const auto answer = Json::ParseObject(BytesOf(body));
    if (Json::Text(answer, L"token").value_or(String()).empty())
        throw ComFailure{Fail(E_ACCESSDENIED, L"The hosted services gave no token")};
    if (const auto ticket = Json::Text(answer, L"ticket"))
        RegistryKey::Create(HKEY_CURRENT_USER, hostedSignInKey)
            .WriteText(hostedSignInValue, Encrypt::ToString(Encrypt::EncryptString(*ticket)));
    return answer;
}

HRESULT AnswerToken(IJSONObject* answer, BSTR* token, long long* expiry)
{
    RETURN_IF_FAILED(Answer(expiry, ParseInteger(Json::Text(answer, L"expires").value_or(String())).value_or(0)));
    return Answer(token, *Json::Text(answer, L"token"));
}

class HostedSignIn final : public Component<IHostedTileAccess, IHostedTokenSource>
{
public:
    HRESULT GetTileAccess(BSTR imagerySet, BSTR* token, BSTR* referrer, long long* expiry,
                          BSTR* urlTemplate) noexcept override
    try
    {
        const auto answer = AskService(imagerySet);
        RETURN_IF_FAILED(AnswerToken(answer, token, expiry));
        RETURN_IF_FAILED(Answer(referrer, Json::Text(answer, L"referrer").value_or(String())));
        return Answer(urlTemplate, Json::Text(answer, L"template").value_or(String()));
    }
    CATCH_RETURN()

    HRESULT GetToken(BSTR* token, long long* expiry) noexcept override
    try
    {
        return AnswerToken(AskService({}), token, expiry);
    }
    CATCH_RETURN()
};

const Served<HostedSignIn> hostedSignIn(CLSID_HostedSignIn);

} // namespace
