/*
 * Checks the JSON object that buildLongitudinalPayload makes from a patient and a snapshot of
 * scans. A test builds a snapshot, alters the fields it is about, sends it through payloadOf and
 * reads the result with payloadObject and payloadArray. Two kinds of input are used:
 * followUpHeadSeries supplies scans measured from head meshes, while cloudRowSeries supplies slice
 * rows alone, so that expected numbers can be worked out by hand. Each test owns its snapshot, so
 * the tests do not depend on the order they run in.
 */
#include "reports/longitudinal/LongitudinalPayload.h"

#include "reports/longitudinal/MetricRowFixtures.h"
#include "support/FollowUpHeadSeries.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace cranialreport;

namespace {

/// Scans with cloud rows at 40 and 50 mm and no meshes, a month apart, recorded dates.
CranialLongitudinalReportSnapshot cloudRowSeries(int count)
{
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < count; ++i) {
        CranialLongitudinalReportScan scan;
        scan.fileName = QStringLiteral("scan%1.stl").arg(i);
        scan.scanDate = QDate(2025, 5, 1).addDays(30 * i);
        // Source 0 makes the date a recorded one. The same-day test relies on this: with source 3
        // an equal date no longer gives a test-retest pair.
        scan.dateSource = 0;
        scan.snapshotId = QStringLiteral("snap-%1").arg(i);
        // The numbers drift from scan to scan so that changes between scans are not zero: at 50 mm
        // the second argument runs 430, 432, 434 and the third 131, 130, 129. The 40 mm row leaves
        // the later arguments at slicerRow's defaults, on which the index values in
        // AxialRowValuesAndAnonymisedFileNames depend.
        scan.sliceRows = {slicerRow(40, 420.0 + 2 * i), slicerRow(50, 430.0 + 2 * i, 131.0 - i, 122.0)};
        snapshot.scans << scan;
    }
    return snapshot;
}

// The language is fixed to English because the tests compare whole texts, such as "no data" or
// "local calculation".
QJsonObject payloadOf(const CranialLongitudinalReportSnapshot& snapshot,
    const CranialPatientDemographics& patient = CranialPatientDemographics {})
{
    return buildLongitudinalPayload(patient, snapshot, Lang::En);
}

// A missing or mistyped key reads as an empty object, so nested calls can run through to the end
// without a check at each step. Where the presence of a key matters, ask contains() instead.
QJsonObject payloadObject(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toObject();
}

QJsonArray payloadArray(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toArray();
}

} // namespace

