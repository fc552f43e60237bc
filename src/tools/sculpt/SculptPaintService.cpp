/*
 * Paints a per-point mask held by a brush from points picked on a mesh, and shows that mask
 * through the mesh's mapper. A dab first passes a spacing test, then gets a current locator, a
 * mask sized to the mesh and a list of sample points; it changes the mask values in reach and
 * pushes them to the display. The brush's mask is the master copy, and the arrays on the polydata
 * only serve drawing. A value of 0.5 or more counts as painted in the colour blend, the lookup
 * table and the regions alike. Regions follow the mask only when rebuildRegions runs.
 */
#include "tools/sculpt/SculptPaintService.h"

#include "scene/Mesh.h"
#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptSpatialIndex.h"

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

constexpr const char* kMaskArray = "sculptPaintMask";
constexpr const char* kDisplayArray = "sculptPaintDisplay";
// With size 10, a dab less than 1.6 from the last recorded one is skipped, and a long move is
// sampled about every 2.5. Both are well below the reach of 10, so neighbouring dabs overlap.
constexpr double kDabSpacing = 0.16; ///< fraction of the size below which a dab is skipped
constexpr double kSampleSpacing = 0.25; ///< fraction of the size between samples of a long move
/// Most samples along one move: a jump across the whole scan with a fine
/// brush would otherwise look up millions of points between two dabs.
constexpr int kMaxMoveSamples = 4096;

double distance(const double a[3], const std::array<double, 3>& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The display array is excluded by name, since it has the same type and shape as a scan's colours.
// Taken as a source, it would feed painted colours back into the blend, and unpainting could not
// bring the scan's colour back.
bool isColourArray(vtkDataArray* array, vtkIdType n)
{
    auto* colours = vtkUnsignedCharArray::SafeDownCast(array);
    if (!colours || colours->GetNumberOfTuples() != n)
        return false;
    const int c = colours->GetNumberOfComponents();
    return (c == 3 || c == 4) && !(colours->GetName() && std::string(colours->GetName()) == kDisplayArray);
}

// Keeps the values of ids that exist in both sizes and gives new ids 0. Only the count is
// compared, so a different mesh with the same number of points inherits the old values.
void resizeMask(Brush& brush, vtkIdType n)
{
    if (brush.mask.size() != static_cast<std::size_t>(n))
        brush.mask.resize(static_cast<std::size_t>(n), 0.0f);
}

// The array must have at least as many values as the mask, as the copy has no bound of its own;
// callers compare or set both sizes first.
void copyMaskInto(const Brush& brush, vtkFloatArray* maskArray)
{
    std::copy(brush.mask.begin(), brush.mask.end(), maskArray->GetPointer(0));
    maskArray->Modified();
}

} // namespace

vtkFloatArray* ensureMaskArray(vtkPolyData* polyData, vtkIdType n)
{
    if (!polyData || n < 0)
        return nullptr;
    vtkPointData* pd = polyData->GetPointData();
    if (auto* existing = vtkFloatArray::SafeDownCast(pd->GetArray(kMaskArray));
        existing && existing->GetNumberOfTuples() == n && existing->GetNumberOfComponents() == 1)
        return existing;
    auto mask = vtkSmartPointer<vtkFloatArray>::New();
    mask->SetName(kMaskArray);
    mask->SetNumberOfComponents(1);
    mask->SetNumberOfTuples(n);
    mask->FillValue(0.0f);
    pd->RemoveArray(kMaskArray);
    pd->AddArray(mask);
    // The point data holds its own reference from AddArray, so the raw pointer stays valid after
    // the local smart pointer is gone, until the array is removed there.
    return mask;
}

vtkUnsignedCharArray* findSourceColours(vtkPolyData* polyData, vtkIdType n)
{
    if (!polyData || n <= 0)
        return nullptr;
    vtkPointData* pd = polyData->GetPointData();
    if (isColourArray(pd->GetScalars(), n))
        return vtkUnsignedCharArray::SafeDownCast(pd->GetScalars());
    for (int i = 0; i < pd->GetNumberOfArrays(); ++i) {
        if (isColourArray(pd->GetArray(i), n))
            return vtkUnsignedCharArray::SafeDownCast(pd->GetArray(i));
    }
    return nullptr;
}

