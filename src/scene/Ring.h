#pragma once

#include <array>
#include <memory>
#include <vector>

class Mesh;

/// A constriction ring around a limb scan: a closed loop of points drawn as a
/// tube. The ring handler holds rings by std::shared_ptr; snapshots for undo
/// hold copies by value, each with a visual of its own.
///
/// Lengths are millimetres in the scan frame. Threading: main thread only.
class Ring {
public:
    using Point = std::array<double, 3>;

    /// A ring along `outline` (stored as both the cut and the current loop),
    /// drawn as a tube of `tubeRadius` mm; `perimeter` is the closed length of
    /// the outline in mm (0 for a substitute loop). The ring has no visual when
    /// the outline has fewer than three points.
    Ring(std::vector<Point> outline, double tubeRadius, double perimeter);

    /// Copies every value field and builds a new visual from the copy's
    /// current points (its cut points when the current list is empty), so a
    /// copy never shares an actor with its source. No visual with fewer than
    /// three points. Attachments of the source visual are not carried over.
    Ring(const Ring& other);

    /// Not offered: assigning would have to replace the visual a renderer may show.
    Ring& operator=(const Ring&) = delete;

    ~Ring();

    /// The ring visual: one closed line cell through `loop` (ids 0..n-1, then 0
    /// again) swept by a tube with 32 sides, radius `radius` mm and no end
    /// caps, as a new Mesh coloured (0.1, 0.4, 1.0), opacity 0.8, specular 0.3,
    /// specular power 10. Null for fewer than three points.
    static std::shared_ptr<Mesh> buildTube(const std::vector<Point>& loop, double radius);

    /// Colours the tube (selected green, unselected orange with a percentage
    /// set, else blue) and sends the same colour to every attached label whose
    /// name contains "RingLabel_" (LabelColorChangeRequestedEvent).
    static void applySelectionColour(Ring& ring, bool selected);

    std::shared_ptr<Mesh> visual;       ///< the tube; its actor is what picking compares; may be null
    double constrictionPercent = 0.0;  ///< constriction of the ring in percent
    bool constrictionApplied = false;  ///< the percentage has been applied to the mesh
    std::vector<Point> cutPoints;      ///< the loop as cut when the ring was created
    std::vector<Point> points;         ///< the loop currently shown
    double tubeRadius = 0.0;           ///< tube radius of the visual, mm
    double initialPerimeter = 0.0;     ///< closed perimeter at creation, mm
};
