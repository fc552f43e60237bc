/*
 * Computes the rigid matrix that sets a foot scan on its sole, from three picked landmarks and the
 * mean of the scan's vertices, and chooses by workspace name whether such an alignment exists.
 * Input is checked before the matrix is filled, so a failed result keeps the identity and carries
 * just its translated message.
 */
#include "tools/lowerextremity/AfoAlignmentStrategy.h"

#include "scene/Lang.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace {

std::string afoText(const char* key)
{
    return Lang::tr(key).toStdString();
}

Eigen::Vector3d afoVec(const IAfoAlignmentStrategy::Point& p)
{
    return {p[0], p[1], p[2]};
}

} // namespace

std::vector<std::string> FootPlaneAlignmentStrategy::pointLabels() const
{
    return {"1. Metatarsal", "5. Metatarsal", "Topuk"};
}

const char* FootPlaneAlignmentStrategy::name() const
{
    return "Ayak Taban Düzlemi";
}

AfoAlignResult FootPlaneAlignmentStrategy::align(
    const std::vector<Point>& points, const Point& meshCentroid) const
{
    AfoAlignResult result;
    if (points.size() < 3) {
        result.message = afoText("ort_afo_align_need_3_points");
        return result;
    }
    const Eigen::Vector3d p0 = afoVec(points[0]);
    const Eigen::Vector3d p1 = afoVec(points[1]);
    const Eigen::Vector3d p2 = afoVec(points[2]);
    Eigen::Vector3d n = (p1 - p0).cross(p2 - p0);
    if (n.norm() < 1e-9) {
        result.message = afoText("ort_afo_align_collinear");
        return result;
    }
    n.normalize();
    const Eigen::Vector3d c = (p0 + p1 + p2) / 3.0;
    // The sign of the cross product depends on the foot's side and pose, so the mesh centroid
    // decides it. With picks (0,0,0), (80,0,0), (40,-180,0) the raw normal is (0,0,-1); a centroid
    // at z = 50 gives -50 and flips it to +Z.
    if ((afoVec(meshCentroid) - c).dot(n) < 0.0)
        n = -n; // up points from the sole into the leg
    Eigen::Vector3d f = (p0 + p1) / 2.0 - p2;
    f -= f.dot(n) * n;
    if (f.norm() < 1e-9) {
        result.message = afoText("ort_afo_align_forward_ambiguous");
        return result;
    }
    f.normalize();
    Eigen::Vector3d s = f.cross(n);
    s = s.norm() < 1e-9 ? Eigen::Vector3d::Zero() : s.normalized();

    const Eigen::Vector3d* rows[3] = {&s, &f, &n};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col)
            result.matrix[4 * r + col] = (*rows[r])[col];
        // Sends the landmark centroid to the origin: for the picks above, c = (40,-60,0) gives
        // translations -40, 60 and 0.
        result.matrix[4 * r + 3] = -rows[r]->dot(c);
    }
    result.matrix[12] = result.matrix[13] = result.matrix[14] = 0.0;
    result.matrix[15] = 1.0;
    result.ok = true;
    result.message = afoText("ort_afo_align_done");
    return result;
}

std::unique_ptr<IAfoAlignmentStrategy> createAfoAlignmentStrategy(const std::string& workspaceName)
{
    if (workspaceName == "AFO" || workspaceName == "Insoles")
        return std::make_unique<FootPlaneAlignmentStrategy>();
    return nullptr;
}
