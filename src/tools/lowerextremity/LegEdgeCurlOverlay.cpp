/*
 * Turns lists of plain points into VTK actors laid over a model, which can be attached to and
 * detached from a renderer. The setters create the actors on first use, build fresh polydata and
 * hand it to the mapper of one layer, so content can be set before or after attaching. The arrows
 * instead form a pool of reused actors, placed by matrices and drawn in a second renderer when one
 * can be made. Hiding mostly flips visibility and leaves old data in place, so the segment, marker
 * and split point counts check visibility first.
 */
#include "tools/lowerextremity/LegEdgeCurlOverlay.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

namespace {

// RGB rows in 0..1. segmentColour wraps the segment index over these eight rows, so a change in
// the row count needs the same change in its modulo.
constexpr double kPalette[8][3] = {{0.13, 0.83, 0.93}, {0.96, 0.45, 0.71}, {0.64, 0.9, 0.21},
    {0.98, 0.57, 0.24}, {0.51, 0.55, 0.97}, {0.97, 0.44, 0.44}, {0.18, 0.83, 0.75}, {0.98, 0.8, 0.08}};

// The layer starts with an empty polydata so that layerInput has something to return before the
// first data arrives. Lighting is off, so the colour does not vary with the viewing angle.
vtkSmartPointer<vtkActor> makeLayer(const double colour[3], double size, bool lines)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    mapper->ScalarVisibilityOff();
    // The negative offset pulls lines and points towards the camera in depth, so those lying
    // exactly on the model's surface do not fight with it for the same pixels.
    if (lines)
        mapper->SetRelativeCoincidentTopologyLineOffsetParameters(0.0, -66000.0);
    else
        mapper->SetRelativeCoincidentTopologyPointOffsetParameter(-66000.0);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->PickableOff();
    vtkProperty* p = actor->GetProperty();
    p->SetColor(colour[0], colour[1], colour[2]);
    p->LightingOff();
    if (lines) {
        p->SetLineWidth(float(size));
        p->RenderLinesAsTubesOn();
    } else {
        p->SetPointSize(float(size));
        p->RenderPointsAsSpheresOn();
    }
    return actor;
}

// Follows actor, mapper and input without null checks, so it suits actors from makeLayer. The
// hover sphere's mapper is fed by a pipeline connection instead.
vtkPolyData* layerInput(vtkActor* actor)
{
    return vtkPolyData::SafeDownCast(vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->GetInput());
}

unsigned char colourByte(double c)
{
    return static_cast<unsigned char>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
}

} // namespace

// Holds what the overlay shows and where it is attached. Until ensureActors sets `created`, the
// fixed actors are null pointers, so getters that read one test that flag first. `main` is a plain
// pointer and null while detached; `layer` is a counted reference that detach drops.
struct LegEdgeCurlOverlay::Actors {
    bool created = false;
    vtkSmartPointer<vtkActor> rims, segments, activeSegment, markers, hoveredMarker, splitPoints, hover;
    vtkSmartPointer<vtkTextActor> readout;
    // `arrows` and `arrowSources` grow together in ensureArrowCount, so one index fits both.
    std::vector<vtkSmartPointer<vtkActor>> arrows;
    std::vector<vtkSmartPointer<vtkArrowSource>> arrowSources;
    vtkRenderer* main = nullptr;
    vtkSmartPointer<vtkRenderer> layer;

    // Actors that go straight into the main renderer. The arrows are left out because their
    // renderer can differ, and the readout because it is added and removed as a 2D actor.
    std::vector<vtkActor*> fixedLayers() const
    {
        return {rims, segments, activeSegment, markers, hoveredMarker, splitPoints, hover};
    }
    // Null while nothing is attached. Arrows made in that state wait in the pool until attach adds
    // them.
    vtkRenderer* arrowHost() const { return layer ? layer.Get() : main; }
};

LegEdgeCurlOverlay::LegEdgeCurlOverlay()
    : a_(std::make_unique<Actors>())
{
}

// The main renderer is not owned and may be gone already: nothing is detached here.
LegEdgeCurlOverlay::~LegEdgeCurlOverlay() = default;

