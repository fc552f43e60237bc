// Head clinical controller: the volume table computed on a worker and the
// automatic placement of slices around the widest circumference.

#include "app/HeadClinicalController.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "tools/headanalysis/AutoMaxSliceScanner.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "workspaces/ToolContainer.h"

#include <QTimer>

#include <algorithm>

namespace application {

namespace {

QList<double> toList(const std::vector<double>& values)
{
    return QList<double>(values.begin(), values.end());
}

} // namespace

SliceVolumeResult computeSliceVolumes(vtkPolyData* polyData, const std::vector<double>& heights,
    std::pair<double, double> zRange, const std::atomic<bool>* cancel)
{
    SliceVolumeResult result;
    std::vector<std::pair<double, double>> slabs;
    for (std::size_t i = 0; i + 1 < heights.size(); ++i)
        slabs.emplace_back(std::max(zRange.first, heights[i]), std::min(zRange.second, heights[i + 1]));
    HeadSlicer engine;
    engine.setMesh(polyData, false);
    const double axis[2] = {0.0, 0.0};
    const auto volumes = engine.slabVolumes(slabs, axis, cancel);
    if (!volumes) {
        result.cancelled = true;
        return result;
    }
    result.heights = heights;
    for (const headanalysis::SlabVolume& v : *volumes) {
        result.volumes.push_back(v.volumeMm3);
        result.q1.push_back(v.q1VolumeMm3);
        result.q2.push_back(v.q2VolumeMm3);
        result.q3.push_back(v.q3VolumeMm3);
        result.q4.push_back(v.q4VolumeMm3);
    }
    return result;
}

void HeadClinicalController::updateAllVolumes()
{
    HeadSlicerTool* panel = slicerPanel();
    HeadSlicer* s = slicer();
    if (!panel || !s)
        return;
    Mesh* mesh = defaultMesh();
    if (mesh && mesh->polyData)
        s->setMesh(mesh->polyData, true);
    const auto zRange = s->heightRange();
    std::vector<double> heights = volumeTableHeights(panel->sliceHeights(), zRange.first, zRange.second);
    if (heights.size() <= 1) {
        panel->setVolumeRows({}, {}, {}, {}, {}, {});
        return;
    }
    if (!mesh || !mesh->polyData)
        return;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh->polyData);
    ++volumeGeneration;
    // The newest request wins: the one still running is told to stop and its result is dropped.
    volumeRunner_.cancel();
    setBusyText(Lang::tr("hs_busy_volumes"));
    ToolJob<SliceVolumeResult> job;
    job.leaseHistory = false;
    job.work = [copy = std::move(copy), heights, zRange](const ToolJobControl& control) {
        return computeSliceVolumes(copy, heights, zRange, control.cancelFlag());
    };
    job.onResult = [this](SliceVolumeResult result) { showVolumes(result); };
    // A failure ends in an empty table, so the busy text still clears.
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        if (end != ToolJobEnd::Cancelled)
            showVolumes(SliceVolumeResult {});
    };
    volumeRunner_.start(std::move(job));
}

void HeadClinicalController::showVolumes(const SliceVolumeResult& result)
{
    if (HeadSlicerTool* current = slicerPanel()) {
        current->setVolumeRows(toList(result.heights), toList(result.volumes), toList(result.q1),
            toList(result.q2), toList(result.q3), toList(result.q4));
    }
    if (!maxScanRunning)
        setBusyText(QString());
}

void HeadClinicalController::autoPopulateSlicesIfEmpty()
{
    if (!deps.meshModule || !deps.toolContainer || maxScanRunning)
        return;
    HeadSlicer* s = slicer();
    Mesh* mesh = defaultMesh();
    if (!s || !s->slices.empty() || !mesh || !mesh->polyData)
        return;
    maxScanRunning = true;
    setBusyText(Lang::tr("hs_busy_max_scan"));
    setPlacementBusy(true);
    vtkWeakPointer<vtkPolyData> source = mesh->polyData.GetPointer();
    if (const auto finished = AutoMaxSliceScanner::instance().waitForResult(mesh->polyData, 0); finished.ok) {
        applyScanResult(source, finished.heightMm);
        return;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh->polyData);
    const vtkPolyData* identity = mesh->polyData.GetPointer();
    const std::uint64_t mtime = mesh->polyData->GetMTime();
    ToolJob<headanalysis::MaxCircumferenceScanResult> job;
    job.leaseHistory = false;
    job.work = [copy = std::move(copy)](
                   const ToolJobControl&) { return headanalysis::scanMaxCircumference(copy); };
    const auto placeAround
        = [this, source, identity, mtime](const headanalysis::MaxCircumferenceScanResult& result) {
              headanalysis::storeMaxCircumferenceScan(identity, mtime, result);
              applyScanResult(source, result.found ? std::optional<int>(result.heightMm) : std::nullopt);
          };
    job.onResult = placeAround;
    // A failure counts as a scan that found nothing: the placement goes on
    // with the fixed heights and ends.
    job.onStopped = [placeAround](ToolJobEnd end, const std::string&) {
        if (end != ToolJobEnd::Cancelled)
            placeAround(headanalysis::MaxCircumferenceScanResult {});
    };
    maxScanRunner_.start(std::move(job));
}

