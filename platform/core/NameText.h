#pragma once

#include "core/Component.h"

// Mix-in: the text that any name can be given.
class NameText : public IName
{
public:
    using Interface = IName;

    HRESULT put_NameString(BSTR text) noexcept override { return Store(nameString_, text); }
    HRESULT get_NameString(BSTR* text) noexcept override { return Answer(text, nameString_); }

protected:
    String nameString_;
};
