/*
 * Draws a spline through control points and lays it on the mesh by overwriting the sampled points
 * in functionSource's output. setControlPoints samples the curve, drapeOnSurface fixes the samples
 * nearest the control points as anchors, and relaxOnSurface settles the others between them. The
 * draped shape exists only in that output, so a new run of functionSource discards it.
 * beginSegmentDrag picks the stretch between two anchors, updateSegmentDrag bends it, and
 * finishSegmentDrag or cancelSegmentDrag ends the drag. revision_ ties a recorded adjustment to
 * the curve it was made on, because its sample indices lose their meaning once the points are
 * replaced.
 */
#include "tools/crop/CropSpline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "core/EventBus.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "tools/crop/CropEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

namespace {

constexpr int kCurveSamples = 400;
constexpr int kRelaxPasses = 10; // after the first projection pass: 11 closest-point passes in all
// A squared distance: samples less than 1e-6 apart count as the same point.
constexpr double kWrapTolerance2 = 1e-12;

double distance2(const double a[3], const double b[3])
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

/// Whether the curve's last sample repeats its first (a closed sampled loop).
bool lastRepeatsFirst(vtkPoints* pts)
{
    const vtkIdType n = pts->GetNumberOfPoints();
    if (n < 2)
        return false;
    double a[3], b[3];
    pts->GetPoint(0, a);
    pts->GetPoint(n - 1, b);
    return distance2(a, b) < kWrapTolerance2;
}

void configureCoincidentOffset(vtkPolyDataMapper* mapper)
{
    // The mode is static and shared by all mappers, while the line offset on the next line is set
    // per mapper. It pulls the line towards the camera, so the surface it lies on does not cover
    // it.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000, -66000);
}

} // namespace

CropSpline::CropSpline(EventBus* bus, VtkWidget* viewport, IMeshModule* scene)
    : xSpline(vtkSmartPointer<vtkKochanekSpline>::New()),
      ySpline(vtkSmartPointer<vtkKochanekSpline>::New()),
      zSpline(vtkSmartPointer<vtkKochanekSpline>::New()),
      parametricSpline(vtkSmartPointer<vtkParametricSpline>::New()),
      functionSource(vtkSmartPointer<vtkParametricFunctionSource>::New()),
      curveActor(vtkSmartPointer<vtkActor>::New()),
      curveMapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      previewSource(vtkSmartPointer<vtkLineSource>::New()),
      previewMapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      previewActor(vtkSmartPointer<vtkActor>::New()),
      bus_(bus),
      viewport_(viewport),
      scene_(scene)
{
    // With bias, tension and continuity all zero, a Kochanek spline is a Catmull-Rom spline: it
    // passes through its points with smooth tangents.
    for (vtkKochanekSpline* s : {xSpline.Get(), ySpline.Get(), zSpline.Get()}) {
        s->SetDefaultBias(0.0);
        s->SetDefaultTension(0.0);
        s->SetDefaultContinuity(0.0);
    }
    parametricSpline->SetXSpline(xSpline);
    parametricSpline->SetYSpline(ySpline);
    parametricSpline->SetZSpline(zSpline);
    parametricSpline->SetClosed(closed_);
    functionSource->SetParametricFunction(parametricSpline);
    functionSource->SetUResolution(kCurveSamples);

    // The mapper reads the same output that draping and dragging overwrite, so edited samples are
    // drawn without a second data set.
    curveMapper->SetInputConnection(functionSource->GetOutputPort());
    configureCoincidentOffset(curveMapper);
    curveActor->SetMapper(curveMapper);
    curveActor->GetProperty()->SetColor(0.0, 1.0, 0.0);
    curveActor->GetProperty()->SetLineWidth(3.5f);

    previewSource->SetPoint1(0, 0, 0);
    previewSource->SetPoint2(0, 0, 0);
    previewMapper->SetInputConnection(previewSource->GetOutputPort());
    configureCoincidentOffset(previewMapper);
    previewActor->SetMapper(previewMapper);
    previewActor->GetProperty()->SetColor(0.0, 1.0, 0.0);
    previewActor->GetProperty()->SetOpacity(0.35);
    previewActor->GetProperty()->SetLineWidth(3.0f);
    previewActor->SetVisibility(false);
}

