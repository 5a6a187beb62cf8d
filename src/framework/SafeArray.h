#pragma once

#include "platform/Values.h"

// The one-dimensional array in a VARIANT, held directly or by reference, as a counted list that starts at 0 whatever
// the array's bounds. The array stays locked while this lives. Any other VARIANT is an empty list.
class SafeArray
{
public:
    explicit SafeArray(const VARIANT& source) noexcept;
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    ~SafeArray();

    VARTYPE ElementType() const noexcept { return elementType_; }
    long Count() const noexcept { return array_ ? static_cast<long>(array_->rgsabound[0].cElements) : 0; }

    // The elements; none when they are of another type.
    template <class T>
    std::span<const T> Items(VARTYPE type) const noexcept
    {
        if (!array_ || type != elementType_ || array_->cbElements != sizeof(T))
            return {};
        return {static_cast<const T*>(array_->pvData), array_->rgsabound[0].cElements};
    }

    // The elements of an array of texts, or the texts in an array of variants.
    std::vector<String> Texts() const;

    // A new array with lower bound 0 that owns copies of the items.
    static Variant ToVariant(VARTYPE elementType, const void* items, long count);
    static Variant ToVariant(std::span<const String> texts);

private:
    SAFEARRAY* array_ = nullptr;
    VARTYPE elementType_ = VT_EMPTY;
};
