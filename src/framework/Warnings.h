// Trouble that does not fail a call.
#pragma once

#include "platform/Values.h"

// Tells the host through its warning reporter, since a COM client reads the error information only after a failure.
// A reporter that takes no text is told nothing: none of its codes says as much. Clears the thread's error
// information, which the trouble may have left behind.
void ReportTrouble(TextView text) noexcept;
