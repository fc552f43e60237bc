#pragma once

#include "tools/headanalysis/HorizontalContour.h"
#include "tools/headanalysis/SlabVolumeIntegration.h"

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vtkActor.h>
#include <vtkCutter.h>
#include <vtkMassProperties.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkProp.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor3D.h>

/// The head slicer engine of the cranial analysis workspace: horizontal slices
/// of the head scan, each with its closed contour, a white filled section, six
/// measurement lines (AP, ML, two diagonals, Rmin, Rmax) drawn as actors of a
/// vtkLineSource, a reference square and a centre sphere; and the volumes of
/// the closed head between heights.
///
/// Every slice is the plane z = height; its measurements are taken about the
/// point (0, 0) of that plane (the head frame's vertical axis). Geometry in
/// millimetres of the head frame (+Z up, +Y front), volumes in mm³.
///
/// Failure: nothing throws; a missing mesh gives -1, 0 or empty results, an
/// unknown id false, null or an empty list, and a cut that finds no loop
/// leaves `hasContour` false (the record's older values then stay, and
/// readers check `hasContour` first), as does a height that is not a number
/// or a mesh with a non-finite point (VTK's cutter would not return); the
/// volumes of such a mesh or between such heights are 0.
///
/// Threading: not thread-safe. The workspace engine lives on the main thread;
/// workers build a private engine on their own mesh copy.
class HeadSlicer {
public:
    using Point = std::array<double, 3>;

    /// One slice. A value type: copying shares the VTK objects.
    struct SliceRecord {
        int id = 0;
        double heightMm = 0.0; ///< z of the slice plane
        vtkSmartPointer<vtkPlane> plane; ///< origin (0, 0, heightMm), normal +z
        vtkSmartPointer<vtkCutter> cutter; ///< cuts the mesh with `plane`
        vtkSmartPointer<vtkPolyData> contourPolyData; ///< one closed polyline; null without a loop
        vtkSmartPointer<vtkPolyData> section; ///< the contour triangulated
        Point diagonal1Start {}, diagonal1End {};
        double diagonal1Mm = 0.0;
        vtkSmartPointer<vtkActor> diagonal1Actor;
        vtkSmartPointer<vtkTextActor3D> diagonal1Label;
        Point diagonal2Start {}, diagonal2End {};
        double diagonal2Mm = 0.0;
        vtkSmartPointer<vtkActor> diagonal2Actor;
        vtkSmartPointer<vtkTextActor3D> diagonal2Label;
        vtkSmartPointer<vtkActor> apLineActor;
        vtkSmartPointer<vtkActor> mlLineActor;
        vtkSmartPointer<vtkActor> rminLineActor;
        vtkSmartPointer<vtkActor> rmaxLineActor;
        vtkSmartPointer<vtkActor> sectionActor; ///< white fill 0.1 mm below the plane
        Point rminStart {}, rminEnd {}, rmaxStart {}, rmaxEnd {};
        vtkSmartPointer<vtkActor> referencePlaneActor;
        vtkSmartPointer<vtkActor> centerActor;
        double hullPerimeterMm = 0.0; ///< perimeter of the contour's convex hull
        Point center {0.0, 0.0, 0.0}; ///< (0, 0, heightMm) once measured
        double apChordMm = 0.0; ///< chord through the centre along +Y
        double mlChordMm = 0.0; ///< chord through the centre along +X
        double rminMm = 0.0; ///< shortest chord through the centre
        double rmaxMm = 0.0; ///< longest chord through the centre
        bool hasContour = false; ///< the last cut produced a loop
    };

    /// Volumes of the four quadrants of a slab around a vertical axis, mm³.
    struct QuadrantVolumes {
        double q1VolumeMm3 = 0.0; ///< x >= cx, y >= cy
        double q2VolumeMm3 = 0.0; ///< x <= cx, y >= cy
        double q3VolumeMm3 = 0.0; ///< x <= cx, y <= cy
        double q4VolumeMm3 = 0.0; ///< x >= cx, y <= cy
        double totalVolumeMm3 = 0.0;
    };

    /// One row of the slice table: a measured slice and the slab below it.
    struct SliceRow {
        int roundedHeightMm = 0; ///< heightMm rounded, halves away from zero
        double heightMm = 0.0;
        double apChordMm = 0.0;
        double mlChordMm = 0.0;
        double diagonal1Mm = 0.0;
        double diagonal2Mm = 0.0;
        double hullPerimeterMm = 0.0;
        double slabVolumeMm3 = 0.0;
        double q1VolumeMm3 = 0.0;
        double q2VolumeMm3 = 0.0;
        double q3VolumeMm3 = 0.0;
        double q4VolumeMm3 = 0.0;
        double totalVolumeMm3 = 0.0;
    };

    HeadSlicer();

    /// Takes the head mesh (shared, not copied); null changes nothing. With
    /// `startScan` the background maximum-circumference scan of that mesh is
    /// started. Existing slices keep their cut until setSliceHeight.
    void setMesh(vtkSmartPointer<vtkPolyData> mesh, bool startScan);
    /// (zmin, zmax) of the mesh bounds; (0, 0) without a mesh.
    std::pair<double, double> heightRange() const;

