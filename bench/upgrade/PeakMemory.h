#pragma once

#include <cstddef>

// The process's peak resident memory (the kernel's high-water mark), in bytes, and its reset
// to what the process holds now, so that a peak belongs to the work done since.
std::size_t PeakResidentBytes();
void ResetPeakResident();