CropSpline::~CropSpline()
{
    // The subscribed callbacks capture this, so they must be gone before the object is. The bus
    // therefore has to outlive the spline.
    if (bus_) {
        for (std::uint64_t id : subscriptions_)
            bus_->unsubscribe(id);
    }
}

void CropSpline::setRenderer(vtkRenderer* renderer)
{
    ownRenderer_ = renderer;
}

// A renderer given through setRenderer takes precedence over the viewport's scene layer. The
// result can be null, so callers test it.
vtkRenderer* CropSpline::renderer() const
{
    if (ownRenderer_)
        return ownRenderer_;
    if (viewport_ && viewport_->sceneLayer())
        return viewport_->sceneLayer()->renderer();
    return nullptr;
}

void CropSpline::render()
{
    vtkRenderer* r = renderer();
    if (r && r->GetRenderWindow())
        r->GetRenderWindow()->Render();
}

// Returns the live output, not a copy, and does not update the pipeline. Writing to its points
// changes the drawn curve.
vtkPolyData* CropSpline::curve() const
{
    return functionSource ? functionSource->GetOutput() : nullptr;
}

void CropSpline::registerEvents()
{
    // A second call does nothing, otherwise one event would clear the curve twice.
    if (!bus_ || !subscriptions_.empty())
        return;
    subscriptions_.push_back(bus_->subscribe<workspaceStepChangedEvent>([this](workspaceStepChangedEvent&) { clear(); }));
    subscriptions_.push_back(bus_->subscribe<CropNewRequestedEvent>([this](CropNewRequestedEvent&) { clear(); }));
}

// The flag is kept in two places that must agree: the spline uses its own to shape the curve, and
// closed_ decides how relaxing and dragging treat the two ends.
void CropSpline::setClosed(bool closed)
{
    closed_ = closed;
    parametricSpline->SetClosed(closed);
}

void CropSpline::setControlPoints(vtkSmartPointer<vtkPoints> points, bool)
{
    // Fewer than two points define no curve; the present one is then left as it is.
    if (!points || points->GetNumberOfPoints() < 2 || !functionSource)
        return;
    // Must come before the points change, because an open drag holds indices and start positions
    // of the old samples.
    cancelSegmentDrag();
    ++revision_;
    anchors_.clear();
    parametricSpline->SetPoints(points);
    parametricSpline->Modified();
    functionSource->SetUResolution(kCurveSamples);
    // The samples have to exist before draping, which edits them in place. An update after draping
    // would be too late, as it would write the plain spline over the draped one.
    functionSource->Update();
    drapeOnSurface(points);
}

// Shrinks the curve to one point at the origin. With no anchors left beginSegmentDrag refuses to
// start, and the raised revision makes older adjustments invalid.
void CropSpline::clear()
{
    cancelSegmentDrag();
    ++revision_;
    anchors_.clear();
    auto origin = vtkSmartPointer<vtkPoints>::New();
    origin->InsertNextPoint(0, 0, 0);
    parametricSpline->SetPoints(origin);
    parametricSpline->Modified();
}

// Returns null if any link to the mesh is missing. A non-null result has cells and points, which
// surfaceLocator relies on when it reads the point time stamp.
vtkPolyData* CropSpline::surfaceMesh() const
{
    if (!scene_)
        return nullptr;
    MeshHandler* handler = scene_->getMeshHandler();
    if (!handler)
        return nullptr;
    auto it = handler->meshes.find("default");
    if (it == handler->meshes.end() || !it->second)
        return nullptr;
    vtkPolyData* pd = it->second->polyData;
    if (!pd || pd->GetNumberOfCells() == 0 || !pd->GetPoints())
        return nullptr;
    return pd;
}

vtkCellLocator* CropSpline::surfaceLocator()
{
    vtkPolyData* pd = surfaceMesh();
    if (!pd)
        return nullptr;
    const vtkMTimeType pointsTime = pd->GetPoints()->GetMTime();
    const vtkMTimeType polysTime = pd->GetPolys() ? pd->GetPolys()->GetMTime() : 0;
    // The address alone would miss a mesh edited in place, so the time stamps of points and
    // polygons are compared too. Building the locator is the costly part, and this keeps it to
    // once per geometry.
    if (locator_ && locatedPolyData_ == pd && locatedPointsTime_ == pointsTime && locatedPolysTime_ == polysTime)
        return locator_;
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(pd);
    locator->BuildLocator();
    locator_ = locator;
    locatedPolyData_ = pd;
    locatedPointsTime_ = pointsTime;
    locatedPolysTime_ = polysTime;
    return locator_;
}