    /// Adds a slice at z, cuts and measures it; the new id, or -1 without a mesh.
    int addSlice(double z);
    /// The loop a slice at z gets from the current mesh (the cut of addSlice,
    /// the part that grows with the mesh): empty without a mesh, for a height
    /// that is not a number, a mesh with a non-finite point or a cut without a
    /// loop. Only reads; on a private engine, any thread.
    headanalysis::ContourChain cutChain(double z) const;
    /// addSlice with `chain` already cut at z from this very mesh (cutChain,
    /// possibly on a worker's copy of it): the same record, without the cut.
    int addSliceWithChain(double z, const headanalysis::ContourChain& chain);
    /// Takes a slice that another engine built on a copy of this mesh (the
    /// record of its addSlice, with its props): it gets the next id here and
    /// cuts this mesh from now on. The new id, or -1 without a mesh.
    int adoptSlice(SliceRecord slice);
    /// False when no slice has the id.
    bool removeSlice(int id);
    /// Moves the slice to z and re-cuts it on the current mesh; false for an unknown id.
    bool setSliceHeight(int id, double z);
    /// Removes every slice and restarts the slice ids at 0. The slices'
    /// actors are not removed from any renderer (their owner does that).
    void clearSlices()
    {
        slices.clear();
        nextId = 0;
    }

    /// The slice with `id`, or null. Valid until that slice is removed or the
    /// engine is destroyed.
    SliceRecord* findSlice(int id);

    /// The slice's display props, each when present, in this order: diagonal
    /// 1, diagonal 2, AP, ML, Rmin, Rmax, reference square, centre sphere,
    /// section (the diagonal labels are not included). Empty for an unknown id.
    std::vector<vtkSmartPointer<vtkProp>> sliceActors(int id) const;
    /// Hover texts (UTF-8, lengths in the current unit) of the slice's props,
    /// one per existing prop in the order of sliceActors. Empty for an unknown id.
    std::vector<std::pair<vtkSmartPointer<vtkProp>, std::string>> measurementLabels(int id) const;

    // Line setters: store the values of the line (3D length, ends), then move
    // the ends of the line's vtkLineSource to p1 and p2 (reached through the
    // actor's mapper's first input connection) and update source and mapper.
    // False when no slice has the id or the line actor is missing or not drawn
    // from a vtkLineSource (the stored values are changed all the same).
    bool setApLine(int sliceId, const Point& p1, const Point& p2);
    bool setMlLine(int sliceId, const Point& p1, const Point& p2);
    /// Also moves the "Diag1" label (when present) to the midpoint.
    bool setDiagonal1Line(int sliceId, const Point& p1, const Point& p2);
    /// Also moves the "Diag2" label (when present) to the midpoint.
    bool setDiagonal2Line(int sliceId, const Point& p1, const Point& p2);
    bool setRminLine(int sliceId, const Point& p1, const Point& p2);
    bool setRmaxLine(int sliceId, const Point& p1, const Point& p2);

    /// Volume of the mesh between z = lower and z = upper, as if the mesh were
    /// clipped as a closed surface by both planes (cut faces filled) and the
    /// enclosed volume measured. A closed surface is integrated directly
    /// (integrateSlabVolumes); any other is clipped, capped, cleaned and
    /// triangulated. 0 without a mesh or when nothing is left.
    double volumeBetweenHeights(double lower, double upper);
    /// The four quadrant volumes of the slab lower..upper around the vertical
    /// axis through `centre` (x, y), and their total; all 0 without a mesh.
    QuadrantVolumes quadrantVolumes(const double* centre, double lower, double upper) const;
    /// Slab and quadrant volumes of several slabs (lower, upper) around the
    /// vertical axis through `centre` (x, y), in one pass over a closed mesh;
    /// zeros for a slab with lower >= upper and without a mesh. Null when
    /// `cancel` was raised before the end.
    std::optional<std::vector<headanalysis::SlabVolume>> slabVolumes(
        const std::vector<std::pair<double, double>>& slabs, const double* centre,
        const std::atomic<bool>* cancel) const;
    /// Rows of the slices with a contour, in ascending height, each with the
    /// slab from the previous slice (or from max(zmin, 0)) up to it.
    std::vector<SliceRow> collectSliceRows();
    /// The slabs of collectSliceRows' rows (lower, upper), row by row: the
    /// part of it that slabVolumes integrates over the mesh.
    std::vector<std::pair<double, double>> sliceRowSlabs() const;
    /// collectSliceRows with the volumes of sliceRowSlabs() given (slabVolumes
    /// of the same slabs, possibly on a worker's copy); one per slab.
    std::vector<SliceRow> sliceRowsWithVolumes(const std::vector<headanalysis::SlabVolume>& volumes) const;

    vtkSmartPointer<vtkPolyData> mesh; ///< the head mesh (shared with the scene); null until set
    std::map<int, SliceRecord> slices; ///< slice id -> record, ascending id
    int nextId = 0; ///< id of the next slice
    vtkSmartPointer<vtkMassProperties> massProperties; ///< reused by volumeBetweenHeights

private:
    void buildContour(SliceRecord& slice, const headanalysis::ContourChain& chain);
    std::vector<const SliceRecord*> measuredSlicesByHeight() const;
    void computeMeasurements(SliceRecord& slice);
};

class vtkLineSource;

/// A length as label text in the current unit: one decimal, a blank and the
/// unit's suffix (UTF-8).
std::string formatLengthLabel(double mm);

/// The vtkLineSource that draws `actor` (the producer of its mapper's first
/// input connection), or null when the actor is not such a line.
vtkLineSource* lineSourceOfActor(vtkActor* actor);
