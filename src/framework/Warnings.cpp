#include "framework/Warnings.h"

#include "platform/PlugIn.h"

void ReportTrouble(TextView text) noexcept
try
{
    SetErrorInfo(0, nullptr);
    if (const auto reporter = As<IWarningReporter2>(Create<IWarningReporter>(CLSID_WarningReporter)))
        reporter->ReportWarningText(BString(text));
}
catch (...)
{
}
