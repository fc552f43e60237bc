/*
 * Flattens the inner skin of the default mesh into a template image and saves that image as a PNG
 * on request. A generate event copies the mesh and hands the copy to a job, whose work is the
 * pipeline of extraction, reduction, solving and drawing. The job's end goes through finishRun,
 * which keeps the image and announces the outcome. Saving works only from that kept image, so it
 * needs an earlier successful run. One run is accepted at a time, and teardown cancels it and
 * drops the image.
 */
#include "tools/hsd/HsdFlattenHandler.h"

#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/io/AtomicFileWrite.h"
#include "scene/MeasurementUnits.h"
#include "scene/MeshLookup.h"
#include "tools/hsd/geometry/FlatTemplate.h"
#include "tools/hsd/geometry/FlattenSolver.h"
#include "tools/hsd/geometry/InnerSurface.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <new>

namespace {

constexpr double kTemplateDpi = 300.0;
constexpr vtkIdType kSolverPoints = 60000; ///< the inner skin is reduced to about this many points
constexpr int kPreviewSide = 620;

HsdFlattenOutcome failedOutcome(std::string key)
{
    HsdFlattenOutcome outcome;
    outcome.statusKey = std::move(key);
    return outcome;
}

bool cancelRequested(const std::atomic<bool>* cancel)
{
    // Without a flag the run counts as not cancelled.
    return cancel && cancel->load();
}

/// The plane positions of a border loop, skipping indices outside `uv`.
QPolygonF contourOf(const std::vector<int>& loop, const std::vector<std::array<double, 2>>& uv)
{
    QPolygonF contour;
    contour.reserve(static_cast<qsizetype>(loop.size()));
    // Skipped indices can leave fewer points than the loop had, so callers test the size of the
    // contour, not of the loop.
    for (int v : loop)
        if (v >= 0 && static_cast<std::size_t>(v) < uv.size())
            contour.push_back(
                QPointF(uv[static_cast<std::size_t>(v)][0], uv[static_cast<std::size_t>(v)][1]));
    return contour;
}

} // namespace

QString flattenCaption(
    const std::string& format, double widthMm, double heightMm, double meanPct, double peakPct, int holeCount)
{
    if (format.empty())
        return {};
    // All five values go in with a single arg call, so a percent sign inside one value is not
    // taken for a place marker of the next. In order they are width, height, mean, peak and hole
    // count.
    return QString::fromStdString(format).arg(ortivex::measure::lengthValue(widthMm, 1),
        ortivex::measure::lengthValue(heightMm, 1), ortivex::measure::number(meanPct, 1),
        ortivex::measure::number(peakPct, 1), QString::number(holeCount));
}

