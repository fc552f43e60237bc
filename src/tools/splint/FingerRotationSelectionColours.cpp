// Painting of the segment regions into the scan's point colours.

#include "tools/splint/FingerRotationSelectionHandler.h"

#include "scene/Mesh.h"

#include <vtkActor.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// SetTypedTuple writes into the array without raising its modification time, so a painted change
// would not reach the display by itself. Array, point data and poly data are therefore all marked
// once after a batch of writes.
void markColoursChanged(vtkPolyData* polyData, vtkUnsignedCharArray* colours)
{
    colours->DataChanged();
    colours->Modified();
    polyData->GetPointData()->Modified();
    polyData->Modified();
}

} // namespace

const std::array<std::array<unsigned char, 3>, 6>& FingerRotationSelectionHandler::segmentPalette()
{
    static const std::array<std::array<unsigned char, 3>, 6> palette {
        {{45, 212, 191}, {59, 130, 246}, {249, 115, 22}, {248, 113, 113}, {16, 185, 129}, {168, 85, 247}}};
    return palette;
}

std::array<unsigned char, 3> FingerRotationSelectionHandler::meshBaseColour() const
{
    Mesh* m = mesh();
    if (!m || !m->actor)
        return {255, 255, 255};
    double rgb[3];
    m->actor->GetProperty()->GetColor(rgb);
    std::array<unsigned char, 3> out;
    // Clamping keeps an out-of-range component from wrapping in the cast; 0.5 gives 127.5, which
    // lround takes to 128.
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = static_cast<unsigned char>(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255.0));
    return out;
}

vtkUnsignedCharArray* FingerRotationSelectionHandler::writableColours() const
{
    Mesh* m = mesh();
    if (!m || !m->polyData || m->polyData->GetNumberOfPoints() == 0)
        return nullptr;
    auto* colours = vtkUnsignedCharArray::SafeDownCast(m->polyData->GetPointData()->GetScalars());
    // Demanding one tuple per point lets callers use a mesh point id directly as a tuple index
    // once it is checked against the tuple count.
    if (!colours || colours->GetNumberOfComponents() != 3
        || colours->GetNumberOfTuples() != m->polyData->GetNumberOfPoints())
        return nullptr;
    return colours;
}

// The saved copy counts only while its size fits the current mesh. After a change of point count
// it is ignored, and saveScanColours may then take a new one.
bool FingerRotationSelectionHandler::savedColoursMatch() const
{
    Mesh* m = mesh();
    return savedColours_ && m && m->polyData && savedColours_->GetNumberOfComponents() == 3
        && savedColours_->GetNumberOfTuples() == m->polyData->GetNumberOfPoints();
}

void FingerRotationSelectionHandler::ensurePointColours()
{
    Mesh* m = mesh();
    if (!m || !m->polyData || m->polyData->GetNumberOfPoints() == 0)
        return;
    vtkPointData* pointData = m->polyData->GetPointData();
    vtkDataArray* scalars = pointData->GetScalars();
    // An unsigned-char array already in place is kept whatever its component count, so the scan's
    // own colours are not overwritten with the base colour.
    if (vtkUnsignedCharArray::SafeDownCast(scalars))
        return;
    // Scalars of another type would be dropped by SetScalars: keep them to
    // hand them back when the step ends.
    if (scalars)
        replacedScalars_ = scalars;
    const vtkIdType n = m->polyData->GetNumberOfPoints();
    const auto base = meshBaseColour();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(n);
    // Every point starts in the actor's colour, so vertices outside all regions keep the look the
    // mesh had with that plain colour.
    for (vtkIdType i = 0; i < n; ++i)
        colours->SetTypedTuple(i, base.data());
    pointData->SetScalars(colours);
    // This second reference keeps the painted array alive while the scan's original scalars are
    // the active ones between two step entries.
    regionColours_ = colours;
    markColoursChanged(m->polyData, colours);
}

void FingerRotationSelectionHandler::saveScanColours()
{
    Mesh* m = mesh();
    if (!m || !m->polyData)
        return;
    auto* colours = vtkUnsignedCharArray::SafeDownCast(m->polyData->GetPointData()->GetScalars());
    // A copy that still fits is never replaced: by then the active array may hold region paint,
    // and copying it again would store that paint as the scan's own colours.
    if (!colours || colours->GetNumberOfComponents() != 3 || savedColoursMatch())
        return;
    savedColours_ = vtkSmartPointer<vtkUnsignedCharArray>::New();
    savedColours_->DeepCopy(colours);
}

