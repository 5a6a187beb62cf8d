// Tiled layers to test and to measure, and views of the Web Mercator world.
#pragma once

#include "platform/Layer.h"
#include "plexa/Tiled.h"
#include "support/Picture.h"
#include "support/Testing.h"

// A layer over a base URL, or over a template with {level}, {col} and {row}.
ComPtr<ILayer> XyzLayer(TextView url);
ComPtr<ILayer> TiledLayerOf(IInternetLayerProvider* provider, long id);
String CacheFolderOf(ILayer* tiledLayer);
// The tile files under the test's cache root.
std::vector<String> CachedTiles();

// Pixel for pixel at that level, from a position counted in pixels from the world's upper-left corner.
DisplaySetup MercatorView(long level, double left, double top, long width, long height);
Picture Drawn(ILayer* layer, const DisplaySetup& view, ITrackCancel* cancel = nullptr);

// Sets a variable for as long as it lives.
class ScopedVariable
{
public:
    ScopedVariable(const wchar_t* name, const String& value) : name_(name)
    {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }

private:
    const wchar_t* const name_;
};
