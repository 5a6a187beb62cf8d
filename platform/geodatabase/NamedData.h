#pragma once

#include "platform/Geodatabase.h"
#include "platform/Stream.h"

// A table that a document holds by its name. It is opened when first asked for, so that the document loads while its
// data cannot be reached, and before anybody has given the data source its credentials.
class NamedData
{
public:
    template <class Interface>
    HRESULT Open(Interface** data) noexcept
    {
        RETURN_IF_FAILED(ClearOut(data));
        if (!data_ && name_)
            RETURN_IF_FAILED(name_->Open(&data_));
        return data_ ? Query(data_, data) : S_OK;
    }

    HRESULT SetData(IUnknown* data) noexcept
    {
        ComPtr<IName> name;
        if (const auto dataset = As<IDataset>(data))
            RETURN_IF_FAILED(dataset->get_FullName(&name));
        name_ = name;
        data_ = data;
        return S_OK;
    }

    IName* Name() const noexcept { return name_; }

    friend StreamWriter& operator<<(StreamWriter& out, const NamedData& data) noexcept { return out << data.Name(); }

    friend StreamReader& operator>>(StreamReader& in, NamedData& data) noexcept
    {
        data.data_ = nullptr;
        return in >> data.name_;
    }

private:
    ComPtr<IName> name_;
    ComPtr<IUnknown> data_;
};
