#pragma once

// The head analyses that a follow-up compares, for every loaded scan of the
// comparison workspace's series: asymmetry and anthropometry asked of the head
// analysis backends over the bus with keyed requests, and the volume metrics
// computed off the main thread on a copy of the mesh. Each result goes to a
// sink with the scan's key. A new run makes every answer still outstanding
// from earlier runs stale, so a late answer for a removed or changed scan
// never reaches the sinks.

#include "tools/headanalysis/MeshVolumeMetrics.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EventBus;
class QtMainThreadDispatcher;
class ToolJobRunner;
class vtkPolyData;
struct AsymmetryCalculatedEvent;
struct BasicAnthropometryCalculatedEvent;

/// Asymmetry of one scan at its maximum-circumference slice.
struct ScanAsymmetry {
    double diagonal1 = 0.0; ///< mm
    double diagonal2 = 0.0; ///< mm
    double difference = 0.0; ///< mm, the larger diagonal minus the smaller
    double cvai = 0.0; ///< percent: difference / smaller diagonal x 100 (0 when that is not above 1e-9)
};

/// Basic anthropometry of one scan.
struct ScanAnthropometry {
    double length = 0.0; ///< antero-posterior, mm
    double width = 0.0; ///< medio-lateral, mm
    double circumference = 0.0; ///< mm
    double cephalicIndex = 0.0; ///< width / length x 100 (0 when |length| < 1e-9)
};

/// One series entry as the coordinator reads it.
struct LongitudinalScanEntry {
    QString key; ///< scan key; an entry without one is not analysed
    bool loaded = false; ///< a panel shows the scan
};

/// Main thread only: recompute, the answers and the sinks all run there. The
/// bus handlers may be called on any thread; they only read the prefix and post.
class LongitudinalAnalysisCoordinator : public QObject {
    Q_OBJECT
public:
    /// The series in its order, read again after each entry of a run.
    using SeriesProvider = std::function<QList<LongitudinalScanEntry>()>;
    /// The mesh of series entry i, or null (also for an index outside the series).
    using MeshProvider = std::function<vtkSmartPointer<vtkPolyData>(int)>;
    using AnthropometrySink = std::function<void(const QString& key, const ScanAnthropometry&)>;
    using AsymmetrySink = std::function<void(const QString& key, const ScanAsymmetry&)>;
    using VolumeSink = std::function<void(const QString& key, const headanalysis::MeshVolumeMetrics&)>;

    /// `bus` may be null: the coordinator then does nothing. `prefix` starts
    /// every request id and tells this coordinator's answers from those of
    /// others (an empty prefix accepts every answer).
    LongitudinalAnalysisCoordinator(EventBus* bus, SeriesProvider series, MeshProvider meshes,
        AnthropometrySink anthropometrySink, AsymmetrySink asymmetrySink, VolumeSink volumeSink,
        const QString& prefix, QObject* parent = nullptr);
    /// Makes every outstanding answer and volume job stale; no sink is called afterwards.
    ~LongitudinalAnalysisCoordinator() override;

    /// Starts a new run over every loaded scan with a key and a mesh with
    /// points: one asymmetry and one anthropometry request each and a volume
    /// job on a deep copy of the mesh. Nothing happens without a bus or
    /// providers, or for an empty series (the previous run stays current).
    void recompute();

    /// Runs started so far.
    std::uint64_t generation() const { return generation_; }
    /// "<prefix>-asym-<generation>-<index>".
    static QString asymmetryRequestId(const QString& prefix, std::uint64_t generation, int index);
    /// "<prefix>-anthro-<generation>-<index>".
    static QString anthropometryRequestId(const QString& prefix, std::uint64_t generation, int index);

private:
    bool ownsRequest(const std::string& requestId) const;
    void takeAsymmetry(const AsymmetryCalculatedEvent& answer);
    void takeAnthropometry(const BasicAnthropometryCalculatedEvent& answer);
    void startVolumeJob(const QString& key, vtkPolyData* mesh);

    EventBus* bus_ = nullptr;
    SeriesProvider series_;
    MeshProvider meshes_;
    AnthropometrySink anthropometrySink_;
    AsymmetrySink asymmetrySink_;
    VolumeSink volumeSink_;
    QString prefix_;
    std::string prefixUtf8_;
    QHash<QString, QString> pendingAsymmetry_; ///< request id -> scan key
    QHash<QString, QString> pendingAnthropometry_; ///< request id -> scan key
    std::uint64_t generation_ = 0;
    std::uint64_t asymmetrySubscription_ = 0;
    std::uint64_t anthropometrySubscription_ = 0;
    std::unique_ptr<QtMainThreadDispatcher> dispatcher_;
    /// One runner per volume job of the current run; dropping a runner drops its late result.
    std::vector<std::unique_ptr<ToolJobRunner>> volumeJobs_;
};
