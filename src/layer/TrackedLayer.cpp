#include "layer/TrackedLayer.h"

#include "platform/Images.h"

#include <map>
#include <mutex>

HRESULT TrackedLayer::put_MinimumScale(double scale) noexcept
{
    return ChangeScale(minimumScale_, previousMinimumScale_, scale);
}

HRESULT TrackedLayer::put_MaximumScale(double scale) noexcept
{
    return ChangeScale(maximumScale_, previousMaximumScale_, scale);
}

HRESULT TrackedLayer::put_Visible(VARIANT_BOOL visible) noexcept
{
    AnnounceVisibility(visible);
    return Change(visible_, visible);
}

HRESULT TrackedLayer::ChangeScale(double& limit, double& previous, double scale) noexcept
{
    if (scale != limit && visible_)
        drawingPropsChanged_ = VARIANT_TRUE;
    previous = limit;
    return Change(limit, scale);
}

// The host does not free the handles, so each icon is loaded once and kept for the life of the process.
HRESULT TrackedLayer::AnswerIcon(OLE_HANDLE* bitmap, UINT id) noexcept
try
{
    static std::mutex iconsLock;
    static std::map<UINT, HBITMAP> icons;

    RETURN_IF_FAILED(ClearOut(bitmap));
    const std::lock_guard lock(iconsLock);
    HBITMAP& icon = icons[id];
    if (!icon)
        icon = LoadImageResource(ResourceModule, id, nullptr);
    return Answer(bitmap, HandleToULong(icon));
}
CATCH_RETURN()
