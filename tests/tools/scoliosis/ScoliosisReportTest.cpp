// Report data, sections and map data of the scoliosis handler on the
// synthetic torso, without a viewport (the rendered views are in the gl test).

#include "ScoliosisHandlerFixture.h"
#include "ScoliosisReportCase.h"

#include "scene/MeshIdentityWatcher.h"
#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/geometry/CorrectionField.h"
#include "tools/scoliosis/geometry/VisitStore.h"
#include "tools/scoliosis/ScoliosisReportData.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace scoliosis_report_test {

using scoliosis::ScoliosisMapDataEvent;
using scoliosis::ScoliosisReportData;
using scoliosis::ScoliosisReportDataReadyEvent;
using scoliosis::ScoliosisReportDataRequestedEvent;
using scoliosis::ScoliosisSectionReadyEvent;
using scoliosis::ScoliosisSectionRequestedEvent;
using scoliosis::ScoliosisStepStatusEvent;
using scoliosis_test::ReportCase;

class ScoliosisReportTest : public scoliosis_test::ScoliosisHandlerFixture {
protected:
    void SetUp() override
    {
        ScoliosisHandlerFixture::SetUp();
        events.watch<ScoliosisSectionReadyEvent>("section")
            .watch<ScoliosisReportDataReadyEvent>("report")
            .watch<ScoliosisMapDataEvent>("map")
            .watch<ScoliosisStepStatusEvent>("status");
    }

    /// The brace case in the handler, its aligned scan the working mesh.
    const ReportCase& installCase()
    {
        const ReportCase& c = ReportCase::shared();
        EXPECT_TRUE(c.rectified.error.empty()) << c.rectified.error;
        c.install(*handler);
        auto scan = vtkSmartPointer<vtkPolyData>::New();
        scan->DeepCopy(c.scan);
        loadTorso(scan);
        return c;
    }

    ScoliosisSectionReadyEvent section(int level)
    {
        bus->publish(ScoliosisSectionRequestedEvent {level});
        EXPECT_FALSE(events.all<ScoliosisSectionReadyEvent>().empty());
        return events.all<ScoliosisSectionReadyEvent>().back();
    }

    std::shared_ptr<const ScoliosisReportData> report()
    {
        const std::size_t before = events.count<ScoliosisReportDataReadyEvent>();
        bus->publish(ScoliosisReportDataRequestedEvent {});
        // Answered within the publication of the request.
        EXPECT_EQ(events.count<ScoliosisReportDataReadyEvent>(), before + 1);
        auto data = events.all<ScoliosisReportDataReadyEvent>().back().data;
        EXPECT_TRUE(data);
        return data;
    }
};

TEST_F(ScoliosisReportTest, SectionsClampTheirLevelAndFollowTheLevelLists)
{
    // Before the analysis landmarks exist: an empty section for the clamped level.
    const ScoliosisSectionReadyEvent early = section(0);
    EXPECT_EQ(early.level, 1);
    EXPECT_EQ(Access::sectionLevel(*handler), 1);
    EXPECT_EQ(early.z, 0.0);
    EXPECT_TRUE(early.scanOutline.empty());
    EXPECT_TRUE(early.rectifiedOutline.empty());

    const ReportCase& c = installCase();
    scoliosis::TorsoLandmarks& l = Access::analysisLandmarks(*handler);
    l.lumbarLevels.resize(3); // L1-L3 only
    struct Case {
        int asked, level;
        double z;
        bool braced; ///< within the trimmed brace, so the rectified torso has an outline there
    };
    const Case cases[] = {
        {0, 1, l.thoracicLevels[0][2], false}, // T1 lies above the brace's upper edge
        {-7, 1, l.thoracicLevels[0][2], false},
        {8, 8, l.thoracicLevels[7][2], true},
        {14, 14, l.lumbarLevels[1][2], true}, // L2: the second entry
        {17, 17, l.lumbarLevels[2][2], true}, // L5 past the list's end: the third entry
        {25, 17, l.lumbarLevels[2][2], true},
    };
    for (const Case& k : cases) {
        const ScoliosisSectionReadyEvent s = section(k.asked);
        EXPECT_EQ(s.level, k.level) << k.asked;
        EXPECT_EQ(Access::sectionLevel(*handler), k.level) << k.asked;
        EXPECT_DOUBLE_EQ(s.z, k.z) << k.asked;
        // The outlines go round the trunk: the scan's always, the rectified torso's within the brace.
        EXPECT_GT(s.scanOutline.size(), 50u) << k.asked;
        if (k.braced)
            EXPECT_GT(s.rectifiedOutline.size(), 50u) << k.asked;
        else
            EXPECT_TRUE(s.rectifiedOutline.empty()) << k.asked;
    }

    // The rotation of the sample nearest in height.
    ASSERT_FALSE(c.curves.rotation.empty());
    const scoliosis::RotationSample& probe = c.curves.rotation[c.curves.rotation.size() / 2];
    scoliosis::CurveSummary& curves = Access::curves(*handler);
    curves.rotation = {{probe.z - 40.0, 0, -3.0}, {probe.z + 2.0, 0, 7.5}, {probe.z - 2.0, 0, 9.0}};
    l.thoracicLevels.assign(12, {0.0, -100.0, probe.z});
    EXPECT_DOUBLE_EQ(section(5).rotationDeg, 7.5); // equal distances: the first stays
    curves.rotation.clear();
    EXPECT_EQ(section(5).rotationDeg, 0.0);

    // A rectified torso with an error has no outline of its own.
    Access::rectified(*handler).error = scoliosis::kTrimEmpty;
    const ScoliosisSectionReadyEvent failed = section(5);
    EXPECT_FALSE(failed.scanOutline.empty());
    EXPECT_TRUE(failed.rectifiedOutline.empty());
}