// Runs the full path on three scans with meshes, where the parts that need geometry (height,
// mirror picture, views, widest section) have something to work on.
TEST(LongitudinalPayloadTest, MeasuredHeadSeriesGivesEveryPart)
{
    const CranialLongitudinalReportSnapshot snapshot = testsupport::followUpHeadSeries();
    const QJsonObject p = payloadOf(snapshot, testsupport::followUpPatient());

    // Asks for presence and not for content, since an empty list or text is a legal value here.
    // The set depends on the input: headTopMm is left out in
    // ScansWithoutRowsOrMeshesKeepTheirPlaces.
    for (const char* key : {"mode", "generatedAt", "deltaBasis", "patient", "headTopMm", "autoSliceMm",
             "autoSliceSynthetic", "summaries", "summaryOverrideLog", "testRetest", "testRetestNotice",
             "followUpText", "followUpDays", "plausibility", "mirror", "scans", "scanDateEditedLabels",
             "series", "comparability", "narrative", "narrativeSections", "headlineWord", "treatment",
             "axialSlices", "summaryMmPerScan", "summarySliceMm", "images", "photos", "ageCvaiTrajectory"})
        EXPECT_TRUE(p.contains(QLatin1String(key))) << key;
    EXPECT_EQ(p["mode"], "longitudinal");
    // The whole object is compared, so an added key fails here as well as a changed value. Three
    // scans with the first as baseline give the pair 0 and 2.
    EXPECT_EQ(payloadObject(p, "deltaBasis"),
        QJsonObject({{"baseIdx", 0}, {"currIdx", 2}, {"deltasAllowed", true}, {"warning", ""}}));
    EXPECT_EQ(p["followUpDays"], 122);
    EXPECT_FALSE(p["testRetest"].toBool());

    const QJsonObject patient = payloadObject(p, "patient");
    EXPECT_EQ(patient["fullName"], "Deniz <Test> & Co"); // raw: the renderer escapes
    EXPECT_EQ(patient["birthDate"], "2025-01-02");
    EXPECT_EQ(patient["tapeOfcCm"], 44.0);
    EXPECT_EQ(patient["clinicName"], "Test Clinic");

    // The widest section lies 20 mm above the ear plane, away from the
    // measured levels 30-70: it is added to the current scan and flagged.
    EXPECT_TRUE(p["autoSliceSynthetic"].toBool());
    const int autoMm = p["autoSliceMm"].toInt();
    EXPECT_NEAR(autoMm, 20, 3);
    // Counts the flagged levels, because the check inside the if is skipped when no level carries
    // the flag. The total of 1 rules out both a missing and a repeated flag.
    int autoLevels = 0;
    for (const QJsonValue& slice : payloadArray(p, "axialSlices")) {
        const QJsonObject s = slice.toObject();
        EXPECT_EQ(payloadArray(s, "perScan").size(), 3);
        EXPECT_TRUE(s["overlaySvg"].toString().startsWith("<svg")) << s["nominalMm"].toInt();
        if (s["isAutoMax"].toBool()) {
            ++autoLevels;
            EXPECT_EQ(s["nominalMm"], autoMm);
        }
    }
    EXPECT_EQ(autoLevels, 1);

    const QJsonArray scans = payloadArray(p, "scans");
    // ASSERT ends the test at once on another count, as the loop and the colour check below use
    // the fixed positions 0 to 2.
    ASSERT_EQ(scans.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject s = scans[i].toObject();
        // The summaries and the image views run parallel to the scans: the same index picks one
        // scan's entry in all three lists.
        const QJsonObject summary = payloadArray(p, "summaries")[i].toObject();
        EXPECT_TRUE(summary["valid"].toBool());
        EXPECT_EQ(summary["source"], "local");
        EXPECT_EQ(s["fileName"], QStringLiteral("head_T%1.ply").arg(i + 1));
        EXPECT_EQ(s["dataSourceLabel"], "local calculation");
        EXPECT_TRUE(s["sliceRowsLocal"].toBool());
        EXPECT_GT(s["headHeightMm"].toDouble(), 30.0);
        EXPECT_TRUE(payloadObject(s, "mirror")["img"].toString().startsWith("data:image/png;base64,")) << i;
        EXPECT_EQ(s["isBaseline"].toBool(), i == 0);
        EXPECT_EQ(s["isCurrent"].toBool(), i == 2);
        const QJsonObject views = payloadArray(payloadObject(p, "images"), "views")[i].toObject();
        // QJsonObject::keys() returns sorted names, so the expected list is alphabetical whatever
        // order the views were written in.
        EXPECT_EQ(views.keys(), QStringList({"back", "front", "left", "right"})); // no top picture, no key
    }
    EXPECT_EQ(scans[2].toObject()["color"], "#0f766e");

    const QJsonObject cvai = payloadObject(payloadObject(p, "series"), "cvai");
    EXPECT_EQ(payloadArray(cvai, "values").size(), 3);
    EXPECT_TRUE(payloadObject(cvai, "delta")["available"].toBool());
    EXPECT_EQ(payloadArray(payloadObject(p, "comparability"), "rows").size(), 7);
    EXPECT_FALSE(payloadArray(p, "narrative").isEmpty());
    EXPECT_EQ(payloadArray(p, "narrativeSections").size(), 6);
    EXPECT_FALSE(p["headlineWord"].toString().isEmpty());
    EXPECT_EQ(payloadObject(p, "treatment")["text"], "No treatment context entered.");
    EXPECT_EQ(payloadArray(p, "ageCvaiTrajectory").size(), 3);
    EXPECT_EQ(payloadArray(payloadObject(payloadObject(p, "series"), "totalVolume"), "values"),
        QJsonArray({900.0, 940.0, 980.0}));
}

