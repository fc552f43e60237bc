#include "infrastructure/logging/viewer/LogRecordStore.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <vector>

namespace {

using infrastructure::logging::viewer::LogEventCatalog;
using infrastructure::logging::viewer::LogRecordStore;

/// A device-day of decrypted logs: six files of about 42k JSON lines each
/// (about 250k records), each opening with session_start, mostly mesh
/// interactions and upload progress as the file logger writes them.
std::vector<QByteArray> deviceDayOfLogs()
{
    constexpr int kFiles = 6;
    constexpr int kLinesPerFile = 41667;
    std::vector<QByteArray> files;
    for (int f = 0; f < kFiles; ++f) {
        QByteArray bytes;
        bytes.reserve(kLinesPerFile * 140);
        for (int i = 0; i < kLinesPerFile; ++i) {
            const int ms = f * 4 * 3600000 + i * 300;
            const QByteArray ts = QByteArray("2024-05-01T")
                + QByteArray::number(ms / 3600000 % 24).rightJustified(2, '0') + ':'
                + QByteArray::number(ms / 60000 % 60).rightJustified(2, '0') + ':'
                + QByteArray::number(ms / 1000 % 60).rightJustified(2, '0') + '.'
                + QByteArray::number(ms % 1000).rightJustified(3, '0') + 'Z';
            bytes += "{\"ts\":\"" + ts + "\",\"event\":";
            if (i == 0)
                bytes += "\"session_start\",\"version\":\"2.4.1\",\"os\":\"linux\",\"arch\":\"x86_64\"}\n";
            else if (i % 50 == 0)
                bytes += "\"tool_changed\",\"tool\":\"sculpt\"}\n";
            else if (i % 20 == 0)
                bytes += "\"mesh_upload_progress\",\"file_name\":\"head_scan.stl\",\"progress_percent\":"
                         "\"45\"}\n";
            else if (i % 997 == 0)
                bytes += "\"vtk_warning\",\"text\":\"Bad normals at vertex 12345\"}\n";
            else
                bytes += "\"mesh_interaction\",\"tool\":\"ring_tool\",\"type\":\"hover\",\"x\":\"12.345678\","
                         "\"y\":\"-4.500000\",\"z\":\"101.250000\"}\n";
        }
        files.push_back(std::move(bytes));
    }
    return files;
}

} // namespace

// The log viewer's load cycle over one device-day: every line parsed into a
// record, then severities and sessions built with the shipped catalogue.
static void BM_LogRecordStoreLoadDeviceDay(benchmark::State& state)
{
    const std::vector<QByteArray> files = deviceDayOfLogs();
    LogEventCatalog catalog;
    if (!catalog.loadFromFile(QStringLiteral(":/src/resources/log_event_catalog.json"))) {
        state.SkipWithError("catalogue did not load");
        return;
    }
    std::size_t records = 0;
    for (auto _ : state) {
        LogRecordStore store;
        for (std::size_t f = 0; f < files.size(); ++f)
            store.addSource(QStringLiteral("file-%1.enc").arg(f), files[f]);
        store.buildSessions(catalog);
        records = store.records.size();
        benchmark::DoNotOptimize(store.sessions.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_LogRecordStoreLoadDeviceDay)->Unit(benchmark::kMillisecond);
