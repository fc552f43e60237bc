#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// The process-wide background scanner of the widest head slice.
///
/// `startScan` deep-copies a shown head on the caller's thread and runs
/// headanalysis::scanMaxCircumference on the copy in Qt's global thread
/// pool; a found slice goes into the scan cache under the source mesh's
/// identity and modification time, so later cached lookups on the unchanged
/// mesh cost nothing. Only the latest started scan (its generation) updates
/// the scanner; older tasks reach the cache only. A scan that throws counts
/// as finished without a slice, so nobody waits for it forever.
///
/// Threading: any thread; every member is guarded by one mutex, held only to
/// compare and copy, and waiters are woken when the latest scan finishes.
class AutoMaxSliceScanner {
public:
    /// The widest slice of the latest finished scan.
    struct Result {
        int heightMm = 0; ///< winning height above z = 0, whole millimetres
        double cutZ = 0.0;
        double apLengthMm = 0.0;
        double mlWidthMm = 0.0;
        double diagonal1Mm = 0.0;
        double diagonal2Mm = 0.0;
        double perimeterMm = 0.0;
        double reserved[5] = {}; ///< always 0
        bool ok = false; ///< the fields hold the finished scan of the asked mesh in its current state
    };

    static AutoMaxSliceScanner& instance();

    /// Starts the background scan of `mesh` unless a scan of the same mesh
    /// state is running or already found a slice. Null or empty: nothing.
    void startScan(vtkSmartPointer<vtkPolyData> mesh);
    /// The finished scan of this mesh in its current state, waiting at most
    /// `timeoutMs` for a running one (0 or less: no wait); `ok` false otherwise.
    Result waitForResult(vtkPolyData* mesh, int timeoutMs);
    /// Whether a scan of this mesh in its current state runs.
    bool isScanning(vtkPolyData* mesh) const;

private:
    AutoMaxSliceScanner() = default;
    void finish(std::uint64_t taskGeneration, bool found, const Result& found_result);

    bool enabled = true;
    mutable std::mutex mutex;
    std::condition_variable condition;
    const vtkPolyData* currentMesh = nullptr;
    std::uint64_t currentMTime = 0;
    std::uint64_t generation = 0;
    bool running = false;
    bool done = false;
    Result result;
};