// Does nothing without a mesh: the curve then stays a free spline and gets no anchors, so its
// segments cannot be dragged.
void CropSpline::drapeOnSurface(vtkPoints* controlPoints)
{
    vtkPolyData* drawn = curve();
    if (!controlPoints || !surfaceMesh() || !drawn || !drawn->GetPoints())
        return;
    vtkPoints* samples = drawn->GetPoints();
    const vtkIdType n = samples->GetNumberOfPoints();
    if (n < 3)
        return;
    vtkCellLocator* locator = surfaceLocator();
    if (!locator)
        return;

    std::vector<char> pinned(static_cast<std::size_t>(n), 0);
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    double c[3], s[3], q[3], d2;
    vtkIdType cellId;
    int subId;
    for (vtkIdType k = 0; k < controlPoints->GetNumberOfPoints(); ++k) {
        controlPoints->GetPoint(k, c);
        vtkIdType best = 0;
        double bestD2 = std::numeric_limits<double>::infinity();
        for (vtkIdType i = 0; i < n; ++i) {
            samples->GetPoint(i, s);
            const double dd = distance2(c, s);
            // The strict comparison keeps the first of equally near samples. On a closed curve
            // whose last sample repeats the first, a control point at the start therefore pins
            // sample 0.
            if (dd < bestD2) {
                bestD2 = dd;
                best = i;
            }
        }
        locator->FindClosestPoint(c, q, cell, cellId, subId, d2);
        // The sample moves to the control point's own closest surface point, not to that of the
        // sample, so the draped curve passes where the user put the point.
        samples->SetPoint(best, q);
        pinned[static_cast<std::size_t>(best)] = 1;
    }
    // Walking the flags gives the anchors in ascending order and without repeats. Two control
    // points that share one nearest sample yield a single anchor.
    for (vtkIdType i = 0; i < n; ++i) {
        if (pinned[static_cast<std::size_t>(i)])
            anchors_.push_back(i);
    }
    relaxOnSurface(samples, pinned, locator);
    drawn->Modified();
}

// Settles the samples that are not pinned onto the surface. One strong pull is followed by rounds
// of smoothing and half pulls, while pinned samples stay put and act as fixed ends for their
// neighbours. pinned needs one flag per sample.
void CropSpline::relaxOnSurface(vtkPoints* samples, const std::vector<char>& pinned, vtkCellLocator* locator)
{
    const vtkIdType n = samples ? samples->GetNumberOfPoints() : 0;
    if (n < 3 || !locator)
        return;
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    double p[3], q[3], d2;
    vtkIdType cellId;
    int subId;
    for (vtkIdType i = 0; i < n; ++i) {
        if (pinned[static_cast<std::size_t>(i)])
            continue;
        samples->GetPoint(i, p);
        locator->FindClosestPoint(p, q, cell, cellId, subId, d2);
        // Covers 85 percent of the way to the surface: a sample 10 above a flat face ends 1.5
        // above it.
        samples->SetPoint(i, 0.15 * p[0] + 0.85 * q[0], 0.15 * p[1] + 0.85 * q[1], 0.15 * p[2] + 0.85 * q[2]);
    }
    // The smoothed positions go to a buffer of their own, so each sample is averaged from its
    // neighbours' old positions and the result does not depend on the loop order.
    std::vector<Point> smoothed(static_cast<std::size_t>(n));
    for (int pass = 0; pass < kRelaxPasses; ++pass) {
        for (vtkIdType i = 0; i < n; ++i) {
            double pi[3];
            samples->GetPoint(i, pi);
            Point& si = smoothed[static_cast<std::size_t>(i)];
            if (pinned[static_cast<std::size_t>(i)]) {
                si = {pi[0], pi[1], pi[2]};
                continue;
            }
            vtkIdType prev = i - 1, next = i + 1;
            // Neighbours wrap round on a closed curve: with 5 samples, sample 0 has neighbours 4
            // and 1. On an open curve an end sample serves as its own missing neighbour.
            if (closed_) {
                prev = (i + n - 1) % n;
                next = (i + 1) % n;
            } else {
                prev = std::max<vtkIdType>(prev, 0);
                next = std::min<vtkIdType>(next, n - 1);
            }
            double a[3], b[3];
            samples->GetPoint(prev, a);
            samples->GetPoint(next, b);
            // Keeps three quarters of the sample and takes one quarter of its neighbours'
            // midpoint. A sample at 0 between neighbours at 4 and 8 moves to 0.25 * 6 = 1.5.
            for (int k = 0; k < 3; ++k)
                si[static_cast<std::size_t>(k)] = 0.75 * pi[k] + 0.25 * (0.5 * (a[k] + b[k]));
        }
        for (vtkIdType i = 0; i < n; ++i) {
            if (pinned[static_cast<std::size_t>(i)])
                continue;
            const Point& si = smoothed[static_cast<std::size_t>(i)];
            locator->FindClosestPoint(si.data(), q, cell, cellId, subId, d2);
            // Goes half way to the surface, which softens jumps of the closest point between
            // faces. If all samples start 1.5 above a flat face, ten passes leave about 0.0015.
            samples->SetPoint(i, 0.5 * (si[0] + q[0]), 0.5 * (si[1] + q[1]), 0.5 * (si[2] + q[2]));
        }
    }
    samples->Modified();
}

