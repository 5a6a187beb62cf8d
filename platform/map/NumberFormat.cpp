#include "platform/NumberFormat.h"

#include "core/Component.h"

namespace
{

class NumberFormatter final : public Component<INumberFormatter>
{
public:
    HRESULT ValueToString(double scale, BSTR* text) noexcept override
    try
    {
        constexpr size_t group = 3;
        String digits = Format(L"%.0f", std::max(scale, 0.0));
        for (size_t end = digits.size(); end > group; end -= group)
            digits.insert(end - group, 1, L',');
        return Answer(text, Concat(L"1:", digits));
    }
    CATCH_RETURN()
};

const Served<NumberFormatter> numberFormatter(CLSID_NumberFormatter);

} // namespace

TextView AsAbbreviatedString(MapUnits units) noexcept
{
    switch (units)
    {
    case MapUnits::Feet: return L"ft";
    case MapUnits::Metres: return L"m";
    case MapUnits::Degrees: return L"dd";
    default: return {};
    }
}
