#include "platform/Values.h"

#include <algorithm>
#include <stdexcept>

ByteArray::ByteArray(ByteView bytes) : array_(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())))
{
    if (!array_)
        throw std::bad_alloc();
    std::ranges::copy(bytes, static_cast<BYTE*>(array_->pvData));
}

ByteArray::~ByteArray()
{
    if (array_)
        SafeArrayDestroy(array_);
}

ByteView ByteArray::ViewOf(const SAFEARRAY* array) noexcept
{
    if (!array || array->cDims != 1 || array->cbElements != 1)
        return {};
    return {static_cast<const BYTE*>(array->pvData), array->rgsabound[0].cElements};
}

Variant::Variant(const VARIANT& other) : VARIANT()
{
    ThrowIfFailed(VariantCopy(this, const_cast<VARIANT*>(&other)));
}

Variant::Variant(bool value) noexcept : VARIANT()
{
    vt = VT_BOOL;
    boolVal = ToVariantBool(value);
}

Variant::Variant(short value) noexcept : VARIANT()
{
    vt = VT_I2;
    iVal = value;
}

Variant::Variant(long value) noexcept : VARIANT()
{
    vt = VT_I4;
    lVal = value;
}

Variant::Variant(unsigned long value) noexcept : VARIANT()
{
    vt = VT_UI4;
    ulVal = value;
}

Variant::Variant(double value) noexcept : VARIANT()
{
    vt = VT_R8;
    dblVal = value;
}

Variant::Variant(TextView text) : VARIANT()
{
    bstrVal = BString(text).Detach();
    vt = VT_BSTR;
}

Variant::Variant(IUnknown* object) noexcept : VARIANT()
{
    vt = VT_UNKNOWN;
    punkVal = ComPtr<IUnknown>(object).Detach();
}

Variant::Variant(ByteView bytes) : VARIANT()
{
    parray = ByteArray(bytes).Detach();
    vt = VT_ARRAY | VT_UI1;
}

Variant Variant::Null() noexcept
{
    Variant value;
    value.vt = VT_NULL;
    return value;
}

Variant Variant::Date(DATE date) noexcept
{
    Variant value(date);
    value.vt = VT_DATE;
    return value;
}

void Variant::Clear() noexcept
{
    // Numbers own nothing, and rows hold them by the million.
    if (vt > VT_DATE)
        VariantClear(this);
    vt = VT_EMPTY;
}

TextView TextOf(const VARIANT& value) noexcept
{
    return value.vt == VT_BSTR && value.bstrVal ? TextView(value.bstrVal, SysStringLen(value.bstrVal)) : TextView(L"");
}

IUnknown* ObjectOf(const VARIANT& value) noexcept
{
    return value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH ? value.punkVal : nullptr;
}

ByteView BytesOf(const VARIANT& value) noexcept
{
    return value.vt == (VT_ARRAY | VT_UI1) ? ByteArray::ViewOf(value.parray) : ByteView();
}

std::optional<double> NumberOf(const VARIANT& value) noexcept
{
    switch (value.vt)
    {
    case VT_UI1: return value.bVal;
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_UI4: return value.ulVal;
    case VT_I8: return static_cast<double>(value.llVal);
    case VT_R4: return value.fltVal;
    case VT_R8: return value.dblVal;
    default: return std::nullopt;
    }
}

String ToText(const VARIANT& value)
{
    if (value.vt == VT_BOOL)
        return value.boolVal ? L"true" : L"false";
    if (value.vt == VT_I8)
        return Format(L"%d", value.llVal);
    const auto number = NumberOf(value);
    return number ? ValueToUSString(*number) : String(TextOf(value));
}

HRESULT Answer(BSTR* out, TextView text) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(out));
    *out = BString(text).Detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT Answer(VARIANT* out, const VARIANT& value) noexcept
{
    RETURN_IF_FAILED(ClearOut(out));
    return VariantCopy(out, const_cast<VARIANT*>(&value));
}

HRESULT Answer(SAFEARRAY** out, ByteView bytes) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(out));
    *out = ByteArray(bytes).Detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT Fail(HRESULT code, TextView description) noexcept
try
{
    ComPtr<ICreateErrorInfo> error;
    if (SUCCEEDED(CreateErrorInfo(&error)) && SUCCEEDED(error->SetDescription(BString(description))))
        SetErrorInfo(0, As<IErrorInfo>(error));
    return code;
}
catch (...)
{
    return code;
}

String CurrentErrorText()
{
    ComPtr<IErrorInfo> error;
    if (GetErrorInfo(0, &error) != S_OK)
        return {};
    SetErrorInfo(0, error);
    BString description;
    error->GetDescription(&description);
    return description;
}
