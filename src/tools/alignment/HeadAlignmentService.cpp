/*
 * Moves a scan and its head markers into a frame built from the two ear landmarks and the
 * orbitale. Alignment first picks a reference point on the skull side, then builds the axes and
 * uses the reference to detect swapped ears, and finally applies the inverse of the frame to the
 * geometry. Errors in these steps are thrown before any geometry changes, and alignToMarkers turns
 * them into false. The matrix last used is kept in matrix_, and a stored matrix can be applied
 * again without the landmarks.
 */
#include "tools/alignment/HeadAlignmentService.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include <vtkActor.h>
#include <vtkFeatureEdges.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/Mesh.h"

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec scaled(const Vec& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }
double norm(const Vec& v) { return std::sqrt(dot(v, v)); }

/// `v` / |v|, or (0, 0, 0) for a vector shorter than 1e-12.
Vec normalised(const Vec& v)
{
    const double length = norm(v);
    return length < 1e-12 ? Vec{0.0, 0.0, 0.0} : scaled(v, 1.0 / length);
}

/// The landmark position used by the frame: a marker without geometry sits at 0.
Vec framePosition(const std::shared_ptr<HeadMarker>& marker)
{
    return scene::headMarkerWorldPosition(marker).value_or(Vec{0.0, 0.0, 0.0});
}

// The filter writes to its own output, which is copied back so that holders of `polyData` keep a
// valid pointer and see the moved points.
void transformInPlace(vtkPolyData* polyData, vtkLinearTransform* transform)
{
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    polyData->ShallowCopy(filter->GetOutput());
    polyData->Modified();
}

// One tolerance serves rotation and translation alike: a shift of 0.5 mm is not near identity, and
// neither is a turn above roughly 0.06°, whose sine exceeds 0.001.
bool nearIdentity(vtkMatrix4x4* m)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::abs(m->GetElement(r, c) - (r == c ? 1.0 : 0.0)) > 0.001)
                return false;
        }
    }
    return true;
}

/// Mean signed distance of the open border's points from the plane (m, n);
/// empty when the scan has fewer than 24 border points.
std::optional<double> borderSide(vtkPolyData* polyData, const Vec& m, const Vec& n)
{
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(polyData);
    // Boundary edges belong to a single polygon, so holes in the scan count towards the mean as
    // well as the neck opening.
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    vtkPolyData* border = edges->GetOutput();
    const vtkIdType count = border->GetNumberOfPoints();
    if (count < 24)
        return std::nullopt;
    double sum = 0.0;
    Vec p;
    for (vtkIdType i = 0; i < count; ++i) {
        border->GetPoint(i, p.data());
        sum += dot(sub(p, m), n);
    }
    return sum / static_cast<double>(count);
}

/// A point 100 mm off the landmark plane on the skull side: away from the
/// open border (the neck), else towards most of the scan, else towards the
/// side that reaches farther.
Vec upReference(vtkPolyData* polyData, const HeadMarkerHandler& markers)
{
    double b[6];
    polyData->GetBounds(b);
    const Vec centre{(b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, (b[4] + b[5]) / 2.0};
    const auto left = markers.firstMarkerOfType(HeadMarker::LeftEar);
    const auto right = markers.firstMarkerOfType(HeadMarker::RightEar);
    const auto orbitale = markers.firstMarkerOfType(HeadMarker::Orbitale);
    if (!orbitale || !left || !right || polyData->GetNumberOfPoints() < 10)
        return centre;
    const Vec l = framePosition(left);
    const Vec r = framePosition(right);
    const Vec o = framePosition(orbitale);
    // With ears at l = (-70, 0, 0) and r = (70, 0, 0) and o = (30, 80, 0), the product is (140, 0,
    // 0) x (100, 80, 0) = (0, 0, 11200), pointing up. Swapping the ears reverses it, which is what
    // computeHeadFrame tests.
    Vec n = cross(sub(r, l), sub(o, l));
    const double length = norm(n);
    // Collinear landmarks span no plane; the centre is returned and applyHeadFrame later refuses
    // the frame.
    if (length < 1e-9)
        return centre;
    n = scaled(n, 1.0 / length);
    const Vec m = scaled(Vec{l[0] + r[0], l[1] + r[1], l[2] + r[2]}, 0.5);
    auto away = [&](double sign) { return Vec{m[0] + sign * 100.0 * n[0], m[1] + sign * 100.0 * n[1], m[2] + sign * 100.0 * n[2]}; };

    // A border mean of -60 puts the neck on the negative side, so the reference goes 100 mm along
    // +n.
    if (const auto b = borderSide(polyData, m, n); b && std::abs(*b) > 0.001)
        return away(*b > 0.0 ? -1.0 : 1.0);

    const vtkIdType count = polyData->GetNumberOfPoints();
    std::vector<double> d(static_cast<std::size_t>(count));
    double sum = 0.0;
    Vec p;
    for (vtkIdType i = 0; i < count; ++i) {
        polyData->GetPoint(i, p.data());
        d[static_cast<std::size_t>(i)] = dot(sub(p, m), n);
        sum += d[static_cast<std::size_t>(i)];
    }
    const double mean = sum / static_cast<double>(count);
    // A mean within 2 mm of the plane is too balanced to decide, so the reach of each side does.
    // Percentiles keep a few stray points from deciding: with q95 = 90 and q05 = -70, 90 >= 70
    // selects the positive side.
    if (std::abs(mean) >= 2.0)
        return away(mean >= 0.0 ? 1.0 : -1.0);
    std::vector<double> copy = d;
    const double q95 = HeadAlignmentService::percentile(d, 0.95);
    const double q05 = HeadAlignmentService::percentile(copy, 0.05);
    return away(q95 >= -q05 ? 1.0 : -1.0);
}

} // namespace

