/*
 * Checks how the array classes manage memory and ownership, and which registry paths get the
 * installation's key inserted. The expected numbers are exact, so a change to a growth step, a
 * reference count or a path rule shows at once. The SafeArray tests build a variant with ToVariant
 * and read it back through short-lived SafeArray objects.
 */
#include "support/Testing.h"

#include "framework/BaseArray.h"
#include "framework/RegistryPaths.h"
#include "framework/SafeArray.h"

namespace
{

TEST(BaseArray, GrowsByHalfAndShrinksOnlyWhenAKilobyteIsIdle)
{
    BaseArray<long long> numbers;
    std::set<long> capacities;
    for (long long number = 0; number < 300; ++number)
    {
        numbers.Add(number);
        capacities.insert(numbers.Capacity());
    }
    // A full array grows to the count it now needs plus half of that, with 8 as the least: the
    // ninth number gives 9 + 4 = 13, the fourteenth 14 + 7 = 21.
    EXPECT_EQ(capacities, (std::set<long>{8, 13, 21, 33, 51, 78, 118, 178, 268, 403}));

    numbers.RemoveAt(0);
    // An index outside the array, here -1 and then 1000, removes the last element, which leaves
    // the numbers 1 to 297.
    numbers.RemoveAt(-1);
    numbers.RemoveAt(1000);
    EXPECT_EQ(std::tuple(numbers[0], numbers[296], numbers.Count(), numbers.Capacity()), std::tuple(1, 297, 297, 403));
    // Down to whole kilobytes while more than a kilobyte is held, and then to 64 bytes.
    std::vector<long> shrunk{numbers.Capacity()};
    while (numbers.Count() > 100)
    {
        numbers.RemoveAt(-1);
        if (numbers.Capacity() != shrunk.back())
            shrunk.push_back(numbers.Capacity());
    }
    EXPECT_EQ(numbers[99], 100);
    // 403 numbers take 3224 bytes. Once over a kilobyte is idle they shrink to 3072 bytes, which
    // hold 384.
    EXPECT_EQ(shrunk, (std::vector<long>{403, 384, 256, 128}));
}

TEST(SafeArray, ReadsFromZeroWhateverTheBoundsAndChecksTheType)
{
    const std::vector<String> texts{L"NAME", L"", L"Straße"};
    Variant array = SafeArray::ToVariant(texts);
    // Readers count from zero, so a lower bound of 5 must not shift or cut what they get.
    array.parray->rgsabound[0].lLbound = 5;
    VARIANT byReference{};
    byReference.vt = array.vt | VT_BYREF;
    byReference.pparray = &array.parray;

    EXPECT_EQ(SafeArray(array).Texts(), texts);
    EXPECT_EQ(SafeArray(byReference).Texts(), texts);
    // Asking for another element type than the stored one gives an empty range, not a conversion.
    EXPECT_TRUE(SafeArray(array).Items<long>(VT_I4).empty());
    EXPECT_EQ(SafeArray(Variant(7)).Count(), 0);
    // A lock left behind by one of the readers above would keep the array from being destroyed.
    EXPECT_EQ(array.parray->cLocks, 0u);

    const Variant copy = SafeArray::ToVariant(texts);
    EXPECT_NE(SafeArray(copy).Items<BSTR>(VT_BSTR)[0], SafeArray(array).Items<BSTR>(VT_BSTR)[0])
        << "each array owns its texts";
}

TEST(SafeArray, ToVariantCopiesNumbersAndHoldsObjects)
{
    const long numbers[] = {7, -1, 65536};
    const Variant array = SafeArray::ToVariant(VT_I4, numbers, 3);
    EXPECT_EQ(array.vt, VT_ARRAY | VT_I4);
    EXPECT_TRUE(std::ranges::equal(SafeArray(array).Items<long>(VT_I4), numbers));

    const auto object = Make<Extends<ComRoot, IUnknown>>();
    IUnknown* objects[] = {object->NonDelegatingUnknown(), nullptr};
    // The optional lets the array end before the test does, so that its reference can be seen to
    // go.
    std::optional<Variant> held = SafeArray::ToVariant(VT_UNKNOWN, objects, 2);
    EXPECT_EQ(SafeArray(*held).Count(), 2);
    EXPECT_EQ(object->ReferenceCount(), 2u);
    held.reset();
    EXPECT_EQ(object->ReferenceCount(), 1u);
}

TEST(RegistryPaths, OnlyTheMakersSettingsFollowTheInstallation)
{
    // A path is paired with its mapped form, or with nullopt where nothing is to be inserted. Keys
    // are compared whole and without regard to case, so Desk100 is not taken for Desk10.
    const std::pair<TextView, std::optional<String>> cases[] = {
        {L"Software\\Tolm\\MapServer", L"Software\\Tolm\\Desk10\\MapServer"},
        {L"\\SOFTWARE\\TOLM", L"\\SOFTWARE\\TOLM\\Desk10"},
        {L"SOFTWARE\\TOLM\\desk10\\MapServer", std::nullopt},
        {L"CLSID\\SOFTWARE\\TOLM", std::nullopt},
        {L"SOFTWARE\\TOLMSoft\\Settings", std::nullopt},
        {L"SOFTWARE\\TOLM\\Desk100\\MapServer", L"SOFTWARE\\TOLM\\Desk10\\Desk100\\MapServer"},
    };
    for (const auto& [path, mapped] : cases)
        EXPECT_EQ(MapRegistryPath(path, {L"Desk", L"10"}), mapped);
}

} // namespace
