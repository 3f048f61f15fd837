/*
 * Reads and resets the process's peak memory mark through Linux's /proc files.
 */
#include "bench/upgrade/PeakMemory.h"

#include <fstream>
#include <stdexcept>
#include <string>

std::size_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    // The field is in kB, and stoul stops at the unit: "VmHWM: 2048 kB" gives 2,097,152.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    throw std::runtime_error("/proc/self/status gives no VmHWM");
}

void ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    if (!clear.flush()) throw std::runtime_error("the peak resident memory cannot be reset (/proc/self/clear_refs)");
}
