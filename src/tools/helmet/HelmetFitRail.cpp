// Fit validation of the foam contact surface and rail measurement of the
// finished product: the two checking jobs of the helmet shell pipeline.

#include "tools/helmet/geometry/DonningCheck.h"
#include "tools/helmet/HelmetFitRailEvents.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"

#include "scene/Mesh.h"

#include <vtkActor.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <sstream>

namespace {

std::string flag(bool value)
{
    return value ? "1" : "0";
}

/// The scan's per-vertex target clearance: "fitTauMm", else
/// "helmetClearanceMm", when it is a double array; else null.
vtkDoubleArray* targetClearance(vtkPolyData* scan)
{
    // A scan must be given; there is no null check here. SafeDownCast returns null for a missing
    // array and for one of another type alike, so a float "fitTauMm" falls through to the second
    // name.
    vtkPointData* pd = scan->GetPointData();
    if (auto* tau = vtkDoubleArray::SafeDownCast(pd->GetArray("fitTauMm")))
        return tau;
    return vtkDoubleArray::SafeDownCast(pd->GetArray("helmetClearanceMm"));
}

} // namespace

// Everything the fit work needs, owned by the job itself. The work receives no handler and no
// scene mesh, so edits made in the meantime cannot reach it.
struct HelmetShellPipelineHandler::FitJob {
    vtkSmartPointer<vtkPolyData> scan;
    vtkSmartPointer<vtkPolyData> liner;
    helmet::validation::FitOptions options;
    std::string requestId;
};

// Carries the request id back with the report, so that the finished event can be matched to its
// request.
struct HelmetShellPipelineHandler::FitOutcome {
    std::string requestId;
    helmet::validation::FitReport report;
};

// Input of the rail measurement: deep copies of product and head, the lid seats as they were at
// the request, and the fingerprint that later tells whether the product is still the same.
struct HelmetShellPipelineHandler::RailJob {
    vtkSmartPointer<vtkPolyData> product;
    vtkSmartPointer<vtkPolyData> head;
    MeshFingerprint productFingerprint;
    std::vector<LidSeat> lidSeats;
};

// Returns the measured copies along with the figures, so that the scene receives exactly the
// geometry that was measured.
struct HelmetShellPipelineHandler::RailOutcome {
    helmet::RailMeasurement result;
    vtkSmartPointer<vtkPolyData> product;
    vtkSmartPointer<vtkPolyData> head;
    MeshFingerprint productFingerprint;
};

// ---------------------------------------------------------------------------
// Fit validation

void HelmetShellPipelineHandler::requestFitValidation(const FitValidationRequestedEvent& request)
{
    // Comes before the session snapshot, so that the flags tested below already reflect any
    // invalidation.
    invalidateTargetIfChanged("fit öncesi denetim");
    Mesh* scan = meshByName("default");
    if (!scan || !scan->polyData || scan->polyData->GetNumberOfPoints() == 0)
        return skipFitValidation(request.requestId, "hel_err_fit_no_scan");
    const HelmetSessionState state = HelmetSession::instance().snapshot();
    Mesh* liner = meshByName("helmetLiner");
    // Session flags and scene are tested separately: the flags say that the step was applied, the
    // mesh that its surface is still there with points in it.
    if (!state.linerApplied || !liner || !state.shellInnerApplied || !liner->polyData
        || liner->polyData->GetNumberOfPoints() == 0)
        return skipFitValidation(request.requestId, "hel_err_fit_no_liner");
    // Taken last, after the other refusals, because the skip path does not release it. Once it is
    // held, finishFitValidation is what ends the busy state.
    if (!tryBeginBusy("hel_busy_fit"))
        return skipFitValidation(request.requestId, "hel_err_busy");

    FitJob job;
    job.scan = deepCopyPolyData(scan->polyData);
    job.liner = deepCopyPolyData(liner->polyData);
    const HelmetDesignParameters params = HelmetSession::instance().snapshot().params;
    // The accepted clearance in holding areas is wider than the designed one: an active band of 1
    // to 2 mm, for example, is checked as 0.5 to 4 mm.
    job.options.holdMinClearanceMm = 0.5 * params.activeMinMm;
    job.options.holdMaxClearanceMm = params.activeMaxMm + 2.0;
    job.options.growthToleranceMm = 1.0;
    job.options.growthTauMm = params.passiveMinMm;
    job.options.holdPressureWeight = 2.0;
    job.options.otherPressureWeight = 1.0;
    job.requestId = request.requestId;
    ToolJob<FitOutcome> fit = stepJob<FitOutcome>("fit");
    // The job is moved into the closure and the handler is not captured; only onResult below
    // touches handler and session.
    fit.work
        = [job = std::move(job)](const ToolJobControl& control) { return runFitValidationJob(job, control); };
    fit.onResult = [this](FitOutcome outcome) { finishFitValidation(std::move(outcome)); };
    fitJob_.start(std::move(fit));
}