// The current scan is the last one whatever the baseline is; the baseline index is checked against
// the series before it is used.
TEST(LongitudinalPayloadTest, BaselineAndCurrentScan)
{
    struct Case {
        const char* name;
        int scans;
        int baselineIndex;
        int baseIdx;
        bool deltasAllowed;
    };
    // With two scans and baseline 1, the current scan is also index 1, so there is no pair to
    // compare and deltas are off. In a series of three, 7 and -1 lie outside 0 to 2 and fall back
    // to 0, which leaves the valid pair 0 and 2.
    for (const Case& c : {Case {"baseline is the current scan", 2, 1, 1, false},
             Case {"baseline beyond the series", 3, 7, 0, true}, Case {"negative baseline", 3, -1, 0, true},
             Case {"middle scan", 3, 1, 1, true}}) {
        CranialLongitudinalReportSnapshot snapshot = cloudRowSeries(c.scans);
        snapshot.baselineIndex = c.baselineIndex;
        const QJsonObject p = payloadOf(snapshot);
        const QJsonObject basis = payloadObject(p, "deltaBasis");
        EXPECT_EQ(basis["baseIdx"], c.baseIdx) << c.name;
        EXPECT_EQ(basis["currIdx"], c.scans - 1) << c.name;
        EXPECT_EQ(basis["deltasAllowed"], c.deltasAllowed) << c.name;
        // Exactly one of the two holds: either deltas are allowed or a warning says why not.
        EXPECT_EQ(basis["warning"].toString().isEmpty(), c.deltasAllowed) << c.name;
        EXPECT_EQ(payloadObject(payloadObject(payloadObject(p, "series"), "cvai"), "delta")["available"],
            c.deltasAllowed)
            << c.name;
        if (!c.deltasAllowed) {
            // Without a pair the plausibility check keeps neutral results: a ratio of 1.0 over 0
            // compared slices, no growth and no warning. Since the object is compared whole, a new
            // field has to be added here too.
            EXPECT_EQ(payloadObject(p, "plausibility"),
                QJsonObject({{"scaleMismatch", false}, {"medianCircRatio", 1.0}, {"comparedSlices", 0},
                    {"ofcRateImplausible", false}, {"ofcDeltaCm", 0.0}, {"expectedOfcGrowthCm", 0.0},
                    {"suppressStable", false}, {"warning", ""}}));
            // A scan set against itself shares its own recorded date, yet this must not count as a
            // repeat measurement.
            EXPECT_FALSE(p["testRetest"].toBool());
            EXPECT_EQ(p["headlineWord"], "no data");
        }
    }
}

TEST(LongitudinalPayloadTest, SameDayPairIsTestRetestOnlyWithRecordedDates)
{
    CranialLongitudinalReportSnapshot snapshot = cloudRowSeries(2);
    snapshot.scans[1].scanDate = snapshot.scans[0].scanDate;
    const QJsonObject sameDay = payloadOf(snapshot);
    EXPECT_TRUE(sameDay["testRetest"].toBool());
    EXPECT_TRUE(sameDay["testRetestNotice"].toString().startsWith("REPEATABILITY"));
    // For a repeat pair the headline takes over the status word of the cvai change, so both places
    // in the report say the same.
    EXPECT_EQ(sameDay["headlineWord"],
        payloadObject(payloadObject(payloadObject(sameDay, "series"), "cvai"), "delta")["statusWord"]);

    // Only the source changes and the dates stay equal, so the results below follow from the
    // source alone.
    snapshot.scans[1].dateSource = 3; // the date of the upload
    const QJsonObject uploaded = payloadOf(snapshot);
    EXPECT_FALSE(uploaded["testRetest"].toBool());
    EXPECT_EQ(uploaded["testRetestNotice"], "");
    EXPECT_EQ(payloadArray(uploaded, "scans")[1].toObject()["dateSourceLabel"], "upload date");
    EXPECT_TRUE(payloadArray(uploaded, "scans")[1].toObject()["dateIsFallback"].toBool());
    EXPECT_EQ(uploaded["followUpDays"], 0); // the follow-up length does not look at the source
}

