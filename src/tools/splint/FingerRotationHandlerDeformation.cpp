// The segment map of the rotation handler and its mirror on the body preview.

#include "tools/splint/FingerRotationHandler.h"

#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/splint/FingerRotationSelectionHandler.h"
#include "tools/splint/FingerRotationToolContext.h"
#include "tools/splint/geometry/FingerSegmentGeometry.h"
#include "viewport/BodyPreviewLayer.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Null when the layer is missing, switched off or has no points; callers then skip the preview and
// work on the mesh alone.
vtkPolyData* availablePreview(const FingerRotationToolContext* context)
{
    BodyPreviewLayer* layer = context ? context->bodyPreview : nullptr;
    if (!layer || !layer->active || !layer->polyData || layer->polyData->GetNumberOfPoints() == 0)
        return nullptr;
    return layer->polyData;
}

/// The preview's normals when they are complete (one per point).
vtkDataArray* completeNormals(vtkPolyData* polyData)
{
    vtkDataArray* normals = polyData->GetPointData()->GetNormals();
    return normals && normals->GetNumberOfTuples() == polyData->GetNumberOfPoints() ? normals : nullptr;
}

bool finiteAngles(const FingerRotationSegment& segment)
{
    return std::all_of(
        segment.angles.begin(), segment.angles.end(), [](double a) { return std::isfinite(a); });
}

// SetPoint and SetTuple do not advance VTK's modification times, so without these calls the new
// positions might not be drawn. It dereferences the layer unchecked, so call it only with a
// preview obtained from availablePreview.
void markPreviewChanged(const FingerRotationToolContext* context, vtkPolyData* preview, bool normals)
{
    preview->GetPoints()->Modified();
    if (normals && preview->GetPointData()->GetNormals())
        preview->GetPointData()->GetNormals()->Modified();
    preview->Modified();
    if (context->bodyPreview->mapper)
        context->bodyPreview->mapper->Modified();
}

} // namespace

// Rebuilds the point-to-cell links only when the mesh, its polygon array or that array's
// modification time has changed. Moving points changes none of these, so the updates of a drag
// share one build. With `justBuilt` the links are taken as present and only the key is stored.
void FingerRotationHandler::ensureLinks(vtkPolyData* mesh, bool justBuilt)
{
    vtkCellArray* polys = mesh->GetPolys();
    const unsigned long time = polys ? static_cast<unsigned long>(polys->GetMTime()) : 0UL;
    if (linkedMesh_ == mesh && linkedPolys_ == polys && linkedPolysTime_ == time)
        return;
    if (!justBuilt)
        mesh->BuildLinks();
    linkedMesh_ = mesh;
    linkedPolys_ = polys;
    linkedPolysTime_ = time;
}

// Brings the segment map in line with the regions: outdated segments go, missing ones are built,
// and the rest keep their angles. Only new segments get fresh preview lists.
void FingerRotationHandler::rebuildSegments(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !selectionHandler_)
        return;
    ensureLinks(mesh);
    const auto& regions = selectionHandler_->regions();
    std::unordered_map<int, std::vector<vtkIdType>> moving;
    for (const SegmentRegion& region : regions)
        moving[region.id] = selectionHandler_->rotationVertexIds(region.id);
    for (auto it = segments_.begin(); it != segments_.end();) {
        auto found = moving.find(it->first);
        // A segment stays only while its rest points and weights match the number of movable
        // vertices. If a region grows from 120 to 130 such vertices, its segment is erased here
        // and built anew below, with its angles starting over.
        const bool keep = found != moving.end() && it->second.regionRestPoints.size() == found->second.size()
            && it->second.regionWeights.size() == found->second.size();
        it = keep ? std::next(it) : segments_.erase(it);
    }
    // Tests the region list, not the segments: a region that is still listed but has no movable
    // vertices stays active, and activeSegment returns null for it.
    if (!moving.count(activeSegmentId_))
        activeSegmentId_ = -1;
    for (const SegmentRegion& region : regions) {
        const auto& ids = moving[region.id];
        if (segments_.count(region.id) || ids.empty())
            continue;
        FingerRotationSegment segment = splint::buildFingerRotationSegment(mesh, ids);
        ensureLinks(mesh, true); // the kernel has built them
        buildPreviewLists(mesh, segment);
        segments_.emplace(region.id, std::move(segment));
    }
    // The map is unordered, so with several segments it is unspecified which one becomes active.
    if (activeSegmentId_ == -1 && !segments_.empty())
        activeSegmentId_ = segments_.begin()->first;
}

