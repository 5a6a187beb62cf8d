// Enumerators work on their own copy of a list, so later changes of the list do not reach them.
#pragma once

#include "framework/BaseArray.h"
#include "framework/Unknown.h"

inline constexpr ClassInfo enumeratorInfo{L"ENUM_TYPE"};

// One item a call: for the interfaces that have Next(Item**) and Reset(), in either order.
template <class Enum, class Item>
class SimpleEnumerator final : public Object<Enum>
{
public:
    template <class Range>
    explicit SimpleEnumerator(const Range& items) : Object<Enum>(enumeratorInfo)
    {
        for (Item* item : items)
            items_.Add(item);
    }

    HRESULT Next(Item** item) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(item));
        return items_.Holds(position_) ? Answer(item, items_[position_++]) : S_FALSE;
    }

    HRESULT Reset() noexcept override { return Store(position_, 0); }

private:
    BaseArray<ComPtr<Item>> items_;
    long position_ = 0;
};

// COM's four-operation enumerator, over items that live as long as their owner does.
template <class Enum, class Item>
class Enumerator final : public Object<Enum>
{
public:
    Enumerator(IUnknown* owner, BaseArray<Item*> items, long position = 0)
        : Object<Enum>(enumeratorInfo), owner_(owner), items_(std::move(items)), position_(position)
    {
    }

    HRESULT Next(ULONG count, Item** items, ULONG* fetched) noexcept override
    {
        if (!items || !fetched)
            return E_POINTER;
        std::fill_n(items, count, nullptr);
        *fetched = 0;
        if (!items_.Holds(position_))
            return S_FALSE;

        for (; *fetched < count && items_.Holds(position_); ++*fetched)
            Answer(items + *fetched, items_[position_++]);
        return *fetched == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) noexcept override
    {
        position_ += static_cast<long>(std::min<ULONG>(count, items_.Count() - position_));
        return items_.Holds(position_) ? S_OK : S_FALSE;
    }

    HRESULT Reset() noexcept override { return Store(position_, 0); }

    HRESULT Clone(Enum** copy) noexcept override
    try
    {
        RETURN_IF_FAILED(ClearOut(copy));
        return Answer(copy, Make<Enumerator>(owner_, items_, position_));
    }
    CATCH_RETURN()

private:
    const ComPtr<IUnknown> owner_;
    const BaseArray<Item*> items_;
    long position_;
};
