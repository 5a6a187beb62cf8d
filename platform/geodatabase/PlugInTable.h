/*
 * Declares the read-only table that stands between the geodatabase interfaces and a plug-in's
 * dataset helper. Searches go through OpenCursor and Fetch, while the extent and the attachments
 * are asked of the helper directly.
 */
#pragma once

#include "geodatabase/Table.h"
#include "platform/Attachments.h"
#include "platform/Layer.h"
#include "platform/PlugIn.h"

// A table or feature class over a plug-in's dataset helper. A search by a geometry selects by the geometry's envelope.
class PlugInTable final : public Extends<TableBase, IPlugInClassAccess, ITableAttachments, IGeoDataset>
{
public:
    PlugInTable(IWorkspace* workspace, TextView name, IPlugInDatasetHelper* helper);

    HRESULT Insert(VARIANT_BOOL, IInsertCursor** cursor) noexcept override;
    HRESULT get_DatasetHelper(IPlugInDatasetHelper** helper) noexcept override { return Answer(helper, helper_); }

    // This and the three methods below use attachments_ without a check. They rely on Refuses to
    // turn down ITableAttachments when the pointer is null.
    HRESULT get_AttachmentManager(IAttachmentManager** manager) noexcept override
    {
        return attachments_->get_AttachmentManager(manager);
    }
    HRESULT get_HasAttachments(VARIANT_BOOL* has) noexcept override { return attachments_->get_HasAttachments(has); }
    HRESULT EnableAttachments() noexcept override { return attachments_->EnableAttachments(); }
    HRESULT DisableAttachments() noexcept override { return attachments_->DisableAttachments(); }

    HRESULT get_SpatialReference(ISpatialReference** out) noexcept override
    {
        return Answer(out, layout_->spatialReference);
    }
    HRESULT get_Extent(IEnvelope** extent) noexcept override { return helper_->get_Extent(extent); }

private:
    bool Refuses(REFIID iid) const noexcept override;
    ComPtr<RowCursor> OpenCursor(IQueryFilter* filter, bool recycling) override;
    ComPtr<IPlugInCursorHelper> Fetch(IQueryFilter* filter, const VARIANT& fieldMap);

    const ComPtr<IPlugInDatasetHelper> helper_;
    // The same object as helper_, seen through another interface; null if the helper does not
    // offer it.
    const ComPtr<ITableAttachments> attachments_;
};

// What every change of a plug-in's data answers.
HRESULT FailReadOnly() noexcept;