vtkUnsignedCharArray* ensureDisplayArray(vtkPolyData* polyData, vtkIdType n, bool& created)
{
    created = false;
    if (!polyData || n < 1)
        return nullptr;
    vtkPointData* pd = polyData->GetPointData();
    if (vtkDataArray* existing = pd->GetArray(kDisplayArray)) {
        auto* colours = vtkUnsignedCharArray::SafeDownCast(existing);
        if (colours && colours->GetNumberOfComponents() == 3 && colours->GetNumberOfTuples() == n)
            return colours;
        pd->RemoveArray(kDisplayArray);
    }
    // The new tuples are not initialised, which is why `created` is reported: the caller has to
    // fill them before they are drawn.
    auto display = vtkSmartPointer<vtkUnsignedCharArray>::New();
    display->SetName(kDisplayArray);
    display->SetNumberOfComponents(3);
    display->SetNumberOfTuples(n);
    pd->AddArray(display);
    created = true;
    return display;
}

void smoothMaskPass(
    const std::vector<vtkIdType>& vertexIds, vtkPolyData* polyData, Brush& brush, double lambda)
{
    if (!polyData)
        return;
    const auto n = static_cast<vtkIdType>(brush.mask.size());
    vtkNew<vtkIdList> cells;
    vtkNew<vtkIdList> cellPoints;
    // New values are collected here and written after the loop, so every mean is taken from the
    // values before the pass and the order of `vertexIds` has no effect.
    std::vector<std::pair<vtkIdType, float>> updates;
    updates.reserve(vertexIds.size());
    for (vtkIdType v : vertexIds) {
        if (v < 0 || v >= n || v >= polyData->GetNumberOfPoints())
            continue;
        polyData->GetPointCells(v, cells); // builds the links when missing
        double sum = 0.0;
        vtkIdType count = 0;
        for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
            polyData->GetCellPoints(cells->GetId(c), cellPoints);
            for (vtkIdType i = 0; i < cellPoints->GetNumberOfIds(); ++i) {
                const vtkIdType u = cellPoints->GetId(i);
                if (u == v || u < 0 || u >= n)
                    continue;
                sum += brush.mask[static_cast<std::size_t>(u)];
                ++count;
            }
        }
        if (count == 0)
            continue;
        const double m = brush.mask[static_cast<std::size_t>(v)];
        // With m = 1, a neighbour mean of 0.5 and lambda 0.6 the result is 0.7. A negative lambda
        // moves away from the mean: -0.63 gives 1.315, so values may leave the range 0 to 1.
        updates.emplace_back(v, static_cast<float>(m + lambda * (sum / static_cast<double>(count) - m)));
    }
    for (const auto& [v, value] : updates)
        brush.mask[static_cast<std::size_t>(v)] = value;
}

// ---- strokes and the locator --------------------------------------------------------------

void SculptPaintService::beginStroke(Brush* brush)
{
    currentBrush_ = brush;
    hasLastDab_ = false;
}

void SculptPaintService::endStroke(Brush* brush)
{
    if (brush == currentBrush_)
        currentBrush_ = nullptr;
    // Forgetting the last dab keeps the next stroke from being joined to this one by samples
    // across the gap.
    hasLastDab_ = false;
}

void SculptPaintService::setLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticPointLocator> locator)
{
    if (!polyData || !polyData->GetPoints() || !locator)
        return;
    locator_ = std::move(locator);
    locatorPolyData_ = polyData;
    // The time is taken from the points, not the polydata, so changes to the mask or colour arrays
    // do not make the locator stale; modified coordinates do.
    locatorPointsTime_ = polyData->GetPoints()->GetMTime();
}

bool SculptPaintService::hasLocatorFor(vtkPolyData* polyData) const
{
    return locator_ && polyData && polyData == locatorPolyData_ && polyData->GetPoints()
        && polyData->GetPoints()->GetMTime() == locatorPointsTime_;
}