// Answers a refused request. The event carries an empty report with skipped set, so a requester
// waiting on the id still hears back. The stored fit result is not replaced and the busy state is
// not touched, as it may belong to another job.
void HelmetShellPipelineHandler::skipFitValidation(const std::string& requestId, const std::string& errorKey)
{
    HelmetSession::instance().appendLog("Fit atlandı: " + trTurkish(errorKey) + " requestId=" + requestId);
    publishStatus();
    publish(FitValidationFinishedEvent {requestId, {}, true, errorKey});
}

HelmetShellPipelineHandler::FitOutcome HelmetShellPipelineHandler::runFitValidationJob(
    const FitJob& job, const ToolJobControl& control)
{
    control.progress(30);
    FitOutcome outcome;
    outcome.requestId = job.requestId;
    try {
        std::vector<unsigned char> insideMask;
        std::vector<unsigned char> holdingFlags;
        // Fills both masks from scan and liner; analyzeFit below reads them, so this has to run
        // first.
        helmet::validation::vertexZoneTypes(job.scan, job.liner, insideMask, holdingFlags, 30.0);
        control.progress(50);
        // The clearance array may be null, when the scan has neither of the two names as doubles.
        outcome.report = helmet::validation::analyzeFit(
            job.scan, job.liner, targetClearance(job.scan), &holdingFlags, job.options, &insideMask);
        if (outcome.report.valid) {
            // Runs only on a valid report. Its findings join the same list, so they reach the log,
            // the gate page and, at severity 2, the export blockers like those of the fit itself.
            const auto gradient = helmet::validation::analyzeClearanceGradient(job.scan, 0.5, 0.35, 0.15);
            if (gradient.valid)
                outcome.report.findings.insert(
                    outcome.report.findings.end(), gradient.findings.begin(), gradient.findings.end());
        }
    } catch (...) {
        // An invalid report: recorded as such and the busy state ends in failure.
        outcome.report = helmet::validation::FitReport {};
    }
    control.progress(85);
    return outcome;
}

// Stores the report in the session before status and event go out, so that listeners reading the
// session find the new figures. An invalid report is stored too and is published with skipped
// false and no error key; the receiver has to look at report.valid.
void HelmetShellPipelineHandler::finishFitValidation(FitOutcome outcome)
{
    const helmet::validation::FitReport& report = outcome.report;
    HelmetSession& session = HelmetSession::instance();
    session.setFitValidation(report);
    std::ostringstream line;
    line << "Fit (temas yüzeyi) valid=" << flag(report.valid) << " minClearance=" << report.minClearanceMm
         << " median=" << report.medianClearanceMm << " collisions=" << report.collisionCount
         << " warnings=" << report.findings.size() << " requestId=" << outcome.requestId;
    for (const helmet::validation::FitFinding& finding : report.findings)
        line << " [" << finding.code << " " << finding.value << "]";
    session.appendLog(line.str());
    // Copied now because `report` refers into `outcome`, whose report is moved into the event
    // below, before endBusy needs the flag.
    const bool valid = report.valid;
    publishStatus();
    publish(FitValidationFinishedEvent {outcome.requestId, std::move(outcome.report), false, std::string()});
    endBusy(valid);
}

// ---------------------------------------------------------------------------
// Rail measurement

void HelmetShellPipelineHandler::requestRailMeasurement(const RailShellMeasureRequestedEvent&)
{
    // Only after the commit is "default" the product; before that the name stands for the scan,
    // and the measurement would compare the head with itself.
    if (!HelmetSession::instance().snapshot().targetCommitted)
        return skipRailMeasurement("hel_err_rail_not_committed");
    Mesh* product = meshByName("default");
    if (!product || !product->polyData || product->polyData->GetNumberOfPoints() == 0)
        return skipRailMeasurement("hel_err_rail_no_mesh");
    vtkSmartPointer<vtkPolyData> head = helmetBaselineHead();
    if (!head || head->GetNumberOfPoints() == 0)
        return skipRailMeasurement("hel_err_rail_no_scan");
    if (!tryBeginBusy("hel_busy_rail"))
        return skipRailMeasurement("hel_err_busy");

    RailJob job;
    job.product = deepCopyPolyData(product->polyData);
    job.head = deepCopyPolyData(head);
    // Taken from the live mesh and not from the copy, because finishRailMeasurement compares it
    // with the live "default" again.
    job.productFingerprint = meshFingerprint(product->polyData);
    job.lidSeats = lidSeats_;
    ToolJob<RailOutcome> rail = stepJob<RailOutcome>("rail");
    rail.work
        = [job = std::move(job)](const ToolJobControl& control) { return runRailMeasurementJob(job, control); };
    rail.onResult = [this](RailOutcome outcome) { finishRailMeasurement(std::move(outcome)); };
    railJob_.start(std::move(rail));
}

// For refusals before the busy state is taken. An earlier measurement in the session stays as it
// is.
void HelmetShellPipelineHandler::skipRailMeasurement(const std::string& errorKey)
{
    HelmetSession::instance().appendLog("Rail ölçümü atlandı: " + trTurkish(errorKey));
    publishStatus();
    publish(RailShellMeasureFinishedEvent {false, errorKey});
}

