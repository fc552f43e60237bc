#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// The insole's thinnest place: the base lies this far below the sole's
/// lowest point (mm), so that a flat sole still makes a solid.
inline constexpr double kInsoleBaseThicknessMm = 2.0;

/// Settings of one insole shell build, passed unchanged from the shell
/// handler through ApplyInsolesShellCommand to the service.
struct InsolesShellParameters {
    bool closeBase = true; ///< build the flat base cap
    double tolerance = 1e-6; ///< mm; merge tolerance (x10: loop closure distance)
    int subdivisionLevels = 1; ///< linear subdivision levels of the result (0..3)
    /// mm below the sole's lowest point to the base (0..50; not a number: the default)
    double baseThicknessMm = kInsoleBaseThicknessMm;
};

/// Builds the walls and base of a solid insole below the cut plantar surface
/// of a foot scan.
///
/// createShell only reads `source`; it returns a new polydata, or null or an
/// empty polydata when no shell can be built. Stateless; main thread.
class IInsolesShellCreatorService {
public:
    virtual ~IInsolesShellCreatorService() = default;
    virtual vtkSmartPointer<vtkPolyData> createShell(
        vtkPolyData* source, const InsolesShellParameters& parameters) const = 0;
};
