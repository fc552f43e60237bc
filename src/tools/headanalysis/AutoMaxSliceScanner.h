#pragma once

#include <optional>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// The process-wide background scanner of the widest head slice.
///
/// For now it never scans in the background: `startScan` does nothing, so
/// `waitForResult` never has a result and `isScanning` is always false.
/// Callers then run the scan themselves (headanalysis::scanMaxCircumference).
/// Threading: any thread.
class AutoMaxSliceScanner {
public:
    /// The widest slice of the last finished scan of a mesh.
    struct Result {
        int heightMm = 0; ///< winning height above z = 0, whole millimetres
        double cutZ = 0.0;
        double apLengthMm = 0.0;
        double mlWidthMm = 0.0;
        double diagonal1Mm = 0.0;
        double diagonal2Mm = 0.0;
        double perimeterMm = 0.0;
    };

    static AutoMaxSliceScanner& instance();

    /// Would start the background scan of `mesh`; does nothing yet.
    void startScan(vtkSmartPointer<vtkPolyData> mesh);
    /// The finished scan of this mesh in its current state, waiting at most
    /// `timeoutMs` (0: no wait). Always empty for now.
    std::optional<Result> waitForResult(vtkPolyData* mesh, int timeoutMs);
    /// Whether a scan of this mesh in its current state runs; always false for now.
    bool isScanning(vtkPolyData* mesh) const;

private:
    AutoMaxSliceScanner() = default;
};
