/*
 * Finds an open rim of the default mesh, previews flanges along it and joins them to the mesh as
 * an undoable command. Bus events drive it: selecting edges detects the rim as a loop of point
 * ids, region changes refresh the preview, and applying runs through FlangeCommand, which calls
 * back into the handler. Preview and apply take the same path: the loop is cut into runs, each run
 * becomes a point grid, and strips may bridge neighbouring grids. The ids fit only the mesh they
 * were found on and its working copy, so adopting or rewriting a mesh clears them.
 */
#include "tools/flange/FlangeHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "scene/FileManagerEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/flange/FlangePipeline.h"
#include "tools/flange/FlangeRequestEvents.h"
#include "viewport/ISceneView.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkConnectivityFilter.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkStaticPointLocator.h>
#include <vtkStripper.h>
#include <vtkTriangleFilter.h>
#include <vtkTubeFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFlangeHintMs = 4500;

// Gives each point the same RGB triple as its active scalars, which is what the mapper in
// makeSurfaceActor draws; the rim tube takes its colour from the actor's property instead.
void colorPolyData(vtkPolyData* polyData, const std::array<std::uint8_t, 3>& colour)
{
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(polyData->GetNumberOfPoints());
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
        colours->SetTypedTuple(i, colour.data());
    polyData->GetPointData()->SetScalars(colours);
}

// Returns null for a null or empty mesh, which the `show` lambda in rebuildPreview accepts and
// skips.
vtkSmartPointer<vtkActor> makeSurfaceActor(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0)
        return nullptr;
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(polyData);
    flange::setUpPointNormals(*normals);
    normals->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(normals->GetOutputPort());
    mapper->ScalarVisibilityOn();
    // The preview can lie right on the model's surface; the polygon offset shifts its depth so
    // that the two do not flicker against each other.
    mapper->SetResolveCoincidentTopologyToPolygonOffset();
    mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(1.0, 1.0);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetOpacity(0.75);
    actor->GetProperty()->SetSpecular(0.25);
    actor->GetProperty()->SetSpecularPower(18.0);
    return actor;
}

vtkSmartPointer<vtkActor> makeRimTube(const RunExtraction& run, double radius)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : run.points)
        pts->InsertNextPoint(p.data());
    auto spline = vtkSmartPointer<vtkParametricSpline>::New();
    spline->SetPoints(pts);
    spline->ClosedOff();
    auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
    source->SetParametricFunction(spline);
    // Four samples per rim point, at least 64: a run of 10 points is drawn with 64 steps, one of
    // 100 points with 400.
    const int steps = std::max(64, 4 * static_cast<int>(run.points.size()));
    source->SetUResolution(steps);
    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputConnection(source->GetOutputPort());
    tube->SetRadius(radius);
    tube->SetNumberOfSides(12);
    tube->CappingOn();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(tube->GetOutputPort());
    mapper->ScalarVisibilityOff();
    mapper->SetResolveCoincidentTopologyToPolygonOffset();
    mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(1.0, 1.0);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(run.color[0] / 255.0, run.color[1] / 255.0, run.color[2] / 255.0);
    actor->GetProperty()->SetOpacity(1.0);
    actor->GetProperty()->SetSpecular(0.35);
    actor->GetProperty()->SetSpecularPower(16.0);
    return actor;
}

// Pairs a run with the grid built from it. `run` points into the caller's vector of runs, which
// must therefore outlive this object and must not be resized meanwhile.
struct BuiltRun {
    const RunExtraction* run;
    flange::pipeline::FlangeGrid grid;
};

