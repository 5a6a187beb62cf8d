#include "core/Component.h"
#include "platform/Display.h"

namespace
{
class RgbColor final : public ValueObject<RgbColor, CLSID_RgbColor, IColor>
{
public:
    explicit RgbColor(COLORREF rgb = 0) noexcept : rgb_(rgb) {}

    HRESULT get_RGB(COLORREF* rgb) noexcept override { return Answer(rgb, rgb_); }
    HRESULT get_NullColor(VARIANT_BOOL* isNull) noexcept override { return Answer(isNull, isNull_); }
    auto Values() noexcept { return std::tie(rgb_, isNull_); }

private:
    COLORREF rgb_;
    bool isNull_ = false;
};

const Served<RgbColor> rgbColor(CLSID_RgbColor);
} // namespace

ComPtr<IColor> MakeColor(COLORREF rgb)
{
    return Make<RgbColor>(rgb);
}
