// Head clinical controller: the volume table computed on a worker and the
// automatic placement of slices around the widest circumference.

#include "app/HeadClinicalController.h"

#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "tools/headanalysis/AutoMaxSliceScanner.h"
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
    job.work = [copy, heights, zRange](const ToolJobControl& control) {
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
    job.work = [copy](const ToolJobControl&) { return headanalysis::scanMaxCircumference(copy); };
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
        maxScanRunning = false;
        setBusyText(QString());
        return;
    }
    addAutomaticSlice(automaticSliceHeights(widestHeightMm), 0);
}

void HeadClinicalController::addAutomaticSlice(std::vector<double> heights, std::size_t index)
{
    const std::size_t n = heights.size();
    if (index >= n) {
        maxScanRunning = false;
        // Cleared here: the volume computation shows its own text, and none
        // runs when fewer than two heights came out.
        setBusyText(QString());
        publishComputedRows();
        updateAllVolumes();
        return;
    }
    setBusyText(Lang::tr("hs_busy_slices").arg(index + 1).arg(n));
    batchAdding = true;
    onAddLayerRequested(heights[index]);
    batchAdding = false;
    QTimer::singleShot(0, this, [this, heights = std::move(heights), index]() mutable {
        addAutomaticSlice(std::move(heights), index + 1);
    });
}

} // namespace application