// Later calls return at the flag. The line layers can start visible because their polydata is
// empty; the point layers start hidden and are shown by setPointLayer.
void LegEdgeCurlOverlay::ensureActors()
{
    if (a_->created)
        return;
    a_->created = true;
    const double rimColour[3] = {0.45, 0.55, 0.7}, segColour[3] = {0.1, 0.6, 0.8},
                 active[3] = {0.2, 0.9, 1.0}, marker[3] = {1.0, 0.72, 0.2}, hovered[3] = {1.0, 0.95, 0.65},
                 split[3] = {0.25, 0.95, 0.55};
    a_->rims = makeLayer(rimColour, 3, true);
    a_->segments = makeLayer(segColour, 5, true);
    a_->activeSegment = makeLayer(active, 8, true);
    a_->markers = makeLayer(marker, 13, false);
    a_->hoveredMarker = makeLayer(hovered, 19, false);
    a_->splitPoints = makeLayer(split, 15, false);
    for (vtkActor* hidden : {a_->markers.Get(), a_->hoveredMarker.Get(), a_->splitPoints.Get()})
        hidden->VisibilityOff();

    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    // Radius 1 makes the actor's scale equal to the sphere's radius, which showHover relies on.
    sphere->SetRadius(1.0);
    sphere->SetThetaResolution(20);
    sphere->SetPhiResolution(20);
    auto sphereMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    sphereMapper->SetInputConnection(sphere->GetOutputPort());
    a_->hover = vtkSmartPointer<vtkActor>::New();
    a_->hover->SetMapper(sphereMapper);
    a_->hover->GetProperty()->SetColor(1.0, 1.0, 1.0);
    a_->hover->PickableOff();
    a_->hover->VisibilityOff();

    a_->readout = vtkSmartPointer<vtkTextActor>::New();
    vtkTextProperty* text = a_->readout->GetTextProperty();
    text->SetFontSize(17);
    text->BoldOn();
    text->SetColor(0.06, 0.09, 0.16);
    text->SetBackgroundColor(1.0, 1.0, 1.0);
    text->SetBackgroundOpacity(0.88);
    text->FrameOn();
    text->SetFrameColor(0.2, 0.9, 0.45);
    a_->readout->PickableOff();
    a_->readout->VisibilityOff();
}

// Does nothing when the layer exists already. Without a render window `layer` stays null and
// arrowHost falls back to the main renderer.
void LegEdgeCurlOverlay::ensureOverlayRenderer()
{
    if (!a_->main || a_->layer || !a_->main->GetRenderWindow())
        return;
    vtkRenderWindow* window = a_->main->GetRenderWindow();
    // A renderer on layer 1 needs a window with at least two layers. A window that already has
    // three keeps them.
    if (window->GetNumberOfLayers() <= 1)
        window->SetNumberOfLayers(2);
    a_->layer = vtkSmartPointer<vtkRenderer>::New();
    a_->layer->SetLayer(1);
    a_->layer->InteractiveOff();
    // The camera object is shared and not copied, so turning the main view turns the arrows with
    // it.
    a_->layer->SetActiveCamera(a_->main->GetActiveCamera());
    // Depth is cleared before this layer draws, so the model cannot cover an arrow, while the
    // arrows still cover one another by depth.
    a_->layer->PreserveDepthBufferOff();
    window->AddRenderer(a_->layer);
}

// Grows the pool and never shrinks it: with 3 arrows, a count of 5 adds 2 and a count of 2 changes
// nothing. New arrows stay hidden until setArrows places them.
void LegEdgeCurlOverlay::ensureArrowCount(int count)
{
    ensureActors();
    while (int(a_->arrows.size()) < count) {
        // The source's arrow runs from the origin to x = 1, which is why setArrows can use the
        // wanted length directly as its scale.
        auto source = vtkSmartPointer<vtkArrowSource>::New();
        source->SetTipLength(0.45);
        source->SetTipRadius(0.24);
        source->SetShaftRadius(0.095);
        source->SetTipResolution(28);
        source->SetShaftResolution(24);
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(source->GetOutputPort());
        auto arrow = vtkSmartPointer<vtkActor>::New();
        arrow->SetMapper(mapper);
        vtkProperty* p = arrow->GetProperty();
        p->SetColor(0.35, 0.6, 1.0);
        p->SetAmbient(0.55);
        p->SetDiffuse(0.55);
        p->SetSpecular(0.0);
        arrow->PickableOff();
        arrow->VisibilityOff();
        if (vtkRenderer* host = a_->arrowHost())
            host->AddActor(arrow);
        a_->arrows.push_back(arrow);
        a_->arrowSources.push_back(source);
    }
}

