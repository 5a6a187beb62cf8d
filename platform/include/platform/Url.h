// Taking addresses apart and putting them together.
#pragma once

#include "platform/Text.h"

// UTF-8, with everything but letters, digits, "-._~" and the kept characters percent-encoded.
PLATFORM_API String PercentEncode(TextView text, TextView kept = {});
PLATFORM_API String PercentDecode(TextView text);

// Puts the "?" or "&" between them that the address lacks.
PLATFORM_API String AppendQuery(TextView url, TextView query);
// Everything before "?" and "#".
PLATFORM_API String WithoutQuery(TextView url);
// Without "user:password@".
PLATFORM_API String WithoutUserInfo(TextView url);

PLATFORM_API bool IsHttpUrl(TextView url);
// Whether both are http or https addresses of one scheme, host and port: credentials go no further.
PLATFORM_API bool IsSameOrigin(TextView left, TextView right);

// "SERVER/rest/services/NAME/TYPE/RESOURCE?QUERY", where NAME may hold folders.
struct ServiceURLInfo
{
    // Up to and including the type; for an address of another form, all of it but the query.
    String serviceURL;
    // "SERVER/rest/services".
    String serverURL;
    // The service URL with the resource, when the address names one that requests must go to. The sample services
    // have none such, so it stays empty.
    String requestURL;
    String serviceName;
    String serviceType;
    // What follows the type, such as a layer's id.
    String resource;
    String query;

    // False for an address of another form.
    PLATFORM_API bool ParseURLInfo(TextView url);
};
