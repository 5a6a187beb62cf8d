#include "layer/LayerExtensions.h"

HRESULT LayerExtensions::get_Extension(long index, IUnknown** extension) noexcept
try
{
    RETURN_IF_FAILED(ClearOut(extension));
    if (!extensions_.Holds(index))
        return DISP_E_BADINDEX;

    const ComPtr<IUnknown> found = extensions_[index];
    const auto holder = As<IExtensionProperties>(found);
    if (const auto properties = TryGet(holder, &IExtensionProperties::get_Properties))
    {
        SetProperty(properties, L"CopyrightText", copyrightText_);
        SetProperty(properties, L"CopyrightTextReadOnly", true);
        holder->putref_Properties(properties);
    }
    return Answer(extension, found);
}
CATCH_RETURN()

HRESULT LayerExtensions::AddExtension(IUnknown* extension) noexcept
try
{
    if (!extension)
        return E_POINTER;
    extensions_.Add(extension);
    return S_OK;
}
CATCH_RETURN()

HRESULT LayerExtensions::RemoveExtension(long index) noexcept
{
    if (!extensions_.Holds(index))
        return DISP_E_BADINDEX;
    extensions_.RemoveAt(index);
    return S_OK;
}

StreamWriter& LayerExtensions::SaveExtensions(StreamWriter& out) const noexcept
{
    return out ? out.Check(ExtensionHelper::SaveExtensions(extensions_, out.Stream(), out.ClearDirty())) : out;
}

StreamReader& LayerExtensions::LoadExtensions(StreamReader& in) noexcept
try
{
    std::vector<ComPtr<IUnknown>> loaded;
    if (!in || !in.Check(ExtensionHelper::LoadExtensions(loaded, in.Stream())))
        return in;
    extensions_.ReleaseAll();
    for (const auto& extension : loaded)
        extensions_.Add(extension);
    return in;
}
catch (...)
{
    return in.Check(ResultFromCaughtException());
}

void LayerExtensions::SetCopyrightText(TextView text)
{
    copyrightText_ = text;
    ExtensionHelper::SetCopyrightText(As<ILayer>(this), copyrightText_);
}