void SculptPaintService::ensureLocator(vtkPolyData* polyData)
{
    if (hasLocatorFor(polyData))
        return;
    // On refusal the previous locator stays installed, so callers must ask hasLocatorFor again
    // before querying.
    auto fresh = buildPointLocator(polyData);
    if (!fresh)
        return;
    polyData->BuildLinks();
    setLocator(polyData, std::move(fresh));
}

// Needs `locator_` and `idList_` to be set, which beginDab does before it returns true. Samples
// overlap, so f can be called several times for the same id and must either tolerate repeats or
// filter them.
template <typename F>
void SculptPaintService::forEachPointInReach(
    const std::vector<std::array<double, 3>>& samples, double radius, vtkIdType n, F&& f)
{
    for (const auto& s : samples) {
        idList_->Reset();
        locator_->FindPointsWithinRadius(radius, s.data(), idList_);
        for (vtkIdType i = 0; i < idList_->GetNumberOfIds(); ++i) {
            const vtkIdType id = idList_->GetId(i);
            if (id >= 0 && id < n)
                f(id);
        }
    }
}

void SculptPaintService::recordDab(Brush* brush, const double p[3])
{
    lastDab_ = {p[0], p[1], p[2]};
    lastDabBrush_ = brush;
    hasLastDab_ = true;
}