void CropSpline::showPreviewLine(const Point& start, const Point& end)
{
    if (!previewSource || !previewActor)
        return;
    previewSource->SetPoint1(start.data());
    previewSource->SetPoint2(end.data());
    previewSource->Modified();
    vtkRenderer* r = renderer();
    // Repeated calls move the line while the mouse moves; the actor is added on the first one and
    // not again until hidePreviewLine has removed it.
    if (r && !previewShown_)
        r->AddActor(previewActor);
    previewActor->SetVisibility(true);
    previewShown_ = true;
    render();
}

void CropSpline::hidePreviewLine()
{
    if (!previewShown_)
        return;
    if (vtkRenderer* r = renderer())
        r->RemoveActor(previewActor);
    previewActor->SetVisibility(false);
    previewShown_ = false;
    render();
}

// Lists the samples strictly between two indices, going forwards and wrapping at count: from 7 to
// 2 with count 10 gives 8, 9, 0, 1. The index to must lie between 0 and count - 1, because the
// loop ends only on meeting it.
std::vector<vtkIdType> CropSpline::segmentSamplesBetween(vtkIdType from, vtkIdType to, vtkIdType count)
{
    std::vector<vtkIdType> out;
    if (count <= 0 || from == to)
        return out;
    for (vtkIdType i = (from + 1) % count; i != to; i = (i + 1) % count)
        out.push_back(i);
    return out;
}

