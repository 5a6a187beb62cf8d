/*
 * Represents a connected feature service and passes requests on to it through the sender given at
 * connection. Connect has to succeed first, since Send and Download need the sender and answer
 * E_UNEXPECTED without one. Both turn a resource name into an address below the service's own, and
 * UnregisterReplica is built on Send.
 */
#include "core/Component.h"

#include "platform/ReplicaClient.h"
#include "platform/ServerProxy.h"

namespace
{

// A feature service as the server-object connection gives it.
class FeatureServerClient final : public Component<IServerObjectClient, IFeatureServerFlags, IFeatureServerInfo,
                                                   IZPNServerObject, IServiceReplicas, IServiceReplicasAdmin>
{
public:
    HRESULT Connect(IServerObjectName2* name, BSTR serviceUrl, IServiceRequest* sender) noexcept override
    try
    {
        if (!name || !sender)
            return E_INVALIDARG;
        const auto parameters = Json::NewObject();
        Json::Set(parameters, L"f", L"json");
        ComPtr<IJSONObject> description;
        RETURN_IF_FAILED(sender->SendJSON(serviceUrl, parameters, &description));
        // The fields change only once the description has arrived, so a failed request leaves the
        // object as it was.
        name_ = As<IName>(name);
        url_ = serviceUrl;
        sender_ = sender;
        // A description that does not mention syncEnabled counts as one without synchronization.
        syncEnabled_ = Json::Boolean(description, L"syncEnabled").value_or(false);
        // The capabilities go to the caller's name object, as an empty text when the service lists
        // none.
        return name->put_Capabilities(BString(Json::Text(description, L"capabilities").value_or(String())));
    }
    CATCH_RETURN()

    HRESULT get_ServerInfo(IFeatureServerInfo** info) noexcept override { return Answer(info, this); }
    HRESULT get_SyncEnabled(VARIANT_BOOL* enabled) noexcept override { return Answer(enabled, syncEnabled_); }

    HRESULT get_ServerObjectName(IName** name) noexcept override { return Answer(name, name_); }

    HRESULT Send(BSTR resource, IJSONObject* parameters, IJSONObject** answer) noexcept override
    try
    {
        return sender_ ? sender_->SendJSON(UrlOf(resource), parameters, answer) : E_UNEXPECTED;
    }
    CATCH_RETURN()

    HRESULT Download(BSTR resource, IUnknown** body) noexcept override
    try
    {
        return sender_ ? sender_->Download(UrlOf(resource), body) : E_UNEXPECTED;
    }
    CATCH_RETURN()

    HRESULT UnregisterReplica(BSTR name) noexcept override
    try
    {
        const auto parameters = Json::NewObject();
        Json::Set(parameters, L"f", L"json");
        Json::Set(parameters, L"replicaName", TextView(name));
        ComPtr<IJSONObject> answer;
        RETURN_IF_FAILED(Send(BString(L"unregisterReplica"), parameters, &answer));
        // Comparing with true makes a missing "success" a failure as well as a false one, so the
        // call succeeds only on the service's explicit confirmation.
        return Json::Boolean(answer, L"success") == true ? S_OK
                                                         : Fail(E_FAIL, L"the service did not unregister the replica");
    }
    CATCH_RETURN()

private:
    // Adds the slash itself, so resources are given without a leading one, as in
    // "unregisterReplica".
    BString UrlOf(TextView resource) const { return BString(Concat(url_, L"/", resource)); }

    ComPtr<IName> name_;
    String url_;
    ComPtr<IServiceRequest> sender_;
    bool syncEnabled_ = false;
};

const Served<FeatureServerClient> featureServerClient(CLSID_FeatureServerClient);

} // namespace
