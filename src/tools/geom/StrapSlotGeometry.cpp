#include "tools/geom/StrapSlotGeometry.h"

#include "resources/Resources.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/FieldRefinement.h"
#include "tools/geom/OutlineEdgeMerge.h"
#include "tools/geom/Vec3Math.h"
#include "tools/geom/vtkStadiumPrism.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <vtkAppendPolyData.h>
#include <vtkBooleanOperationPolyDataFilter.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkMassProperties.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

using geom::vec3::Vec3;

constexpr double kSlotPi = 3.14159265358979323846;
constexpr const char* kSlotTemplateResource = ":/src/resources/splint_slot_add.stl";
/// The most triangles the refinement along the slots' outlines may make.
constexpr std::int64_t kSlotTriangleBudget = 12'000'000;

Vec3 unitIfLong(const Vec3& v)
{
    const double length = geom::vec3::norm(v);
    return length > 1e-12 ? geom::vec3::scale(v, 1.0 / length) : v;
}

bool slotCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_acquire);
}

void slotReport(const splint::SlotProgress& progress, int percent)
{
    if (progress)
        progress(percent);
}

/// The mean edge estimate of a triangle mesh, sqrt(2 A / cells); 1 without cells.
double slotMeanEdge(vtkPolyData* mesh)
{
    if (mesh->GetNumberOfCells() == 0)
        return 1.0;
    vtkNew<vtkMassProperties> mass;
    mass->SetInputData(mesh);
    mass->Update();
    return std::sqrt(2.0 * mass->GetSurfaceArea() / static_cast<double>(mesh->GetNumberOfCells()));
}

/// The triangles of `mesh`, without its lines and vertices (a scan may carry
/// them): the points as they are, the polygons split into triangles.
vtkSmartPointer<vtkPolyData> slotTriangles(vtkPolyData* mesh)
{
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(mesh);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(source);
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    triangles->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(triangles->GetOutput()->GetPoints());
    out->SetPolys(triangles->GetOutput()->GetPolys());
    return out;
}

/// The union of the slots' prisms: a distance, negative inside a prism.
class SlotField {
public:
    explicit SlotField(const std::vector<StrapSlot>& slotList)
    {
        for (const StrapSlot& slot : slotList) {
            auto prism = vtkSmartPointer<vtkStadiumPrism>::New();
            const std::array<double, 3> axis = strapSlotRotatedAxis(slot);
            prism->SetCenter(slot.position[0], slot.position[1], slot.position[2]);
            prism->SetNormal(slot.normal[0], slot.normal[1], slot.normal[2]);
            prism->SetAxis(axis[0], axis[1], axis[2]);
            prism->SetLength(slot.lengthMm);
            prism->SetWidth(slot.widthMm);
            prism->SetDepth(slot.extrusionMm);
            prisms_.push_back(prism);
            // The refinement's feature: the sphere around the slot's outline.
            features_.push_back({slot.position, 0.5 * std::hypot(slot.lengthMm, slot.widthMm)});
        }
    }

    /// Reads the prisms only: safe from several threads.
    double value(const double* p) const
    {
        double q[3] = {p[0], p[1], p[2]};
        double smallest = std::numeric_limits<double>::infinity();
        for (const auto& prism : prisms_)
            smallest = std::min(smallest, prism->EvaluateFunction(q));
        return smallest;
    }

    const std::vector<FieldFeature>& features() const { return features_; }

private:
    std::vector<vtkSmartPointer<vtkStadiumPrism>> prisms_;
    std::vector<FieldFeature> features_;
};

/// A triangle mesh read into plain arrays, the field known at every point.
struct SlotCutMesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<vtkIdType, 3>> triangles;
    std::vector<double> field; ///< the true field value per point
};

SlotCutMesh readSlotCutMesh(vtkPolyData* mesh, const SlotField& field)
{
    SlotCutMesh out;
    const vtkIdType n = mesh->GetNumberOfPoints();
    out.points.resize(static_cast<std::size_t>(n));
    out.field.resize(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        mesh->GetPoint(i, out.points[static_cast<std::size_t>(i)].data());
        out.field[static_cast<std::size_t>(i)] = field.value(out.points[static_cast<std::size_t>(i)].data());
    }
    out.triangles.reserve(static_cast<std::size_t>(mesh->GetNumberOfPolys()));
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(count, ids);
        if (count == 3)
            out.triangles.push_back({ids[0], ids[1], ids[2]});
    }
    return out;
}

