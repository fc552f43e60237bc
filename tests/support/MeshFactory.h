#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

namespace testsupport {

/// Deterministic synthetic meshes for tests and benchmarks, in millimetres.
/// Every shape is built from its parameters alone (noise from a fixed seed),
/// so a test sees the same mesh on every run.
class MeshFactory {
public:
    struct EllipsoidParams {
        double radiusX = 75.0; ///< left-right half axis (a head is ~150 mm wide)
        double radiusY = 90.0; ///< front-back half axis
        double radiusZ = 70.0; ///< up-down half axis
        int targetTriangles = 20000; ///< reached within a few percent, up to ~1M
        double noiseMm = 0.0; ///< uniform radial noise amplitude
        std::uint32_t seed = 1;
    };
    /// Closed, consistently outward-oriented ellipsoid centred at the origin.
    static vtkSmartPointer<vtkPolyData> ellipsoidHead(const EllipsoidParams& p);
    static vtkSmartPointer<vtkPolyData> ellipsoidHead() { return ellipsoidHead(EllipsoidParams{}); }

    /// Open tube along +z from z=0 (proximal) to z=length (distal); no caps, so
    /// both ends are open boundaries. Triangles = 2 * segments * rings.
    static vtkSmartPointer<vtkPolyData> openCylinder(double radius = 50.0, double length = 300.0,
                                                     int segments = 64, int rings = 60);

    /// Open tube along +z like `openCylinder`, with an elliptic section of half
    /// axes `radiusX` and `radiusY`: many `segments` make a dense slice.
    static vtkSmartPointer<vtkPolyData> ellipticTube(
        double radiusX, double radiusY, double length, int segments, int rings);

    /// Closed axis-aligned cube centred at the origin, each face split into
    /// subdivisions x subdivisions quads of two triangles.
    static vtkSmartPointer<vtkPolyData> cube(double edge = 100.0, int subdivisions = 1);

    /// Two closed spheres in one polydata: the outer one and a copy gapMm inside it.
    static vtkSmartPointer<vtkPolyData> nestedShells(double outerRadius = 80.0, double gapMm = 2.0,
                                                     int targetTrianglesEach = 5000);

    /// Two closed spheres of equal radius whose centres are `distance` apart
    /// along x (distance < 2*radius makes their surfaces cross).
    static vtkSmartPointer<vtkPolyData> piercingShells(double radius = 50.0, double distance = 60.0,
                                                       int targetTrianglesEach = 5000);

    /// Ellipsoid with an unsigned char, 3-component point array "RGB" (also the
    /// active scalars) that runs red to blue with height.
    static vtkSmartPointer<vtkPolyData> coloredMesh(int targetTriangles = 5000);

    /// Flat nx x ny quad grid in the z=0 plane (quads, not triangles).
    static vtkSmartPointer<vtkPolyData> quadMesh(int nx = 10, int ny = 10, double spacing = 1.0);

    /// Flat triangulated grid in the z=0 plane from (0,0) to (nx*spacing, ny*spacing).
    static vtkSmartPointer<vtkPolyData> flatGrid(int nx = 10, int ny = 10, double spacing = 1.0);

    /// Limbs: tubes along +z whose cross-sections are ellipses of `segments`
    /// points each, closed at the distal end (z = 0: sole, stump end or
    /// fingertips) by a fan and open at the proximal cut (z = length), so each
    /// has one open rim. Every ring's points sit at the same angles, so a
    /// horizontal cut between two rings is a regular polygon wherever the
    /// section is a circle: its perimeter is `polygonPerimeterMm`.

    /// A leg standing on its sole: from the ankle (ankleHeightMm) up the calf
    /// tapers linearly from ankleRadiusMm to proximalRadiusMm at the cut; below
    /// the ankle the section stretches forward (+y) into a foot that is
    /// footLengthMm longer than the ankle circle at the sole. The calf leans
    /// back just enough that the leg's axes are its principal axes (the y-z
    /// covariance of its points is zero); its sections stay circles.
    struct LegParams {
        double lengthMm = 400.0;
        double ankleHeightMm = 80.0;
        double ankleRadiusMm = 35.0;
        double proximalRadiusMm = 55.0;
        double footLengthMm = 120.0;
        int segments = 96;
        int rings = 160; ///< rings above the sole, evenly spaced; triangles = segments * (2 * rings + 1)
    };
    static vtkSmartPointer<vtkPolyData> taperedLegWithFoot(const LegParams& p);
    static vtkSmartPointer<vtkPolyData> taperedLegWithFoot() { return taperedLegWithFoot(LegParams {}); }
    /// The calf's radius at height z (ankle to cut).
    static double legRadiusAt(const LegParams& p, double z);

