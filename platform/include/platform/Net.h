// Requests to services, over http and https.
#pragma once

#include "platform/Json.h"
#include "platform/Url.h"

// Every failure also sets the thread's error text, which names the address without its query.
inline constexpr HRESULT E_SERVICE_ACCESS_DENIED = static_cast<HRESULT>(0x80040202);
inline constexpr HRESULT E_SERVICE_NOT_FOUND = static_cast<HRESULT>(0x80040204);
inline constexpr HRESULT E_SERVICE_UNREACHABLE = static_cast<HRESULT>(0x80040205);
inline constexpr HRESULT E_SERVICE_FAILED = static_cast<HRESULT>(0x80040206);
inline constexpr HRESULT E_SERVICE_TIMEOUT = static_cast<HRESULT>(0x80040207);
inline constexpr HRESULT E_SERVICE_BAD_ANSWER = static_cast<HRESULT>(0x80040208);
inline constexpr HRESULT E_SERVICE_TOKEN_REQUIRED = static_cast<HRESULT>(0x8004021A);
// Nothing of the request left the host: the server's name is not known, or no connection could be opened.
inline constexpr HRESULT E_SERVICE_NOT_SENT = static_cast<HRESULT>(0x80040209);

// The sender. It answers all the interfaces below, down to IServiceRequestTimeout, over one property set:
//
//   "USER", "PASSWORD"   exchanged for a token when a REST service asks for one, and sent as they are when a server
//                        asks for HTTP authentication. They go only to the origin of "URL", or without that property
//                        to the origin of the sender's first request.
//   "REFERER"            sent as that header.
//
// Parameters are a JSON object, sent form-encoded; objects and arrays among them travel as their JSON text. Edits and
// long requests go as POST. Bodies come back as memory streams. An error status is a failure, and so is a JSON error
// answer, also in a download.
//
// PLEXA_PROXY, "host:port", sends every request of a sender through that proxy.
inline constexpr CLSID CLSID_ServiceConnection = Guid("97439730-B15C-4E9A-A514-DE7DC3CF9251");

struct COM_INTERFACE(IServiceConnection, IUnknown, "3BB62280-B01A-4278-BBBB-894AE6EB032B")
{
    // The set itself, or null: a change to it reaches the next request.
    virtual HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept = 0;
    virtual HRESULT put_ConnectionProperties(IPropertySet* properties) noexcept = 0;
};

struct COM_INTERFACE(IRequestHandler, IUnknown, "EB641B44-CC96-43D8-8591-0FBC8A709E75")
{
    virtual HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept = 0;
    virtual HRESULT put_ConnectionProperties(IPropertySet* properties) noexcept = 0;
};

struct COM_INTERFACE(IServiceDownload, IUnknown, "30539C53-4C94-4498-A804-A46C2927D580")
{
    virtual HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept = 0;
    virtual HRESULT putref_ConnectionProperties(IUnknown* properties) noexcept = 0;
    virtual HRESULT Download(BSTR url, IUnknown** body) noexcept = 0;
};

struct COM_INTERFACE(IWebResponseHeaders, IUnknown, "A6713ABA-F2F7-474C-9B07-74639753CC28")
{
    virtual HRESULT get_ConnectionProperties(IPropertySet** properties) noexcept = 0;
    virtual HRESULT put_ConnectionProperties(IPropertySet* properties) noexcept = 0;
    virtual HRESULT Download(BSTR url, IUnknown** body) noexcept = 0;
    // Of the last answer, as the server wrote them, each line ending in "\r\n".
    virtual HRESULT get_ResponseHeaders(BSTR* headers) noexcept = 0;
};

// A part is a property set: "partName", and either a "partValue" or "bytesToPost" (a memory stream) with
// "bytesFileName" and "contentType".
inline constexpr CLSID CLSID_MultipartRequest = Guid("C94BBD8A-EC33-4921-8EC3-6AD4B33232C3");

struct COM_INTERFACE(IMultipartRequest, IUnknown, "93FC737F-8C92-4C92-B0D7-75E71FD753C9")
{
    virtual HRESULT AddPart(IPropertySet* part) noexcept = 0;
};

struct COM_INTERFACE(IServiceRequest, IUnknown, "F3187322-24C0-4A07-96D1-6C74EDC0E9BF")
{
    // The parameters are a JSON object, through either of its interfaces, or null.
    virtual HRESULT SendJSON(BSTR url, IUnknown* parameters, IJSONObject** answer) noexcept = 0;
    virtual HRESULT SendMultipart(BSTR url, IMultipartRequest* request, IJSONObject** answer) noexcept = 0;
    virtual HRESULT Download(BSTR url, IUnknown** body) noexcept = 0;
    // Posts the bytes of a memory stream as they are.
    virtual HRESULT Post(BSTR url, BSTR contentType, IUnknown* content, IUnknown** body) noexcept = 0;
};

