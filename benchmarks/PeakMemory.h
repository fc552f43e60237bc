#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

/// The process's resident memory, for benchmarks that report a job's peak.
namespace benchmemory {

/// VmRSS or VmHWM of this process in MiB; 0 when /proc cannot be read.
inline double statusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0; // kB
    return 0.0;
}

/// Hands freed heap back and starts a new resident peak at the current size.
inline double resetPeakMiB()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMiB("VmRSS");
}

} // namespace benchmemory