/// Keeps the part of every triangle where the field lies above `level`
/// (`kept` holds the values the clip judges, none of them at the level).
/// A triangle wholly above it stays as it is, with its own corners; one
/// wholly below goes; one across it is cut at the level, linearly along its
/// edges, the new point of an edge shared by both of its triangles, and a
/// quadrangle left over is split along its shorter diagonal. Triangles keep
/// their order and orientation. New points are appended, with their field.
void clipSlotsAtLevel(SlotCutMesh& mesh, const std::vector<double>& kept, double level, const SlotField& field)
{
    std::unordered_map<std::uint64_t, vtkIdType> cutPoints;
    const auto cutPoint = [&](vtkIdType a, vtkIdType b) {
        if (a > b)
            std::swap(a, b);
        const std::uint64_t key = (static_cast<std::uint64_t>(a) << 32) ^ static_cast<std::uint64_t>(b);
        const auto found = cutPoints.find(key);
        if (found != cutPoints.end())
            return found->second;
        const double va = kept[static_cast<std::size_t>(a)], vb = kept[static_cast<std::size_t>(b)];
        const double t = (level - va) / (vb - va);
        const auto& pa = mesh.points[static_cast<std::size_t>(a)];
        const auto& pb = mesh.points[static_cast<std::size_t>(b)];
        const std::array<double, 3> p {
            pa[0] + t * (pb[0] - pa[0]), pa[1] + t * (pb[1] - pa[1]), pa[2] + t * (pb[2] - pa[2])};
        const auto id = static_cast<vtkIdType>(mesh.points.size());
        mesh.points.push_back(p);
        mesh.field.push_back(field.value(p.data()));
        cutPoints.emplace(key, id);
        return id;
    };
    const auto length2 = [&mesh](vtkIdType a, vtkIdType b) {
        const auto& p = mesh.points[static_cast<std::size_t>(a)];
        const auto& q = mesh.points[static_cast<std::size_t>(b)];
        return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    };
    std::vector<std::array<vtkIdType, 3>> out;
    out.reserve(mesh.triangles.size());
    for (const auto& t : mesh.triangles) {
        bool below[3];
        int count = 0;
        for (int c = 0; c < 3; ++c) {
            below[c] = kept[static_cast<std::size_t>(t[static_cast<std::size_t>(c)])] < level;
            count += below[c] ? 1 : 0;
        }
        if (count == 0) {
            out.push_back(t);
            continue;
        }
        if (count == 3)
            continue;
        // Turned so that corner a is the one on its own side: a, b, c in the triangle's order.
        int first = 0;
        while ((below[first] ? 1 : 0) != (count == 1 ? 1 : 0))
            ++first;
        const vtkIdType a = t[static_cast<std::size_t>(first)];
        const vtkIdType b = t[static_cast<std::size_t>((first + 1) % 3)];
        const vtkIdType c = t[static_cast<std::size_t>((first + 2) % 3)];
        const vtkIdType ab = cutPoint(a, b), ca = cutPoint(c, a);
        if (count == 2) { // a alone above
            out.push_back({a, ab, ca});
            continue;
        }
        // a alone below: the quadrangle ab, b, c, ca stays.
        if (length2(ab, c) <= length2(b, ca)) {
            out.push_back({ab, b, c});
            out.push_back({ab, c, ca});
        } else {
            out.push_back({ab, b, ca});
            out.push_back({b, c, ca});
        }
    }
    mesh.triangles.swap(out);
}

/// The clipped mesh as polydata with points of `pointType`.
vtkSmartPointer<vtkPolyData> slotCutPolyData(const SlotCutMesh& mesh, int pointType)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(pointType);
    points->SetNumberOfPoints(static_cast<vtkIdType>(mesh.points.size()));
    for (std::size_t i = 0; i < mesh.points.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), mesh.points[i].data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(
        static_cast<vtkIdType>(mesh.triangles.size()), 3 * static_cast<vtkIdType>(mesh.triangles.size()));
    for (const auto& t : mesh.triangles)
        polys->InsertNextCell(3, t.data());
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

/// The smallest value of `f` over the slots, or `fallback` when that is not positive and finite.
template <typename F> double smallestOver(const std::vector<StrapSlot>& slotList, F f, double fallback)
{
    double smallest = std::numeric_limits<double>::infinity();
    for (const StrapSlot& slot : slotList)
        smallest = std::min(smallest, f(slot));
    return std::isfinite(smallest) && smallest > 0.0 ? smallest : fallback;
}

bool hasOpenBorder(vtkPolyData* mesh)
{
    return geom::boundaryEdgePolyData(mesh)->GetNumberOfCells() > 0;
}