// What is asked for, which bounds the size of the answer, with a length announced or not:
//
//   Tile 16 MB, Image 64 MB (an exported map or image), Document 32 MB (capabilities, service and layer
//   descriptions, other JSON answers), Features 256 MB (a query's answer), File 256 MB (attachments and replicas).
//
// A sender that is not told judges by the address: "/query" asks for features, "/attachments" and "...Replica" for
// files, "/tile/" and GetTile for a tile, "/export", "/exportImage" and GetMap for an image; any other JSON request
// for a document, any other download for an image.
enum class AnswerKind : long
{
    ByAddress = 0,
    Tile = 1,
    Image = 2,
    Document = 3,
    Features = 4,
    File = 5,
};

struct COM_INTERFACE(IServiceRequestOptions, IUnknown, "A4AED16C-C41D-4132-AE29-8164C3B95AAD")
{
    // Asks proxies on the way for a fresh answer.
    virtual HRESULT put_BypassCaches(VARIANT_BOOL bypass) noexcept = 0;
};

// A sender without it bounds each answer by its address alone.
struct COM_INTERFACE(IServiceRequestOptions2, IUnknown, "8FFD839C-E12A-4B86-8DDC-57B08F3D58A1")
{
    // For every later request of the sender.
    virtual HRESULT put_AnswerKind(AnswerKind kind) noexcept = 0;
};

struct COM_INTERFACE(IWebResponse, IUnknown, "6AC99A33-CD52-43EE-AAFD-9AC67C39E7DC")
{
    // Whether the body is a JSON error answer.
    virtual HRESULT get_IsError(VARIANT_BOOL* isError) noexcept = 0;
    virtual HRESULT GetError(IErrorInfo** error, HRESULT* code) noexcept = 0;
    // These two fail for an error answer.
    virtual HRESULT get_Result(IJSONObject** result) noexcept = 0;
    virtual HRESULT get_Body(IUnknown** body) noexcept = 0;
};

inline constexpr CLSID CLSID_WebHeaders = Guid("DB0DBD43-3F47-4FED-9363-BAD6C2A10A41");

struct COM_INTERFACE(IWebHeaders, IUnknown, "E558E3DA-EFBB-4C9C-B73F-8387F5234F8F")
{
    virtual HRESULT AddHeader(BSTR header) noexcept = 0;
    virtual HRESULT MakeHeader(BSTR name, BSTR value, BSTR* header) noexcept = 0;
};

enum class RequestKind : long
{
    // The answer depends on more than the resource: proxies are asked for a fresh one.
    Operation = 0,
    Resource = 1,
};

inline constexpr CLSID CLSID_WebRequest = Guid("2FD647F9-9853-4877-B33B-587278ACB6F5");

struct COM_INTERFACE(IWebRequestInit, IUnknown, "6BCC700E-C632-48E8-A86D-F2768BD40710")
{
    virtual HRESULT Init(BSTR url, RequestKind kind, IUnknown* parameters) noexcept = 0;
};

struct COM_INTERFACE(IWebRequest, IUnknown, "843D0A02-0505-4EC6-ABA4-5906A17B47A9")
{
    virtual HRESULT putref_Headers(IWebHeaders* headers) noexcept = 0;
};

struct COM_INTERFACE(IRequestSender, IUnknown, "66C17075-1752-45DB-B045-B35E0B4B74AB")
{
    virtual HRESULT Send(IWebRequest* request, IWebResponse** response) noexcept = 0;
};

// The user's one setting of how long a server may stay silent, in seconds, under the installation's own key: every
// sender starts with it, and the readers of tiled layers keep theirs there.
inline constexpr TextView httpTimeoutKey = L"Software\\TOLM\\InternetTiledLayer";
inline constexpr TextView httpTimeoutName = L"HttpTimeout";
inline constexpr long usualHttpTimeout = 30;

struct COM_INTERFACE(IServiceRequestTimeout, IUnknown, "A8ABB554-0DEA-48C5-A1C8-76714F8A27F8")
{
    virtual HRESULT put_Timeout(long seconds) noexcept = 0;
    virtual HRESULT get_Timeout(long* seconds) noexcept = 0;
};

// What a server says of itself at "SERVER/rest/info".
struct RestInfo
{
    // The portal that the server is federated with, if any.
    String owningSystemUrl;
};

namespace ServiceUtilities
{
// Only a federation with the current portal matters, so without one the server is not asked.
PLATFORM_API HRESULT GetRestInfoForService(TextView serviceUrl, RestInfo& info) noexcept;
// The current portal is the one that PLEXA_PORTAL names.
PLATFORM_API HRESULT IsFederatedWithCurrentPortal(const RestInfo& info, bool& federated) noexcept;
} // namespace ServiceUtilities
