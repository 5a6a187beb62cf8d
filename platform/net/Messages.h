// The contents of requests and answers.
#pragma once

#include "net/Http.h"

#include "platform/Net.h"

// The members of a JSON object as "name=value&...".
String FormEncode(IUnknown* parameters);

// Fills the content of a request with the parts and, unless it is empty, the token.
void EncodeMultipart(IMultipartRequest* parts, TextView token, HttpRequest& request);

// What a prepared request holds.
struct PreparedRequest
{
    String url;
    RequestKind kind = RequestKind::Operation;
    ComPtr<IUnknown> parameters;
    String headers;
};

PreparedRequest ContentOf(IWebRequest* request);

// A JSON error answer.
struct ServiceError
{
    static constexpr long invalidToken = 498;
    static constexpr long tokenRequired = 499;

    long code = 0;
    String message;

    static std::optional<ServiceError> In(const HttpResponse& response);
    // Sets the thread's error text.
    HRESULT Report(const Address& address) const;
};

HRESULT ResultOfStatus(long status) noexcept;

// Why an answer of an error status failed, in the server's own words when it sends an OGC exception report.
String RefusalOf(const HttpResponse& response, const Address& address);

// Both throw for an error answer, and the first for anything but a JSON object.
ComPtr<IJSONObject> JsonOf(const HttpResponse& response, const Address& address);
ComPtr<IStream> BodyOf(HttpResponse response, const Address& address);

ComPtr<IWebResponse> MakeWebResponse(HttpResponse response, Address address);