// A scan with nothing to measure still fills its slot in each per-scan list; dropping it would
// shift the entries of later scans against their index.
TEST(LongitudinalPayloadTest, ScansWithoutRowsOrMeshesKeepTheirPlaces)
{
    CranialLongitudinalReportSnapshot snapshot = cloudRowSeries(2);
    for (CranialLongitudinalReportScan& scan : snapshot.scans)
        scan.sliceRows.clear();
    // This stored result is all the first scan has left once its rows are cleared. It makes the
    // source "cache" and supplies the 6.0 in the cvai series, although the summary itself stays
    // invalid.
    snapshot.scans[0].asymmetry = {true, 8.0, 6.0};
    snapshot.scans[1].scanDate = QDate();
    const QJsonObject p = payloadOf(snapshot);
    EXPECT_EQ(payloadArray(p, "summaries")[0].toObject()["source"], "cache");
    EXPECT_EQ(payloadArray(p, "summaries")[1].toObject()["source"], "none");
    EXPECT_FALSE(payloadArray(p, "summaries")[0].toObject()["valid"].toBool());
    EXPECT_TRUE(payloadArray(p, "axialSlices").isEmpty());
    EXPECT_EQ(payloadArray(p, "summaryMmPerScan"), QJsonArray({0, 0}));
    EXPECT_EQ(p["summarySliceMm"], 0);
    // -1 stands for an unknown length, as the second scan has no date. 0 is taken: it means two
    // scans on the same day.
    EXPECT_EQ(p["followUpDays"], -1);
    EXPECT_EQ(payloadArray(p, "scans")[1].toObject()["scanDate"], "");
    EXPECT_EQ(payloadArray(p, "scans")[1].toObject()["dataSourceLabel"], "no measurement");
    EXPECT_FALSE(payloadArray(p, "scans")[0].toObject().contains("headHeightMm"));
    EXPECT_FALSE(p.contains("headTopMm"));
    // The unmeasured scan is null and not 0, which would read as a perfectly symmetric head.
    EXPECT_EQ(payloadObject(payloadObject(p, "series"), "cvai")["values"].toArray(),
        QJsonArray({6.0, QJsonValue::Null}));
}

// The ear shift of a scan whose ears were placed is measured between them, as
// in the head analysis report; the others keep the midline estimate.
TEST(LongitudinalPayloadTest, EarShiftIsMeasuredBetweenPlacedEars)
{
    CranialLongitudinalReportSnapshot snapshot = testsupport::followUpHeadSeries({.scans = 2});
    // The ears differ by 0.4 - (-0.4) = 0.8 in the second coordinate, which is the expected
    // offset. The 120 mm between them in the first coordinate does not enter it. The closing true
    // marks them as placed.
    snapshot.scans[1].ears = {{-60.0, 0.4, 0.0}, {60.0, -0.4, 0.0}, true};
    const QJsonArray scans = payloadArray(payloadOf(snapshot), "scans");
    const QJsonObject placed = scans[1].toObject()["tpd"].toObject();
    EXPECT_TRUE(placed["fromLandmarks"].toBool());
    EXPECT_NEAR(placed["offsetMm"].toDouble(), 0.8, 1e-9);
    EXPECT_FALSE(scans[0].toObject()["tpd"].toObject()["fromLandmarks"].toBool());
}