    /// A residual limb: a hemispherical distal end of distalRadiusMm, then a
    /// linear taper to proximalRadiusMm at the cut.
    struct ResidualLimbParams {
        double lengthMm = 250.0;
        double distalRadiusMm = 40.0;
        double proximalRadiusMm = 60.0;
        int segments = 96;
        int rings = 120;
    };
    static vtkSmartPointer<vtkPolyData> residualLimb(const ResidualLimbParams& p);
    static vtkSmartPointer<vtkPolyData> residualLimb() { return residualLimb(ResidualLimbParams {}); }
    /// The circular section's radius at height z above the dome's rim.
    static double residualLimbRadiusAt(const ResidualLimbParams& p, double z);

    /// A forearm with a flat hand: from the wrist (wristHeightMm) the forearm
    /// tapers linearly from wristRadiusMm to elbowRadiusMm at the cut; below
    /// the wrist the section widens in x to the palm's half width and thins in
    /// y to its half thickness, then narrows again to the fingertips at z = 0.
    struct ForearmParams {
        double lengthMm = 400.0;
        double wristHeightMm = 160.0;
        double wristRadiusMm = 28.0;
        double elbowRadiusMm = 45.0;
        double palmHalfWidthMm = 45.0;
        double palmHalfThicknessMm = 14.0;
        int segments = 96;
        int rings = 160;
    };
    static vtkSmartPointer<vtkPolyData> forearmWithHand(const ForearmParams& p);
    static vtkSmartPointer<vtkPolyData> forearmWithHand() { return forearmWithHand(ForearmParams {}); }
    static double forearmRadiusAt(const ForearmParams& p, double z);

    /// A flat hand on its forearm, as a slab of uniform thickness with four
    /// straight fingers, open at the elbow cut. In its own frame
    /// (millimetres): z runs along the arm from the fingertips (z = 0) to the
    /// cut (z = lengthMm); x runs across the hand; y through it, the palm
    /// facing -y and the back +y (flat at y = -thicknessMm / 2 and
    /// +thicknessMm / 2). The outline in the x-z plane: |x| <= palmHalfWidth()
    /// from z = 0 to the cut, less the three gaps between the fingers; finger k
    /// (0..3) spans fingerCentreX(k) -/+ fingerWidthMm / 2 from its square tip
    /// at z = 0 to its root at z = fingerLengthMm, where the gap ends in a
    /// half circle (the web, radius fingerGapMm / 2) so the outline has no
    /// concave corner. Faces are a constrained Delaunay triangulation of the
    /// outline and a grid of cellMm inside it; the walls are split into
    /// wallLayers rows. One manifold part with one open rim (the cut).
    struct HandParams {
        double lengthMm = 400.0;
        double fingerLengthMm = 70.0;
        double fingerWidthMm = 16.0;
        double fingerGapMm = 10.0; ///< wide enough for a few millimetres of shell on each finger
        double thicknessMm = 20.0;
        double cellMm = 2.0;
        int wallLayers = 5;

        double palmHalfWidth() const { return 2.0 * fingerWidthMm + 1.5 * fingerGapMm; }
        double fingerCentreX(int k) const
        {
            return -palmHalfWidth() + fingerWidthMm / 2.0 + k * (fingerWidthMm + fingerGapMm);
        }
    };
    static vtkSmartPointer<vtkPolyData> handWithFingers(const HandParams& p);
    static vtkSmartPointer<vtkPolyData> handWithFingers() { return handWithFingers(HandParams {}); }

    /// Perimeter of the regular polygon of `segments` points on a circle of `radius`.
    static double polygonPerimeterMm(double radius, int segments);

    /// A scanner-like head: a feature-less organic surface (an ellipsoid with
    /// gentle bumps and uniform radial noise) through points sampled at random,
    /// denser towards the face (+y), some of them placed just beside another
    /// as overlapping scanner passes leave them, triangulated as the Delaunay
    /// triangulation of their directions and then roughened by random edge
    /// flips. The triangulation is irregular, with slivers, needles and caps
    /// and vertex valences from 3 up. Closed and outward-oriented unless
    /// `holes` > 0 cuts that many small round holes with ragged rims.
    struct ScanLikeParams {
        int targetTriangles = 65000; ///< reached within a few percent (each point adds two triangles)
        double radiusX = 75.0;
        double radiusY = 90.0;
        double radiusZ = 70.0;
        double noiseMm = 0.2; ///< uniform radial noise amplitude
        double faceDensity = 3.0; ///< sampling density on the face relative to the back of the head
        double nearPointShare = 0.06; ///< share of points placed 2-25 % of the mean spacing from another
        double flipShare = 0.15; ///< share of edges flipped at random after triangulation
        int holes = 0; ///< small round holes, each of about holeRadiusMm
        double holeRadiusMm = 5.0;
        std::uint32_t seed = 7;
    };
    static vtkSmartPointer<vtkPolyData> scanLikeHead(const ScanLikeParams& p);

    /// An ellipsoid head whose front of the face (x beyond 80 % of the half
    /// axis) is folded back into the head and widened, as a scanner's flap of
    /// skin or hair would be, so the surface crosses itself.
    static vtkSmartPointer<vtkPolyData> foldedFlapHead(const EllipsoidParams& p);
};

} // namespace testsupport
