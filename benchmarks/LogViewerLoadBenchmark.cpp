#include "infrastructure/logging/viewer/LogViewerController.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

// The log viewer's load path as an administrator meets it with a week of a
// busy clinic's logs: about 250k records over 40 sessions (parse, sessions,
// titles and search texts, summary, both record models), read from a file.
namespace {

QByteArray weekOfLogs(int records)
{
    QByteArray log;
    log.reserve(records * 140);
    const qint64 start = 1714554000000LL;
    const char* steps[] = {"tool_activated", "mesh_interaction", "vtk_warning", "history_save_skipped"};
    for (int i = 0; i < records; ++i) {
        const QByteArray ts = QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 250, Qt::UTC)
                                  .toString(Qt::ISODateWithMs)
                                  .toUtf8();
        if (i % 6250 == 0) {
            log += "{\"ts\":\"" + ts
                + "\",\"event\":\"session_start\",\"version\":\"2.4.1\",\"os\":\"linux\"}\n";
            continue;
        }
        if (i % 997 == 0) {
            log += "{\"ts\":\"" + ts + "\",\"event\":\"vtk_error\",\"text\":\"bad normals "
                + QByteArray::number(i) + "\"}\n";
            continue;
        }
        log += "{\"ts\":\"" + ts + "\",\"event\":\"" + steps[i % 4]
            + "\",\"tool\":\"trim\",\"type\":\"click\",\"x\":\"" + QByteArray::number(i % 113)
            + ".25\",\"y\":\"" + QByteArray::number(i % 71) + ".5\",\"z\":\"3.0\"}\n";
    }
    return log;
}

} // namespace

static void BM_LogViewerLoad250k(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("week.jsonl"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(weekOfLogs(250000)) < 0) {
            state.SkipWithError("cannot write the fixture log");
            return;
        }
    }
    infrastructure::logging::viewer::LogViewerController viewer(nullptr, {});
    for (auto _ : state) {
        viewer.loadLocalFiles({path});
        benchmark::DoNotOptimize(viewer.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * viewer.recordCount());
}
BENCHMARK(BM_LogViewerLoad250k)->Unit(benchmark::kMillisecond)->Iterations(3);