// Declares the current shape to be the rest shape without moving a point. displayAngles is left
// alone, so the user goes on seeing the total.
void FingerRotationHandler::rebaseSegments()
{
    vtkPolyData* mesh = meshPolyData();
    if (!selectionHandler_ || !mesh || mesh->GetNumberOfPoints() == 0)
        return;
    rebuildSegments(mesh);
    for (const SegmentRegion& region : selectionHandler_->regions()) {
        auto it = segments_.find(region.id);
        if (it == segments_.end())
            continue;
        FingerRotationSegment& segment = it->second;
        captureRestPoints(segment, mesh, nullptr);
        capturePreviewRest(segment);
        // The rest points now contain the rotation, so keeping the angles would apply it twice.
        // After a 30° drag the rest points stand at 30° with `angles` at 0, and a further 10°
        // turns the segment by 10°, not 40°.
        segment.angles = {0.0, 0.0, 0.0};
        // The joint is located again from the vertices as they now lie.
        segment.pivot = splint::segmentPivot(mesh, segment.regionVertexIds);
    }
}

void FingerRotationHandler::captureRestPoints(
    FingerRotationSegment& segment, vtkPolyData* mesh, std::vector<vtkIdType>* changed)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    // Keeps the list parallel to regionVertexIds; an id outside the mesh leaves its slot as it
    // was, so the later indices do not shift.
    segment.regionRestPoints.resize(segment.regionVertexIds.size(), {0.0, 0.0, 0.0});
    for (std::size_t j = 0; j < segment.regionVertexIds.size(); ++j) {
        const vtkIdType id = segment.regionVertexIds[j];
        if (id < 0 || id >= n)
            continue;
        mesh->GetPoint(id, segment.regionRestPoints[j].data());
        if (changed)
            changed->push_back(id);
    }
    for (BandVertex& b : segment.bandVertices) {
        if (b.vertexId < 0 || b.vertexId >= n)
            continue;
        mesh->GetPoint(b.vertexId, b.restPoint.data());
        if (changed)
            changed->push_back(b.vertexId);
    }
}

// Expects the points to be in their final place already. Without float normals or ids it does
// nothing.
void FingerRotationHandler::recomputeMeshNormals(vtkPolyData* mesh, const std::vector<vtkIdType>& ids)
{
    auto* normals = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetNormals());
    if (!normals || ids.empty())
        return;
    // The links must be current, because the normals around a vertex are gathered through the
    // cells that share it.
    ensureLinks(mesh);
    splint::recomputeNormalsAround(mesh, normals, ids);
}

// Deforms the mesh and preview for the active segment's present angles; drags and typed angles
// both end here. The points are written before the normals, which are computed from them.
void FingerRotationHandler::applyActiveSegmentRotation()
{
    FingerRotationSegment* segment = activeSegment();
    vtkPolyData* mesh = meshPolyData();
    if (!segment || !selectionHandler_ || !mesh || mesh->GetNumberOfPoints() == 0)
        return;
    splint::applySegmentRotation(*segment, mesh->GetPoints());
    applyRotationToPreview(*segment);
    // Band vertices move too, so their normals need the same update as those of the region.
    std::vector<vtkIdType> changed = segment->regionVertexIds;
    changed.reserve(changed.size() + segment->bandVertices.size());
    for (const BandVertex& b : segment->bandVertices)
        changed.push_back(b.vertexId);
    mesh->GetPoints()->Modified();
    recomputeMeshNormals(mesh, changed);
    mesh->Modified();
    render();
}

