// The host's layer for a service of the older internet map server, which is asked for images in XML.
#pragma once

#include "platform/Display.h"
#include "platform/Layer.h"

struct COM_INTERFACE(IQVRConnection, IUnknown, "BBDD6233-1D5C-479A-B79F-14EF37291278")
{
    virtual HRESULT get_ServerURL(BSTR* url) noexcept = 0;
    virtual HRESULT get_User(BSTR* user) noexcept = 0;
    // A text, or the bytes of Encrypt::EncryptString.
    virtual HRESULT get_Password(VARIANT* password) noexcept = 0;
};

struct COM_INTERFACE(IQVRMapDescription, IUnknown, "AD9EAE60-ED7A-4586-A28C-F3535D945FD3")
{
    virtual HRESULT get_SpatialReference(ISpatialReference** reference) noexcept = 0;
    virtual HRESULT putref_SpatialReference(ISpatialReference* reference) noexcept = 0;
    // Without a colour, or with a null colour, the map is transparent.
    virtual HRESULT get_BackgroundColor(IColor** color) noexcept = 0;
    virtual HRESULT putref_BackgroundColor(IColor* color) noexcept = 0;
    // Unless the envelope is to be exact, the server may fit it to the shape of the image.
    virtual HRESULT GetImageRequest(IEnvelope* envelope, double dpi, long width, long height, VARIANT_BOOL exact,
                                    BSTR* xml) noexcept = 0;
    // Sends that request.
    virtual HRESULT GetImageURL(IEnvelope* envelope, double dpi, long width, long height, VARIANT_BOOL exact,
                                BSTR* url) noexcept = 0;
};

// Its name is the service's. Also answers IGeoDataset and ICompositeLayer.
struct COM_INTERFACE(IQVRMapLayer, ILayer, "DC8505FF-D521-11D3-9FF4-00C04F6BC6A5")
{
    virtual HRESULT get_Connection(IQVRConnection** connection) noexcept = 0;
    virtual HRESULT get_MapDescription(IQVRMapDescription** description) noexcept = 0;
};

struct COM_INTERFACE(IQVRSublayer, IUnknown, "D090AA89-C2F1-11D3-9FEF-00C04F6BC6A5")
{
};

struct QVRService
{
    String serverUrl;
    String name;
    // Carries the map's spatial reference.
    ComPtr<IEnvelope> extent;
    std::vector<String> layerIds;
    String user;
    String password;
};

PLATFORM_API ComPtr<IQVRMapLayer> CreateQVRMapLayer(const QVRService& service);

// Where a service takes requests from a client in the user's locale.
PLATFORM_API String QVRRequestUrl(TextView serverUrl, TextView serviceName);
// The body that carries a request.
PLATFORM_API ComPtr<IStream> QVRRequestBody(TextView xml);
// The address of the image that a reply names. Empty for a reply that names none or is no text; throws for text that is
// no XML.
PLATFORM_API String QVRImageUrlOf(ByteView reply);

inline constexpr CLSID CLSID_PostRequest = Guid("45E9D1DC-47B4-4496-8567-F920D92A233D");
inline constexpr long defaultPostTimeout = -1;

// Posts XML. The body and the reply are memory streams.
struct COM_INTERFACE(IPostRequest, IUnknown, "81899AA9-4D35-4E25-B25F-3CC05A0698AD")
{
    virtual HRESULT SetCredentials(BSTR user, BSTR password) noexcept = 0;
    virtual HRESULT Send(BSTR url, long timeoutSeconds, IUnknown* body, IUnknown** reply) noexcept = 0;
};