HsdFlattenOutcome runFlattenPipeline(
    vtkPolyData* shell, const HsdFlattenGenerateRequestedEvent& request, const std::atomic<bool>* cancel)
{
    const vtkSmartPointer<vtkPolyData> inner = extractInnerSurface(shell, 0.0);
    if (!inner || inner->GetNumberOfCells() == 0)
        return failedOutcome("hsd_flatten_err_no_inner");
    // Tested here because neither the extraction nor the reduction is given the flag; the solver
    // receives it directly.
    if (cancelRequested(cancel))
        return failedOutcome("hsd_flatten_err_cancelled");
    const vtkSmartPointer<vtkPolyData> reduced = decimateForFlatten(inner, kSolverPoints);
    if (!reduced || reduced->GetNumberOfCells() == 0)
        return failedOutcome("hsd_flatten_err_no_inner");
    const FlattenResult flat = flattenSurfaceToPlane(reduced, request.iterations, cancel);
    // The solver's own key is passed on when it gives one; the general key covers a failure
    // without one.
    if (!flat.ok)
        return failedOutcome(flat.statusKey.empty() ? "hsd_flatten_err_solver" : flat.statusKey);

    // The outer outline goes in first, so front() below tests it and not a hole. Two points
    // enclose no area: that ends the run for the outline, while such a hole is merely left off the
    // page.
    QList<QPolygonF> contours {contourOf(flat.outerLoop, flat.uv)};
    if (contours.front().size() <= 2)
        return failedOutcome("hsd_flatten_err_solver");
    for (const std::vector<int>& hole : flat.holeLoops) {
        QPolygonF contour = contourOf(hole, flat.uv);
        if (contour.size() > 2)
            contours.push_back(std::move(contour));
    }
    // Smoothing comes before the bounds are taken, so the width and height in the caption and in
    // the outcome describe the outline as drawn, not the solver's raw one.
    contours = smoothContours(contours, request.contourSmoothMm);
    const QRectF bounds = flatContourBounds(contours);

    FlatTemplateOptions options;
    options.dpi = kTemplateDpi;
    options.marginMm = request.marginMm;
    options.lineWidthMm = request.lineWidthMm;
    options.imperial = ortivex::measure::isImperial();
    options.caption = flattenCaption(request.captionFormat, bounds.width(), bounds.height(),
        flat.meanDistortionPct, flat.peakDistortionPct, static_cast<int>(flat.holeLoops.size()));
    const FlatTemplateImage page = renderFlatTemplate(contours, options);
    if (page.image.isNull())
        return failedOutcome(page.error == QLatin1String("too_large") ? "hsd_flatten_err_too_large"
                                                                      : "hsd_flatten_err_render");

    HsdFlattenOutcome outcome;
    outcome.ok = true;
    outcome.image = page.image;
    // The aspect ratio is kept, so the longer side becomes 620: a page of 3100 x 1550 pixels gives
    // a preview of 620 x 310. The full-size image is kept beside it for saving.
    outcome.preview
        = page.image.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    outcome.widthMm = bounds.width();
    outcome.heightMm = bounds.height();
    outcome.meanDistortionPct = flat.meanDistortionPct;
    outcome.peakDistortionPct = flat.peakDistortionPct;
    // Counts the solver's hole loops, including those with too few points to be drawn: three
    // loops, one of them with two points, give 3 here and two hole contours on the page.
    outcome.holeCount = static_cast<int>(flat.holeLoops.size());
    outcome.statusKey = "hsd_flatten_status_ready";
    return outcome;
}

// jobServices reads context_ while runs_ is being initialised, so context_ has to stay declared
// ahead of runs_ in the class.
HsdFlattenHandler::HsdFlattenHandler(HsdFlattenContext* context)
    : context_(context)
    , pipeline_(&runFlattenPipeline)
    , runs_(std::make_unique<ToolJobRunner>(jobServices({})))
{
}

HsdFlattenHandler::~HsdFlattenHandler()
{
    // The callbacks hold a bare pointer to this handler, so they must leave the bus before it is
    // gone.
    if (context_ && context_->bus)
        for (std::uint64_t id : subscriptions_)
            context_->bus->unsubscribe(id);
}

void HsdFlattenHandler::subscribeToEvents()
{
    // A second call must not subscribe again, or each request would be handled twice. The flag is
    // set only once a bus is present, so a call made without one can be repeated later.
    if (subscribed_ || !context_ || !context_->bus)
        return;
    subscribed_ = true;
    EventBus* bus = context_->bus;
    subscriptions_.push_back(bus->subscribe<HsdFlattenGenerateRequestedEvent>(
        [this](HsdFlattenGenerateRequestedEvent& event) { onGenerate(event); }));
    subscriptions_.push_back(bus->subscribe<HsdFlattenSaveRequestedEvent>(
        [this](HsdFlattenSaveRequestedEvent& event) { onSave(event); }));
    subscriptions_.push_back(
        bus->subscribe<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) { onTeardown(); }));
}

ToolJobServices HsdFlattenHandler::jobServices(WorkerLauncher launcher) const
{
    // Nothing in the scene or the history changes: no gate, no lease.
    return {
        context_ ? context_->dispatcher : nullptr, nullptr, nullptr, hsdLaunchThrough(std::move(launcher))};
}

void HsdFlattenHandler::setWorkerLauncherForTesting(WorkerLauncher launcher)
{
    // The launcher is handed over when a runner is built, so changing it means a new runner; the
    // old one is destroyed here.
    runs_ = std::make_unique<ToolJobRunner>(jobServices(std::move(launcher)));
}

void HsdFlattenHandler::setPipelineForTesting(Pipeline pipeline)
{
    pipeline_ = std::move(pipeline);
}

