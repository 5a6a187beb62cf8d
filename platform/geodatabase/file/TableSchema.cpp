/*
 * Writes a table's catalogue entry, or a single object, as bytes headed by a version number, and
 * reads them back. Pack and Unpack have to list the same values in the same order, so a change to
 * one needs the same change in the other.
 */
#include "TableSchema.h"

namespace
{

constexpr short version = 1;

template <class Write>
Bytes Packed(const Write& write)
{
    const auto memory = CreateMemoryStream();
    StreamWriter out(memory);
    write(out << version);
    // Checked once after all the writes, so a failed one cannot pass for a finished block.
    ThrowIfFailed(out.Result());
    const ByteView bytes = BytesOf(memory);
    return {bytes.begin(), bytes.end()};
}

template <class Read>
void Unpacked(ByteView bytes, const Read& read)
{
    const auto memory = CreateMemoryStream({bytes.begin(), bytes.end()});
    StreamReader in(memory);
    in.ReadVersion(version);
    read(in);
    if (!in)
        throw ComFailure{Fail(in.Result(), L"the geodatabase's catalogue is damaged")};
}

} // namespace

Bytes TableSchema::Pack() const
{
    return Packed([&](StreamWriter& out) {
        out << fields << tracking.creator << tracking.creationDate << tracking.editor << tracking.editDate
            << tracking.enabled << subtypeField << static_cast<long>(subtypes.size());
        for (const auto& [code, subtype] : subtypes)
        {
            out << code << subtype.name << static_cast<long>(subtype.domains.size());
            for (const auto& [field, domain] : subtype.domains)
                out << field << domain;
        }
    });
}

void TableSchema::Unpack(ByteView bytes)
{
    Unpacked(bytes, [&](StreamReader& in) {
        in >> fields >> tracking.creator >> tracking.creationDate >> tracking.editor >> tracking.editDate >>
            tracking.enabled >> subtypeField;
        // Testing the stream on each turn stops the loop when the data ends before a damaged count
        // does. Entries are added to those already in subtypes, so the schema should start out
        // empty.
        for (long count = in.ReadCount(); count > 0 && in; --count)
        {
            Subtype& subtype = subtypes[in.Read<long>()];
            in >> subtype.name;
            for (long domains = in.ReadCount(); domains > 0 && in; --domains)
            {
                // The field's name comes first in the stream and picks the map entry that the
                // domain is then read into.
                const auto field = in.Read<String>();
                in >> subtype.domains[field];
            }
        }
    });
}

Bytes PackObject(IUnknown* object)
{
    return Packed([&](StreamWriter& out) { out << object; });
}

ComPtr<IUnknown> UnpackObject(ByteView bytes)
{
    ComPtr<IUnknown> object;
    Unpacked(bytes, [&](StreamReader& in) { in >> object; });
    return object;
}