void LegEdgeCurlOverlay::attach(vtkRenderer* renderer)
{
    ensureActors();
    if (!renderer)
        return;
    // The order matters: ensureOverlayRenderer reads the window and camera from `main`, and its
    // outcome decides which renderer arrowHost returns for the arrows below.
    a_->main = renderer;
    ensureOverlayRenderer();
    for (vtkActor* actor : a_->fixedLayers())
        renderer->AddActor(actor);
    for (auto& arrow : a_->arrows)
        a_->arrowHost()->AddActor(arrow);
    renderer->AddActor2D(a_->readout);
}

// The actors keep their data and visibility, so a later attach brings back the same picture.
void LegEdgeCurlOverlay::detach(vtkRenderer* renderer)
{
    if (!renderer || !a_->created)
        return;
    for (vtkActor* actor : a_->fixedLayers())
        renderer->RemoveActor(actor);
    renderer->RemoveActor2D(a_->readout);
    // The arrows leave whichever renderer hosts them. Dropping `layer` makes the next attach build
    // a new one for the window and camera of that time.
    if (a_->layer) {
        for (auto& arrow : a_->arrows)
            a_->layer->RemoveActor(arrow);
        if (vtkRenderWindow* window = renderer->GetRenderWindow())
            window->RemoveRenderer(a_->layer);
        a_->layer = nullptr;
    } else {
        for (auto& arrow : a_->arrows)
            renderer->RemoveActor(arrow);
    }
    a_->main = nullptr;
}

// Switching on brings back just the three line layers. Markers, arrows, hover sphere and readout
// return when their own setters are called again.
void LegEdgeCurlOverlay::setVisible(bool on)
{
    ensureActors();
    a_->rims->SetVisibility(on);
    a_->segments->SetVisibility(on);
    a_->activeSegment->SetVisibility(on);
    if (!on) {
        a_->markers->VisibilityOff();
        a_->hoveredMarker->VisibilityOff();
        hideArrows();
        a_->readout->VisibilityOff();
        a_->hover->VisibilityOff();
    }
}

void LegEdgeCurlOverlay::clear()
{
    ensureActors();
    // Emptied in place and not merely hidden, so the old lines do not return when setVisible(true)
    // shows these layers again. The rims are left alone.
    layerInput(a_->segments)->Initialize();
    layerInput(a_->activeSegment)->Initialize();
    a_->segments->GetMapper()->Modified();
    a_->activeSegment->GetMapper()->Modified();
    a_->markers->VisibilityOff();
    a_->hoveredMarker->VisibilityOff();
    a_->splitPoints->VisibilityOff();
    hideArrows();
    a_->readout->VisibilityOff();
}

namespace {

/// New polydata with one polyline per input of at least `minimum` points
/// (closed by repeating the first point when `close`); returns how many were drawn.
vtkSmartPointer<vtkPolyData> buildLines(const std::vector<LegEdgeCurlOverlay::Polyline>& lines,
    std::size_t minimum, bool close, std::vector<int>* drawn)
{
    // Skipped lines make cell numbers and input indices drift apart, so `drawn` receives the input
    // index of each cell. Lines of 4, 1 and 3 points with a minimum of 2 give {0, 2}.
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (line.size() < minimum)
            continue;
        // All lines share one point array, so the ids of this line count from here.
        const vtkIdType first = points->GetNumberOfPoints();
        for (const auto& p : line)
            points->InsertNextPoint(p.data());
        const vtkIdType n = vtkIdType(line.size());
        // Closing adds an id but no point: a rim of 5 points becomes a cell of 6 ids.
        cells->InsertNextCell(n + (close ? 1 : 0));
        for (vtkIdType k = 0; k < n; ++k)
            cells->InsertCellPoint(first + k);
        if (close)
            cells->InsertCellPoint(first);
        if (drawn)
            drawn->push_back(int(i));
    }
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pd->SetPoints(points);
    pd->SetLines(cells);
    return pd;
}

