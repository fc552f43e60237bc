#include "app/TrainingCaseStart.h"

#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "tutorial/TutorialMediaStore.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "workspaces/WorkspaceCatalogue.h"

#include <QStringList>
#include <QTimer>

#include <memory>

namespace application {

namespace {

using core::session::TrainingSession;
using ortivex::tutorial::ITutorialMediaStore;

const std::string kCompareSampleKey = "rur.sample.compare";

/// One start's shared state: a sample is loaded at most once per start.
struct StartState {
    bool handled = false;
    int listenerId = -1;
};

/// Loads the sample once the backend is ready, checking again every
/// retryIntervalMs until maxAttempts.
void loadWhenReady(
    const TrainingCaseHost& host, const std::string& path, const std::string& role, int attempt)
{
    if (!TrainingSession::isActive())
        return;
    if (host.backendReady && host.backendReady()) {
        TrainingSession::setSampleFileName(path);
        if (host.loadSample)
            host.loadSample(path, role);
        return;
    }
    if (attempt >= host.maxAttempts || !host.window)
        return;
    QTimer::singleShot(host.retryIntervalMs, Qt::PreciseTimer, host.window.data(),
        [host, path, role, attempt] { loadWhenReady(host, path, role, attempt + 1); });
}

void askToRetry(const TrainingCaseHost& host, const QString& workspaceName)
{
    const bool retry = AppConfirmDialog::ask(host.window.data(), Lang::tr("training_sample_failed_title"),
        Lang::tr("training_sample_failed_desc"), Lang::tr("training_sample_retry"),
        Lang::tr("training_sample_skip"));
    if (retry && TrainingSession::isActive())
        startTrainingCase(host, workspaceName);
}

} // namespace

QString trainingAlignmentText(const std::vector<double>& alignment)
{
    if (alignment.size() != 16)
        return QString();
    QStringList numbers;
    for (double v : alignment)
        numbers << QString::number(v, 'g', 10);
    return QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool applyTrainingCompareSample(ITutorialMediaStore* store, HeadCompareStepTool* compareTool)
{
    const auto entry = store ? store->resolve(kCompareSampleKey) : std::nullopt;
    if (!entry || !TrainingSession::isActive())
        return false;
    TrainingSession::setCompareSample(
        entry->localPath, trainingAlignmentText(entry->alignment).toStdString());
    if (compareTool && compareTool->hasFirstScan())
        compareTool->loadScanFile(1, QString::fromStdString(entry->localPath));
    return true;
}

void prepareTrainingCompareSample(const TrainingCaseHost& host)
{
    ITutorialMediaStore* store = host.store ? host.store() : nullptr;
    if (!store)
        return;
    auto compareTool = [host] { return host.compareTool ? host.compareTool() : nullptr; };
    if (applyTrainingCompareSample(store, compareTool()))
        return;
    auto listenerId = std::make_shared<int>(-1);
    *listenerId = store->addReadyListener([store, compareTool, listenerId](const std::string& key) {
        if (key == kCompareSampleKey && applyTrainingCompareSample(store, compareTool()))
            store->removeReadyListener(*listenerId);
    });
    store->prefetch({kCompareSampleKey});
}

void startTrainingCase(const TrainingCaseHost& host, const QString& workspaceName)
{
    ITutorialMediaStore* store = host.store ? host.store() : nullptr;
    if (!store)
        return;
    const std::string key = trainingSampleId(workspaceName).toStdString();
    if (key.empty())
        return;
    const std::string role = trainingSampleKind(workspaceName).toStdString();
    if (workspaceName == QLatin1String("Head Socket Analyses"))
        prepareTrainingCompareSample(host);
    if (const auto entry = store->resolve(key)) {
        loadWhenReady(host, entry->localPath, role, 0);
        return;
    }

    auto state = std::make_shared<StartState>();
    state->listenerId = store->addReadyListener([host, store, key, role, state](const std::string& ready) {
        if (ready != key || state->handled)
            return;
        const auto entry = store->resolve(key);
        if (!entry)
            return;
        state->handled = true;
        store->removeReadyListener(state->listenerId);
        loadWhenReady(host, entry->localPath, role, 0);
    });
    store->prioritize(key);
    if (!host.window)
        return;
    QTimer::singleShot(
        host.downloadTimeoutMs, Qt::CoarseTimer, host.window.data(), [host, store, state, workspaceName] {
            if (state->handled)
                return;
            state->handled = true;
            store->removeReadyListener(state->listenerId);
            if (TrainingSession::isActive())
                askToRetry(host, workspaceName);
        });
}

} // namespace application
