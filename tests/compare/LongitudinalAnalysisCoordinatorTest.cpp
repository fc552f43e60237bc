// The longitudinal analysis: keyed requests to the head analysis backends,
// their answers matched to scans, volume jobs, and stale answers dropped.

#include "compare/LongitudinalAnalysisCoordinator.h"

#include "core/EventBus.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "tools/headanalysis/HeadAnalysisBackends.h"
#include "tools/headanalysis/HeadAnalysisEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <vtkPolyData.h>

#include <cmath>
#include <memory>

using testsupport::EventRecorder;

namespace {

constexpr double kPi = 3.14159265358979323846;

/// A workspace stand-in: a series with meshes, and what the sinks received.
struct Fixture {
    EventBus bus;
    QList<LongitudinalScanEntry> series;
    QList<vtkSmartPointer<vtkPolyData>> meshes;
    QList<QPair<QString, ScanAsymmetry>> asymmetry;
    QList<QPair<QString, ScanAnthropometry>> anthropometry;
    QList<QPair<QString, headanalysis::MeshVolumeMetrics>> volume;

    std::unique_ptr<LongitudinalAnalysisCoordinator> coordinator(
        const QString& prefix = QStringLiteral("ws-1-long"))
    {
        return std::make_unique<LongitudinalAnalysisCoordinator>(
            &bus, [this] { return series; },
            [this](int i) { return i >= 0 && i < meshes.size() ? meshes.at(i) : nullptr; },
            [this](const QString& key, const ScanAnthropometry& r) {
                anthropometry.append({key, r});
            },
            [this](const QString& key, const ScanAsymmetry& r) {
                asymmetry.append({key, r});
            },
            [this](const QString& key, const headanalysis::MeshVolumeMetrics& r) {
                volume.append({key, r});
            },
            prefix);
    }

    void add(const QString& key, bool loaded, vtkSmartPointer<vtkPolyData> mesh)
    {
        series.append({key, loaded});
        meshes.append(mesh);
    }
};

/// Lets posted answers and finished volume jobs arrive.
void settle()
{
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

testsupport::MeshFactory::EllipsoidParams head(double rx, double ry, double rz)
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.radiusX = rx;
    p.radiusY = ry;
    p.radiusZ = rz;
    return p;
}

QStringList keysOf(const auto& results)
{
    QStringList keys;
    for (const auto& r : results)
        keys.append(r.first);
    keys.sort();
    return keys;
}

} // namespace

TEST(LongitudinalAnalysisCoordinator, RealBackendsMeasureEveryLoadedScanUnderItsKey)
{
    Fixture f;
    HeadAnalysisBackendTools backends(&f.bus);
    backends.subscribeToEvents();
    EventRecorder recorder(f.bus);
    recorder.watch<AsymmetryCalculationRequestedEvent>("asym")
        .watch<BasicAnthropometryCalculationRequestedEvent>("anthro");
    const auto round = testsupport::MeshFactory::ellipsoidHead(head(70, 80, 60));
    const auto longHead = testsupport::MeshFactory::ellipsoidHead(head(65, 95, 60));
    f.add(QStringLiteral("cloud-a"), true, round);
    f.add(QStringLiteral("cloud-b"), false, round); // its panel is empty
    f.add(QStringLiteral("local:/scans/c.stl"), true, longHead);

    auto coordinator = f.coordinator();
    coordinator->recompute();
    const auto asymRequests = recorder.all<AsymmetryCalculationRequestedEvent>();
    const auto anthroRequests = recorder.all<BasicAnthropometryCalculationRequestedEvent>();
    ASSERT_EQ(asymRequests.size(), 2u);
    ASSERT_EQ(anthroRequests.size(), 2u);
    EXPECT_EQ(asymRequests[0].requestId, "ws-1-long-asym-1-0");
    EXPECT_EQ(asymRequests[1].requestId, "ws-1-long-asym-1-2");
    EXPECT_EQ(anthroRequests[1].requestId, "ws-1-long-anthro-1-2");
    EXPECT_EQ(asymRequests[0].meshA, asymRequests[0].meshB);
    EXPECT_TRUE(f.asymmetry.isEmpty()) << "answers within the publish call are posted, not applied there";

    settle();
    ASSERT_EQ(keysOf(f.asymmetry), (QStringList {"cloud-a", "local:/scans/c.stl"}));
    ASSERT_EQ(keysOf(f.anthropometry), keysOf(f.asymmetry));
    ASSERT_EQ(keysOf(f.volume), keysOf(f.asymmetry));
    for (const auto& [key, a] : f.anthropometry) {
        // Cephalic index is width over length of the same answer.
        EXPECT_NEAR(a.cephalicIndex, a.width / a.length * 100.0, 1e-6) << key.toStdString();
        if (key == QStringLiteral("local:/scans/c.stl")) {
            EXPECT_GT(a.length, a.width) << "the long head is longer than wide";
        }
    }
    for (const auto& [key, v] : f.volume) {
        const double expected = key == QStringLiteral("cloud-a") ? 4.0 / 3.0 * kPi * 70 * 80 * 60 / 1000.0
                                                                 : 4.0 / 3.0 * kPi * 65 * 95 * 60 / 1000.0;
        EXPECT_TRUE(v.valid);
        // A faceted ellipsoid lies inside the smooth one: a few percent less.
        EXPECT_NEAR(v.totalVolumeCm3, expected, 0.05 * expected) << key.toStdString();
    }
    EXPECT_TRUE(round->GetNumberOfPoints() > 0 && f.meshes.at(0) == round) << "input meshes are left alone";
}