void setLayerLines(vtkActor* layer, const std::vector<LegEdgeCurlOverlay::Polyline>& lines,
    const std::vector<std::array<double, 3>>* colours)
{
    std::vector<int> drawn;
    auto pd = buildLines(lines, 2, false, &drawn);
    auto* mapper = vtkPolyDataMapper::SafeDownCast(layer->GetMapper());
    bool coloured = false;
    if (colours) {
        auto array = vtkSmartPointer<vtkUnsignedCharArray>::New();
        array->SetName("SegmentColor");
        array->SetNumberOfComponents(3);
        // Goes through `drawn` so that a skipped line's colour is skipped too and the rest stay
        // with their own lines.
        for (int i : drawn) {
            if (std::size_t(i) >= colours->size())
                continue;
            const auto& c = (*colours)[std::size_t(i)];
            array->InsertNextTuple3(colourByte(c[0]), colourByte(c[1]), colourByte(c[2]));
        }
        // Cell scalars must match the cells one to one. If a colour is missing, the whole layer
        // falls back to the actor's single colour.
        if (!drawn.empty() && array->GetNumberOfTuples() == vtkIdType(drawn.size())) {
            pd->GetCellData()->SetScalars(array);
            mapper->SetScalarModeToUseCellData();
            mapper->SetColorModeToDirectScalars();
            coloured = true;
        }
    }
    mapper->SetScalarVisibility(coloured);
    mapper->SetInputData(pd);
    mapper->Update();
}

void setPointLayer(vtkActor* layer, const std::vector<LegEdgeCurlOverlay::Point>& points)
{
    // The former polydata stays in the mapper, so visibility alone tells whether the layer holds
    // current points.
    if (points.empty()) {
        layer->VisibilityOff();
        return;
    }
    auto pts = vtkSmartPointer<vtkPoints>::New();
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& p : points) {
        const vtkIdType id = pts->InsertNextPoint(p.data());
        // VTK draws cells and not bare points, so each point gets a vertex cell.
        verts->InsertNextCell(1, &id);
    }
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pd->SetPoints(pts);
    pd->SetVerts(verts);
    vtkPolyDataMapper::SafeDownCast(layer->GetMapper())->SetInputData(pd);
    layer->VisibilityOn();
}

} // namespace

void LegEdgeCurlOverlay::setRimLines(const std::vector<Polyline>& rims)
{
    ensureActors();
    vtkPolyDataMapper::SafeDownCast(a_->rims->GetMapper())->SetInputData(buildLines(rims, 3, true, nullptr));
}

void LegEdgeCurlOverlay::setSegments(const std::vector<Polyline>& segments, int active)
{
    ensureActors();
    std::vector<Polyline> inactive, activeList;
    std::vector<std::array<double, 3>> colours;
    for (int i = 0; i < int(segments.size()); ++i) {
        if (i == active) {
            activeList.push_back(segments[std::size_t(i)]);
        } else {
            // Both lists grow in step, which lets setLayerLines pair them. The colour comes from
            // the original index, so a segment's colour does not shift when another one becomes
            // active.
            inactive.push_back(segments[std::size_t(i)]);
            colours.push_back(segmentColour(i));
        }
    }
    setLayerLines(a_->segments, inactive, &colours);
    setLayerLines(a_->activeSegment, activeList, nullptr);
    if (!activeList.empty()) {
        // Moves each channel 35 % of the way to white: for segment 0, red goes from 0.13 to 0.13 +
        // 0.35 × 0.87 = 0.4345.
        const auto c = segmentColour(active);
        a_->activeSegment->GetProperty()->SetColor(
            c[0] + 0.35 * (1.0 - c[0]), c[1] + 0.35 * (1.0 - c[1]), c[2] + 0.35 * (1.0 - c[2]));
    }
    // Set from the lists alone, so this also shows lines that setVisible(false) had hidden.
    a_->segments->SetVisibility(!inactive.empty());
    a_->activeSegment->SetVisibility(!activeList.empty());
}