/// Strips between consecutive runs (and around the loop) where a region asks
/// for its transition to be filled.
std::vector<std::pair<vtkSmartPointer<vtkPolyData>, std::size_t>> joinRuns(const std::vector<BuiltRun>& built)
{
    // Each strip carries the index in `built` of the run before it, from which the preview takes
    // the strip's colour.
    std::vector<std::pair<vtkSmartPointer<vtkPolyData>, std::size_t>> strips;
    auto join = [&](std::size_t prev, std::size_t next) {
        const auto& a = built[prev];
        const auto& b = built[next];
        if (auto strip = flange::joinStrip(
                a.grid.points, a.grid.rows, a.grid.columns, b.grid.points, b.grid.rows, b.grid.columns))
            strips.emplace_back(strip, prev);
    };
    for (std::size_t k = 1; k < built.size(); ++k) {
        const RunExtraction& a = *built[k - 1].run;
        const RunExtraction& b = *built[k].run;
        // One of the two regions asking for the fill is enough, but a run that is itself a
        // transition is never bridged here.
        if (!a.transition && !b.transition && (a.fillTransition || b.fillTransition))
            join(k - 1, k);
    }
    // Closes the ring from the last run back to the first, unless the last run ends open. With two
    // runs both joints can be made: 0 to 1 in the loop above and 1 to 0 here.
    if (built.size() >= 2) {
        const RunExtraction& last = *built.back().run;
        const RunExtraction& first = *built.front().run;
        if (!last.endOpen && !last.transition && !first.transition
            && (last.fillTransition || first.fillTransition))
            join(built.size() - 1, 0);
    }
    return strips;
}

} // namespace