/// Reads the template resource through a temporary file (the STL reader reads files only).
vtkSmartPointer<vtkPolyData> decodeSlotTemplate()
{
    ortivex::initResources();
    QFile resource(QString::fromLatin1(kSlotTemplateResource));
    if (!resource.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = resource.readAll();
    resource.close();
    QTemporaryFile temporary(QDir::tempPath() + QStringLiteral("/splint_slot_add_XXXXXX.stl"));
    temporary.setAutoRemove(true);
    if (!temporary.open())
        return nullptr;
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return nullptr;
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(temporary.fileName().toUtf8().constData());
    reader->Update();
    vtkPolyData* output = reader->GetOutput();
    if (!output || output->GetNumberOfCells() == 0)
        return nullptr;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(output);
    // Computed once here, so that later readers on other threads only read the cached bounds.
    double bounds[6];
    copy->GetBounds(bounds);
    return copy;
}

} // namespace

StrapSlotFrame strapSlotFrame(const StrapSlot& slot)
{
    using namespace geom::vec3;
    StrapSlotFrame frame;
    frame.n = unitIfLong(slot.normal);
    const Vec3 d = unitIfLong(slot.direction);
    const double t = slot.rotationDeg * kSlotPi / 180.0;
    frame.u = unitIfLong(add(scale(d, std::cos(t)), scale(cross(frame.n, d), std::sin(t))));
    frame.v = unitIfLong(cross(frame.n, frame.u));
    return frame;
}

std::array<double, 3> strapSlotRotatedAxis(const StrapSlot& slot)
{
    using namespace geom::vec3;
    const double t = slot.rotationDeg * kSlotPi / 180.0;
    return add(scale(slot.direction, std::cos(t)), scale(cross(slot.normal, slot.direction), std::sin(t)));
}