TEST_F(ScoliosisReportTest, ReportDataIsCompleteAndAnsweredWithinTheRequest)
{
    const ReportCase& c = installCase();
    // As a scanner leaves it: a stray vertex far above the torso that no face uses.
    vtkPolyData* working = workingMesh()->polyData;
    working->GetPoints()->InsertNextPoint(0.0, 0.0, 2000.0);
    working->GetPoints()->Modified();
    working->Modified();
    scene.getMeshIdentityWatcher()->fileName = "torso_scan.ply";
    Access::pelvicObliquityDeg(*handler) = 2.5;
    Access::trunkTiltDeg(*handler) = -1.5;
    Access::clinical(*handler).age = 12.5;
    Access::clinical(*handler).risser = 2;
    Access::treatment(*handler).kind = scoliosis::kIndicationBracing;
    Access::surfaceCurves(*handler).atr = 7.25; // the surface alone, before the radiograph
    scoliosis::MouldResult preview;
    preview.ok = true;
    preview.sizeZ = 310.0;
    Access::mould(*handler) = preview;
    // Two stored visits of the patient key.
    Access::visitKey(*handler) = "anna_2011";
    for (int k = 0; k < 2; ++k) {
        scoliosis::VisitRecord v;
        v.mtCobb = 20.0 + k;
        QString error;
        ASSERT_TRUE(scoliosis::storeVisit(
            QStringLiteral("anna_2011"), v, nullptr, &error, QDateTime(QDate(2026, 3, 1 + k), QTime(10, 0))))
            << error.toStdString();
    }

    const auto data = report();
    ASSERT_TRUE(data->ready);
    const ScoliosisReportData& d = *data;
    EXPECT_TRUE(d.curves.valid);
    EXPECT_TRUE(d.design == c.design);
    EXPECT_EQ(d.padHeights, (std::vector<double> {250.0, 120.0}));
    const auto check = Access::validateCurrentDesign(*handler);
    ASSERT_EQ(d.validation.size(), check.size());
    for (std::size_t i = 0; i < check.size(); ++i)
        EXPECT_EQ(d.validation[i].key, check[i].key);
    EXPECT_EQ(d.surfaceCurves.atr, 7.25);
    EXPECT_EQ(d.curves.atr, c.curves.atr);
    EXPECT_EQ(d.clinical.age, 12.5);
    EXPECT_EQ(d.clinical.risser, 2);
    EXPECT_EQ(d.treatment.kind, scoliosis::kIndicationBracing);
    EXPECT_EQ(d.analysisLandmarks.c7, c.landmarks.c7);
    EXPECT_EQ(d.pelvicObliquityDeg, 2.5);
    EXPECT_EQ(d.trunkTiltDeg, -1.5);
    EXPECT_TRUE(d.aligned && d.analysisReady && d.rectifiedReady);
    EXPECT_FALSE(d.shellBuilt);
    EXPECT_FALSE(d.shellCurrent);
    EXPECT_EQ(d.shellMetrics.weightG, 0.0);
    EXPECT_EQ(d.maxPressureMm, c.rectified.maxPressureMm);
    EXPECT_GT(d.maxPressureMm, 0.0);
    EXPECT_EQ(d.holeCount, c.layout.holeCount);
    EXPECT_EQ(d.slotCount, c.layout.strapSlotCount);
    ASSERT_GT(c.rectifiedArea, 0.0);
    EXPECT_DOUBLE_EQ(d.openAreaRatio, c.layout.openAreaMm2 / c.rectifiedArea);
    EXPECT_EQ(d.strapLevels.size(), 3u);

    // The apex of the major curve with both outlines there.
    EXPECT_GE(d.apexLevel, 1);
    EXPECT_LE(d.apexLevel, 17);
    EXPECT_DOUBLE_EQ(d.apexZ, scoliosis::spineLevelHeight(c.landmarks, d.apexLevel));
    EXPECT_GT(d.apexSection.size(), 50u);
    EXPECT_GT(d.rectifiedApexSection.size(), 50u);

    // The report's coarse pressure map: deviation, radii and levels only.
    ASSERT_TRUE(d.pressureMap.valid);
    EXPECT_EQ(d.pressureMap.deviation.columns, 90);
    EXPECT_EQ(d.pressureMap.rowRadius.size(), std::size_t(d.pressureMap.deviation.rows));
    EXPECT_EQ(d.pressureMap.levelZ, c.mapData->levelZ);
    EXPECT_EQ(d.pressureMap.anatomy.rows, 0);

    EXPECT_EQ(d.meshPointCount, c.scan->GetNumberOfPoints() + 1);
    EXPECT_EQ(d.meshCellCount, c.scan->GetNumberOfCells());
    EXPECT_NEAR(d.meshHeightMm, 700.0, 1.0); // the faces span z -200 .. 500; the stray vertex does not count
    EXPECT_EQ(d.scanName, "torso_scan.ply");
    EXPECT_TRUE(d.views.empty()); // no viewport
    EXPECT_TRUE(d.mould.ok);
    EXPECT_EQ(d.mould.sizeZ, 310.0);
    EXPECT_FALSE(d.mouldExported);
    ASSERT_EQ(d.visits.size(), 2u);
    EXPECT_EQ(d.visits[1].mtCobb, 21.0);
}