// Weights rise along a cosine to 1 at the grabbed sample and fall again after it. Three samples
// grabbed in the middle get 0.5, 1, 0.5. The anchors just outside would have weight 0, so the
// moved stretch joins them without a step.
std::vector<double> CropSpline::segmentWeights(vtkIdType count, vtkIdType grabbed)
{
    std::vector<double> w(static_cast<std::size_t>(std::max<vtkIdType>(count, 0)));
    if (count <= 0)
        return w;
    const vtkIdType j = std::clamp<vtkIdType>(grabbed, 0, count - 1);
    for (vtkIdType i = 0; i < count; ++i) {
        const double t = i <= j ? double(i + 1) / double(j + 1) : double(count - i) / double(count - j);
        w[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(std::numbers::pi * t);
    }
    return w;
}

bool CropSpline::beginSegmentDrag(vtkRenderer* renderer, double x, double y, double radiusPx, Point& grabbed)
{
    // A drag that was not finished is rolled back first, otherwise its half-moved samples would
    // become the new starting shape.
    if (dragActive_)
        cancelSegmentDrag();
    vtkPolyData* drawn = curve();
    if (!renderer || !functionSource || anchors_.size() < 2 || !drawn || !drawn->GetPoints())
        return false;
    vtkPoints* samples = drawn->GetPoints();
    const vtkIdType n = samples->GetNumberOfPoints();
    if (n < 4)
        return false;

    vtkIdType hit = -1;
    // Starting from the squared radius instead of infinity means that only samples closer than
    // radiusPx on the screen can be hit.
    double best = radiusPx * radiusPx;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        samples->GetPoint(i, p);
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        const double dd = (d[0] - x) * (d[0] - x) + (d[1] - y) * (d[1] - y);
        if (dd < best) {
            best = dd;
            hit = i;
        }
    }
    if (hit < 0)
        return false;

    // The repeated last sample is the same place as sample 0 and must not count twice. With 401
    // samples m is 400, and a hit or an anchor at 400 becomes 0.
    const bool wraps = closed_ && lastRepeatsFirst(samples);
    const vtkIdType m = wraps ? n - 1 : n;
    if (hit >= m)
        hit = 0;
    std::vector<vtkIdType> anchors;
    for (vtkIdType a : anchors_)
        anchors.push_back(a >= m ? 0 : a);
    // Mapping the last sample to 0 can break the order or repeat an anchor, and the binary
    // searches below need a sorted list without duplicates.
    std::sort(anchors.begin(), anchors.end());
    anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
    // A press on an anchor is refused, because anchors mark control points and stay fixed in a
    // segment drag.
    if (anchors.size() < 2 || std::binary_search(anchors.begin(), anchors.end(), hit))
        return false;

    auto nextIt = std::upper_bound(anchors.begin(), anchors.end(), hit);
    auto prevIt = std::lower_bound(anchors.begin(), anchors.end(), hit);
    if (!closed_ && (nextIt == anchors.end() || prevIt == anchors.begin()))
        return false; // an open curve does not drag across its ends
    // Beyond the last anchor or before the first, a closed curve wraps round: with anchors 50, 200
    // and 350, a hit at 380 lies between 350 and 50.
    const vtkIdType next = nextIt == anchors.end() ? anchors.front() : *nextIt;
    const vtkIdType prev = prevIt == anchors.begin() ? anchors.back() : *(prevIt - 1);

    dragSegment_ = segmentSamplesBetween(prev, next, m);
    const auto pos = std::find(dragSegment_.begin(), dragSegment_.end(), hit);
    const vtkIdType j = pos == dragSegment_.end() ? 0 : vtkIdType(pos - dragSegment_.begin());
    dragWeights_ = segmentWeights(vtkIdType(dragSegment_.size()), j);
    // dragSegment_, dragWeights_ and dragStart_ run in parallel: entry k of each belongs to the
    // same sample.
    dragStart_.clear();
    for (vtkIdType idx : dragSegment_) {
        double p[3];
        samples->GetPoint(idx, p);
        dragStart_.push_back({p[0], p[1], p[2]});
    }
    dragLocator_ = surfaceLocator();
    double g[3];
    samples->GetPoint(hit, g);
    grabbed = {g[0], g[1], g[2]};
    dragSample_ = hit;
    dragWraps_ = wraps;
    // Set after all refusals, so a return of false leaves no drag open.
    dragActive_ = true;
    return true;
}

// Writing single points does not raise VTK's time stamps, so without these calls the mapper would
// go on drawing the old curve.
void CropSpline::markCurveModified()
{
    if (vtkPolyData* drawn = curve()) {
        if (drawn->GetPoints())
            drawn->GetPoints()->Modified();
        drawn->Modified();
    }
}

// The offset is the whole displacement since the drag began, not the step since the last call,
// because positions are computed from dragStart_. A sample of weight 0.5 moves 2 for an offset of
// 4.
void CropSpline::updateSegmentDrag(const Point& offset)
{
    vtkPolyData* drawn = curve();
    if (!dragActive_ || !drawn || !drawn->GetPoints())
        return;
    vtkPoints* samples = drawn->GetPoints();
    const vtkIdType n = samples->GetNumberOfPoints();
    // Everything starts pinned and the dragged stretch is then released, so relaxing cannot
    // disturb the rest of the curve.
    std::vector<char> pinned(static_cast<std::size_t>(n), 1);
    for (std::size_t k = 0; k < dragSegment_.size(); ++k) {
        const vtkIdType idx = dragSegment_[k];
        if (idx < 0 || idx >= n)
            continue;
        const Point& s = dragStart_[k];
        const double w = dragWeights_[k];
        samples->SetPoint(idx, s[0] + w * offset[0], s[1] + w * offset[1], s[2] + w * offset[2]);
        pinned[static_cast<std::size_t>(idx)] = 0;
    }
    if (dragLocator_ && dragSample_ >= 0 && dragSample_ < n) {
        auto cell = vtkSmartPointer<vtkGenericCell>::New();
        double p[3], q[3], d2;
        vtkIdType cellId;
        int subId;
        samples->GetPoint(dragSample_, p);
        dragLocator_->FindClosestPoint(p, q, cell, cellId, subId, d2);
        samples->SetPoint(dragSample_, q);
        // The grabbed sample is on the surface now and is pinned again, so the stretch settles
        // between it and the two anchors instead of drifting from the cursor.
        pinned[static_cast<std::size_t>(dragSample_)] = 1;
        relaxOnSurface(samples, pinned, dragLocator_);
    }
    // The repeated last sample was left out of the segment, so it is copied from sample 0 to keep
    // the loop closed.
    if (n > 1 && dragWraps_)
        samples->SetPoint(n - 1, samples->GetPoint(0));
    markCurveModified();
    render();
}