// Maps each preview point to its nearest mesh vertex, so that the preview can take over that
// vertex's weight. Returns false when there is no preview or no mesh to map to.
bool FingerRotationHandler::ensurePreviewMap(vtkPolyData* mesh)
{
    vtkPolyData* preview = availablePreview(context_);
    if (!preview || !mesh || mesh->GetNumberOfPoints() == 0)
        return false;
    // The key is the preview pointer and the two point counts, not the positions. The map
    // therefore survives deformations, and the search is not repeated for each new segment.
    if (previewMapSource_ == preview
        && static_cast<vtkIdType>(previewToMesh_.size()) == preview->GetNumberOfPoints()
        && previewMapMeshPoints_ == mesh->GetNumberOfPoints())
        return true;
    splint::ensureFloatNormals(preview);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    previewToMesh_.resize(static_cast<std::size_t>(preview->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < preview->GetNumberOfPoints(); ++i)
        previewToMesh_[static_cast<std::size_t>(i)] = locator->FindClosestPoint(preview->GetPoint(i));
    previewMapSource_ = preview;
    previewMapMeshPoints_ = mesh->GetNumberOfPoints();
    return true;
}

// Selects the preview points that follow this segment and stores their rest state. The lists are
// cleared first, so without a preview they stay empty and the other preview methods skip the
// segment.
void FingerRotationHandler::buildPreviewLists(vtkPolyData* mesh, FingerRotationSegment& segment)
{
    segment.previewVertexIds.clear();
    segment.previewRestPoints.clear();
    segment.previewRestNormals.clear();
    segment.previewWeights.clear();
    vtkPolyData* preview = availablePreview(context_);
    if (!preview || !ensurePreviewMap(mesh))
        return;
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::unordered_map<vtkIdType, double> weight;
    for (std::size_t j = 0; j < segment.regionVertexIds.size(); ++j) {
        const vtkIdType id = segment.regionVertexIds[j];
        // A region vertex without a stored weight moves fully.
        if (id >= 0 && id < n)
            weight[id] = j < segment.regionWeights.size() ? segment.regionWeights[j] : 1.0;
    }
    for (const BandVertex& b : segment.bandVertices) {
        if (b.vertexId < 0 || b.vertexId >= n)
            continue;
        // A vertex not seen before starts at 0 here, and the larger weight wins: 0.4 from the
        // region and 0.7 from the band give 0.7.
        double& w = weight[b.vertexId];
        w = std::max(w, b.weight);
    }
    vtkDataArray* normals = completeNormals(preview);
    for (std::size_t i = 0; i < previewToMesh_.size(); ++i) {
        auto it = weight.find(previewToMesh_[i]);
        // Points that belong to no moving vertex, or would hardly move, are left out, which keeps
        // the work per drag update small.
        if (it == weight.end() || it->second <= 1e-4)
            continue;
        const auto pid = static_cast<vtkIdType>(i);
        segment.previewVertexIds.push_back(pid);
        std::array<double, 3> p;
        preview->GetPoint(pid, p.data());
        segment.previewRestPoints.push_back(p);
        segment.previewWeights.push_back(it->second);
        // The presence of normals does not change during the loop, so previewRestNormals ends up
        // either empty or as long as the id list; the other methods rely on comparing these two
        // sizes.
        if (normals) {
            std::array<double, 3> nrm;
            normals->GetTuple(pid, nrm.data());
            segment.previewRestNormals.push_back(nrm);
        }
    }
}

// Works from the stored rest points, not from the current positions, so repeated calls during a
// drag do not add up. Angles that are not finite leave the preview unchanged.
void FingerRotationHandler::applyRotationToPreview(const FingerRotationSegment& segment)
{
    vtkPolyData* preview = availablePreview(context_);
    if (segment.previewVertexIds.empty() || !preview || !finiteAngles(segment))
        return;
    vtkDataArray* normals = completeNormals(preview);
    // Without one rest normal per listed point, only the positions are rotated.
    if (normals && segment.previewRestNormals.size() != segment.previewVertexIds.size())
        normals = nullptr;
    const vtkIdType n = preview->GetNumberOfPoints();
    const auto& c = segment.pivot;
    for (std::size_t i = 0; i < segment.previewVertexIds.size(); ++i) {
        const vtkIdType id = segment.previewVertexIds[i];
        if (id < 0 || id >= n || i >= segment.previewRestPoints.size() || i >= segment.previewWeights.size())
            continue;
        const double w = segment.previewWeights[i];
        const auto& rest = segment.previewRestPoints[i];
        // The rotation is about the pivot, so the offset from it is turned and the pivot added
        // back. With the pivot at (10,0,0), a rest point (12,0,0) goes in as (2,0,0).
        const auto r = splint::rotateWeighted(segment, w, {rest[0] - c[0], rest[1] - c[1], rest[2] - c[2]});
        preview->GetPoints()->SetPoint(id, c[0] + r[0], c[1] + r[1], c[2] + r[2]);
        if (normals) {
            // A normal is a direction, so it is turned without the pivot offset.
            const auto nr = splint::rotateWeighted(segment, w, segment.previewRestNormals[i]);
            normals->SetTuple(id, nr.data());
        }
    }
    markPreviewChanged(context_, preview, normals != nullptr);
}

// Reads the preview's current positions and normals back into the rest lists. When angles are
// about to be cleared it must run after applyRotationToPreview, or the rest state would lack the
// last rotation. Ids and weights stay as they are.
void FingerRotationHandler::capturePreviewRest(FingerRotationSegment& segment)
{
    vtkPolyData* preview = availablePreview(context_);
    if (segment.previewVertexIds.empty() || !preview)
        return;
    vtkDataArray* normals = completeNormals(preview);
    const bool withNormals = normals && segment.previewRestNormals.size() == segment.previewVertexIds.size();
    const vtkIdType n = preview->GetNumberOfPoints();
    for (std::size_t i = 0; i < segment.previewVertexIds.size() && i < segment.previewRestPoints.size();
         ++i) {
        const vtkIdType id = segment.previewVertexIds[i];
        if (id < 0 || id >= n)
            continue;
        preview->GetPoint(id, segment.previewRestPoints[i].data());
        if (withNormals)
            normals->GetTuple(id, segment.previewRestNormals[i].data());
    }
}

// Puts the listed preview points of all segments, not just the active one, back to their rest
// state. Undo, redo and reset call it after replacing the segment map, whose rest points then
// match the restored mesh.
void FingerRotationHandler::restorePreviewFromRest()
{
    vtkPolyData* preview = availablePreview(context_);
    if (!preview)
        return;
    vtkDataArray* normals = completeNormals(preview);
    const vtkIdType n = preview->GetNumberOfPoints();
    bool written = false;
    for (const auto& [id, segment] : segments_) {
        (void)id;
        const bool withNormals
            = normals && segment.previewRestNormals.size() == segment.previewVertexIds.size();
        for (std::size_t i = 0; i < segment.previewVertexIds.size() && i < segment.previewRestPoints.size();
             ++i) {
            const vtkIdType pid = segment.previewVertexIds[i];
            if (pid < 0 || pid >= n)
                continue;
            preview->GetPoints()->SetPoint(pid, segment.previewRestPoints[i].data());
            if (withNormals)
                normals->SetTuple(pid, segment.previewRestNormals[i].data());
            written = true;
        }
    }
    // With nothing written the preview is not marked as changed.
    if (written)
        markPreviewChanged(context_, preview, true);
}
