#include "core/Component.h"

#include "platform/ServerNames.h"

namespace
{

// A feature service as the server-object connection gives it.
class FeatureServerClient final : public Component<IServerObjectClient, IFeatureServerFlags, IFeatureServerInfo>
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
        syncEnabled_ = Json::Boolean(description, L"syncEnabled").value_or(false);
        return name->put_Capabilities(BString(Json::Text(description, L"capabilities").value_or(String())));
    }
    CATCH_RETURN()

    HRESULT get_ServerInfo(IFeatureServerInfo** info) noexcept override { return Answer(info, this); }
    HRESULT get_SyncEnabled(VARIANT_BOOL* enabled) noexcept override { return Answer(enabled, syncEnabled_); }

private:
    bool syncEnabled_ = false;
};

const Served<FeatureServerClient> featureServerClient(CLSID_FeatureServerClient);

} // namespace
