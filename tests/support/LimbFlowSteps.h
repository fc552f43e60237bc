#pragma once

#include <QString>

#include <vtkSmartPointer.h>

#include <array>

class QPushButton;
class QWidget;
class vtkPolyData;

namespace testsupport {

class ProgramFlow;
class ProgramHarness;

/// The push button of `panel` whose "tutorialId" property is `tutorialId`; null when none.
QPushButton* buttonWithId(QWidget* panel, const char* tutorialId);
/// The number at position `skip` (0: the first) of those a text shows; NaN when there is none.
double numberIn(const QString& text, int skip = 0);
double zExtent(vtkPolyData* mesh);
/// Where the open rim lies: 0 at the mesh's lowest point, 1 at its highest; NaN without one.
double rimHeight(vtkPolyData* mesh);
/// The point of `mesh` nearest to height `heightMm` above its lowest point
/// that lies furthest towards `toward` (the side the camera looks at).
std::array<double, 3> frontPointAt(vtkPolyData* mesh, double heightMm, std::array<double, 2> toward);

/// The wall of `shell`, thickened from `surface`, at height `zMm`: the
/// shell's points near `surface` (within half the largest distance) form its
/// inner face, the others its outer face; the mean distance from the outer
/// points within 2 mm of that height (a wall of the scan's own detail has
/// few points in a thinner slab) to the nearest inner point within 6 mm of
/// it. NaN when the slab holds no point.
double wallOver(vtkPolyData* shell, vtkPolyData* surface, double zMm);

/// The start of every limb run: workspace `name` (its `variant`, e.g. "cnc") opened from the welcome
/// page (window 1600 x 1000) and `scan`, written as <temporary folder>/`fileName`,
/// opened from its import page; a screenshot of each. Whether both came up.
bool openWorkspaceWithScan(ProgramHarness& program, ProgramFlow& flow, const QString& name, vtkPolyData* scan,
    const QString& fileName, const QString& variant = {});

/// The alignment step worked from its page: the principal-axis alignment
/// switched on, the limb turned end over end when its open rim lies below,
/// and applied; whether every button could be pressed.
bool alignRimUpFromPage(ProgramHarness& program, ProgramFlow& flow);

/// The volume and export steps in a row, checked (gtest expectations): the
/// shell closed, with the wall the volume page shows at height `zMm` (0.1 mm:
/// the chords of the densified faces and the smoothing), and the exported STL
/// <temporary folder>/`fileName` read back closed and manifold with that wall.
void checkVolumeAndExport(ProgramHarness& program, ProgramFlow& flow, double zMm, const QString& fileName);

/// The volume step worked from its page: Apply with the wall the page shows,
/// waiting (up to `timeoutMs`) until the scan is a closed shell. The wall in
/// mm, or NaN when the page did not come up or the shell stayed open.
double applyVolumeFromPage(ProgramHarness& program, ProgramFlow& flow, int timeoutMs = 180000);
/// The export step worked from its page: Export answered with
/// <temporary folder>/`fileName` (STL); the file read back, null when none was written.
vtkSmartPointer<vtkPolyData> exportFromPage(
    ProgramHarness& program, ProgramFlow& flow, const QString& fileName);

/// The perimeter side tool worked as a user does: switched on from the side
/// bar, one ring placed by a click on the limb, its height typed into the card.
class PerimeterReader {
public:
    PerimeterReader(ProgramHarness& program, ProgramFlow& flow)
        : program_(program)
        , flow_(flow)
    {
    }

    /// The circumference the card shows at `heightMm` above the mesh's lowest
    /// point; NaN when the card shows none. Switches the tool off afterwards.
    double measure(double heightMm);

private:
    ProgramHarness& program_;
    ProgramFlow& flow_;
};

} // namespace testsupport
