#pragma once

// Whether the process runs under Wine, whose shortcomings some code works around. Windows pays one look, once.
bool RunsUnderWine() noexcept;
