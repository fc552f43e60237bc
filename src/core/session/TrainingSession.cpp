/*
 * Keeps the process-wide training state: an atomic flag for the mode and, behind one mutex, the
 * names of the current and the comparison sample. The setters reduce paths to file names, and the
 * queries reduce their argument the same way before comparing. The check for cloud writes combines
 * the flag, the patient identifier and the sample names.
 */
#include "core/session/TrainingSession.h"

#include <atomic>
#include <mutex>

namespace core::session {

namespace {

struct State {
    std::mutex mutex;
    std::string sampleFileName;
    std::string comparePath;
    std::string compareFileName;
    std::string compareAlignment;
};

State& state()
{
    static State s;
    return s;
}

// Written on the main thread when a workspace opens, read from any thread by
// the cloud services: atomic so no reader ever races the writer.
std::atomic<bool> activeFlag {false};

std::string fileNameOf(const std::string& path)
{
    // Both separators count on every platform. A path that ends in one gives an empty name.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& name)
{
    // Only the last suffix goes: "scan.v2.ply" becomes "scan.v2".
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

/// Whether a recorded (non-empty) file name has the stem `stem`. Caller holds the lock.
bool stemMatches(const std::string& recordedName, const std::string& stem)
{
    return !recordedName.empty() && stemOf(recordedName) == stem;
}

} // namespace

bool TrainingSession::isActive()
{
    return activeFlag.load(std::memory_order_acquire);
}

void TrainingSession::setActive(bool active)
{
    activeFlag.store(active, std::memory_order_release);
}

void TrainingSession::setSampleFileName(const std::string& path)
{
    std::lock_guard lock(state().mutex);
    state().sampleFileName = fileNameOf(path);
}

void TrainingSession::setCompareSample(const std::string& path, const std::string& alignmentText)
{
    // One lock covers all three fields, so a reader never pairs the alignment of one sample with
    // the name of another. An empty path ends the matching, as empty recorded names are ignored.
    std::lock_guard lock(state().mutex);
    state().comparePath = path;
    state().compareFileName = fileNameOf(path);
    state().compareAlignment = alignmentText;
}

std::string TrainingSession::compareSamplePath()
{
    std::lock_guard lock(state().mutex);
    return state().comparePath;
}

std::optional<std::string> TrainingSession::compareSampleAlignment(const std::string& meshName)
{
    std::lock_guard lock(state().mutex);
    const State& s = state();
    if (s.compareFileName.empty() || s.compareAlignment.empty() || meshName.empty())
        return std::nullopt;
    const std::string name = fileNameOf(meshName);
    if (name == s.compareFileName || name == stemOf(s.compareFileName))
        return s.compareAlignment;
    return std::nullopt;
}

bool TrainingSession::isTrainingPatient(const std::string& patientId)
{
    return patientId == "training";
}

bool TrainingSession::isTrainingMesh(const std::string& meshName)
{
    return sampleRole(meshName) != 0;
}

int TrainingSession::sampleRole(const std::string& meshName)
{
    if (meshName.empty())
        return 0;
    // For "/tmp/case.vtp" the stem is "case", which matches a recorded "case.ply". This needs no
    // shared state, so it is done before locking.
    const std::string stem = stemOf(fileNameOf(meshName));
    std::lock_guard lock(state().mutex);
    if (stemMatches(state().compareFileName, stem))
        return 2;
    if (stemMatches(state().sampleFileName, stem))
        return 1;
    return 0;
}

bool TrainingSession::blocksCloudWrite(const std::string& patientId, const std::string& meshPath)
{
    // Any one condition blocks. Sample names outlive the active flag, so a sample's mesh stays
    // blocked after training mode is switched off.
    if (isActive())
        return true;
    if (isTrainingPatient(patientId))
        return true;
    return isTrainingMesh(meshPath);
}

} // namespace core::session
