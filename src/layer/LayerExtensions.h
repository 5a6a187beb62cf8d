#pragma once

#include "framework/BaseArray.h"
#include "platform/Layer.h"

// Mix-in: the objects that the host attaches to a layer. Those that hold properties are told the layer's copyright
// text whenever they are handed out.
class LayerExtensions : public ILayerExtensions
{
public:
    using Interface = ILayerExtensions;

    HRESULT get_ExtensionCount(long* count) noexcept override { return Answer(count, extensions_.Count()); }
    HRESULT get_Extension(long index, IUnknown** extension) noexcept override;
    HRESULT AddExtension(IUnknown* extension) noexcept override;
    HRESULT RemoveExtension(long index) noexcept override;

protected:
    StreamWriter& SaveExtensions(StreamWriter& out) const noexcept;
    StreamReader& LoadExtensions(StreamReader& in) noexcept;

    // Keeps the text and passes it to the extensions.
    void SetCopyrightText(TextView text);

    BaseArray<ComPtr<IUnknown>> extensions_;
    String copyrightText_;
};
