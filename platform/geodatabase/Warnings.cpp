/*
 * Gathers warnings, reported through a COM object, in one set for the whole process until
 * TakeWarnings empties it. The reporters have no state of their own, and one lock guards the set.
 */
#include "core/Component.h"

#include "platform/PlugIn.h"

#include <mutex>
#include <set>

namespace
{

std::mutex warningsLock;
// A text reported repeatedly is kept once, and the texts come out sorted, not in order of arrival.
std::set<String> warnings;

String WarningText(long category, long warning)
{
    if (category == dataAccessWarnings && warning == recordLimitWarning)
        return L"the service's record limit was reached: not all rows were returned";
    // Category 3 with warning 7 reads "warning 7 of category 3".
    return Format(L"warning %ld of category %ld", warning, category);
}

class WarningReporter final : public Component<IWarningReporter, IWarningReporter2>
{
public:
    HRESULT ReportWarning(long category, long warning) noexcept override
    try
    {
        const std::lock_guard lock(warningsLock);
        warnings.insert(WarningText(category, warning));
        return S_OK;
    }
    CATCH_RETURN()

    HRESULT ReportWarningText(BSTR text) noexcept override
    try
    {
        const std::lock_guard lock(warningsLock);
        warnings.insert(String(text));
        return S_OK;
    }
    CATCH_RETURN()
};

const Served<WarningReporter> warningReporter(CLSID_WarningReporter);

} // namespace

std::vector<String> TakeWarnings()
{
    const std::lock_guard lock(warningsLock);
    // Taking and emptying happen under one lock, so no warning is lost or delivered twice between
    // two callers.
    const std::set<String> taken = std::exchange(warnings, {});
    return {taken.begin(), taken.end()};
}
