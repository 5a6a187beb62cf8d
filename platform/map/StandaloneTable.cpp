#include "map/MapMembers.h"

namespace
{

class StandaloneTable final
    : public Extends<DataView<ValueObject<StandaloneTable, CLSID_StandaloneTable>>, IStandaloneTable,
                     IStandaloneTableInfo, ExtensionList<ITableExtensions>, ITable>
{
public:
    HRESULT get_Name(BSTR* name) noexcept override { return Answer(name, name_); }
    HRESULT put_Name(BSTR name) noexcept override { return Store(name_, name); }
    HRESULT get_Table(ITable** table) noexcept override { return data_.Open(table); }
    HRESULT putref_Table(ITable* table) noexcept override { return data_.SetData(table); }
    HRESULT put_Description(BSTR description) noexcept override { return Store(description_, description); }

    HRESULT FindField(BSTR name, long* index) noexcept override { return Forward(&ITable::FindField, name, index); }
    HRESULT get_Fields(IFields** fields) noexcept override { return Forward(&ITable::get_Fields, fields); }
    HRESULT get_OIDFieldName(BSTR* name) noexcept override { return Forward(&ITable::get_OIDFieldName, name); }
    HRESULT CreateRowBuffer(IRowBuffer** buffer) noexcept override { return Forward(&ITable::CreateRowBuffer, buffer); }

    HRESULT Search(IQueryFilter* filter, VARIANT_BOOL recycling, ICursor** cursor) noexcept override
    {
        return Forward(&ITable::Search, filter, recycling, cursor);
    }

    HRESULT Insert(VARIANT_BOOL buffered, IInsertCursor** cursor) noexcept override
    {
        return Forward(&ITable::Insert, buffered, cursor);
    }

    auto Values() noexcept { return std::tuple_cat(std::tie(name_, description_, extensions_), DataValues()); }

private:
    HRESULT Forward(auto operation, auto... arguments) noexcept
    {
        ComPtr<ITable> table;
        RETURN_IF_FAILED(data_.Open(&table));
        return table ? (table.Get()->*operation)(arguments...) : E_FAIL;
    }

    String name_;
    String description_;
};

const Served<StandaloneTable> standaloneTable(CLSID_StandaloneTable);

} // namespace
