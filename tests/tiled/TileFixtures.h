/*
 * Supplies the tile tests with canned answers, a view and a provider that they can steer. A test
 * starts an HttpServer with a handler from here, gives its URL to a ScriptedProvider, draws, and
 * compares the count of green pixels with multiples of tileArea. The provider reads its public
 * fields at each question, so a test changes its behaviour between two draws by setting a field.
 */
#pragma once

#include "support/HttpServer.h"
#include "support/Tiles.h"
#include "tiled/providers/OpenStreetMapProvider.h"

#include <functional>
#include <latch>
#include <thread>

inline constexpr COLORREF white = RGB(255, 255, 255);
inline constexpr COLORREF green = RGB(0, 160, 0);
inline constexpr long tileArea = 256 * 256;

inline ServedAnswer TileAnswer(COLORREF color = green, std::string headers = {})
{
    // The extra headers follow the type unchanged, so each of them must end in its own \r\n.
    return {MakePng(256, 256, color), "Content-Type: image/png\r\n" + headers};
}

inline HttpServer::Handler GreenTiles()
{
    // The PNG is encoded once, when the handler is made; a request costs a copy.
    return [answer = TileAnswer()](const ServedRequest&) { return answer; };
}

// The four tiles of level 1.
inline DisplaySetup WholeWorld()
{
    return MercatorView(1, 0, 0, 512, 512);
}

// Runs the racers that "make" gives for 0 and 1 at the same moment, the second on a thread and in an apartment of its
// own, as another host would.
inline void RaceTwo(const std::function<std::function<void()>(int)>& make)
{
    // Both sides prepare their racer before they wait here, so a slow preparation does not decide
    // the race.
    std::latch start(2);
    const auto race = [&](int index) {
        const auto racer = make(index);
        start.arrive_and_wait();
        racer();
    };
    // The jthread joins when RaceTwo returns, so the references it captured outlive it and callers
    // may read its results afterwards.
    std::jthread other([&] {
        const bool apartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        race(1);
        if (apartment)
            CoUninitialize();
    });
    race(0);
}

inline ComPtr<IInternetTiledLayerImpl> ImplOf(ILayer* layer)
{
    return Require<IInternetTiledLayerImpl>(layer);
}

// A provider of Web Mercator tiles whose answers a test can change.
class ScriptedProvider final : public PublicProvider
{
public:
    static constexpr ClassInfo info{L"ScriptedProvider"};
    static constexpr ProviderLayer layers[] = {{0, 0, Resampling::Bilinear, false, L"PNG"}};
    static constexpr PublicService service{L"", L"Host/Tiles", L"Yahoo.xml", L"", 3, layers};
    explicit ScriptedProvider(TextView base) : PublicProvider(info, service), base(base) {}

    HRESULT get_LayerName(long, BSTR* name) noexcept override { return Answer(name, L"Street"); }
    HRESULT get_IsAccessible(long, VARIANT_BOOL* answer) noexcept override { return Answer(answer, accessible); }
    HRESULT get_CacheFolderName(BSTR* name) noexcept override { return Answer(name, folderName); }
    HRESULT get_Culture(BSTR* answer) noexcept override { return Answer(answer, culture); }
    HRESULT get_HasChanged(VARIANT_BOOL* answer) noexcept override { return Answer(answer, changed); }
    HRESULT put_HasChanged(VARIANT_BOOL value) noexcept override { return Store(changed, value); }
    HRESULT get_BaseURL(BSTR* url) noexcept override { return Answer(url, referrer); }
    // The last question of a set-up, once what draws the tiles has been replaced.
    HRESULT get_LayerObject(long id, IColor** color) noexcept override
    {
        return colorAnswered ? PublicProvider::get_LayerObject(id, color) : E_FAIL;
    }

    String TileUrl(const TileAddress& tile, long) override
    {
        // An empty base gives an empty URL, which stands for a tile without an address.
        return base.empty() ? base : Format(L"%s/%d/%d/%d", base, tile.level, tile.column, tile.row);
    }

    bool AdaptLevels(long, std::vector<TileLevel>& levels) const override
    {
        // Shifts the numbers alone: with firstLevel 40, the tile of level 0 is asked for as
        // /40/0/0.
        for (TileLevel& level : levels)
            level.level += firstLevel;
        return true;
    }

    String base;
    String folderName;
    String culture;
    String referrer;
    long firstLevel = 0;
    bool accessible = true;
    bool changed = false;
    bool colorAnswered = true;
};