namespace flange {

// Bridges the last column of the previous grid and the first column of the next with a band of
// triangles. Rows are paired by index, so both grids need the same number of rows, and a grid with
// a single row or column gives null.
vtkSmartPointer<vtkPolyData> joinStrip(const std::vector<std::array<double, 3>>& previousPoints,
    int previousRows, int previousColumns, const std::vector<std::array<double, 3>>& nextPoints, int nextRows,
    int nextColumns)
{
    if (previousRows <= 1 || previousColumns <= 1 || nextRows <= 1 || nextColumns <= 1
        || previousRows != nextRows)
        return nullptr;
    auto pts = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < previousRows; ++i) {
        // Grids are stored row by row: with 5 columns, the last point of row 2 has index 2 * 5 + 5
        // - 1 = 14. Previous and next points alternate, so row i owns the strip points 2i and 2i +
        // 1.
        pts->InsertNextPoint(
            previousPoints[static_cast<std::size_t>(i * previousColumns + previousColumns - 1)].data());
        pts->InsertNextPoint(nextPoints[static_cast<std::size_t>(i * nextColumns)].data());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Each pair of neighbouring rows spans a quad cut into two triangles: rows 0 and 1 give (0, 1,
    // 2) and (2, 1, 3). Both run the same way round, so the strip's faces agree in orientation; 3
    // rows give 6 points and 4 triangles.
    for (vtkIdType i = 0; i + 1 < previousRows; ++i) {
        const vtkIdType t1[3] = {2 * i, 2 * i + 1, 2 * i + 2};
        const vtkIdType t2[3] = {2 * i + 2, 2 * i + 1, 2 * i + 3};
        polys->InsertNextCell(3, t1);
        polys->InsertNextCell(3, t2);
    }
    auto strip = vtkSmartPointer<vtkPolyData>::New();
    strip->SetPoints(pts);
    strip->SetPolys(polys);
    return strip;
}

// Builds a new mesh from the base and the pieces; `base` is only read, so the caller may overwrite
// it with the result afterwards. Null pieces are skipped, and only polygons are carried over, not
// lines, vertices or triangle strips.
vtkSmartPointer<vtkPolyData> mergeFlangePieces(
    vtkPolyData* base, const std::vector<vtkSmartPointer<vtkPolyData>>& pieces)
{
    if (!base)
        return nullptr;
    auto* baseColours = vtkUnsignedCharArray::SafeDownCast(base->GetPointData()->GetScalars());
    const bool coloured = baseColours && baseColours->GetNumberOfComponents() == 3;
    // New points get the mean colour of the base, so the flange blends in with the model instead
    // of keeping its preview colour. The grey serves only when the base has a colour array without
    // entries.
    std::array<std::uint8_t, 3> fill {220, 220, 220};
    if (coloured && baseColours->GetNumberOfTuples() > 0) {
        double sum[3] = {0.0, 0.0, 0.0};
        const vtkIdType n = baseColours->GetNumberOfTuples();
        for (vtkIdType i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                sum[k] += baseColours->GetTypedComponent(i, k);
        for (int k = 0; k < 3; ++k) {
            // The mean is truncated, not rounded: 199.8 becomes 199.
            int v = static_cast<int>(sum[k] / static_cast<double>(n));
            fill[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v < 1 ? 0 : std::min(v, 255));
        }
    }
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    auto appendPart = [&](vtkPolyData* part, bool isBase) {
        if (!part || !part->GetPoints())
            return;
        const vtkIdType offset = pts->GetNumberOfPoints();
        for (vtkIdType i = 0; i < part->GetNumberOfPoints(); ++i) {
            pts->InsertNextPoint(part->GetPoint(i));
            // Colours are added for every point or for none, which keeps the array as long as the
            // point list. A base point beyond the end of the base's colours falls back to the fill
            // colour.
            if (coloured) {
                std::array<std::uint8_t, 3> c = fill;
                if (isBase && i < baseColours->GetNumberOfTuples())
                    baseColours->GetTypedTuple(i, c.data());
                colours->InsertNextTypedTuple(c.data());
            }
        }
        if (vtkCellArray* cells = part->GetPolys()) {
            auto ids = vtkSmartPointer<vtkIdList>::New();
            cells->InitTraversal();
            while (cells->GetNextCell(ids)) {
                // Cell ids count from the start of their own part, so they are shifted by the
                // points already collected: after a base of 1000 points, a piece's triangle (0, 1,
                // 2) becomes (1000, 1001, 1002).
                for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
                    ids->SetId(k, ids->GetId(k) + offset);
                polys->InsertNextCell(ids);
            }
        }
    };
    appendPart(base, true);
    for (const auto& piece : pieces)
        appendPart(piece, false);
    auto joined = vtkSmartPointer<vtkPolyData>::New();
    joined->SetPoints(pts);
    joined->SetPolys(polys);
    if (coloured)
        joined->GetPointData()->SetScalars(colours);

    // Appending leaves the parts merely side by side. Merging equal points makes a piece share the
    // base's vertices where their coordinates coincide, and triangles that collapse to lines in
    // the process are dropped by PassLinesOff below.
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(joined);
    clean->PointMergingOn();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->PassLinesOff();
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(triangles->GetOutputPort());
    flange::setUpPointNormals(*normals);
    normals->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(normals->GetOutput());
    return result;
}

} // namespace flange

// Only stores the pointers; nothing reacts to events until subscribeToEvents is called.
FlangeHandler::FlangeHandler(
    IMeshModule* meshModule, ortivex::ISceneView* view, CommandManager* commandManager)
    : meshModule_(meshModule)
    , view_(view)
    , commandManager_(commandManager)
{
}

// The handlers on the bus capture `this`, so they have to be withdrawn before the object goes.
// Removing the actors still uses the view, which must outlive the handler when one was given.
FlangeHandler::~FlangeHandler()
{
    clearPreviewActors();
    if (auto bus = EventBus::GetInstance())
        for (std::uint64_t id : subscriptions_)
            bus->unsubscribe(id);
}

void FlangeHandler::subscribeToEvents()
{
    auto bus = EventBus::GetInstance();
    // A second call does nothing, as double subscriptions would run each request twice. When there
    // is no bus yet, nothing is recorded and the call can be repeated later.
    if (!bus || !subscriptions_.empty())
        return;
    subscriptions_.push_back(
        bus->subscribe<SelectFlangeEdgesRequestedEvent>([this](auto&) { selectEdges(); }));
    subscriptions_.push_back(bus->subscribe<FlangeRegionChangedEvent>(
        [this](FlangeRegionChangedEvent& e) { onRegionsChanged(e.regions, e.parameters); }));
    subscriptions_.push_back(bus->subscribe<ApplyFlangeRequestedEvent>([this](auto&) { requestApply(); }));
    subscriptions_.push_back(
        bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](auto&) { reloadDefaultMesh(); }));
    subscriptions_.push_back(bus->subscribe<DefaultMeshLoadedEvent>([this](auto&) { reloadDefaultMesh(); }));
}