void LegEdgeCurlOverlay::setStartMarkers(const std::vector<Point>& points, int highlighted)
{
    ensureActors();
    std::vector<Point> plain, hot;
    // The highlighted point goes into one list only, so it is not drawn twice. An index outside
    // the list leaves `hot` empty, which hides that layer.
    for (int i = 0; i < int(points.size()); ++i)
        (i == highlighted ? hot : plain).push_back(points[std::size_t(i)]);
    setPointLayer(a_->markers, plain);
    setPointLayer(a_->hoveredMarker, hot);
}

void LegEdgeCurlOverlay::setSplitPoints(const std::vector<Point>& points)
{
    ensureActors();
    setPointLayer(a_->splitPoints, points);
}

void LegEdgeCurlOverlay::hideSplitPoints()
{
    ensureActors();
    a_->splitPoints->VisibilityOff();
}

void LegEdgeCurlOverlay::setArrows(
    const std::vector<Point>& bases, const std::vector<Point>& directions, int highlighted, double length)
{
    // Surplus bases or directions without a partner are ignored.
    const int n = int(std::min(bases.size(), directions.size()));
    ensureArrowCount(n);
    // Walks the whole pool and not just the first n, so arrows left from a longer list get hidden.
    for (int i = 0; i < int(a_->arrows.size()); ++i) {
        vtkActor* arrow = a_->arrows[std::size_t(i)];
        arrow->VisibilityOff();
        if (i >= n)
            continue;
        const double l = (i == highlighted ? 2.4 : 2.0) * length;
        arrow->GetProperty()->SetOpacity(i == highlighted ? 1.0 : 0.9);
        Point d = directions[std::size_t(i)];
        const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Written as a negation so that a NaN length is skipped as well. A zero direction cannot
        // be normalised, and its arrow stays hidden.
        if (!(l > 0.0) || dl <= 1e-12)
            continue;
        for (double& c : d)
            c /= dl;
        // The helper axis must not be nearly parallel to d, or the cross product would vanish.
        // Below 0.9 in x, its length with the x axis is at least about 0.43.
        const Point ref = std::abs(d[0]) < 0.9 ? Point {1.0, 0.0, 0.0} : Point {0.0, 1.0, 0.0};
        Point u {d[1] * ref[2] - d[2] * ref[1], d[2] * ref[0] - d[0] * ref[2], d[0] * ref[1] - d[1] * ref[0]};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        if (ul <= 1e-12)
            continue;
        for (double& c : u)
            c /= ul;
        // d and u are perpendicular unit vectors, so w is one too and needs no normalising.
        const Point w {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
        const Point& base = bases[std::size_t(i)];
        // Puts the arrow's middle at 1.6 × length whatever its size. For length 7.2 a normal arrow
        // is 14.4 long and starts at 4.32; the highlighted one is 17.28 long and starts at 2.88.
        // Both are centred at 11.52.
        const double shift = 1.6 * length - 0.5 * l;
        auto m = vtkSmartPointer<vtkMatrix4x4>::New();
        // The columns send the source's x axis to d and its y and z axes to u and w, all scaled by
        // l so the arrow keeps its proportions. The last column is where its tail goes.
        for (int r = 0; r < 3; ++r) {
            m->SetElement(r, 0, l * d[std::size_t(r)]);
            m->SetElement(r, 1, l * u[std::size_t(r)]);
            m->SetElement(r, 2, l * w[std::size_t(r)]);
            m->SetElement(r, 3, base[std::size_t(r)] + shift * d[std::size_t(r)]);
        }
        arrow->SetUserMatrix(m);
        arrow->VisibilityOn();
    }
}

void LegEdgeCurlOverlay::hideArrows()
{
    for (auto& arrow : a_->arrows)
        arrow->VisibilityOff();
}

void LegEdgeCurlOverlay::showHover(const Point& point, double size)
{
    ensureActors();
    a_->hover->SetPosition(point[0], point[1], point[2]);
    a_->hover->SetScale(size);
    a_->hover->VisibilityOn();
}

void LegEdgeCurlOverlay::hideHover()
{
    ensureActors();
    a_->hover->VisibilityOff();
}

void LegEdgeCurlOverlay::setReadout(const char* utf8, int x, int y)
{
    ensureActors();
    if (!utf8) {
        a_->readout->VisibilityOff();
        return;
    }
    a_->readout->SetInput(utf8);
    // The offset keeps the text clear of the given position: (100, 50) puts it at (118, 64).
    a_->readout->SetDisplayPosition(x + 18, y + 14);
    a_->readout->VisibilityOn();
}

void LegEdgeCurlOverlay::hideReadout()
{
    ensureActors();
    a_->readout->VisibilityOff();
}

bool LegEdgeCurlOverlay::attached() const
{
    return a_->main != nullptr;
}
vtkRenderer* LegEdgeCurlOverlay::layerRenderer() const
{
    // Null while detached, and also while attached to a renderer that had no render window.
    return a_->layer;
}

int LegEdgeCurlOverlay::visibleArrowCount() const
{
    return int(std::count_if(
        a_->arrows.begin(), a_->arrows.end(), [](const auto& a) { return a->GetVisibility(); }));
}

int LegEdgeCurlOverlay::shownSegmentLines() const
{
    if (!a_->created)
        return 0;
    int n = 0;
    for (vtkActor* layer : {a_->segments.Get(), a_->activeSegment.Get()}) {
        if (layer->GetVisibility())
            n += int(layerInput(layer)->GetNumberOfLines());
    }
    return n;
}

int LegEdgeCurlOverlay::rimLinePointCount() const
{
    // Counts cell ids and not points, so a closed rim of 5 points adds 6. Visibility plays no
    // part.
    return a_->created ? int(layerInput(a_->rims)->GetLines()->GetNumberOfConnectivityIds()) : 0;
}

std::array<double, 3> LegEdgeCurlOverlay::activeSegmentColour() const
{
    std::array<double, 3> c {0.0, 0.0, 0.0};
    if (a_->created)
        a_->activeSegment->GetProperty()->GetColor(c.data());
    return c;
}

bool LegEdgeCurlOverlay::activeSegmentShown() const
{
    return a_->created && a_->activeSegment->GetVisibility();
}
bool LegEdgeCurlOverlay::readoutShown() const
{
    return a_->created && a_->readout->GetVisibility();
}
std::string LegEdgeCurlOverlay::readoutText() const
{
    // The text outlives hiding, so this can return the last text while readoutShown is false. The
    // null test covers an actor that never received one.
    return a_->created && a_->readout->GetInput() ? a_->readout->GetInput() : "";
}
std::array<double, 2> LegEdgeCurlOverlay::readoutPosition() const
{
    if (!a_->created)
        return {0.0, 0.0};
    const double* p = a_->readout->GetPosition();
    return {p[0], p[1]};
}
bool LegEdgeCurlOverlay::hoverShown() const
{
    return a_->created && a_->hover->GetVisibility();
}

int LegEdgeCurlOverlay::startMarkerCount() const
{
    if (!a_->created)
        return 0;
    int n = 0;
    for (vtkActor* layer : {a_->markers.Get(), a_->hoveredMarker.Get()}) {
        if (layer->GetVisibility())
            n += int(layerInput(layer)->GetNumberOfPoints());
    }
    return n;
}

int LegEdgeCurlOverlay::splitPointCount() const
{
    return a_->created && a_->splitPoints->GetVisibility()
        ? int(layerInput(a_->splitPoints)->GetNumberOfPoints())
        : 0;
}

std::array<double, 3> LegEdgeCurlOverlay::segmentColour(int i)
{
    // The remainder of a negative number is negative or zero in C++, so 8 is added and the modulo
    // taken again: -1 gives 7 and 10 gives 2.
    const int k = ((i % 8) + 8) % 8;
    return {kPalette[k][0], kPalette[k][1], kPalette[k][2]};
}