void HeadClinicalController::applyScanResult(
    vtkWeakPointer<vtkPolyData> source, std::optional<int> widestHeightMm)
{
    Mesh* mesh = defaultMesh();
    if (!source || !mesh || mesh->polyData.GetPointer() != source.GetPointer()) {
        endAutomaticPlacement();
        return;
    }
    cutAutomaticSlices(automaticSliceHeights(widestHeightMm));
}

void HeadClinicalController::cutAutomaticSlices(std::vector<double> heights)
{
    Mesh* mesh = defaultMesh();
    if (!mesh || !mesh->polyData) {
        endAutomaticPlacement();
        return;
    }
    setBusyText(Lang::tr("hs_busy_slices").arg(1).arg(heights.size()));
    // The cuts grow with the mesh (about a second each on a million
    // triangles): a worker makes them all on a copy, and the main thread
    // only builds the slices from their loops, one per turn.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh->polyData);
    const SurfaceRevision revision = SurfaceRevision::of(mesh->polyData);
    ToolJob<AutomaticCuts> job;
    job.leaseHistory = false;
    job.work = [copy = std::move(copy), heights](const ToolJobControl& control) {
        AutomaticCuts cuts;
        cuts.heights = heights;
        HeadSlicer engine;
        engine.setMesh(copy, false);
        for (double z : heights) {
            if (control.cancelled())
                return AutomaticCuts {};
            cuts.slices.push_back(*engine.findSlice(engine.addSlice(z)));
        }
        // The slice table's volumes of the same slices, from the same copy.
        cuts.rowSlabs = engine.sliceRowSlabs();
        const double axis[2] = {0.0, 0.0};
        if (auto volumes = engine.slabVolumes(cuts.rowSlabs, axis, control.cancelFlag()))
            cuts.rowVolumes = std::move(*volumes);
        return cuts;
    };
    job.stillCurrent = [this, revision] {
        Mesh* now = defaultMesh();
        return now && revision.isCurrent(now->polyData);
    };
    job.onResult = [this](AutomaticCuts cuts) {
        if (cuts.slices.size() != cuts.heights.size()) {
            endAutomaticPlacement();
            return;
        }
        addAutomaticSlice(std::make_shared<AutomaticCuts>(std::move(cuts)), 0);
    };
    // A failure or a mesh that moved on ends the placement without slices,
    // as a mesh replaced during the widest-slice scan does.
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        if (end != ToolJobEnd::Cancelled)
            endAutomaticPlacement();
    };
    cutRunner_.start(std::move(job));
}

void HeadClinicalController::addAutomaticSlice(std::shared_ptr<AutomaticCuts> cuts, std::size_t index)
{
    const std::size_t n = cuts->heights.size();
    if (index >= n) {
        HeadSlicer* s = slicer();
        if (s && deps.eventBus && s->sliceRowSlabs() == cuts->rowSlabs
            && cuts->rowVolumes.size() == cuts->rowSlabs.size()) {
            std::vector<HeadSlicerSliceRow> rows = toPublishedRows(s->sliceRowsWithVolumes(cuts->rowVolumes));
            if (!rows.empty())
                deps.eventBus->publish(HeadSlicerSlicesReadyEvent {std::move(rows)});
        } else {
            publishComputedRows(); // the slices changed meanwhile
        }
        render(); // under the card still: a frame of a large scan takes a while without a GPU
        endAutomaticPlacement(true);
        return;
    }
    setBusyText(Lang::tr("hs_busy_slices").arg(index + 1).arg(n));
    batchAdding = true;
    addLayer(cuts->heights[index], &cuts->slices[index]);
    batchAdding = false;
    QTimer::singleShot(0, this,
        [this, cuts = std::move(cuts), index]() mutable { addAutomaticSlice(std::move(cuts), index + 1); });
}

void HeadClinicalController::endAutomaticPlacement(bool withVolumes)
{
    maxScanRunning = false;
    // Cleared here: the volume computation shows its own text, and none
    // runs when fewer than two heights came out.
    setBusyText(QString());
    if (withVolumes)
        updateAllVolumes(); // its copy of the scan is taken under the card still
    setPlacementBusy(false);
}

void HeadClinicalController::setPlacementBusy(bool busy)
{
    if (busy == placementBusy_)
        return;
    placementBusy_ = busy;
    if (!deps.eventBus)
        return;
    if (busy)
        deps.eventBus->publish(BackgroundTaskStartedEvent {});
    else
        deps.eventBus->publish(BackgroundTaskFinishedEvent {});
}

} // namespace application