// Takes one snapshot through three positions of the widest slice: on a row's level, 1 mm beside it
// and above both rows.
TEST(LongitudinalPayloadTest, AutomaticSliceMatchingARowIsNotFlagged)
{
    CranialLongitudinalReportSnapshot snapshot = cloudRowSeries(2);
    snapshot.autoMaxSlice = slicerRow(50, 436.0); // at the 50 mm row's own level
    const QJsonObject matched = payloadOf(snapshot);
    EXPECT_EQ(matched["autoSliceMm"], 50);
    EXPECT_FALSE(matched["autoSliceSynthetic"].toBool());
    for (const QJsonValue& slice : payloadArray(matched, "axialSlices"))
        EXPECT_FALSE(slice.toObject()["isAutoMax"].toBool());

    // A row 1 mm off is another plane: the widest slice is added beside it.
    snapshot.autoMaxSlice = slicerRow(51, 436.0);
    EXPECT_TRUE(payloadOf(snapshot)["autoSliceSynthetic"].toBool());
    EXPECT_EQ(payloadOf(snapshot)["autoSliceMm"], 51);

    // Lies above both rows, so the levels become 40, 50 and 62 and the added one is last. Its slab
    // begins at the level below it, 50.
    snapshot.autoMaxSlice = slicerRow(62, 433.0);
    const QJsonObject added = payloadOf(snapshot);
    EXPECT_TRUE(added["autoSliceSynthetic"].toBool());
    const QJsonArray slices = payloadArray(added, "axialSlices");
    ASSERT_EQ(slices.size(), 3);
    const QJsonObject top = slices[2].toObject();
    EXPECT_EQ(top["nominalMm"], 62);
    EXPECT_EQ(top["slabFromMm"], 50);
    EXPECT_TRUE(top["isAutoMax"].toBool());
    EXPECT_FALSE(
        payloadArray(top, "perScan")[0].toObject()["hasData"].toBool()); // only the current scan has it
    EXPECT_TRUE(payloadArray(top, "perScan")[1].toObject()["hasData"].toBool());
}

TEST(LongitudinalPayloadTest, AxialRowValuesAndAnonymisedFileNames)
{
    CranialLongitudinalReportSnapshot snapshot = cloudRowSeries(2);
    snapshot.scans[1].sliceRows[0].diagonal2Mm = 0.0; // one diagonal missing
    CranialPatientDemographics patient;
    patient.anonymised = true;
    const QJsonObject p = payloadOf(snapshot, patient);
    // Comparing with "" also requires the key to be there: an absent key gives an undefined value,
    // which is not equal to an empty text.
    for (const QJsonValue& scan : payloadArray(p, "scans"))
        EXPECT_EQ(scan.toObject()["fileName"], "");
    const QJsonArray level40 = payloadArray(payloadArray(p, "axialSlices")[0].toObject(), "perScan");
    const QJsonObject first = level40[0].toObject();
    EXPECT_EQ(first["source"], "cloud");
    // Traced for the untouched 40 mm row: the width 125 over the length 150 gives 83.3, and a
    // diagonal difference of 6 over 124 gives 4.84.
    EXPECT_DOUBLE_EQ(first["ci"].toDouble(), 125.0 / 150.0 * 100.0);
    EXPECT_DOUBLE_EQ(first["cva"].toDouble(), 6.0);
    EXPECT_DOUBLE_EQ(first["cvai"].toDouble(), 6.0 / 124.0 * 100.0);
    // With one diagonal at 0 no difference can be formed. The result is -1, since 0 would claim
    // equal diagonals.
    EXPECT_EQ(level40[1].toObject()["cvai"], -1.0);
    EXPECT_EQ(level40[1].toObject()["cva"], -1.0);
    EXPECT_TRUE(payloadObject(p, "patient")["anonymised"].toBool());
}

TEST(LongitudinalPayloadTest, LowMeshHasHeightButNoEarShift)
{
    CranialLongitudinalReportSnapshot snapshot = cloudRowSeries(2);
    // The top lies 25 mm above the base plane, so the height equals radiusZ. That is too low for
    // an ear shift, and the key is left out instead of being written as zero.
    snapshot.scans[1].mesh
        = testsupport::MeshFactory::ellipsoidHead({.radiusZ = 25.0, .targetTriangles = 4000});
    const QJsonObject current = payloadArray(payloadOf(snapshot), "scans")[1].toObject();
    EXPECT_DOUBLE_EQ(current["headHeightMm"].toDouble(), 25.0);
    EXPECT_FALSE(current.contains("tpd"));
}
