#include "infrastructure/logging/FileLogger.h"

#include "support/SealedLogFixture.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <map>
#include <string>

// The sealed file logger's log path as every event of the program takes it:
// line building and escaping, chunks sealed at 8 lines, rotation at 8 MiB.
// One iteration logs 100k entries of a typical interaction record.
static void BM_FileLoggerLog100k(benchmark::State& state)
{
    const std::map<std::string, std::string> fields {{"tool", "trim"}, {"type", "click"}, {"x", "12.345678"},
        {"y", "-4.500000"}, {"z", "101.250000"}, {"note", "left \"rim\"\tedge"}};
    constexpr int kEntries = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        infrastructure::logging::FileLogger logger(
            (dir.path() + QStringLiteral("/ortivex_events.log")).toStdString(),
            testsupport::testLogPublicKey());
        state.ResumeTiming();
        for (int i = 0; i < kEntries; ++i)
            logger.log("mesh_interaction", fields);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FileLoggerLog100k)->Unit(benchmark::kMillisecond);
