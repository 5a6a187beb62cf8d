// What a piece of work costs in memory.
#pragma once

#include <functional>

// The most private bytes that the process held above what it held before, while "work" ran; sampled every few
// milliseconds.
size_t PeakMemoryDuring(const std::function<void()>& work);

// The seconds of the wall clock that "work" took.
double SecondsOf(const std::function<void()>& work);
