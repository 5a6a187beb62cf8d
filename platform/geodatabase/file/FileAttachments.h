#pragma once

#include "FileTable.h"

// The fields of an attachment table, by position.
namespace AttachmentField
{
enum : long
{
    id,
    ownerKey,
    contentType,
    name,
    size,
    data,
    count,
};
} // namespace AttachmentField

// The object id of the row that owns an attachment; throws when there is none.
long OwnerOf(Row& attachment, FileTable& owners);

ComPtr<IFieldSetup> NewField(TextView name, FieldType type);