bool SculptPaintService::beginDab(Mesh* mesh, Brush* brush, const double p[3], vtkFloatArray*& maskArray,
    std::vector<std::array<double, 3>>& samples)
{
    if (!mesh || !brush || !sculptDabUsable(brush->size, p))
        return false;
    // A dab may arrive with a brush other than the one beginStroke was given; it then starts
    // afresh instead of continuing the earlier brush's path.
    if (brush != currentBrush_) {
        currentBrush_ = brush;
        hasLastDab_ = false;
    }
    vtkPolyData* polyData = mesh->polyData;
    if (!polyData || !polyData->GetPoints())
        return false;
    const double size = brush->size;
    const bool continues = hasLastDab_ && brush == lastDabBrush_;
    // Skipped dabs are not recorded, so the distance is measured from the last accepted one and a
    // slow drag still paints. With size 10, picks at 1 and 2 from it are skipped and accepted in
    // turn.
    if (continues && distance(p, lastDab_) < kDabSpacing * size)
        return false;
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n <= 0)
        return false;
    ensureLocator(polyData);
    // A mesh buildPointLocator refuses keeps the locator of the one before,
    // which must not answer for it.
    if (!hasLocatorFor(polyData))
        return false;
    resizeMask(*brush, n);
    maskArray = ensureMaskArray(polyData, n);
    if (!maskArray)
        return false;
    // Runs on each accepted dab, so that `displayColours_` is settled before pushMask uses it to
    // choose between blending colours and filling the mask array.
    applyBrushDisplay(mesh, brush);
    if (!idList_)
        idList_ = vtkSmartPointer<vtkIdList>::New();

    samples.clear();
    if (continues) {
        // Fill a long move with surface points so a fast drag leaves no gap.
        const double d[3] = {p[0] - lastDab_[0], p[1] - lastDab_[1], p[2] - lastDab_[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double step = std::max(0.001, kSampleSpacing * size);
        // The lower bound of 1 avoids a division by zero in the loop below. With size 10 and a
        // move of 9, 9 / 2.5 = 3.6 rounds up to 4 samples, 2.25 apart.
        const int m = static_cast<int>(std::clamp(std::ceil(length / step), 1.0, double(kMaxMoveSamples)));
        // Starts at 1 because the previous dab already covered its own position; i = m lands on
        // the new pick. Each position on the straight line is replaced by the nearest mesh point,
        // as the line can leave a curved surface.
        for (int i = 1; i <= m; ++i) {
            const double f = static_cast<double>(i) / m;
            const double q[3] = {lastDab_[0] + f * d[0], lastDab_[1] + f * d[1], lastDab_[2] + f * d[2]};
            const vtkIdType closest = locator_->FindClosestPoint(q);
            if (closest < 0 || closest >= n)
                continue;
            std::array<double, 3> s {};
            polyData->GetPoint(closest, s.data());
            samples.push_back(s);
        }
    }
    // Covers the first dab of a stroke, and a move for which no closest point was found: the
    // picked point is used as it is.
    if (samples.empty())
        samples.push_back({p[0], p[1], p[2]});
    return true;
}

void SculptPaintService::paintDab(Mesh* mesh, Brush* brush, double x, double y, double z)
{
    const double p[3] = {x, y, z};
    vtkFloatArray* maskArray = nullptr;
    std::vector<std::array<double, 3>> samples;
    if (!beginDab(mesh, brush, p, maskArray, samples))
        return;
    const auto n = static_cast<vtkIdType>(brush->mask.size());
    bool changed = false;
    forEachPointInReach(samples, brush->size, n, [&](vtkIdType id) {
        brush->mask[static_cast<std::size_t>(id)] = 1.0f;
        changed = true;
    });
    // Must come after beginDab, which still needs the previous position to lay out the samples. It
    // is recorded even if no point was in reach, so the next move continues from here.
    recordDab(brush, p);
    if (changed)
        pushMask(brush, maskArray, n);
}

void SculptPaintService::softenDab(Mesh* mesh, Brush* brush, double x, double y, double z)
{
    const double p[3] = {x, y, z};
    vtkFloatArray* maskArray = nullptr;
    std::vector<std::array<double, 3>> samples;
    if (!beginDab(mesh, brush, p, maskArray, samples))
        return;
    const auto n = static_cast<vtkIdType>(brush->mask.size());
    std::unordered_set<vtkIdType> seen;
    std::vector<vtkIdType> reach;
    forEachPointInReach(samples, brush->size, n, [&](vtkIdType id) {
        // Overlapping samples report the same id repeatedly; the set keeps one entry each, so a
        // pass does not compute the same update several times.
        if (seen.insert(id).second)
            reach.push_back(id);
    });
    recordDab(brush, p);
    if (reach.empty())
        return;
    // Taubin-style pairs: shrink then inflate, so the edge softens without
    // the painted area shrinking as a whole.
    for (double lambda : {0.6, -0.63, 0.6, -0.63})
        smoothMaskPass(reach, mesh->polyData, *brush, lambda);
    pushMask(brush, maskArray, n);
}

// The result is at most one region, even if the painted area is in separate patches. The early
// returns leave the old regions as they are, whereas a mask with nothing painted clears them.
void SculptPaintService::rebuildRegions(Mesh* mesh, Brush* brush)
{
    if (!mesh || !brush || !mesh->polyData || !mesh->polyData->GetPoints())
        return;
    vtkPolyData* polyData = mesh->polyData;
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n <= 0)
        return;
    resizeMask(*brush, n);
    PaintedRegion region;
    double sum[3] = {0.0, 0.0, 0.0};
    for (vtkIdType id = 0; id < n; ++id) {
        if (brush->mask[static_cast<std::size_t>(id)] < 0.5f)
            continue;
        region.ids.push_back(id);
        double q[3];
        polyData->GetPoint(id, q);
        sum[0] += q[0];
        sum[1] += q[1];
        sum[2] += q[2];
    }
    brush->regions.clear();
    if (region.ids.empty())
        return;
    // The centre is the plain average of the painted points, so densely meshed parts weigh more: x
    // values 0, 1 and 5 give 2. The empty case has returned above, so the count is at least 1.
    const double count = static_cast<double>(region.ids.size());
    region.centre = {sum[0] / count, sum[1] / count, sum[2] / count};
    brush->regions.push_back(std::move(region));
}

// ---- the mask display ------------------------------------------------------------------------

