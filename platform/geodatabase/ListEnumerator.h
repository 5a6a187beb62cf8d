#pragma once

#include "core/Component.h"

// Hands out a list one item at a time, for the interfaces that have Next(Item**) and Reset().
template <class Enumeration, class Item>
class ListEnumerator final : public Component<Enumeration>
{
public:
    explicit ListEnumerator(std::vector<ComPtr<Item>> items = {}) noexcept : items_(std::move(items)) {}

    HRESULT Next(Item** item) noexcept override
    {
        RETURN_IF_FAILED(ClearOut(item));
        return position_ < items_.size() ? Answer(item, items_[position_++]) : S_FALSE;
    }

    HRESULT Reset() noexcept override { return Store(position_, 0); }

private:
    const std::vector<ComPtr<Item>> items_;
    size_t position_ = 0;
};

// A whole getter of an enumeration.
template <class Enumeration, class Item>
HRESULT AnswerList(Enumeration** out, const std::vector<ComPtr<Item>>& items) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(out));
    return Answer(out, Make<ListEnumerator<Enumeration, Item>>(items));
}
CATCH_RETURN()
