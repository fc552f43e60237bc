/*
 * Stores the current scan and its measurements as a patient visit, deletes visits, and lays an
 * earlier scan over the current one. Saving and comparing share visitBusy_, so one job runs at a
 * time, and its callbacks clear the flag before they report. Messages go out through
 * publishVisitState, which also remembers the patient and reads the visit list again.
 * comparedVisitId_ names the compared visit and compareActor_ draws it; they are set separately,
 * so their order matters.
 */
#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/MeshIdentityWatcher.h"
#include "tools/scoliosis/geometry/VisitStore.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "viewport/ISceneView.h"

#include <QString>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <array>
#include <utility>

namespace scoliosis {

namespace {

QString visitText(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

struct VisitSaved {
    bool ok = false;
    QString error; ///< the store's failure text
};

// "Earlier (orange) → current" for MT, TL and ATR, three values per group.
std::string visitCompareDelta(const VisitRecord& earlier, const CurveSummary& now)
{
    // Before, after and change, in this order: 32 and 27.5 give a change of -4.5, so a minus means
    // less than at the earlier visit.
    const auto group = [](double before, double after) {
        return std::array<QString, 3> {visitText(ScoliosisHandler::formatFixed1(before)),
            visitText(ScoliosisHandler::formatFixed1(after)),
            visitText(ScoliosisHandler::formatFixed1(after - before))};
    };
    const auto mt = group(earlier.mtCobb, now.mainThoracic.cobb);
    const auto tl = group(earlier.tlCobb, now.thoracolumbar.cobb);
    // Placeholders 1 to 3 are MT, 4 to 6 TL and 7 to 9 ATR; a translation has to keep this
    // numbering.
    const auto atr = group(earlier.atr, now.atr);
    // One multi-argument call: a value is never read as a placeholder.
    return Lang::tr("scs_visit_compare_delta")
        .arg(mt[0], mt[1], mt[2], tl[0], tl[1], tl[2], atr[0], atr[1], atr[2])
        .toStdString();
}

} // namespace

// The new key is compared with the old one before visitKey_ is overwritten. The list is read from
// the store on each call, so a save or delete shows up without further bookkeeping.
void ScoliosisHandler::publishVisitState(const std::string& patientKey, const std::string& message)
{
    // The overlay belongs to the patient it was compared for; the id stays
    // until the comparison is turned off.
    if (patientKey != visitKey_ && compareActor_)
        showComparisonScan(nullptr);
    visitKey_ = patientKey;
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisVisitStateEvent {
            patientKey, loadStoredVisits(visitText(patientKey)), comparedVisitId_, message});
}

void ScoliosisHandler::saveVisit(const std::string& patientKey, const std::string& note)
{
    // An empty key and "." (the store's root itself) name no patient folder.
    if (patientVisitDir(visitText(patientKey)).isEmpty()) {
        publishVisitState(patientKey, trStd("scs_visit_need_key"));
        return;
    }
    if (!analysisReady_ || !torso_) {
        publishVisitState(patientKey, trStd("scs_analysis_align_first"));
        return;
    }
    // Returns without a message; the running task reports when it ends.
    if (visitBusy_)
        return;

    // Filled before the job starts, so later edits or a new analysis do not change what is saved.
    VisitRecord record = makeVisitRecord(curves_, clinical_, pelvicObliquityDeg_, trunkTiltDeg_);
    record.scan = loadedScanName();
    record.note = note;
    record.hasDesign = design_.valid;
    record.templateId = design_.templateId;
    // 0 also stands for a visit without a rectified torso.
    record.maxCompression = rectifiedReady() ? rectified_.maxPressureMm : 0.0;
    // The aligned torso, not the working mesh: that may be the shell by now.
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->DeepCopy(torso_);

    // Set before the job starts. Both callbacks must clear it, or later saves and comparisons
    // would be ignored without a message.
    visitBusy_ = true;
    publishVisitState(patientKey, trStd("scs_visit_saving"));

    ToolJob<VisitSaved> job;
    job.leaseHistory = false;
    // mutable, so that the captured record and scan are not const when they are handed to
    // storeVisit.
    job.work = [patientKey, record, scan = std::move(scan)](const ToolJobControl&) mutable {
        VisitSaved saved;
        saved.ok = storeVisit(visitText(patientKey), record, scan, &saved.error);
        return saved;
    };
    job.onResult = [this, patientKey](VisitSaved saved) {
        visitBusy_ = false;
        publishVisitState(patientKey,
            saved.ok ? trStd("scs_visit_saved")
                     : Lang::tr("scs_visit_save_failed").arg(saved.error).toStdString());
    };
    job.onStopped = [this, patientKey](ToolJobEnd, const std::string& detail) {
        visitBusy_ = false;
        publishVisitState(patientKey, Lang::tr("scs_visit_save_failed").arg(visitText(detail)).toStdString());
    };
    visitJob_.start(std::move(job));
}

void ScoliosisHandler::compareVisit(const std::string& patientKey, const std::string& visitId)
{
    // Turning the comparison off always runs, also while a task is busy.
    if (visitId.empty()) {
        // Overlay first, then the id, then the state, so the published state already has an empty
        // id.
        showComparisonScan(nullptr);
        comparedVisitId_.clear();
        publishVisitState(patientKey, {});
        requestRender();
        return;
    }
    if (visitBusy_)
        return;
    // Saved scans are aligned torsos, so the current scan has to be aligned too before the two can
    // be compared in place.
    if (!aligned_) {
        publishVisitState(patientKey, trStd("scs_visit_align_first"));
        return;
    }

    visitBusy_ = true;
    ToolJob<vtkSmartPointer<vtkPolyData>> job;
    job.leaseHistory = false;
    job.work = [patientKey, visitId](
                   const ToolJobControl&) { return loadVisitScan(visitText(patientKey), visitId); };
    job.onResult = [this, patientKey, visitId](vtkSmartPointer<vtkPolyData> scan) {
        visitBusy_ = false;
        if (!scan) {
            // An earlier overlay stays as it was.
            publishVisitState(patientKey, trStd("scs_visit_no_scan"));
            return;
        }
        // Set only once the scan is there; a failed load keeps the old id together with the old
        // overlay.
        comparedVisitId_ = visitId;
        showComparisonScan(scan);
        std::string message = trStd("scs_visit_compare_on");
        // The change needs the curves of a finished analysis. Without one, or when the visit is no
        // longer in the list, the plain message stays.
        if (analysisReady_) {
            const std::vector<VisitRecord> visits = loadStoredVisits(visitText(patientKey));
            const auto visit = std::find_if(
                visits.begin(), visits.end(), [&](const VisitRecord& v) { return v.id == visitId; });
            if (visit != visits.end())
                message = visitCompareDelta(*visit, curves_);
        }
        publishVisitState(patientKey, message);
        requestRender();
    };
    // A worker that could not start or failed read nothing; the overlay stays.
    job.onStopped = [this, patientKey](ToolJobEnd, const std::string&) {
        visitBusy_ = false;
        publishVisitState(patientKey, trStd("scs_visit_compare_failed"));
    };
    visitJob_.start(std::move(job));
}

// A compared visit is switched off before it is removed, so the state is published twice: first
// without the comparison, then with the result. If the removal fails, the comparison stays off.
void ScoliosisHandler::deleteVisit(const std::string& patientKey, const std::string& visitId)
{
    // No busy check: a delete runs even while a save or comparison does.
    if (visitId == comparedVisitId_)
        compareVisit(patientKey, {});
    const bool removed = removeStoredVisit(visitText(patientKey), visitId);
    publishVisitState(patientKey, trStd(removed ? "scs_visit_deleted" : "scs_visit_delete_failed"));
}

// The handler's own file name wins; otherwise the mesh module's watcher is asked. Empty when
// neither knows a name, which callers store as it is.
std::string ScoliosisHandler::loadedScanName() const
{
    if (!scanFileName_.empty())
        return scanFileName_;
    IMeshModule* module = context_ ? context_->meshModule : nullptr;
    const MeshIdentityWatcher* identity = module ? module->getMeshIdentityWatcher() : nullptr;
    return identity ? identity->fileName : std::string();
}

// Replaces the overlay; a null scan only removes it. comparedVisitId_ and the render request are
// left to the caller.
void ScoliosisHandler::showComparisonScan(vtkSmartPointer<vtkPolyData> scan)
{
    ortivex::ISceneView* view = sceneView();
    if (view && compareActor_)
        view->removeActor(compareActor_);
    // Cleared even without a view, so no actor of an earlier scan is kept.
    compareActor_ = nullptr;
    if (!view || !scan)
        return;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // The mapper holds a reference to the scan, which keeps it alive as long as the actor.
    mapper->SetInputData(scan);
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(0.96, 0.55, 0.15);
    actor->GetProperty()->SetOpacity(0.35);
    // Clicks pass through the overlay to what lies behind it.
    actor->PickableOff();
    compareActor_ = actor;
    view->addActor(actor);
}

} // namespace scoliosis
