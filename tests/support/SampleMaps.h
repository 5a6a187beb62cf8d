// The sample map and image services, as the tests of their layers use them.
#pragma once

#include "plexa/Rest.h"
#include "support/Picture.h"
#include "support/Testing.h"

inline constexpr COLORREF white = RGB(255, 255, 255);
inline constexpr COLORREF townRed = RGB(220, 30, 30);
inline constexpr COLORREF parcelGreen = RGB(40, 160, 70);
inline constexpr COLORREF lakeBlue = RGB(40, 110, 220);
inline constexpr WKSEnvelope lake{1280, 1920, 4480, 3840};
inline constexpr WKSPoint ashford{2560, 7680};
inline constexpr double firstDay = 1'577'836'800'000;
inline constexpr double day = 86'400'000;

String MapUrl(TextView name = L"County");
String ImageUrl(TextView name = L"Terrain");
ComPtr<IJSONObject> Control(TextView command);

struct LoggedRequest
{
    String path;
    ComPtr<IJSONObject> parameters;

    String operator[](TextView name) const { return Json::Text(parameters, name).value_or(L"(none)"); }
    // In the order sent, joined by commas.
    String Names() const;
};

// The site's requests since the last call whose paths hold the text.
std::vector<LoggedRequest> TakeRequests(TextView pathPart = {});
// Throws unless there is exactly one.
LoggedRequest TakeRequest(TextView pathPart);

// "members" are those of a web map's layer besides its "url".
HRESULT InitLayer(IUnknown* layer, TextView url, TextView members = {}, BSTR* warnings = nullptr);
ComPtr<ILayer> MapLayer(TextView url = MapUrl(), TextView members = {});
ComPtr<ILayer> ImageLayer(TextView url = ImageUrl(), TextView members = LR"("format": "png32")");
ComPtr<IPropertySet> Credentials(TextView password = L"open sesame");
// By its indexes from the top.
ComPtr<ILayer> SubLayer(ILayer* layer, std::initializer_list<size_t> path);

// The whole county stays in view however it is turned.
DisplaySetup CountySetup(double rotation = 0);
ComPtr<IDisplay> CountyDisplay(double rotation = 0);
// Throws the draw's failure.
Picture Drawn(ILayer* layer, IDisplay* display = CountyDisplay());
void SetTime(IDisplay* display, ITimeValue* time);
std::vector<String> TemporaryFiles();

// Whether the pixels of that colour fill the box: centred on it to within half a pixel, and of its area.
testing::AssertionResult FillsBox(IDisplay* display, COLORREF color, const WKSEnvelope& box);
