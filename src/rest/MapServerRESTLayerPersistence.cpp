#include "rest/MapServerRESTLayer.h"

namespace
{
constexpr short streamVersion = 7;
constexpr short saveVersions[] = {notSaved, notSaved, notSaved, notSaved, notSaved, streamVersion};
} // namespace

HRESULT MapServerRESTLayer::Save(IStream* stream, BOOL clearDirty) noexcept
try
{
    StreamWriter out(stream, clearDirty);
    if (!out.WriteVersion(saveVersions))
        return out.Result();

    const VARIANT_BOOL connected = proxy_ ? connected_ : VARIANT_FALSE;
    if (out << name_ << url_ << connected && connected)
        out.Check(Require<IPersistStream>(proxy_)->Save(stream, clearDirty));
    out << visible_ << persistedFlag_ << cacheFlag_ << minimumScale_ << maximumScale_;
    out << static_cast<double>(localCacheMode_);
    out << transparency_ << contrast_ << brightness_ << effectsFlag_ << persistedShort_ << description_;
    out << persistedDouble1_ << persistedDouble2_ << currentImageFormat_;
    out << useTime_ << timeInterval_ << timeIntervalUnits_;
    SaveSubLayers(out);
    SaveExtensions(out) << fullExtent_ << service_.imageLimit.cy << service_.imageLimit.cx;
    out << serviceSpatialReference_ << useDynamicLayers_;
    out << As<ITimeExtent>(timeExtent_) << initialExtent_ << hasLiveData_ << copyrightText_ << gdbVersion_;
    return out.Result();
}
CATCH_RETURN()

HRESULT MapServerRESTLayer::Load(IStream* stream) noexcept
try
{
    StreamReader in(stream);
    const short version = in.ReadVersion(streamVersion);
    RETURN_IF_FAILED(in.Result());
    Reset();

    SetUrl((in >> name_).Read<String>());
    if (in >> connected_ && connected_)
    {
        CreateProxy();
        in.Check(Require<IPersistStream>(proxy_)->Load(stream));
    }
    in >> visible_ >> persistedFlag_ >> cacheFlag_ >> minimumScale_ >> maximumScale_;
    if (const double mode = std::trunc(in.Read<double>());
        in && mode >= 0 && mode <= static_cast<long>(CacheMode::None))
        localCacheMode_ = static_cast<CacheMode>(static_cast<long>(mode));
    in >> transparency_ >> contrast_ >> brightness_ >> effectsFlag_ >> persistedShort_ >> description_;
    in >> persistedDouble1_ >> persistedDouble2_ >> currentImageFormat_;
    in >> useTime_ >> timeInterval_ >> timeIntervalUnits_;
    LoadSubLayers(in, this, version >= 5);
    LoadExtensions(in) >> fullExtent_ >> service_.imageLimit.cy >> service_.imageLimit.cx;
    in >> serviceSpatialReference_ >> useDynamicLayers_;
    if (version >= 2)
        in >> timeExtent_;
    if (version >= 3)
        in >> initialExtent_;
    if (version >= 4)
        in >> hasLiveData_;
    if (version >= 6)
        in >> copyrightText_;
    if (version >= 7)
        in >> gdbVersion_;
    RETURN_IF_FAILED(in.Result());

    ReadServiceJSON(true);
    return S_OK;
}
CATCH_RETURN()