void FlangeHandler::render()
{
    if (view_)
        view_->requestRender();
}

void FlangeHandler::hint(const char* key, bool withSelectEdges)
{
    auto bus = EventBus::GetInstance();
    if (!bus)
        return;
    QString text = Lang::tr(key);
    // The translated name of the select-edges action takes the place of the text's %1 marker, so a
    // key passed with `withSelectEdges` needs that marker in its translation.
    if (withSelectEdges)
        text = text.arg(Lang::tr("select_edges"));
    bus->publish(OverlayHintRequestedEvent {text.toStdString(), kFlangeHintMs});
}

// Always starts afresh from the current default mesh: adopting it drops the old loop and preview,
// and detection then uses the regions already held. An empty loop afterwards means that no usable
// rim was found, and the user is told so.
void FlangeHandler::selectEdges()
{
    Mesh* model = scene::defaultMesh(meshModule_);
    if (model && model->polyData) {
        adoptMesh(model->polyData);
        redetectOpenEdge();
        if (loop.empty())
            hint("tut_ue_msg_flange_no_open_edge", false);
    }
    render();
}

// Takes the model's own mesh object, not a copy, so applyFlange later changes the model by writing
// into `mesh`. The loop, angle maps and working copy belong to the previous mesh and are dropped
// with it.
void FlangeHandler::adoptMesh(vtkPolyData* polyData)
{
    clearPreviewActors();
    mesh = polyData;
    detectionMesh = polyData;
    workingCopy = nullptr;
    loop.clear();
    angleMaps.clear();
}

void FlangeHandler::redetectOpenEdge()
{
    if (!mesh)
        return;
    // The copy keeps the point order, so loop ids found on `detectionMesh` also address the
    // working copy, on which the runs are built.
    workingCopy = vtkSmartPointer<vtkPolyData>::New();
    workingCopy->DeepCopy(mesh);
    // Has to come before the detection, because computeLoopSeed reads this snapshot to choose
    // among several openings.
    regionsAtDetection = regions;
    detectOpenEdgeLoop();
    rebuildPreview();
}

// Gives the point whose nearest boundary is taken as the rim. Without regions it lies above the
// centre of the mesh: with a largest extent of 200, half is 100 and the seed sits 25 over the top.
// With regions it lies at the height of the top, half the extent out from the centre in the
// direction of the first region's middle.
std::array<double, 3> FlangeHandler::computeLoopSeed() const
{
    double cx = 0.0;
    double cy = 0.0;
    const vtkIdType n = detectionMesh->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        const double* p = detectionMesh->GetPoint(i);
        cx += p[0];
        cy += p[1];
    }
    if (n > 0) {
        cx /= static_cast<double>(n);
        cy /= static_cast<double>(n);
    }
    double b[6];
    detectionMesh->GetBounds(b);
    const double extent = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    const double half = std::max(1.0, extent) * 0.5;
    if (regionsAtDetection.empty())
        return {cx, cy, b[5] + 0.25 * half};
    double start = regionsAtDetection.front().startAngle;
    double end = regionsAtDetection.front().endAngle;
    // The start is brought into [0, 360) but the end into [0, 360], so a region from 0 to 360
    // stays a full turn with its middle at 180 instead of shrinking to nothing.
    while (start < 0.0)
        start += 360.0;
    while (start >= 360.0)
        start -= 360.0;
    while (end < 0.0)
        end += 360.0;
    while (end > 360.0)
        end -= 360.0;
    // A region whose end is below its start runs through 0: from 350 to 20 the middle is (350 + 20
    // + 360) / 2 = 365, which becomes 5.
    double mid = end >= start ? (start + end) / 2.0 : (start + end + 360.0) / 2.0;
    if (end < start && mid >= 360.0)
        mid -= 360.0;
    const double rad = mid * M_PI / 180.0;
    // Angles count from +y towards +x, hence sine for x and cosine for y: 0 points along +y, 90
    // along +x. buildAngleMap measures them the same way.
    return {cx + half * std::sin(rad), cy + half * std::cos(rad), b[5]};
}