namespace splint {

vtkSmartPointer<vtkPolyData> triangulateAndClean(vtkPolyData* mesh)
{
    if (!mesh)
        return nullptr;
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(mesh);
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(clean->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> appendAndClean(vtkPolyData* a, vtkPolyData* b)
{
    vtkNew<vtkAppendPolyData> append;
    if (a)
        append->AddInputData(a);
    if (b)
        append->AddInputData(b);
    if (!a && !b)
        return nullptr;
    append->Update();
    return triangulateAndClean(append->GetOutput());
}

vtkSmartPointer<vtkPolyData> withNormals(vtkPolyData* mesh)
{
    if (!mesh)
        return nullptr;
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(mesh);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOn();
    normals->ConsistencyOn();
    normals->SplittingOff();
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(normals->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> cutStrapSlots(vtkSmartPointer<vtkPolyData> mesh,
    const std::vector<StrapSlot>& slotList, const SlotProgress& progress, const std::atomic<bool>* cancel)
{
    if (!mesh || slotList.empty())
        return mesh;
    slotReport(progress, 5);
    if (slotCancelled(cancel))
        return nullptr;
    const double target
        = smallestOver(
              slotList, [](const StrapSlot& s) { return std::min(s.widthMm, s.lengthMm); }, 1.0)
        / 4.0;
    const SlotField field(slotList);
    vtkSmartPointer<vtkPolyData> work = slotTriangles(mesh);
    if (!work->GetPoints() || work->GetNumberOfPolys() == 0)
        return nullptr;
    const int pointType = work->GetPoints()->GetDataType();
    // Only the triangles along the slots' outlines are refined, so that the
    // outlines are smooth while the rest of the surface keeps the scan's own
    // detail (and every point and triangle of it).
    const double meanEdge = slotMeanEdge(work);
    if (meanEdge > 1.5 * target) {
        const int passes = std::clamp(static_cast<int>(std::ceil(std::log2(meanEdge / target))), 1, 4);
        vtkSmartPointer<vtkPolyData> refined = clipMeshByField(
            work, field.features(), [&field](const double* p) { return field.value(p); }, passes,
            kSlotTriangleBudget, target, cancel, 1);
        if (slotCancelled(cancel))
            return nullptr;
        if (refined && refined->GetNumberOfPolys() > 0)
            work = refined;
    }
    slotReport(progress, 30);
    if (slotCancelled(cancel))
        return nullptr;

    SlotCutMesh cutMesh = readSlotCutMesh(work, field);
    work = nullptr;
    slotReport(progress, 45);
    if (slotCancelled(cancel))
        return nullptr;

    // Everything inside a prism shrunk by 1 % of the smallest half width goes.
    // The values the clip judges are kept off its level by half of that
    // again, so that no new point lands next to a corner.
    const double r = smallestOver(
        slotList, [](const StrapSlot& s) { return s.widthMm / 2.0; }, 1.0);
    const double level = -0.01 * r, shortEdge = 0.005 * r;
    std::vector<double> kept(cutMesh.field);
    for (double& value : kept)
        value = keptOffTheClipLevel(value, level, shortEdge);
    clipSlotsAtLevel(cutMesh, kept, level, field);
    slotReport(progress, 75);
    if (slotCancelled(cancel))
        return nullptr;

    const vtkSmartPointer<vtkPolyData> clipped = slotCutPolyData(cutMesh, pointType);
    slotReport(progress, 88);
    if (slotCancelled(cancel))
        return nullptr;
    // The few edges the cut left shorter than the tolerance along the
    // outlines are collapsed; nothing away from them is merged or moved.
    vtkSmartPointer<vtkPolyData> out = geom::mergeShortEdgesAlongOutline(clipped, cutMesh.field, shortEdge);
    slotReport(progress, 95);
    // Slots open a shell, never take it away: nothing left means the cut failed.
    if (out->GetNumberOfPolys() == 0)
        return nullptr;
    return out;
}

vtkSmartPointer<vtkPolyData> addStrapSlots(vtkSmartPointer<vtkPolyData> mesh,
    const std::vector<StrapSlot>& slotList, const SlotProgress& progress, const std::atomic<bool>* cancel)
{
    if (!mesh || slotList.empty())
        return mesh;
    slotReport(progress, 5);
    if (slotCancelled(cancel))
        return nullptr;
    vtkSmartPointer<vtkPolyData> templ = loadStrapSlotTemplate();
    if (!templ)
        return nullptr;
    vtkSmartPointer<vtkPolyData> current = triangulateAndClean(mesh);
    const bool open = hasOpenBorder(current);
    const std::size_t n = slotList.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (slotCancelled(cancel))
            return nullptr;
        vtkSmartPointer<vtkPolyData> part = placeStrapSlotTemplate(templ, slotList[i]);
        if (!part || part->GetNumberOfCells() == 0)
            continue;
        if (open) {
            current = appendAndClean(current, part);
        } else {
            const vtkIdType before = current->GetNumberOfCells();
            vtkNew<vtkBooleanOperationPolyDataFilter> unite;
            unite->SetOperationToUnion();
            unite->SetTolerance(1e-6);
            unite->SetInputData(0, withNormals(current));
            unite->SetInputData(1, withNormals(part));
            unite->Update();
            vtkPolyData* united = unite->GetOutput();
            current = united && united->GetNumberOfCells() > before ? triangulateAndClean(united)
                                                                    : appendAndClean(current, part);
        }
        slotReport(progress, static_cast<int>((i + 1) * 90 / n) + 5);
    }
    slotReport(progress, 95);
    return current;
}

vtkSmartPointer<vtkPolyData> loadStrapSlotTemplate()
{
    // The worker and the gizmo preview may ask at the same moment: the first
    // load is serialised, and a failed one leaves the cache empty for a retry.
    static std::mutex mutex;
    static vtkSmartPointer<vtkPolyData> cache;
    std::lock_guard<std::mutex> lock(mutex);
    if (!cache)
        cache = decodeSlotTemplate();
    return cache;
}

vtkSmartPointer<vtkPolyData> placeStrapSlotTemplate(vtkPolyData* templ, const StrapSlot& slot)
{
    if (!templ)
        return nullptr;
    // The template is shared between threads: the pipeline works on a shallow
    // copy, so that its producer information is never written.
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(templ);
    double b[6];
    templ->GetBounds(b);
    const StrapSlotFrame frame = strapSlotFrame(slot);
    vtkNew<vtkMatrix4x4> rotation;
    for (int row = 0; row < 3; ++row) {
        const auto r = static_cast<std::size_t>(row);
        rotation->SetElement(row, 0, frame.u[r]);
        rotation->SetElement(row, 1, frame.v[r]);
        rotation->SetElement(row, 2, frame.n[r]);
    }
    vtkNew<vtkTransform> transform;
    transform->PostMultiply();
    transform->Translate(-(b[0] + b[1]) / 2.0, -(b[2] + b[3]) / 2.0, -b[4]);
    transform->Scale(slot.lengthMm / std::max(b[1] - b[0], 1e-6), slot.widthMm / std::max(b[3] - b[2], 1e-6),
        slot.extrusionMm / std::max(b[5] - b[4], 1e-6));
    transform->Concatenate(rotation);
    transform->Translate(
        slot.position[0] - frame.n[0], slot.position[1] - frame.n[1], slot.position[2] - frame.n[2]);
    vtkNew<vtkTransformPolyDataFilter> move;
    move->SetInputData(source);
    move->SetTransform(transform);
    move->Update();
    return triangulateAndClean(move->GetOutput());
}

vtkSmartPointer<vtkPolyData> makeStrapSlotPart(const StrapSlot& slot)
{
    vtkSmartPointer<vtkPolyData> templ = loadStrapSlotTemplate();
    return templ ? placeStrapSlotTemplate(templ, slot) : nullptr;
}

} // namespace splint
