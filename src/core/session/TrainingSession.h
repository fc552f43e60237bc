#pragma once

#include <string>

namespace core::session {

/// Process-wide record of training mode: whether a training case is open and
/// which mesh file is its sample scan. Nothing that belongs to a training case
/// may be written to the cloud backend; services ask blocksCloudWrite first.
///
/// All members are static. Names are 8-bit (UTF-8) strings compared byte by
/// byte, case-sensitive. A name may be a bare file name or a path: every
/// comparison first takes the part after the last "/" or "\".
///
/// Threading: any thread. The sample name is guarded by one mutex; the active
/// flag is a plain flag set on the main thread before a workspace starts work.
class TrainingSession {
public:
    TrainingSession() = delete;

    /// Whether a training case is active (false at start).
    static bool isActive();
    /// Switches training mode; the shell sets it before a workspace is created.
    static void setActive(bool active);

    /// Records the current training sample: keeps the file name of `path`.
    static void setSampleFileName(const std::string& path);

    /// Records the comparison sample of the cranial training case: its file
    /// path and its alignment as text ("[16 numbers]", or empty).
    static void setCompareSample(const std::string& path, const std::string& alignmentText);
    static std::string compareSamplePath();
    static std::string compareSampleAlignment();

    /// True when the stem (file name without its last suffix) of `meshName`
    /// equals the stem of the recorded sample, so a sample saved under another
    /// suffix still counts. False for an empty name or when no sample is recorded.
    static bool isTrainingMesh(const std::string& meshName);

    /// True when training mode is active, when `patientId` is exactly
    /// "training", or when `meshPath` names the training sample.
    static bool blocksCloudWrite(const std::string& patientId, const std::string& meshPath);
};

} // namespace core::session
