// Asking a feature service, and reading what its answer must hold.
#pragma once

#include "ServiceReach.h"
#include "plexa/FeatureService.h"

// The parameters that every request starts from.
inline ComPtr<IJSONObject> JsonParameters(TextView format = L"json")
{
    auto parameters = Json::NewObject();
    Json::Set(parameters, L"f", format);
    return parameters;
}

// Throws the request's failure.
inline ComPtr<IJSONObject> RequestJson(IServiceConnection* connection, TextView url, IJSONObject* parameters)
{
    if (!connection)
        throw ComFailure{E_POINTER};
    return SendWithinReach(connection, url, [&] {
        ComPtr<IJSONObject> answer;
        ThrowIfFailed(Require<IServiceRequest>(connection)->SendJSON(BString(url), parameters, &answer));
        return answer;
    });
}

[[noreturn]] inline void RefuseMember(TextView name)
{
    throw ComFailure{Fail(E_FAIL, Format(L"the service's answer has no usable \"%s\"", name))};
}

// The member as the reader gives it, or E_FAIL thrown: "Needed(Json::Text, layer, L"name")".
template <class Reader>
auto Needed(Reader read, IJSONObject* object, TextView name)
{
    auto member = read(object, name);
    if (!member)
        RefuseMember(name);
    if constexpr (requires { member.value(); })
        return *std::move(member);
    else
        return member;
}

// The elements of an array that may hold nothing but objects; none when the member is missing or null.
inline std::vector<ComPtr<IJSONObject>> ObjectsIn(IJSONObject* object, TextView name)
{
    if (IsEmptyOrNull(Json::Value(object, name)))
        return {};
    const auto array = Needed(Json::Array, object, name);
    auto objects = Json::Objects(array);
    if (std::ssize(objects) != Json::Count(array))
        RefuseMember(name);
    return objects;
}

inline String OptionalText(IJSONObject* object, TextView name)
{
    return Json::Text(object, name).value_or(String());
}

inline String LongToText(long value)
{
    return Format(L"%ld", value);
}