bool HeadAlignmentService::alignToMarkers(vtkPolyData* polyData, const std::shared_ptr<HeadMarkerHandler>& markers)
{
    if (!polyData || !markers)
        return false;
    try {
        // The reference is taken from the scan as it stands, so it must be computed before
        // applyHeadFrame moves the points.
        const Vec reference = upReference(polyData, *markers);
        const HeadFrame frame = computeHeadFrame(markers, reference);
        applyHeadFrame(polyData, frame, markers);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

HeadFrame HeadAlignmentService::computeHeadFrame(const std::shared_ptr<HeadMarkerHandler>& markers,
                                                 const std::array<double, 3>& reference) const
{
    const auto left = markers ? markers->firstMarkerOfType(HeadMarker::LeftEar) : nullptr;
    const auto right = markers ? markers->firstMarkerOfType(HeadMarker::RightEar) : nullptr;
    const auto orbitale = markers ? markers->firstMarkerOfType(HeadMarker::Orbitale) : nullptr;
    if (!left || !right || !orbitale)
        throw std::runtime_error("Hizalama için Sol Kulak, Sağ Kulak ve Orbitale marker'ları gereklidir.");
    const Vec l = framePosition(left);
    const Vec r = framePosition(right);
    const Vec o = framePosition(orbitale);
    Vec n = normalised(cross(sub(r, l), sub(o, l)));
    const Vec m = scaled(Vec{l[0] + r[0], l[1] + r[1], l[2] + r[2]}, 0.5);
    // A normalised vector has a squared length of 1 or, for collinear landmarks, 0, so 0.5
    // separates the two.
    if (dot(n, n) >= 0.5) {
        // Signed distance of the reference from the landmark plane. A reference 100 mm off gives
        // about +100 for ears labelled correctly and -100 for swapped ones, which throws. Between
        // -1 and 0 the side is not clear enough to blame the labels, so the normal is just
        // flipped.
        const double s = dot(sub(reference, m), n);
        if (s < -1.0)
            throw std::runtime_error(
                "Sol/Sağ kulak işaretleri takas edilmiş görünüyor: yüz normali ile sol→sağ yönü çelişiyor. "
                "İşaretleri düzeltmeden hizalama yapılmaz (aksi halde sağ/sol ölçümler ayna görüntüsü olur).");
        if (s < 0.0)
            n = scaled(n, -1.0);
    }
    HeadFrame frame;
    frame.zAxis = normalised(n);
    // Y runs from the midpoint of the ears to the orbitale with any part along Z removed, and Y x
    // Z completes a right-handed frame. After alignment the orbitale lies on the +Y axis and the
    // ears sit opposite each other about the origin.
    const Vec f = sub(o, m);
    frame.yAxis = normalised(sub(f, scaled(frame.zAxis, dot(f, frame.zAxis))));
    frame.xAxis = normalised(cross(frame.yAxis, frame.zAxis));
    frame.origin = m;
    return frame;
}

void HeadAlignmentService::applyHeadFrame(vtkPolyData* polyData, const HeadFrame& frame,
                                          const std::shared_ptr<HeadMarkerHandler>& markers)
{
    // Collinear or coincident landmarks give zero axes: the frame has no
    // inverse, and a singular transform would flatten the scan.
    const double det = dot(frame.xAxis, cross(frame.yAxis, frame.zAxis));
    // Unit axes at right angles give 1 and zero axes give 0. Writing the test as a negation also
    // rejects NaN, for which every comparison is false.
    if (!(std::abs(det) > 0.5))
        throw std::runtime_error("head frame is degenerate");
    // The columns are the axes and the origin, so `f` maps head coordinates to scan coordinates;
    // its inverse is the alignment.
    auto f = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int r = 0; r < 3; ++r) {
        f->SetElement(r, 0, frame.xAxis[static_cast<std::size_t>(r)]);
        f->SetElement(r, 1, frame.yAxis[static_cast<std::size_t>(r)]);
        f->SetElement(r, 2, frame.zAxis[static_cast<std::size_t>(r)]);
        f->SetElement(r, 3, frame.origin[static_cast<std::size_t>(r)]);
    }
    auto a = vtkSmartPointer<vtkMatrix4x4>::New();
    vtkMatrix4x4::Invert(f, a);
    // The trace of a rotation is 1 + 2 cos(angle): a trace of 2.9999 gives a cosine of 0.99995 and
    // about 0.57°. The clamp keeps rounding from pushing acos out of its domain.
    const double cosine
        = std::clamp((a->GetElement(0, 0) + a->GetElement(1, 1) + a->GetElement(2, 2) - 1.0) / 2.0, -1.0, 1.0);
    const double angle = std::acos(cosine) * 180.0 / 3.14159265358979323846;
    const Vec t{a->GetElement(0, 3), a->GetElement(1, 3), a->GetElement(2, 3)};
    // A scan within 0.5° and 1 mm of the frame stays untouched, and an identity matrix is stored,
    // which is how a new vtkMatrix4x4 starts.
    if (angle <= 0.5 && norm(t) <= 1.0) {
        matrix_ = vtkSmartPointer<vtkMatrix4x4>::New();
        return;
    }
    // A negligible rotation is dropped and only the shift kept: 0.3° with 5 mm becomes a pure
    // translation.
    if (angle <= 0.5) {
        a->Identity();
        for (int r = 0; r < 3; ++r)
            a->SetElement(r, 3, t[static_cast<std::size_t>(r)]);
    }
    matrix_ = vtkSmartPointer<vtkMatrix4x4>::New();
    matrix_->DeepCopy(a);
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(a);
    transformMeshAndMarkers(polyData, transform, markers);
}

bool HeadAlignmentService::applyAlignmentMatrix(vtkPolyData* polyData, vtkMatrix4x4* matrix,
                                                const std::shared_ptr<HeadMarkerHandler>& markers)
{
    if (!polyData || !matrix)
        return false;
    // The matrix is stored even when it is close to identity and the geometry is left alone. Null
    // markers are accepted, and then only the scan moves.
    matrix_ = vtkSmartPointer<vtkMatrix4x4>::New();
    matrix_->DeepCopy(matrix);
    if (!nearIdentity(matrix)) {
        auto transform = vtkSmartPointer<vtkTransform>::New();
        transform->SetMatrix(matrix);
        transformMeshAndMarkers(polyData, transform, markers);
    }
    return true;
}

vtkSmartPointer<vtkMatrix4x4> HeadAlignmentService::alignmentMatrix() const
{
    if (!matrix_)
        return nullptr;
    // Callers get their own copy, so changing it cannot alter the stored matrix.
    auto copy = vtkSmartPointer<vtkMatrix4x4>::New();
    copy->DeepCopy(matrix_);
    return copy;
}

void HeadAlignmentService::transformMeshAndMarkers(vtkPolyData* polyData, vtkLinearTransform* transform,
                                                   const std::shared_ptr<HeadMarkerHandler>& markers)
{
    if (!polyData || !transform)
        return;
    transformInPlace(polyData, transform);
    if (!markers)
        return;
    for (int type = HeadMarker::Landmark0; type <= HeadMarker::Orbitale; ++type) {
        const auto marker = markers->firstMarkerOfType(type);
        // Only the first marker of each type is moved, and one without geometry or an actor is
        // skipped.
        if (!marker || !marker->mesh || !marker->mesh->polyData || !marker->mesh->actor)
            continue;
        vtkActor* actor = marker->mesh->actor;
        const double* position = actor->GetPosition();
        auto placed = vtkSmartPointer<vtkTransform>::New();
        // With PostMultiply the actor's position is applied first and the alignment second; VTK's
        // default order would reverse them. A point at the marker's local origin with the actor at
        // (70, 0, 0) is thus aligned as (70, 0, 0).
        placed->PostMultiply();
        placed->Translate(position[0], position[1], position[2]);
        placed->Concatenate(transform);
        transformInPlace(marker->mesh->polyData, placed);
        // The position is now part of the points, so it must be zeroed or it would count twice.
        // The user transform is dropped for the same reason: the geometry alone now places the
        // marker.
        actor->SetPosition(0.0, 0.0, 0.0);
        actor->SetUserTransform(nullptr);
        actor->Modified();
    }
}

// Reorders the caller's vector, and expects `q` between 0 and 1. For 11 values and q = 0.95 the
// index is floor(10 x 0.95) = 9, the second largest, with no interpolation.
double HeadAlignmentService::percentile(std::vector<double>& values, double q)
{
    if (values.empty())
        return 0.0;
    const auto index = static_cast<std::size_t>(std::floor(static_cast<double>(values.size() - 1) * q));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}
