#pragma once

#include "platform/Com.h"

#include <algorithm>
#include <memory>

// A growable array on the process heap, indexed as COM's lists are. It grows by half again, and gives memory back only
// once a kilobyte of it lies idle. An array of ComPtr owns its objects.
template <class T>
class BaseArray
{
public:
    BaseArray() { MustReallocate(smallestCapacity); }

    BaseArray(const BaseArray& other)
    {
        MustReallocate(other.capacity_);
        std::uninitialized_copy(other.begin(), other.end(), items_);
        count_ = other.count_;
    }

    BaseArray(BaseArray&& other) noexcept { Swap(other); }

    ~BaseArray()
    {
        std::destroy(begin(), end());
        Free();
    }

    BaseArray& operator=(BaseArray other) noexcept
    {
        Swap(other);
        return *this;
    }

    long Count() const noexcept { return count_; }
    long Capacity() const noexcept { return capacity_; }
    bool Holds(long index) const noexcept { return index >= 0 && index < count_; }
    bool empty() const noexcept { return count_ == 0; }

    T& operator[](long index) noexcept { return items_[index]; }
    const T& operator[](long index) const noexcept { return items_[index]; }
    T* begin() noexcept { return items_; }
    T* end() noexcept { return items_ + count_; }
    const T* begin() const noexcept { return items_; }
    const T* end() const noexcept { return items_ + count_; }

    // Throws, and leaves the array as it was, when it cannot grow.
    void Add(T item)
    {
        if (count_ == capacity_)
            MustReallocate(std::max((capacity_ * 3 + 3) / 2, smallestCapacity));
        std::construct_at(end(), std::move(item));
        ++count_;
    }

    void SetSingle(T item)
    {
        std::destroy_n(items_, std::exchange(count_, 0));
        Add(std::move(item));
    }

    // An index outside the array means the last element.
    void RemoveAt(long index) noexcept
    {
        if (empty())
            return;
        T* const place = items_ + (Holds(index) ? index : count_ - 1);
        // Ends last: releasing an object can call back into the array's owner.
        [[maybe_unused]] const T removed = std::move(*place);
        std::move(place + 1, end(), place);
        std::destroy_at(items_ + --count_);

        if (capacity_ > count_ + kilobyteCapacity && capacity_ > count_ * 3 / 2)
        {
            const long granule = count_ <= kilobyteCapacity ? smallestCapacity : kilobyteCapacity;
            Reallocate((count_ + granule) / granule * granule);
        }
    }

    // Releases every element and the buffer.
    void ReleaseAll() noexcept { const BaseArray released = std::move(*this); }

private:
    static constexpr long smallestCapacity = std::max<long>(64 / sizeof(T), 1);
    static constexpr long kilobyteCapacity = std::max<long>(1024 / sizeof(T), 1);

    void Swap(BaseArray& other) noexcept
    {
        std::swap(items_, other.items_);
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
    }

    void Free() noexcept
    {
        if (items_)
            HeapFree(GetProcessHeap(), 0, items_);
    }

    bool Reallocate(long capacity) noexcept
    {
        auto* const items = static_cast<T*>(HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(T)));
        if (!items)
            return false;
        std::uninitialized_move(begin(), end(), items);
        std::destroy(begin(), end());
        Free();
        items_ = items;
        capacity_ = capacity;
        return true;
    }

    void MustReallocate(long capacity)
    {
        if (!Reallocate(capacity))
            throw std::bad_alloc();
    }

    T* items_ = nullptr;
    long count_ = 0;
    long capacity_ = 0;
};
