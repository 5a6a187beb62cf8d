#include "framework/SafeArray.h"

SafeArray::SafeArray(const VARIANT& source) noexcept
{
    if (!(source.vt & VT_ARRAY))
        return;
    SAFEARRAY* array = !(source.vt & VT_BYREF) ? source.parray : source.pparray ? *source.pparray : nullptr;
    if (array && array->cDims == 1 && SUCCEEDED(SafeArrayLock(array)))
    {
        array_ = array;
        elementType_ = source.vt & VT_TYPEMASK;
    }
}

SafeArray::~SafeArray()
{
    if (array_)
        SafeArrayUnlock(array_);
}

std::vector<String> SafeArray::Texts() const
{
    const auto strings = Items<BSTR>(VT_BSTR);
    std::vector<String> texts(strings.begin(), strings.end());
    for (const VARIANT& item : Items<VARIANT>(VT_VARIANT))
        if (item.vt == VT_BSTR)
            texts.emplace_back(TextOf(item));
    return texts;
}

Variant SafeArray::ToVariant(VARTYPE elementType, const void* items, long count)
{
    Variant value;
    value.parray = SafeArrayCreateVector(elementType, 0, count);
    if (!value.parray)
        throw std::bad_alloc();
    value.vt = VT_ARRAY | elementType;

    // The system copies texts, objects and variants as their types ask; it takes the first two by value.
    const bool byValue = elementType == VT_BSTR || elementType == VT_UNKNOWN || elementType == VT_DISPATCH;
    for (long index = 0; index < count; ++index)
    {
        void* item = static_cast<BYTE*>(const_cast<void*>(items)) + size_t{value.parray->cbElements} * index;
        ThrowIfFailed(SafeArrayPutElement(value.parray, &index, byValue ? *static_cast<void**>(item) : item));
    }
    return value;
}

Variant SafeArray::ToVariant(std::span<const String> texts)
{
    static_assert(sizeof(BString) == sizeof(BSTR));
    const std::vector<BString> strings(texts.begin(), texts.end());
    return ToVariant(VT_BSTR, strings.data(), static_cast<long>(strings.size()));
}