// Fills `loop` with the rim's point ids in order along the rim. It is cleared first and assigned
// only at the end, so each early return leaves it empty, which is how callers recognise a failure.
void FlangeHandler::detectOpenEdgeLoop()
{
    loop.clear();
    angleMaps.clear();
    if (!detectionMesh || !detectionMesh->GetPoints() || detectionMesh->GetNumberOfCells() < 1)
        return;
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(detectionMesh);
    // A boundary edge belongs to a single face, so these edges outline the openings of the
    // surface; a closed mesh yields none and the search ends here.
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ColoringOff();
    edges->Update();
    if (edges->GetOutput()->GetNumberOfCells() == 0)
        return;
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(edges->GetOutputPort());
    clean->PointMergingOn();
    clean->Update();
    if (clean->GetOutput()->GetNumberOfCells() == 0)
        return;
    const std::array<double, 3> seed = computeLoopSeed();
    auto connectivity = vtkSmartPointer<vtkConnectivityFilter>::New();
    connectivity->SetInputConnection(clean->GetOutputPort());
    // A mesh can have several openings; only the connected set of edges closest to the seed is
    // kept.
    connectivity->SetExtractionModeToClosestPointRegion();
    connectivity->SetClosestPoint(seed[0], seed[1], seed[2]);
    connectivity->Update();
    auto* connected = vtkDataSet::SafeDownCast(connectivity->GetOutput());
    if (!connected || connected->GetNumberOfCells() == 0)
        return;
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(connectivity->GetOutputPort());
    // The default cap of 1000 points would split the rim of a dense scan into
    // pieces, and only the longest piece would be kept.
    stripper->SetMaximumLength(100000);
    stripper->Update();
    vtkPolyData* lines = stripper->GetOutput();
    if (!lines->GetLines() || lines->GetNumberOfLines() == 0 || lines->GetNumberOfPoints() < 3)
        return;
    // The stripper may return several polylines, for instance where the boundary branches; the one
    // with the most points counts as the rim.
    auto longest = vtkSmartPointer<vtkIdList>::New();
    auto cell = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* cells = lines->GetLines();
    cells->InitTraversal();
    while (cells->GetNextCell(cell))
        if (cell->GetNumberOfIds() > longest->GetNumberOfIds())
            longest->DeepCopy(cell);
    if (longest->GetNumberOfIds() < 3)
        return;
    // The filters above renumber the points, so each rim point is looked up again by position to
    // get its id in `detectionMesh`.
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(detectionMesh);
    locator->BuildLocator();
    std::vector<std::int64_t> ids;
    for (vtkIdType k = 0; k < longest->GetNumberOfIds(); ++k) {
        const vtkIdType id = locator->FindClosestPoint(lines->GetPoint(longest->GetId(k)));
        // Repeats are dropped, and so is the closing point of a ring: 7, 7, 8, 9, 7 becomes 7, 8,
        // 9. Later code can thus treat the last point as the neighbour of the first.
        if (id < 0 || (!ids.empty() && ids.back() == id))
            continue;
        ids.push_back(id);
    }
    if (ids.size() >= 3 && ids.front() == ids.back())
        ids.pop_back();
    if (ids.size() < 3)
        return;
    loop = std::move(ids);
    buildAngleMap();
}

