#pragma once

#include "framework/Unknown.h"
#include "plexa/FeatureService.h"

// Mix-in: both edit extensions are saved from document version 5 on, and hosts know them to say so with S_FALSE.
class EditExtensionVersionSupport : public SavedFromDocumentVersion<5, IDocumentVersionSupportGEN>
{
public:
    HRESULT get_SupportsDocumentVersion(long version, VARIANT_BOOL* supported) noexcept override
    {
        RETURN_IF_FAILED(SavedFromDocumentVersion::get_SupportsDocumentVersion(version, supported));
        return S_FALSE;
    }
};

// Remembers which class of the service a layer or table came from, while it shows a local copy too.
class FeatureServiceLayerEditExtension final
    : public Object<IFeatureServiceLayerEditExtension, AlwaysDirtyPersistStream, EditExtensionVersionSupport>
{
public:
    static constexpr ClassInfo info{L"FeatureServiceLayerEditExtension", CLSID_FeatureServiceLayerEditExtension};
    FeatureServiceLayerEditExtension() : Object(info) {}

    HRESULT putref_FeatureClassName(IUnknown* name) noexcept override { return Store(featureClassName_, name); }
    HRESULT get_FeatureClassName(IUnknown** name) noexcept override { return Answer(name, featureClassName_); }
    HRESULT putref_TableName(IUnknown* name) noexcept override { return Store(tableName_, name); }
    HRESULT get_TableName(IUnknown** name) noexcept override { return Answer(name, tableName_); }
    HRESULT put_ServiceLayerId(BSTR id) noexcept override { return Store(serviceLayerId_, id); }
    HRESULT get_ServiceLayerId(BSTR* id) noexcept override { return Answer(id, serviceLayerId_); }

    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override
    {
        StreamWriter out(stream, clearDirty);
        RETURN_IF_FAILED((out << version << featureClassName_ << tableName_).Result());
        return out << serviceLayerId_ ? S_OK : E_FAIL;
    }

    HRESULT Load(IStream* stream) noexcept override
    {
        StreamReader in(stream);
        in.ReadVersion(version);
        RETURN_IF_FAILED(in.Result());
        featureClassName_ = in.Read<ComPtr<IName>>();
        tableName_ = in.Read<ComPtr<IName>>();
        RETURN_IF_FAILED(in.Result());
        return in >> serviceLayerId_ ? S_OK : E_FAIL;
    }

private:
    static constexpr short version = 1;

    ComPtr<IUnknown> featureClassName_;
    ComPtr<IUnknown> tableName_;
    String serviceLayerId_;
};
