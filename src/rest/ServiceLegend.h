#pragma once

#include "platform/Json.h"
#include "platform/Legend.h"

// Mix-in for a layer: a legend of at most one group, asked of the service once, when the host first wants it.
class ServiceLegend : public ILegendInfo
{
public:
    using Interface = ILegendInfo;

    HRESULT get_LegendGroupCount(long* count) noexcept override;
    HRESULT get_LegendGroup(long index, ILegendGroup** group) noexcept override;
    HRESULT get_LegendItem(IUnknown** item) noexcept override { return ClearOut(item); }
    HRESULT get_LegendFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, false); }
    HRESULT put_LegendFlag(VARIANT_BOOL) noexcept override { return S_OK; }

protected:
    // Runs while there is no collection. Making that first keeps a failure from being tried again. May throw.
    virtual void BuildLegend() = 0;

    // A group with a class for each entry of a service's "legend" array.
    void AddLegendGroup(IJSONArray* entries, VARIANT_BOOL visible);

    ComPtr<ILegendGroupCollection> legendGroups_;

private:
    HRESULT EnsureLegend() noexcept;
};