// Indexes the loop's points by their direction from the loop's own centre in the xy plane, in
// degrees within [0, 360), so that extractRuns can relate regions given as angles to rim points.
void FlangeHandler::buildAngleMap()
{
    if (loop.empty())
        return;
    double cx = 0.0;
    double cy = 0.0;
    for (std::int64_t id : loop) {
        const double* p = detectionMesh->GetPoint(static_cast<vtkIdType>(id));
        cx += p[0];
        cy += p[1];
    }
    cx /= static_cast<double>(loop.size());
    cy /= static_cast<double>(loop.size());
    std::map<double, std::int64_t> map;
    for (std::int64_t id : loop) {
        const double* p = detectionMesh->GetPoint(static_cast<vtkIdType>(id));
        // atan2 returns -180 to 180, and negative angles are turned once round: -90 becomes 270.
        double angle = std::atan2(p[0] - cx, p[1] - cy) * 180.0 / M_PI;
        if (angle < 0.0)
            angle += 360.0;
        // Two points in the same direction would share a key and the later would replace the
        // earlier. It moves on in steps of 0.0001 degrees until a key is free: a second point at
        // 90 is stored at 90.0001.
        while (map.count(angle)) {
            angle += 1e-4;
            if (angle >= 360.0)
                angle -= 360.0;
        }
        map[angle] = id;
    }
    angleMaps = {std::move(map)};
}

void FlangeHandler::clearPreviewActors()
{
    if (view_)
        for (const auto& actor : previewActors)
            view_->removeActor(actor);
    previewActors.clear();
}

void FlangeHandler::onRegionsChanged(
    const std::vector<EdgeRegion>& newRegions, const FlangeProfileConfig& newConfig)
{
    const double previousEdgeAngle = config.edgeAngleDeg;
    const std::size_t previousCount = regions.size();
    regions = newRegions;
    config = newConfig;
    // Without a working copy no edges have been selected since the mesh was adopted, so the new
    // values are kept for later and there is nothing to draw.
    if (!workingCopy)
        rebuildPreview();
    else if (std::abs(config.edgeAngleDeg - previousEdgeAngle) > 1e-6 || loop.empty()
        || regions.size() != previousCount)
        redetectOpenEdge();
    else
        rebuildPreview();
    render();
}

