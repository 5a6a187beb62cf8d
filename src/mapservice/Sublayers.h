// The four kinds of sublayer, which differ in what the service lets the host ask of their layer.
#pragma once

#include "mapservice/MapServerSublayerBase.h"
#include "mapservice/WithoutPopups.h"
#include "plexa/ClassIds.h"

// Adds no interface and overrides nothing; its name and class id are what set it apart from the
// base.
class MapServerBasicSublayer final : public MapServerSublayerBase
{
public:
    // Static and public because the class map reads the id and name from the type, without
    // creating an object.
    static constexpr ClassInfo info{L"MapServerBasicSublayer", CLSID_MapServerBasicSublayer};
    MapServerBasicSublayer() : MapServerSublayerBase(info) {}
};

// Adds searching alone. Its display field is the stored displayField_, and its searches run in
// Context(), not in the projected context that MapServerQuerySublayer uses.
class MapServerFindSublayer final : public Extends<MapServerSublayerBase, IFind>
{
public:
    static constexpr ClassInfo info{L"MapServerFindSublayer", CLSID_MapServerFindSublayer};
    MapServerFindSublayer() : Extends(info) {}

    HRESULT Find(BSTR text, VARIANT_BOOL contains, VARIANT fields, ITrackCancel*, IArray** results) noexcept override;
    HRESULT get_SearchFields(VARIANT* fields) noexcept override { return AnswerSearchFields(fields); }
    HRESULT get_DisplayField(BSTR* field) noexcept override { return Answer(field, displayField_); }
};

// WithoutPopups supplies the whole set of pop-up methods as declined, and this class overrides
// just the flag, the value and the two that return HTML. The link, template and page size methods
// therefore still answer E_NOTIMPL.
class MapServerIdentifySublayer
    : public Extends<WithoutPopups<MapServerSublayerBase>, IIdentify, IIdentify2, IIdentifyGroup, IIdentifyDisplay>
{
public:
    static constexpr ClassInfo info{L"MapServerIdentifySublayer", CLSID_MapServerIdentifySublayer};
    // A derived kind passes its own ClassInfo through here. The default lets the class be made
    // without arguments.
    explicit MapServerIdentifySublayer(const ClassInfo& kind = info) : Extends(kind) {}

    // The call goes through the virtual three-argument overload, so a derived class that overrides
    // that one changes this one as well.
    HRESULT Identify(IGeometry* shape, IArray** results) noexcept override { return Identify(shape, nullptr, results); }
    HRESULT Identify(IGeometry* shape, ITrackCancel*, IArray** results) noexcept override;
    HRESULT Identify(IDisplay* display, IGeometry* shape, ITrackCancel* cancel, IArray** results) noexcept override;
    // The server knows the scale from the request.
    HRESULT put_Scale(double) noexcept override { return S_OK; }

    // While the flag is off, GetPopupHTML, GetPopupHTMLWithOptions and the QueryPopupContent of
    // the derived class answer S_OK with empty outputs and send no query.
    HRESULT get_PopupFlag(VARIANT_BOOL* flag) noexcept override { return Answer(flag, popupFlag_); }
    HRESULT put_PopupFlag(VARIANT_BOOL flag) noexcept override { return Store(popupFlag_, flag); }
    HRESULT get_PopupValue(long* value) noexcept override { return Answer(value, popupValue_); }
    HRESULT put_PopupValue(long value) noexcept override { return Store(popupValue_, value); }
    HRESULT GetPopupHTML(IPoint* point, double tolerance, BSTR* html) noexcept override;
    HRESULT GetPopupHTMLWithOptions(IDisplay* display, IGeometry* shape, IPropertySet* options, IStringArray** names,
                                    IStringArray** pages) noexcept override;
};

// Builds on the identify sublayer and adds searching and pop-ups that come with their shapes. It
// keeps the inherited GetPopupHTML methods and the Identify overload that takes a display.
class MapServerQuerySublayer final : public Extends<MapServerIdentifySublayer, IFind, IHTMLPopupIdentify3>
{
public:
    static constexpr ClassInfo info{L"MapServerQuerySublayer", CLSID_MapServerQuerySublayer};
    MapServerQuerySublayer() : Extends(info) {}

    // Declaring this overload hides the other two by name inside this class. Calls through the
    // identify interfaces still reach them.
    HRESULT Identify(IGeometry* shape, ITrackCancel*, IArray** results) noexcept override;
    HRESULT Find(BSTR text, VARIANT_BOOL contains, VARIANT fields, ITrackCancel*, IArray** results) noexcept override;
    HRESULT get_SearchFields(VARIANT* fields) noexcept override { return AnswerSearchFields(fields); }
    // Works the name out from the layer info at each call, where MapServerFindSublayer returns a
    // stored one.
    HRESULT get_DisplayField(BSTR* field) noexcept override;
    HRESULT QueryPopupContent(IGeometry* shape, IStringArray** names, IStringArray** pages,
                              IArray** shapes) noexcept override;
};
