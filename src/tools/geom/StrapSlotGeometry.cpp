#include "tools/geom/StrapSlotGeometry.h"

#include "resources/Resources.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/Vec3Math.h"
#include "tools/geom/vtkStadiumPrism.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <vtkAppendPolyData.h>
#include <vtkBooleanOperationPolyDataFilter.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkImplicitBoolean.h>
#include <vtkLinearSubdivisionFilter.h>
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
#include <limits>
#include <mutex>

namespace {

using geom::vec3::Vec3;

constexpr double kSlotPi = 3.14159265358979323846;
constexpr const char* kSlotTemplateResource = ":/src/resources/splint_slot_add.stl";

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

/// The mesh refined so that its mean edge is near `target` (at most four passes).
vtkSmartPointer<vtkPolyData> refinedForSlots(vtkPolyData* mesh, double target)
{
    double meanEdge = 1.0;
    if (mesh->GetNumberOfCells() > 0) {
        vtkNew<vtkTriangleFilter> triangles;
        triangles->SetInputData(mesh);
        vtkNew<vtkMassProperties> mass;
        mass->SetInputConnection(triangles->GetOutputPort());
        mass->Update();
        meanEdge = std::sqrt(2.0 * mass->GetSurfaceArea() / static_cast<double>(mesh->GetNumberOfCells()));
    }
    if (!(meanEdge > 1.5 * target))
        return mesh;
    const int passes = std::clamp(static_cast<int>(std::ceil(std::log2(meanEdge / target))), 1, 4);
    // The subdivision filter takes triangles only: lines and vertices a scan
    // may carry are left out, and a surface it still refuses (an edge of more
    // than two triangles) is cut as it is.
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(mesh);
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    vtkNew<vtkLinearSubdivisionFilter> subdivide;
    subdivide->SetInputConnection(triangles->GetOutputPort());
    subdivide->SetNumberOfSubdivisions(passes);
    subdivide->Update();
    vtkPolyData* refined = subdivide->GetOutput();
    return vtkSmartPointer<vtkPolyData>(refined->GetNumberOfPolys() > 0 ? refined : triangles->GetOutput());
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
    vtkSmartPointer<vtkPolyData> refined = refinedForSlots(mesh, target);
    slotReport(progress, 30);
    if (slotCancelled(cancel))
        return nullptr;

    vtkNew<vtkImplicitBoolean> tools;
    tools->SetOperationTypeToUnion();
    std::vector<vtkSmartPointer<vtkStadiumPrism>> prisms;
    prisms.reserve(slotList.size());
    for (const StrapSlot& slot : slotList) {
        auto prism = vtkSmartPointer<vtkStadiumPrism>::New();
        const std::array<double, 3> axis = strapSlotRotatedAxis(slot);
        prism->SetCenter(slot.position[0], slot.position[1], slot.position[2]);
        prism->SetNormal(slot.normal[0], slot.normal[1], slot.normal[2]);
        prism->SetAxis(axis[0], axis[1], axis[2]);
        prism->SetLength(slot.lengthMm);
        prism->SetWidth(slot.widthMm);
        prism->SetDepth(slot.extrusionMm);
        tools->AddFunction(prism);
        prisms.push_back(prism);
    }
    slotReport(progress, 45);
    if (slotCancelled(cancel))
        return nullptr;

    const double r = smallestOver(
        slotList, [](const StrapSlot& s) { return s.widthMm / 2.0; }, 1.0);
    vtkNew<vtkClipPolyData> clip;
    clip->SetInputData(refined);
    clip->SetClipFunction(tools);
    clip->SetValue(-0.01 * r);
    clip->InsideOutOff();
    clip->GenerateClipScalarsOff();
    clip->Update();
    slotReport(progress, 75);
    if (slotCancelled(cancel))
        return nullptr;

    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->Update();
    slotReport(progress, 88);
    if (slotCancelled(cancel))
        return nullptr;
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(0.005 * r);
    clean->Update();
    slotReport(progress, 95);
    // Slots open a shell, never take it away: nothing left means the cut failed.
    if (clean->GetOutput()->GetNumberOfPolys() == 0)
        return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(clean->GetOutput());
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
