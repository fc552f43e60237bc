#include "core/session/TrainingSession.h"

#include <mutex>

namespace core::session {

namespace {

struct State {
    std::mutex mutex;
    std::string sampleFileName;
    std::string comparePath;
    std::string compareAlignment;
};

State& state()
{
    static State s;
    return s;
}

bool activeFlag = false;

std::string fileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

bool TrainingSession::isActive() { return activeFlag; }

void TrainingSession::setActive(bool active) { activeFlag = active; }

void TrainingSession::setCompareSample(const std::string& path, const std::string& alignmentText)
{
    std::lock_guard lock(state().mutex);
    state().comparePath = path;
    state().compareAlignment = alignmentText;
}

std::string TrainingSession::compareSamplePath()
{
    std::lock_guard lock(state().mutex);
    return state().comparePath;
}

std::string TrainingSession::compareSampleAlignment()
{
    std::lock_guard lock(state().mutex);
    return state().compareAlignment;
}

void TrainingSession::setSampleFileName(const std::string& path)
{
    std::lock_guard lock(state().mutex);
    state().sampleFileName = fileNameOf(path);
}

bool TrainingSession::isTrainingMesh(const std::string& meshName)
{
    if (meshName.empty())
        return false;
    const std::string stem = stemOf(fileNameOf(meshName));
    std::lock_guard lock(state().mutex);
    return !state().sampleFileName.empty() && stemOf(state().sampleFileName) == stem;
}

bool TrainingSession::blocksCloudWrite(const std::string& patientId, const std::string& meshPath)
{
    if (isActive())
        return true;
    if (patientId == "training")
        return true;
    return isTrainingMesh(meshPath);
}

} // namespace core::session
