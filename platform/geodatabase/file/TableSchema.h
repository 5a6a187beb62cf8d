#pragma once

#include "geodatabase/Row.h"

struct Subtype
{
    String name;
    std::map<String, ComPtr<IFieldDomain>, LessNoCase> domains;
};

struct EditorTracking
{
    String creator;
    String creationDate;
    String editor;
    String editDate;
    bool enabled = false;
};

// What the catalogue holds of one table. Its rows are in "rows_ID" and their boxes in the R*Tree "boxes_ID".
struct TableSchema
{
    long id = 0;
    String name;
    // For an attachment table, the name of the class that owns the attachments.
    String owner;
    ComPtr<IFields> fields;
    String subtypeField;
    std::map<long, Subtype> subtypes;
    EditorTracking tracking;

    String RowsTable() const { return Format(L"rows_%d", id); }
    String BoxesTable() const { return Format(L"boxes_%d", id); }

    // All but the id and the two names.
    Bytes Pack() const;
    void Unpack(ByteView bytes);
};

// One object as bytes, and back.
Bytes PackObject(IUnknown* object);
ComPtr<IUnknown> UnpackObject(ByteView bytes);
