/*
 * Sets the process-wide training record through static setters and checks the answers drawn from
 * it: whether a mesh name is a sample, which role it has, which alignment belongs to it and
 * whether a cloud write is blocked. Roles are 0 for no match, 1 for the sample and 2 for the
 * comparison sample. The fixture resets the record around each test, so no state passes from one
 * to the next.
 */
#include "core/session/TrainingSession.h"

#include <gtest/gtest.h>

using core::session::TrainingSession;

namespace {

/// The record is process-wide: every test starts with no samples and the mode off.
class TrainingSessionTest : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        TrainingSession::setActive(false);
        // Empty names are what removes the samples; setActive(false) alone leaves them in place.
        TrainingSession::setSampleFileName("");
        TrainingSession::setCompareSample("", "");
    }
};

TEST_F(TrainingSessionTest, NothingMatchesWithoutSamples)
{
    EXPECT_FALSE(TrainingSession::isTrainingMesh("Head.ply"));
    EXPECT_EQ(TrainingSession::sampleRole("Head.ply"), 0);
    EXPECT_FALSE(TrainingSession::compareSampleAlignment("Head.ply").has_value());
    EXPECT_TRUE(TrainingSession::compareSamplePath().empty());
    EXPECT_FALSE(TrainingSession::blocksCloudWrite("p1", "Head.ply"));
}

TEST_F(TrainingSessionTest, SampleMatchesByStemOfFileNameCaseSensitively)
{
    // The folder is cut at backslashes as well as slashes, and the suffix is dropped, so this path
    // is compared as "Head".
    TrainingSession::setSampleFileName("C:\\cases\\Head.ply");
    struct Case {
        const char* query;
        bool training;
        int role;
    };
    const Case cases[] = {
        {"/tmp/Head.vtp", true, 1}, // another folder and suffix: still the sample
        {"Head", true, 1},
        {"head.ply", false, 0}, // letter case counts
        {"Head2.ply", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(TrainingSession::isTrainingMesh(c.query), c.training);
        EXPECT_EQ(TrainingSession::sampleRole(c.query), c.role);
    }
}

TEST_F(TrainingSessionTest, ComparisonSampleTakesPrecedenceAndCarriesItsAlignment)
{
    TrainingSession::setSampleFileName("/data/case.ply");
    TrainingSession::setCompareSample("/data/case.ply", "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]");
    EXPECT_EQ(TrainingSession::sampleRole("case.stl"), 2); // both match: the previous sample wins
    EXPECT_EQ(TrainingSession::compareSamplePath(), "/data/case.ply");

    // The alignment match keeps the suffix: exact file name or the bare stem only.
    EXPECT_EQ(TrainingSession::compareSampleAlignment("/other/case.ply").value_or("none"),
        "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]");
    EXPECT_TRUE(TrainingSession::compareSampleAlignment("case").has_value());
    EXPECT_FALSE(TrainingSession::compareSampleAlignment("case.vtp").has_value());
    EXPECT_FALSE(TrainingSession::compareSampleAlignment("").has_value());

    // The new comparison sample replaces the former one. "case.vtp" therefore falls from role 2 to
    // role 1, which it still gets from the sample file name set at the start.
    TrainingSession::setCompareSample("/data/prev.ply", "");
    EXPECT_FALSE(TrainingSession::compareSampleAlignment("prev.ply").has_value()); // no alignment given
    EXPECT_EQ(TrainingSession::sampleRole("prev.vtp"), 2);
    EXPECT_EQ(TrainingSession::sampleRole("case.vtp"), 1);
}

TEST_F(TrainingSessionTest, CloudWritesAreBlockedForTheModeThePatientAndTheSamples)
{
    EXPECT_TRUE(TrainingSession::isTrainingPatient("training"));
    EXPECT_FALSE(TrainingSession::isTrainingPatient("Training"));
    EXPECT_TRUE(TrainingSession::blocksCloudWrite("training", "any.ply"));

    // The mode is off and p1 is no training patient, so the stem match alone decides here:
    // sample.stl is blocked by sample.ply, while other.ply passes.
    TrainingSession::setSampleFileName("sample.ply");
    EXPECT_TRUE(TrainingSession::blocksCloudWrite("p1", "/x/sample.stl"));
    EXPECT_FALSE(TrainingSession::blocksCloudWrite("p1", "other.ply"));

    // With the mode on, even a patient and a mesh that match nothing are blocked.
    TrainingSession::setActive(true);
    EXPECT_TRUE(TrainingSession::blocksCloudWrite("p1", "other.ply"));
    TrainingSession::setActive(false);
    EXPECT_TRUE(TrainingSession::isTrainingMesh("sample.ply")); // switching off keeps the samples
}

} // namespace