void HsdFlattenHandler::onGenerate(const HsdFlattenGenerateRequestedEvent& request)
{
    // The request is dropped without an event of its own.
    if (runs_->running())
        return; // a run is under way
    Mesh* mesh = scene::defaultMesh(context_ ? context_->meshModule : nullptr);
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfCells() == 0) {
        // Published directly and not through finishRun, so a template kept from an earlier run
        // survives and can still be saved.
        publishReady(failedOutcome("hsd_flatten_err_no_mesh"));
        return;
    }
    if (context_->bus)
        context_->bus->publish(HsdFlattenStartedEvent {});
    // The job works on its own deep copy, so the scene's mesh can be edited or replaced during the
    // run.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh->polyData);

    ToolJob<HsdFlattenOutcome> job;
    job.leaseHistory = false;
    // Copy, request and pipeline are captured by value and the handler is not captured at all, so
    // the work does not depend on the handler's members.
    job.work = [copy = std::move(copy), request, pipeline = pipeline_](const ToolJobControl& control) {
        // bad_alloc has to be caught ahead of the catch-all, or running out of memory would be
        // reported as a solver failure.
        try {
            return pipeline(copy, request, control.cancelFlag());
        } catch (const std::bad_alloc&) {
            return failedOutcome("hsd_flatten_err_memory");
        } catch (...) {
            return failedOutcome("hsd_flatten_err_solver");
        }
    };
    job.onResult = [this](HsdFlattenOutcome outcome) { finishRun(std::move(outcome)); };
    job.onStopped = [this](ToolJobEnd end, const std::string& detail) {
        if (end == ToolJobEnd::LaunchFailed)
            qWarning("Flatten: the worker could not be started: %s", detail.c_str());
        // The work turns its own failures into outcomes; what is left is a
        // result that could not be handed back (out of memory).
        finishRun(failedOutcome(end == ToolJobEnd::Cancelled ? "hsd_flatten_err_cancelled"
                : end == ToolJobEnd::LaunchFailed            ? "hsd_flatten_err_start"
                                                             : "hsd_flatten_err_memory"));
    };
    runs_->start(std::move(job));
}

void HsdFlattenHandler::finishRun(HsdFlattenOutcome outcome)
{
    // A failed or cancelled run also clears the template of the run before it, so a save cannot
    // write an image that no longer matches the last announced outcome.
    kept_ = outcome.ok ? outcome.image : QImage();
    publishReady(outcome);
}

void HsdFlattenHandler::publishReady(const HsdFlattenOutcome& outcome)
{
    if (!context_ || !context_->bus)
        return;
    HsdFlattenReadyEvent event;
    event.ok = outcome.ok;
    event.statusKey = outcome.statusKey;
    // On failure the figures stay at the event's defaults, 0 and a null preview.
    if (outcome.ok) {
        event.preview = outcome.preview;
        event.widthMm = outcome.widthMm;
        event.heightMm = outcome.heightMm;
        event.meanDistortionPct = outcome.meanDistortionPct;
        event.peakDistortionPct = outcome.peakDistortionPct;
        event.holeCount = outcome.holeCount;
    }
    context_->bus->publish(event);
}

void HsdFlattenHandler::onSave(const HsdFlattenSaveRequestedEvent& request)
{
    bool ok = false;
    // This key stands when no template is kept; the branch below replaces it with the result of
    // the attempt.
    const char* key = "hsd_flatten_err_nothing";
    std::string reason;
    if (!kept_.isNull()) {
        // Encoded in memory first, so the file on disk is replaced only by a complete PNG.
        QByteArray png;
        QBuffer buffer(&png);
        // If encoding fails, the file is not touched and reason stays empty, though the key is the
        // same as for a failed write. The -1 asks Qt for its default PNG compression.
        ok = buffer.open(QIODevice::WriteOnly) && kept_.save(&buffer, "PNG", -1);
        if (ok) {
            const ortivex::io::WriteResult written
                = ortivex::io::writeFileAtomically(QString::fromStdString(request.path), png);
            ok = written.ok;
            reason = written.reason.toStdString();
            if (!ok)
                qWarning("Flatten: the template could not be saved: %s", qUtf8Printable(written.error));
        }
        key = ok ? "hsd_flatten_status_saved" : "hsd_flatten_err_save";
    }
    if (context_ && context_->bus)
        context_->bus->publish(HsdFlattenSavedEvent {ok, request.path, key, reason});
}

void HsdFlattenHandler::onTeardown()
{
    runs_->cancel();
    // With the image gone, a later save request is answered with hsd_flatten_err_nothing.
    kept_ = QImage();
}