void SculptPaintService::applyBrushDisplay(Mesh* mesh, Brush* brush)
{
    if (!mesh || !mesh->mapper || !brush)
        return;
    vtkPolyDataMapper* mapper = mesh->mapper;
    // Has to precede the colour pointers set below: on a change of mapper it calls
    // restoreMapperState, which clears both of them.
    saveMapperState(mapper);
    vtkPolyData* polyData = mesh->polyData;
    const vtkIdType n = polyData && polyData->GetPoints() ? polyData->GetNumberOfPoints() : 0;
    sourceColours_ = findSourceColours(polyData, n);
    displayColours_ = nullptr;
    if (sourceColours_) {
        bool created = false;
        displayColours_ = ensureDisplayArray(polyData, n, created);
        // An existing array keeps its colours here, as the callers refresh it after changing the
        // mask; only a new one must be filled at once.
        if (created)
            blendDisplayColours(brush, n);
    }
    if (!mapper->GetArrayName())
        mapper->SetArrayName("");
    mapper->SetScalarModeToUsePointFieldData();
    if (displayColours_) {
        mapper->SelectColorArray(kDisplayArray);
        mapper->SetColorModeToDirectScalars();
        mapper->InterpolateScalarsBeforeMappingOff();
        mapper->ScalarVisibilityOn();
        return;
    }
    std::array<double, 3> base {1.0, 1.0, 1.0};
    if (mesh->actor)
        mesh->actor->GetProperty()->GetColor(base.data());
    // The table is rebuilt only when one of its two colours has changed, since this method runs
    // for each accepted dab.
    if (!maskTable_ || maskTableBrushColor_ != brush->color || maskTableBaseColor_ != base) {
        maskTable_ = vtkSmartPointer<vtkLookupTable>::New();
        maskTable_->SetNumberOfTableValues(256);
        maskTable_->SetTableRange(0.0, 1.0);
        for (int i = 0; i < 256; ++i) {
            // Entry 127 (0.498) still gets the base colour and entry 128 (0.502) the brush colour,
            // so the switch falls at the same 0.5 as in blendDisplayColours.
            if (i / 255.0 >= 0.5)
                maskTable_->SetTableValue(
                    i, brush->color[0] / 255.0, brush->color[1] / 255.0, brush->color[2] / 255.0, 1.0);
            else
                maskTable_->SetTableValue(i, base[0], base[1], base[2], 1.0);
        }
        maskTableBrushColor_ = brush->color;
        maskTableBaseColor_ = base;
    }
    mapper->SelectColorArray(kMaskArray);
    mapper->SetLookupTable(maskTable_);
    mapper->SetColorModeToMapScalars();
    mapper->ScalarVisibilityOn();
    // The mask value is interpolated across a cell before it is looked up, which gives a sharp
    // border at 0.5 instead of a blend of the two colours between points.
    mapper->InterpolateScalarsBeforeMappingOn();
    mapper->UseLookupTableScalarRangeOff();
    mapper->SetScalarRange(0.0, 1.0);
}

void SculptPaintService::blendDisplayColours(Brush* brush, vtkIdType n)
{
    if (!sourceColours_ || !displayColours_ || !brush || sourceColours_->GetNumberOfTuples() != n
        || displayColours_->GetNumberOfTuples() != n)
        return;
    const unsigned char paint[3] = {static_cast<unsigned char>(std::clamp(brush->color[0], 0, 255)),
        static_cast<unsigned char>(std::clamp(brush->color[1], 0, 255)),
        static_cast<unsigned char>(std::clamp(brush->color[2], 0, 255))};
    const bool masked = brush->mask.size() == static_cast<std::size_t>(n);
    const int sourceComponents = sourceColours_->GetNumberOfComponents();
    const unsigned char* src = sourceColours_->GetPointer(0);
    unsigned char* dst = displayColours_->GetPointer(0);
    for (vtkIdType i = 0; i < n; ++i) {
        // The source stride is 3 or 4 and the target stride is 3, so any alpha is dropped: for
        // point 2 of an RGBA source, bytes 8 to 10 go to bytes 6 to 8.
        const unsigned char* from
            = masked && brush->mask[static_cast<std::size_t>(i)] >= 0.5f ? paint : src + i * sourceComponents;
        dst[3 * i] = from[0];
        dst[3 * i + 1] = from[1];
        dst[3 * i + 2] = from[2];
    }
    displayColours_->Modified();
}

