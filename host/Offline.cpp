// The verbs of offline editing.
#include "Host.h"

#include "platform/FileGeodatabase.h"
#include "platform/Files.h"
#include "plexa/FeatureService.h"

namespace
{

struct Service
{
    ComPtr<ILayer> group;
    ComPtr<IFeatureServiceEditExtension> extension;

    String Name() const { return Get(group, &ILayer::get_Name); }
};

std::vector<Service> ServicesIn(const Document& document, bool offline)
{
    std::vector<Service> services;
    for (ILayer* layer : document.layers)
    {
        const auto extension = FindExtension<IFeatureServiceEditExtension>(layer);
        if (extension && (Get(extension, &IFeatureServiceEditExtension::get_IsOffline) != VARIANT_FALSE) == offline)
            services.push_back({layer, extension});
    }
    if (services.empty())
        throw HostFailure{Format(L"the document has no feature service that is %s", offline ? L"offline" : L"online")};
    return services;
}

void TakeOffline(const Arguments& arguments)
{
    const Document document = Document::Load(arguments.operands[0]);
    auto services = ServicesIn(document, false);
    std::erase_if(services, [](const Service& service) {
        return !Get(service.extension, &IFeatureServiceEditExtension::get_CanTakeOffline);
    });
    if (services.empty())
        throw HostFailure{L"no feature service of the document allows edits"};

    for (const Service& service : services)
    {
        ShowProgress(Format(L"Copying %s...", service.Name()));
        Check(service.extension->TakeOffline(service.group, nullptr, nullptr, nullptr, 0),
              Format(L"cannot take %s offline", service.Name()));
        ShowProgress({});
        try
        {
            document.Save(arguments.operands[0]);
        }
        catch (const HostFailure&)
        {
            // The document keeps what the other program saved, and a replica made here would stay on the service.
            if (FAILED(service.extension->DiscardLocalCopy(service.group)))
                Warn(Format(L"the replica that this program registered for %s stays on the service: %s", service.Name(),
                            CurrentErrorText()));
            throw;
        }
    }
}

void Synchronize(const Arguments& arguments)
{
    const Document document = Document::Load(arguments.operands[0]);
    for (const Service& service : ServicesIn(document, true))
    {
        ShowProgress(Format(L"Synchronising %s...", service.Name()));
        Check(service.extension->SynchronizeEdits(service.group), Format(L"cannot synchronise %s", service.Name()));
        ShowProgress({});
        document.Save(arguments.operands[0]);
    }
}

void Discard(const Arguments& arguments)
{
    const Document document = Document::Load(arguments.operands[0]);
    for (const Service& service : ServicesIn(document, true))
    {
        Check(service.extension->DiscardLocalCopy(service.group),
              Format(L"cannot discard the local copy of %s", service.Name()));
        document.Save(arguments.operands[0]);
    }
}

void Refill(const Arguments& arguments)
{
    const Document document = Document::Load(arguments.operands[0]);
    for (const Service& service : ServicesIn(document, false))
    {
        ShowProgress(Format(L"Copying %s...", service.Name()));
        Check(service.extension->RefreshLocalCopy(service.group, nullptr),
              Format(L"cannot refill a local copy of %s", service.Name()));
        ShowProgress({});
    }
}

const Verb offline(L"offline DOC", L"Copies the document's feature services to this computer, for editing.",
                   TakeOffline);
const Verb sync(
    L"sync DOC",
    L"Sends the edits of the local copies to their services and goes online. After a failure, run it again.",
    Synchronize);
const Verb discard(L"discard DOC",
                   L"Goes online without sending the edits of the local copies, which stay on this computer. After a "
                   L"failure, run it again.",
                   Discard);
const Verb refill(L"refill DOC",
                  L"Copies the rows of the document's online feature services into a new local copy, as a snapshot "
                  L"on this computer; the layers stay on the services.",
                  Refill);

} // namespace