// Forgets the drag without touching the samples; keeping or restoring them is up to the caller.
// dragWraps_ is left, as the next drag sets it anew.
void CropSpline::resetDrag()
{
    dragActive_ = false;
    dragSegment_.clear();
    dragWeights_.clear();
    dragStart_.clear();
    dragLocator_ = nullptr;
    dragSample_ = -1;
}

// The curve already shows the dragged shape, so this only records it. before, after and
// sampleIndices share one order, and the revision lets applySegmentAdjustment tell whether they
// still fit the curve. Without an open drag the returned adjustment is not marked valid.
CropSpline::SegmentAdjustment CropSpline::finishSegmentDrag()
{
    SegmentAdjustment result;
    if (!dragActive_)
        return result;
    vtkPolyData* drawn = curve();
    if (drawn && drawn->GetPoints()) {
        vtkPoints* samples = drawn->GetPoints();
        result.valid = true;
        result.revision = revision_;
        result.before = dragStart_;
        for (vtkIdType idx : dragSegment_) {
            result.sampleIndices.push_back(idx);
            double p[3];
            samples->GetPoint(idx, p);
            result.after.push_back({p[0], p[1], p[2]});
        }
    }
    // Must come last, since the record is read from dragStart_ and dragSegment_.
    resetDrag();
    return result;
}

// Puts the dragged samples back where they were when the drag began. It does nothing without an
// open drag, so setControlPoints and clear call it unconditionally.
void CropSpline::cancelSegmentDrag()
{
    if (!dragActive_)
        return;
    vtkPolyData* drawn = curve();
    if (drawn && drawn->GetPoints()) {
        vtkPoints* samples = drawn->GetPoints();
        const vtkIdType n = samples->GetNumberOfPoints();
        for (std::size_t k = 0; k < dragSegment_.size(); ++k) {
            if (dragSegment_[k] < n)
                samples->SetPoint(dragSegment_[k], dragStart_[k].data());
        }
        if (dragWraps_ && n > 1)
            samples->SetPoint(n - 1, samples->GetPoint(0));
        markCurveModified();
        render();
    }
    resetDrag();
}

// Writes recorded positions back into the samples. It refuses, with the curve untouched, if the
// control points were replaced or cleared since, as either raises revision_.
bool CropSpline::applySegmentAdjustment(std::uint64_t revision, const std::vector<std::int64_t>& indices,
                                        const std::vector<Point>& positions)
{
    if (revision != revision_ || indices.size() != positions.size() || !functionSource)
        return false;
    vtkPolyData* drawn = curve();
    if (!drawn || !drawn->GetPoints())
        return false;
    vtkPoints* samples = drawn->GetPoints();
    const vtkIdType n = samples->GetNumberOfPoints();
    // All indices are checked before the first write, so a refused adjustment is not applied in
    // part.
    for (std::int64_t idx : indices) {
        if (idx < 0 || idx >= n)
            return false;
    }
    // Tested before the writes: if sample 0 is among the indices, it no longer matches the last
    // sample afterwards and the loop would pass for an open one.
    const bool wraps = closed_ && n >= 2 && lastRepeatsFirst(samples);
    for (std::size_t k = 0; k < indices.size(); ++k)
        samples->SetPoint(static_cast<vtkIdType>(indices[k]), positions[k].data());
    if (wraps)
        samples->SetPoint(n - 1, samples->GetPoint(0));
    markCurveModified();
    render();
    return true;
}