void FlangeHandler::rebuildPreview()
{
    clearPreviewActors();
    if (!mesh || !view_ || loop.size() < 3)
        return;
    vtkPolyData* base = workingCopy ? workingCopy.Get() : mesh.Get();
    // `built` below keeps pointers into this vector, so it has to stay unchanged until the strips
    // have been coloured.
    const std::vector<RunExtraction> runs = extractRuns(base, loop, angleMaps, regions);
    if (runs.empty())
        return;
    double b[6];
    base->GetBounds(b);
    const double diagonal = std::sqrt(
        (b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
    // The tube grows with the model within limits: a diagonal of 300 gives 1.05, one of 20 would
    // give 0.07 and is raised to 0.12, and one of 1000 would give 3.5 and is cut to 2.
    const double radius = diagonal <= 1e-6 ? 0.25 : std::clamp(0.0035 * diagonal, 0.12, 2.0);
    auto show = [&](vtkSmartPointer<vtkActor> actor) {
        if (!actor)
            return;
        view_->addActor(actor);
        previewActors.push_back(actor);
    };
    std::vector<BuiltRun> built;
    for (const RunExtraction& run : runs) {
        if (run.points.size() >= 2)
            show(makeRimTube(run, radius));
        const RunProfile profile = buildRunProfile(config, run);
        auto result = flange::pipeline::FlangePipeline::buildPreview(
            run.points, run.normals, profile.config, profile.fields, run.closed);
        if (result.grid.rows > 1 && result.grid.columns > 1 && result.polyData) {
            // A flange with practically no extension is not drawn, but its grid is still kept so
            // that strips to its neighbours can be made.
            if (profile.config.extensionLengthMm > 0.001) {
                colorPolyData(result.polyData, run.color);
                show(makeSurfaceActor(result.polyData));
            }
            built.push_back({&run, std::move(result.grid)});
        }
    }
    for (auto& [strip, previous] : joinRuns(built)) {
        if (strip->GetNumberOfPoints() < 1)
            continue;
        colorPolyData(strip, built[previous].run->color);
        show(makeSurfaceActor(strip));
    }
    render();
}

// The change goes through the command manager so that it can be undone; FlangeCommand::execute
// then calls applyAndReport on this handler.
void FlangeHandler::requestApply()
{
    if (commandManager_)
        commandManager_->executeCommand(std::make_unique<FlangeCommand>(this, meshModule_, view_));
}

void FlangeHandler::applyAndReport()
{
    const bool applied = applyFlange();
    if (auto bus = EventBus::GetInstance())
        bus->publish(FlangeApplyFinishedEvent {applied});
    if (!applied)
        hint("tut_ue_msg_flange_nothing_applied", true);
}

// Every way out with false comes before the mesh is written, so a failed attempt leaves the model,
// the loop and the preview as they were.
bool FlangeHandler::applyFlange()
{
    if (!mesh)
        return false;
    vtkPolyData* base = workingCopy ? workingCopy.Get() : mesh.Get();
    if (!base->GetPoints() || loop.size() < 3)
        return false;
    const std::vector<RunExtraction> runs = extractRuns(base, loop, angleMaps, regions);
    if (runs.empty())
        return false;
    std::vector<vtkSmartPointer<vtkPolyData>> pieces;
    std::vector<BuiltRun> built;
    for (const RunExtraction& run : runs) {
        const RunProfile profile = buildRunProfile(config, run);
        auto result = flange::pipeline::FlangePipeline::buildFull(
            run.points, run.normals, profile.config, profile.fields, run.closed);
        if (!result.polyData)
            continue;
        pieces.push_back(result.polyData);
        // The grid is moved out only after the polygons have been stored. A grid too small to join
        // does no harm here, since joinStrip returns null for it.
        built.push_back({&run, std::move(result.grid)});
    }
    for (auto& [strip, previous] : joinRuns(built))
        if (strip->GetNumberOfPoints() >= 1)
            pieces.push_back(strip);
    if (pieces.empty())
        return false;
    auto merged = flange::mergeFlangePieces(base, pieces);
    if (!merged || merged->GetNumberOfPoints() == 0)
        return false;
    // Overwrites the mesh in place, so everyone holding this object sees the result. `base` may be
    // this very mesh, which is why the merge went into a separate object first.
    mesh->DeepCopy(merged);
    mesh->BuildLinks();
    mesh->Modified();
    detectionMesh = mesh;
    // The merged mesh has new point ids, so the old loop would address the wrong points. Edges
    // have to be selected again before another flange can be previewed or applied.
    loop.clear();
    angleMaps.clear();
    workingCopy = nullptr;
    clearPreviewActors();
    render();
    return true;
}

// Runs when the default mesh is loaded or its surface replaced. The rim is not searched here, so
// the preview stays empty until the user selects edges again; without a default mesh the current
// state is kept.
void FlangeHandler::reloadDefaultMesh()
{
    Mesh* model = scene::defaultMesh(meshModule_);
    if (!model || !model->polyData)
        return;
    adoptMesh(model->polyData);
    render();
}

FlangeCommand::FlangeCommand(FlangeHandler* handler, IMeshModule* meshModule, ortivex::ISceneView* view)
    : handler_(handler)
    , meshModule_(meshModule)
    , view_(view)
    , history_(SurfaceSwapStyle {.restoreWholeMesh = true, .announce = true})
{
}

bool FlangeCommand::execute()
{
    Mesh* model = scene::defaultMesh(meshModule_);
    if (!handler_ || !meshModule_ || !view_ || !model)
        return false;
    // Must come before the handler runs, because applying rewrites the model's mesh in place and
    // the earlier surface would be lost for undo.
    history_.captureBefore(*model);
    handler_->applyAndReport();
    view_->requestRender();
    return true;
}

// Works from the history alone and does not touch the handler; before execute has captured a
// surface it does nothing.
void FlangeCommand::undo()
{
    if (history_.hasBefore() && meshModule_ && view_)
        history_.undo(meshModule_, view_);
}

void FlangeCommand::redo()
{
    if (history_.hasAfter() && meshModule_ && view_)
        history_.redo(meshModule_, view_);
}