TEST(LongitudinalAnalysisCoordinator, ASecondRunDropsEveryAnswerOfTheFirst)
{
    Fixture f;
    HeadAnalysisBackendTools backends(&f.bus);
    backends.subscribeToEvents();
    f.add(QStringLiteral("a"), true, testsupport::MeshFactory::ellipsoidHead());
    f.add(QStringLiteral("b"), true, testsupport::MeshFactory::ellipsoidHead(head(70, 85, 60)));

    auto coordinator = f.coordinator();
    coordinator->recompute();
    coordinator->recompute(); // the first run's synchronous answers are still queued
    settle();
    EXPECT_EQ(coordinator->generation(), 2u);
    EXPECT_EQ(f.asymmetry.size(), 2);
    EXPECT_EQ(f.anthropometry.size(), 2);
    EXPECT_EQ(f.volume.size(), 2) << "the first run's volume jobs are dropped";
}

TEST(LongitudinalAnalysisCoordinator, AnswersAreTakenOnceByTheirOwnerOnly)
{
    Fixture f;
    EventRecorder recorder(f.bus);
    recorder.watch<AsymmetryCalculationRequestedEvent>("asym")
        .watch<BasicAnthropometryCalculationRequestedEvent>("anthro");
    f.add(QStringLiteral("a"), true, testsupport::MeshFactory::ellipsoidHead());
    f.add(QStringLiteral(""), true, testsupport::MeshFactory::ellipsoidHead()); // no key: not analysed
    f.add(QStringLiteral("c"), true, vtkSmartPointer<vtkPolyData>::New()); // no points: not analysed
    auto mine = f.coordinator(QStringLiteral("ws-1-long"));
    auto other = f.coordinator(QStringLiteral("ws-2-long"));
    mine->recompute();
    const auto requests = recorder.all<AsymmetryCalculationRequestedEvent>();
    ASSERT_EQ(requests.size(), 1u);
    const std::string id = requests[0].requestId;
    const std::string anthroId = recorder.all<BasicAnthropometryCalculationRequestedEvent>()[0].requestId;

    AsymmetryCalculatedEvent failed {id, false, "One or both meshes are null", {}, {}};
    AsymmetryCalculatedEvent late {id, true, "", {150, 140, 10, 7.14}, {}};
    f.bus.publish(AsymmetryCalculatedEvent {"ws-2-long-asym-1-0", true, "", {1, 1, 0, 0}, {}});
    f.bus.publish(failed); // consumes the request
    f.bus.publish(late); // no longer pending
    f.bus.publish(
        BasicAnthropometryCalculatedEvent {anthroId, true, "", 160, 160, 130, 130, 450, 450, 81.25, 81.25});
    settle();
    EXPECT_TRUE(f.asymmetry.isEmpty()) << "a failed answer calls no sink, and the request is gone after it";
    ASSERT_EQ(f.anthropometry.size(), 1) << "the other coordinator takes nothing";
    EXPECT_EQ(f.anthropometry[0].first, QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(f.anthropometry[0].second.cephalicIndex, 81.25);
}

TEST(LongitudinalAnalysisCoordinator, AnEmptySeriesKeepsTheRunningOneCurrent)
{
    Fixture f;
    EventRecorder recorder(f.bus);
    recorder.watch<AsymmetryCalculationRequestedEvent>("asym");
    f.add(QStringLiteral("a"), true, testsupport::MeshFactory::ellipsoidHead());
    auto coordinator = f.coordinator();
    coordinator->recompute();
    const std::string id = recorder.all<AsymmetryCalculationRequestedEvent>()[0].requestId;

    // A panel removal that leaves too few scans: the workspace empties its series but starts no run.
    f.series.clear();
    coordinator->recompute();
    EXPECT_EQ(coordinator->generation(), 1u);
    f.bus.publish(AsymmetryCalculatedEvent {id, true, "", {150, 140, 10, 7.14}, {}});
    settle();
    ASSERT_EQ(f.asymmetry.size(), 1);
    EXPECT_EQ(f.asymmetry[0].first, QStringLiteral("a"));
    EXPECT_DOUBLE_EQ(f.asymmetry[0].second.cvai, 7.14);
    EXPECT_EQ(f.volume.size(), 1);
}

TEST(LongitudinalAnalysisCoordinator, NothingArrivesAfterTheCoordinatorIsGone)
{
    Fixture f;
    HeadAnalysisBackendTools backends(&f.bus);
    backends.subscribeToEvents();
    f.add(QStringLiteral("a"), true, testsupport::MeshFactory::ellipsoidHead());
    f.add(QStringLiteral("b"), true, testsupport::MeshFactory::ellipsoidHead());
    auto coordinator = f.coordinator();
    coordinator->recompute();
    coordinator.reset(); // answers are queued and volume jobs may still run
    settle();
    EXPECT_TRUE(f.asymmetry.isEmpty());
    EXPECT_TRUE(f.anthropometry.isEmpty());
    EXPECT_TRUE(f.volume.isEmpty());
}