TEST_F(ScoliosisReportTest, ApexFollowsTheMajorCurve)
{
    installCase();
    scoliosis::CurveSummary& curves = Access::curves(*handler);
    struct Case {
        double mtCobb, tlCobb;
        int mtApex, tlApex, expected;
    };
    const Case cases[] = {
        {30.0, 30.0, 8, 14, 8}, // equal Cobb angles: the main thoracic curve
        {20.0, 30.5, 8, 14, 14},
        {30.0, 10.0, 0, 14, 1}, // apex 0 becomes T1
        {10.0, 40.0, 8, 19, 17},
    };
    for (const Case& k : cases) {
        curves.mainThoracic.cobb = k.mtCobb;
        curves.thoracolumbar.cobb = k.tlCobb;
        curves.mainThoracic.apexLevel = k.mtApex;
        curves.thoracolumbar.apexLevel = k.tlApex;
        EXPECT_EQ(report()->apexLevel, k.expected) << k.mtCobb << " " << k.tlCobb;
    }

    // Without estimated landmarks: the default apex and no sections.
    Access::landmarksEstimated(*handler) = false;
    const auto d = report();
    EXPECT_TRUE(d->ready);
    EXPECT_EQ(d->apexLevel, 8);
    EXPECT_EQ(d->apexZ, 0.0);
    EXPECT_TRUE(d->apexSection.empty());
    EXPECT_TRUE(d->rectifiedApexSection.empty());
}