void SculptPaintService::pushMask(Brush* brush, vtkFloatArray* maskArray, vtkIdType n)
{
    if (!maskArray || !brush || brush->mask.size() != static_cast<std::size_t>(n))
        return;
    // With vertex colours the mapper draws the blended array, so the float array on the mesh is
    // not updated and may lag behind the brush's mask.
    if (displayColours_) {
        blendDisplayColours(brush, n);
        return;
    }
    if (maskArray->GetNumberOfTuples() == n)
        copyMaskInto(*brush, maskArray);
}

void SculptPaintService::refreshDisplay(
    Mesh* mesh, const std::vector<std::shared_ptr<Brush>>& brushes, int index)
{
    Brush* brush = index >= 0 && index < static_cast<int>(brushes.size())
        ? brushes[static_cast<std::size_t>(index)].get()
        : nullptr;
    // Done before the mesh checks, so the mapper gets its settings back even when there is no
    // usable mesh.
    if (!brush)
        restoreMapperState();
    if (!mesh || !mesh->polyData || !mesh->polyData->GetPoints())
        return;
    vtkPolyData* polyData = mesh->polyData;
    const vtkIdType n = polyData->GetNumberOfPoints();
    vtkFloatArray* maskArray = ensureMaskArray(polyData, n);
    if (!maskArray)
        return;
    if (brush) {
        resizeMask(*brush, n);
        applyBrushDisplay(mesh, brush);
        // The mask may have changed since the display array was made, so it is blended again even
        // if applyBrushDisplay has just found it in place.
        if (displayColours_)
            blendDisplayColours(brush, n);
        else
            copyMaskInto(*brush, maskArray);
    } else {
        maskArray->FillValue(0.0f);
        maskArray->Modified();
        restoreMapperState();
        polyData->GetPointData()->RemoveArray(kDisplayArray);
    }
    polyData->Modified();
}

void SculptPaintService::saveMapperState(vtkPolyDataMapper* mapper)
{
    if (!mapper)
        return;
    // Saving again while the mask is displayed would store the display's own settings as the
    // original ones, and restoring could no longer undo them.
    if (hasSavedState_ && savedMapper_ == mapper)
        return;
    // Only one mapper's settings are kept, so the earlier mapper is restored before its record is
    // overwritten.
    if (hasSavedState_)
        restoreMapperState();
    savedMapper_ = mapper;
    saved_.scalarVisibility = mapper->GetScalarVisibility();
    saved_.scalarMode = mapper->GetScalarMode();
    saved_.colorMode = mapper->GetColorMode();
    saved_.interpolateBeforeMapping = mapper->GetInterpolateScalarsBeforeMapping();
    saved_.useLookupTableScalarRange = mapper->GetUseLookupTableScalarRange();
    saved_.arrayAccessMode = mapper->GetArrayAccessMode();
    saved_.arrayId = mapper->GetArrayId();
    saved_.arrayName = mapper->GetArrayName() ? mapper->GetArrayName() : "";
    saved_.lookupTable = mapper->GetLookupTable();
    mapper->GetScalarRange(saved_.scalarRange);
    hasSavedState_ = true;
}

void SculptPaintService::restoreMapperState()
{
    // The weak pointer is null once the mapper has been destroyed; the settings are then dropped
    // without being applied. A second call in a row changes nothing on the mapper.
    if (vtkPolyDataMapper* mapper = savedMapper_; mapper && hasSavedState_) {
        mapper->SetScalarVisibility(saved_.scalarVisibility);
        mapper->SetScalarMode(saved_.scalarMode);
        mapper->SetColorMode(saved_.colorMode);
        mapper->SetInterpolateScalarsBeforeMapping(saved_.interpolateBeforeMapping);
        mapper->SetUseLookupTableScalarRange(saved_.useLookupTableScalarRange);
        if (saved_.lookupTable)
            mapper->SetLookupTable(saved_.lookupTable);
        mapper->SetScalarRange(saved_.scalarRange);
        mapper->SetArrayAccessMode(saved_.arrayAccessMode);
        mapper->SetArrayId(saved_.arrayId);
        mapper->SetArrayName(saved_.arrayName.c_str());
    }
    hasSavedState_ = false;
    savedMapper_ = nullptr;
    saved_.lookupTable = nullptr;
    sourceColours_ = nullptr;
    displayColours_ = nullptr;
}
