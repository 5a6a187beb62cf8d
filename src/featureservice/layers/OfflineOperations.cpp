// The edit extension's operations on the local copy.
#include "featureservice/layers/FeatureServiceEditExtension.h"

HRESULT FeatureServiceEditExtension::TakeOffline(ILayer*, IWorkspace*, IGeometry*, BSTR, long) noexcept
{
    return E_NOTIMPL;
}

HRESULT FeatureServiceEditExtension::SynchronizeEdits(IUnknown*) noexcept
{
    return E_NOTIMPL;
}

HRESULT FeatureServiceEditExtension::DiscardLocalCopy(IUnknown*) noexcept
{
    return E_NOTIMPL;
}

HRESULT FeatureServiceEditExtension::RefreshLocalCopy(ILayer*, IUnknown*) noexcept
{
    return E_NOTIMPL;
}