TEST_F(ScoliosisReportTest, ShellAndMouldStatesInTheReport)
{
    const ReportCase& c = installCase();
    // A built shell that is the working mesh, from the current design.
    Mesh* working = workingMesh();
    Access::shellMesh(*handler) = working->polyData;
    Access::shellDesign(*handler) = c.design;
    Access::shellMetrics(*handler).weightG = 812.0;
    scoliosis::MouldResult exported;
    exported.ok = true;
    exported.sizeZ = 290.0;
    exported.mould = vtkSmartPointer<vtkPolyData>::New();
    Access::exportMould(*handler) = exported;
    Access::mould(*handler).ok = true;
    Access::mould(*handler).sizeZ = 330.0; // a newer preview mould

    auto d = report();
    EXPECT_TRUE(d->shellBuilt);
    EXPECT_TRUE(d->shellCurrent);
    EXPECT_EQ(d->shellMetrics.weightG, 812.0);
    // The exported mould is the one described, without its solid.
    EXPECT_TRUE(d->mouldExported);
    EXPECT_EQ(d->mould.sizeZ, 290.0);
    EXPECT_FALSE(d->mould.mould);
    EXPECT_TRUE(Access::exportMould(*handler).mould); // the handler keeps its own

    // The design changed after the build: the shell is built but no longer current.
    Access::design(*handler).shell.wall += 1.0;
    d = report();
    EXPECT_TRUE(d->shellBuilt);
    EXPECT_FALSE(d->shellCurrent);
    EXPECT_EQ(d->shellMetrics.weightG, 0.0);

    // A rectified torso with an error: nothing rectified, no pressure map.
    Access::rectified(*handler).error = scoliosis::kDerotationFailed;
    d = report();
    EXPECT_FALSE(d->rectifiedReady);
    EXPECT_FALSE(d->pressureMap.valid);
    EXPECT_TRUE(d->rectifiedApexSection.empty());
}

TEST_F(ScoliosisReportTest, WithoutAWorkingMeshTheReportIsNotReady)
{
    const auto d = report();
    EXPECT_FALSE(d->ready);
    ASSERT_EQ(events.count<ScoliosisStepStatusEvent>(), 1u);
    const ScoliosisStepStatusEvent status = events.all<ScoliosisStepStatusEvent>().back();
    EXPECT_EQ(status.page, 7);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.message, scoliosis::ScoliosisHandler::trStd("scs_mesh_not_found"));
}

TEST_F(ScoliosisReportTest, MapDataIsTheJobsRecordOrAnEmptyOne)
{
    Access::publishMapData(*handler);
    ASSERT_EQ(events.count<ScoliosisMapDataEvent>(), 1u);
    const auto empty = events.all<ScoliosisMapDataEvent>().back().data;
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->valid);
    EXPECT_EQ(empty->mainThoracicApex, 8);
    EXPECT_EQ(empty->thoracolumbarApex, 14);
    EXPECT_TRUE(empty->mainThoracicRight);
    EXPECT_FALSE(empty->thoracolumbarRight);

    const ReportCase& c = installCase();
    Access::publishMapData(*handler);
    const auto published = events.all<ScoliosisMapDataEvent>().back().data;
    EXPECT_EQ(published.get(), c.mapData.get()); // shared, not copied
    EXPECT_TRUE(published->valid);
}

TEST_F(ScoliosisReportTest, AMouldRunPublishesItsMapAndTheSectionOfTheStoredLevel)
{
    installCase();
    Access::mapData(*handler).reset();
    Access::rectified(*handler) = {};
    bus->publish(ScoliosisSectionRequestedEvent {14}); // the panel shows L2
    events.clear();

    Access::startMouldJob(*handler);
    runJobs();
    ASSERT_TRUE(Access::rectifiedReady(*handler)) << Access::rectified(*handler).error;
    ASSERT_FALSE(events.all<ScoliosisMapDataEvent>().empty());
    const auto map = events.all<ScoliosisMapDataEvent>().back().data;
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->valid);
    EXPECT_EQ(map->deviation.columns, 180);
    EXPECT_EQ(map->anatomy.rows, map->deviation.rows);
    EXPECT_EQ(map.get(), Access::mapData(*handler).get());
    ASSERT_FALSE(events.all<ScoliosisSectionReadyEvent>().empty());
    const ScoliosisSectionReadyEvent section = events.all<ScoliosisSectionReadyEvent>().back();
    EXPECT_EQ(section.level, 14);
    EXPECT_GT(section.scanOutline.size(), 50u);
    EXPECT_GT(section.rectifiedOutline.size(), 50u);
}

} // namespace scoliosis_report_test
