#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace infrastructure::diagnostics {

/// Probe of the machine the program runs on, logged at launch as "gpu_info".
class SystemInfoCollector {
public:
    /// "cpu" (processor architecture name), "os_build" (product name with
    /// version) and, where /proc/meminfo can be read, "ram_mb" (total memory in
    /// MiB, integer). Main thread or any thread; reads one small file.
    static std::map<std::string, std::string> collect();

    /// MemTotal of a meminfo-format file in MiB (kB / 1024, truncated): the first
    /// line starting with "MemTotal:", split at spaces, second part a
    /// non-negative base-10 integer. Empty when the file cannot be opened, has no
    /// such line or the value does not parse.
    static std::optional<std::uint64_t> totalRamMb(const QString& meminfoPath);
};

} // namespace infrastructure::diagnostics
