#include "compare/AlignmentHistoryReplay.h"
#include "support/MeshFactory.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkPolyData.h>

// Replaying a stored alignment history on a comparison scan: the copy, the
// bounding-box centring, the principal-axis turn, then a typical recorded
// list (five markers, the head alignment, a turn and a nudge), each applied
// to the whole scan, and the hand-back into the caller's mesh. Each pass
// starts from a fresh copy (untimed). Arg: triangles.
static void BM_ReplayAlignmentHistory(benchmark::State& state)
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.targetTriangles = static_cast<int>(state.range(0));
    const vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::ellipsoidHead(p);
    const auto marker = [](int type, double x, double y, double z) {
        return QJsonObject {
            {"type", "PLACE_HEAD_MARKER"}, {"markerType", type}, {"x", x}, {"y", y}, {"z", z}};
    };
    const QJsonArray operations {marker(0, -70, 5, -12), marker(1, 4, 90, 0), marker(2, 72, 3, -10),
        marker(3, 0, 10, 80), marker(4, 0, -80, -20), QJsonObject {{"type", "APPLY_HEAD_ALIGNMENT"}},
        QJsonObject {{"type", "ROTATE_MESH"}, {"axisId", 2}, {"angleDegrees", 4.0}},
        QJsonObject {{"type", "TRANSLATE_MESH"}, {"tx", 1.5}, {"tz", -2.0}}};
    const QString text = QString::fromUtf8(QJsonDocument(operations).toJson(QJsonDocument::Compact));
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    for (auto _ : state) {
        state.PauseTiming();
        scan->DeepCopy(head);
        state.ResumeTiming();
        replayAlignmentHistory(scan, text, false, QString());
        benchmark::DoNotOptimize(scan->GetNumberOfPoints());
    }
    state.counters["triangles"] = static_cast<double>(head->GetNumberOfCells());
}
BENCHMARK(BM_ReplayAlignmentHistory)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
