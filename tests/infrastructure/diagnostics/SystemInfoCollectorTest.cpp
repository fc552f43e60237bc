#include "infrastructure/diagnostics/SystemInfoCollector.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using infrastructure::diagnostics::SystemInfoCollector;

TEST(SystemInfoCollector, MemoryFromMeminfo)
{
    QTemporaryDir dir;
    struct Case {
        const char* content;
        std::optional<std::uint64_t> mb;
    };
    const Case cases[] = {
        {"MemFree:  100 kB\nMemTotal:       16318480 kB\n", 15936},
        {"MemTotal: 1023 kB\n", 0},
        {"MemTotal: lots kB\n", std::nullopt},
        {"MemTotal:\n", std::nullopt},
        {"MemFree: 100 kB\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("meminfo");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_EQ(SystemInfoCollector::totalRamMb(path), c.mb) << c.content;
    }
    EXPECT_EQ(SystemInfoCollector::totalRamMb(dir.filePath("missing")), std::nullopt);
}

TEST(SystemInfoCollector, CollectsCpuOsAndMemory)
{
    const auto info = SystemInfoCollector::collect();
    EXPECT_FALSE(info.at("cpu").empty());
    EXPECT_FALSE(info.at("os_build").empty());
#ifdef Q_OS_LINUX
    ASSERT_TRUE(info.count("ram_mb"));
    EXPECT_GT(std::stoull(info.at("ram_mb")), 0u);
#endif
}
