#pragma once

#include <optional>
#include <string>

namespace core::session {

/// Process-wide record of training mode: whether a training case is open and
/// which mesh files are its sample scans (the current sample and, for the
/// cranial comparison case, the previous one). Nothing that belongs to a
/// training case may be written to the cloud backend; services ask
/// blocksCloudWrite first.
///
/// All members are static. Names are 8-bit (UTF-8) strings compared byte by
/// byte, case-sensitive. A name may be a bare file name or a path: every
/// comparison first takes the part after the last "/" or "\". The "stem" of a
/// name is the part before its last "." (the whole name when it has none).
///
/// Threading: any thread. The sample texts are guarded by one mutex, held for
/// the whole of each operation that touches them; the active flag is atomic,
/// so a worker that asks while the main thread switches the mode reads either
/// value, never a torn one. Setting the sample texts never clears them:
/// switching the mode off leaves them in place.
class TrainingSession {
public:
    TrainingSession() = delete;

    /// Whether a training case is active (false at start).
    static bool isActive();
    /// Switches training mode; the shell sets it before a workspace is created.
    static void setActive(bool active);

    /// Records the current training sample: keeps the file name of `path`.
    static void setSampleFileName(const std::string& path);

    /// Records the comparison (previous) sample of the cranial training case:
    /// its full path, its file name and its alignment as text ("[16 numbers]",
    /// or empty), which is kept as given.
    static void setCompareSample(const std::string& path, const std::string& alignmentText);
    /// The recorded comparison sample path, empty when none was set.
    static std::string compareSamplePath();
    /// The recorded alignment when the file name of `meshName` (with its
    /// suffix) equals the comparison sample's file name or that name's stem;
    /// no value when nothing matches, or when the alignment, the recorded
    /// name or `meshName` is empty. Narrower than isTrainingMesh: "case.vtp"
    /// does not match a comparison sample "case.ply", "case" does.
    static std::optional<std::string> compareSampleAlignment(const std::string& meshName);

    /// True exactly for the reserved patient identifier "training" (exact case).
    static bool isTrainingPatient(const std::string& patientId);

    /// True when the stem of `meshName` equals the stem of the current sample
    /// or of the comparison sample, so a sample saved under another suffix
    /// still counts. False for an empty name or when no sample is recorded.
    static bool isTrainingMesh(const std::string& meshName);

    /// 2 when the stem of `meshName` is that of the comparison sample (checked
    /// first, so a name matching both gives 2), 1 when it is that of the
    /// current sample, 0 otherwise or for an empty name.
    static int sampleRole(const std::string& meshName);

    /// True when training mode is active, when `patientId` is "training", or
    /// when `meshPath` names a training sample.
    static bool blocksCloudWrite(const std::string& patientId, const std::string& meshPath);
};

} // namespace core::session
