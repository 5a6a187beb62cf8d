#include "core/Component.h"
#include "platform/Display.h"

namespace
{
class CancelTracker final : public Component<ITrackCancel, ITrackStatus>
{
public:
    HRESULT Cancel() noexcept override
    {
        cancelled_ = true;
        return S_OK;
    }

    HRESULT Continue(VARIANT_BOOL* goOn) noexcept override { return Answer(goOn, !cancelled_); }

    HRESULT putref_ProgressIndicator(IProgressIndicator* indicator) noexcept override
    {
        const auto replaced = std::exchange(indicator_, indicator);
        return replaced && replaced != indicator ? replaced->Hide() : S_OK;
    }

    HRESULT get_StatusLine(IStatusLine** line) noexcept override { return Answer(line, statusLine_); }
    HRESULT putref_StatusLine(IStatusLine* line) noexcept override { return Store(statusLine_, line); }

private:
    std::atomic<bool> cancelled_ = false;
    ComPtr<IProgressIndicator> indicator_;
    ComPtr<IStatusLine> statusLine_;
};

const Served<CancelTracker> cancelTracker(CLSID_CancelTracker);
} // namespace