void FingerRotationSelectionHandler::restoreVertexColours(const std::vector<vtkIdType>& ids)
{
    vtkUnsignedCharArray* colours = writableColours();
    if (ids.empty() || !colours)
        return;
    const vtkIdType n = colours->GetNumberOfTuples();
    const bool useSaved = savedColoursMatch();
    const auto base = meshBaseColour();
    for (vtkIdType id : ids) {
        if (id < 0 || id >= n)
            continue;
        // The base colour is the fallback and stays in rgb only when no saved copy fits the mesh.
        unsigned char rgb[3] = {base[0], base[1], base[2]};
        if (useSaved)
            savedColours_->GetTypedTuple(id, rgb);
        colours->SetTypedTuple(id, rgb);
    }
    markColoursChanged(mesh()->polyData, colours);
}

void FingerRotationSelectionHandler::paintVertices(
    const std::vector<vtkIdType>& ids, const std::array<unsigned char, 3>& colour)
{
    vtkUnsignedCharArray* colours = writableColours();
    if (!colours)
        return;
    const vtkIdType n = colours->GetNumberOfTuples();
    for (vtkIdType id : ids)
        if (id >= 0 && id < n)
            colours->SetTypedTuple(id, colour.data());
    markColoursChanged(mesh()->polyData, colours);
}

void FingerRotationSelectionHandler::paintAllRegions()
{
    if (regions_.empty())
        return;
    // Back at step entry after the scan's own scalars were handed back.
    Mesh* m = mesh();
    // The swap happens only if the original scalars are still the active ones, so an array that
    // something else has set since then is not displaced.
    if (m && m->polyData && regionColours_ && replacedScalars_
        && m->polyData->GetPointData()->GetScalars() == replacedScalars_
        && regionColours_->GetNumberOfTuples() == m->polyData->GetNumberOfPoints())
        m->polyData->GetPointData()->SetScalars(regionColours_);
    vtkUnsignedCharArray* colours = writableColours();
    if (!colours)
        return;
    const vtkIdType n = colours->GetNumberOfTuples();
    // Regions are painted in list order, so a vertex held by two regions ends up in the colour of
    // the later one.
    for (const SegmentRegion& region : regions_)
        for (vtkIdType id : region.vertexIds)
            if (id >= 0 && id < n)
                colours->SetTypedTuple(id, region.colour.data());
    markColoursChanged(m->polyData, colours);
    render();
}

void FingerRotationSelectionHandler::restoreScanColours()
{
    vtkUnsignedCharArray* colours = writableColours();
    if (regions_.empty() || !colours || !savedColoursMatch())
        return;
    const vtkIdType n = colours->GetNumberOfTuples();
    // The set reduces a vertex shared by several regions to a single write.
    std::unordered_set<vtkIdType> ids;
    for (const SegmentRegion& region : regions_)
        for (vtkIdType id : region.vertexIds)
            if (id >= 0 && id < n)
                ids.insert(id);
    unsigned char rgb[3];
    for (vtkIdType id : ids) {
        savedColours_->GetTypedTuple(id, rgb);
        colours->SetTypedTuple(id, rgb);
    }
    markColoursChanged(mesh()->polyData, colours);
    // The colour array has to be cleaned while it is still the active one, because writableColours
    // looks only at the active scalars; swapping first would leave the paint in it.
    reinstateReplacedScalars();
    render();
}

void FingerRotationSelectionHandler::reinstateReplacedScalars()
{
    Mesh* m = mesh();
    if (!replacedScalars_ || !m || !m->polyData)
        return;
    // Scalars need one tuple per point, so originals that no longer fit the mesh are not put back.
    if (replacedScalars_->GetNumberOfTuples() == m->polyData->GetNumberOfPoints()) {
        m->polyData->GetPointData()->SetScalars(replacedScalars_);
        m->polyData->GetPointData()->Modified();
        m->polyData->Modified();
    }
}
