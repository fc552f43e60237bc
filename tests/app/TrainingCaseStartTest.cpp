// Starting a training case: the sample from the media store, the wait for the
// workspace backend, the retry dialog after the download time-out and the
// cranial comparison sample. Timers are shortened through the host.

#include "app/TrainingCaseStart.h"

#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "support/FakeCompareWorkspace.h"
#include "support/FakeTutorialMediaStore.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "tutorial/TutorialMediaStore.h"
#include "ui/components/tools/HeadCompareStepTool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <set>

namespace {

using core::session::TrainingSession;
using ortivex::tutorial::ITutorialMediaStore;
using ortivex::tutorial::TutorialMediaDescriptor;

TutorialMediaDescriptor sample(const std::string& path, std::vector<double> alignment = {})
{
    TutorialMediaDescriptor d;
    d.kind = ortivex::tutorial::TutorialMediaKind::Mesh;
    d.localPath = path;
    d.alignment = std::move(alignment);
    return d;
}

using FakeStore = testsupport::FakeTutorialMediaStore;

class TrainingCaseStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        TrainingSession::setActive(true);
        TrainingSession::setCompareSample("", "");
        host.store = [this] { return &store; };
        host.backendReady = [this] { return backendReady; };
        host.loadSample = [this](const std::string& path, const std::string& role) {
            loads.push_back({path, role});
        };
        host.compareTool = [this] { return &compareTool; };
        host.window = &window;
        host.retryIntervalMs = 1;
        host.downloadTimeoutMs = 50;
    }
    void TearDown() override { TrainingSession::setActive(false); }
    void pump(int ms)
    {
        testsupport::processEventsUntil([] { return false; }, ms);
    }

    FakeStore store;
    bool backendReady = true;
    std::vector<std::pair<std::string, std::string>> loads;
    HeadCompareStepTool compareTool;
    QWidget window;
    application::TrainingCaseHost host;
    testsupport::ScopedDialogProvider dialogs;
};

TEST_F(TrainingCaseStartTest, CachedSampleLoadsOnceTheBackendIsReady)
{
    store.present["afo.sample.foot"] = sample("/samples/foot.ply");
    backendReady = false;
    application::startTrainingCase(host, QStringLiteral("AFO"));
    EXPECT_TRUE(loads.empty());
    pump(10);
    backendReady = true;
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return !loads.empty(); }, 2000));
    EXPECT_EQ(loads, (std::vector<std::pair<std::string, std::string>> {{"/samples/foot.ply", ""}}));
    EXPECT_TRUE(TrainingSession::isTrainingMesh("foot.ply"));
    EXPECT_TRUE(store.fetched.empty());
}

TEST_F(TrainingCaseStartTest, TheBackendWaitGivesUpAfterTheLastAttempt)
{
    store.present["le.sample.leg"] = sample("/samples/leg.ply");
    backendReady = false;
    host.maxAttempts = 3;
    int checks = 0;
    host.backendReady = [&checks] {
        ++checks;
        return false;
    };
    application::startTrainingCase(host, QStringLiteral("Lower Extremity"));
    pump(60);
    EXPECT_EQ(checks, 4); // attempt 0 and three retries
    EXPECT_TRUE(loads.empty());
}

TEST_F(TrainingCaseStartTest, ADownloadedSampleLoadsWithItsRole)
{
    application::startTrainingCase(host, QStringLiteral("Head Socket Design"));
    EXPECT_EQ(store.fetched, (std::vector<std::string> {"rur.sample.head"}));
    store.announce("rur.sample.head", sample("/samples/head.ply"));
    EXPECT_EQ(loads, (std::vector<std::pair<std::string, std::string>> {{"/samples/head.ply", "head_scan"}}));
    EXPECT_TRUE(store.listeners.empty());
    pump(80); // the time-out finds the start handled: no dialog
    EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(TrainingCaseStartTest, TimeOutAsksToRetryAndALateDownloadIsIgnored)
{
    dialogs->buttonAnswers = {QMessageBox::Yes, QMessageBox::No};
    application::startTrainingCase(host, QStringLiteral("Splint"));
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return dialogs->asked.size() == 1; }, 2000));
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("training_sample_failed_title"));
    EXPECT_EQ(store.fetched.size(), 2u); // retried
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return dialogs->asked.size() == 2; }, 2000));
    EXPECT_TRUE(store.listeners.empty());
    store.announce("splint.sample.hand", sample("/samples/hand.ply"));
    EXPECT_TRUE(loads.empty()); // both starts had timed out
}

TEST_F(TrainingCaseStartTest, NothingHappensWithoutStoreSampleOrTrainingMode)
{
    application::startTrainingCase(host, QStringLiteral("Selection")); // no training case
    host.store = [] { return static_cast<ITutorialMediaStore*>(nullptr); };
    application::startTrainingCase(host, QStringLiteral("AFO"));
    EXPECT_TRUE(store.fetched.empty());

    host.store = [this] { return &store; };
    store.present["ue.sample.arm"] = sample("/samples/arm.ply");
    TrainingSession::setActive(false);
    application::startTrainingCase(host, QStringLiteral("Upper Extremity"));
    EXPECT_TRUE(loads.empty());
}

TEST_F(TrainingCaseStartTest, ComparisonSampleIsRecordedWithItsAlignment)
{
    std::vector<double> twelve(12, 1.0);
    std::vector<double> sixteen {1, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0 / 3.0};
    EXPECT_TRUE(application::trainingAlignmentText(twelve).isEmpty());
    EXPECT_EQ(application::trainingAlignmentText(sixteen),
        QStringLiteral("[1,0,0,0.5,0,1,0,0,0,0,1,0,0,0,0,0.3333333333]"));

    testsupport::ScopedFakeCompareFactory factory;
    compareTool.ensureCompareWorkspace(nullptr, "training");
    compareTool.loadScanFile(0, QStringLiteral("/scans/first.ply"));
    application::startTrainingCase(host, QStringLiteral("Head Socket Analyses"));
    EXPECT_EQ(store.prefetched, (std::vector<std::vector<std::string>> {{"rur.sample.compare"}}));
    store.announce("rur.sample.compare", sample("/samples/compare.ply", twelve));
    EXPECT_EQ(TrainingSession::compareSamplePath(), "/samples/compare.ply");
    EXPECT_FALSE(
        TrainingSession::compareSampleAlignment("compare.ply").has_value()); // no 16-number alignment
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(factory.made[0]->loads.back(), std::make_pair(1, QStringLiteral("/samples/compare.ply")));
}

} // namespace