HelmetShellPipelineHandler::RailOutcome HelmetShellPipelineHandler::runRailMeasurementJob(
    const RailJob& job, const ToolJobControl& control)
{
    control.progress(30);
    RailOutcome outcome;
    try {
        outcome.result = helmet::measureRailShell(job.product, job.head, job.lidSeats);
    } catch (...) {
        // Partial figures are dropped: an exception yields an empty result with an error key,
        // which the finish step handles like any failed measurement.
        outcome.result = helmet::RailMeasurement {};
        outcome.result.error = "hel_err_rail_failed";
    }
    outcome.product = job.product;
    outcome.head = job.head;
    outcome.productFingerprint = job.productFingerprint;
    control.progress(80);
    return outcome;
}

// Checks in order that the product is unchanged, that the measurement succeeded and that the
// measured copy could be stored; only then are the figures written to the session. Each way out
// publishes one finished event and ends the busy state once.
void HelmetShellPipelineHandler::finishRailMeasurement(RailOutcome outcome)
{
    HelmetSession& session = HelmetSession::instance();
    Mesh* live = meshByName("default");
    // The mesh is looked up again, as it may have been edited, replaced or removed while the work
    // ran. Figures of an outdated product are discarded without being written anywhere.
    if (!outcome.productFingerprint.matches(live ? live->polyData.Get() : nullptr)) {
        session.appendLog("Rail ölçümü atıldı: ölçüm sırasında ürün değişti");
        publishStatus();
        publish(RailShellMeasureFinishedEvent {false, "hel_err_rail_changed"});
        endBusy(false);
        return;
    }
    const helmet::RailMeasurement& result = outcome.result;
    if (!result.ok) {
        // A failed measurement also withdraws the earlier one: its figures, the measured shell and
        // the remembered fingerprint go together, so none of them outlives the others.
        session.invalidateRailMeasurement();
        removeMeasuredShell();
        railHeadFingerprint_.mesh = nullptr;
        // An empty key would read as success in the event, so a general one stands in.
        const std::string error = result.error.empty() ? "hel_err_rail_failed" : result.error;
        session.appendLog("Rail ölçümü başarısız: " + trTurkish(error));
        publishStatus();
        publish(RailShellMeasureFinishedEvent {false, error});
        endBusy(false);
        return;
    }

    // Stored before the session is updated, so that the session does not report a measured shell
    // that is missing from the scene.
    Mesh* copy = addSceneMesh("helmetShell", outcome.product);
    if (!copy) {
        session.invalidateRailMeasurement();
        railHeadFingerprint_.mesh = nullptr;
        session.appendLog("Rail ölçümü: kabuk kopyası kaydedilemedi");
        publishStatus();
        publish(RailShellMeasureFinishedEvent {false, "hel_err_shell_scene"});
        endBusy(false);
        return;
    }
    if (copy->actor)
        copy->actor->SetVisibility(0); // the measured copy stays in the scene, hidden
    // Shell, rail and fit figures are handed over in one call because they all come from the same
    // measured copy.
    session.setRailMeasurement(result.shell, result.rail, result.fit);
    showThinWallMarker(result.shell);
    railHeadFingerprint_ = meshFingerprint(live->polyData);
    // Cleared first: if the head and the values do not match in number, no clearance mesh remains,
    // instead of that of an earlier measurement.
    railClearanceMesh_ = nullptr;
    // One value per head vertex is required, since the loop pairs them by index.
    if (outcome.head && outcome.head->GetNumberOfPoints() == static_cast<vtkIdType>(result.headClearanceMm.size())) {
        auto clearance = vtkSmartPointer<vtkFloatArray>::New();
        clearance->SetName("Clearance");
        clearance->SetNumberOfTuples(outcome.head->GetNumberOfPoints());
        for (std::size_t i = 0; i < result.headClearanceMm.size(); ++i)
            clearance->SetValue(static_cast<vtkIdType>(i), static_cast<float>(result.headClearanceMm[i]));
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        // Shares points and cells with the measured head but has its own attribute set, so making
        // the clearance the active scalars does not change the head.
        mesh->ShallowCopy(outcome.head);
        mesh->GetPointData()->SetScalars(clearance);
        railClearanceMesh_ = mesh;
    }
    std::ostringstream line;
    line << "Rail ölçümü watertight=" << flag(result.shell.watertight) << " minWall=" << result.shell.minWallMm
         << " minWallOk=" << flag(result.shell.minWallOk) << " wallSamples=" << result.wallSamples
         << " minClearance=" << result.fit.minClearanceMm << " median=" << result.fit.medianClearanceMm
         << " collisions=" << result.fit.collisionCount << " donningUndercut=" << result.shell.donningUndercutMm
         << " donningOpen=" << flag(result.shell.donningOpen) << " components=" << result.shellComponents;
    session.appendLog(line.str());
    publishStatus();
    publish(RailShellMeasureFinishedEvent {true, std::string()});
    renderViewport();
    endBusy(true);
}
