/*
 * Pins the exact reasons, in text and order, that keep a helmet design from being exported. Most
 * tests start from a session state that passes everything on the zones path, break one thing and
 * compare the whole returned list, so a missing, extra or misplaced item fails. Others cover the
 * empty state, the switch between the rail and zones paths, and the synostosis hints. Expected
 * texts come from the same translation table as the real ones, with numbers written in millimetres
 * and a decimal point. One check also ties the list's product rule to the yes/no export gate.
 */
#include "tools/helmet/HelmetExportBlockers.h"

#include "tools/helmet/HelmetExportReadiness.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using helmet::validation::FitFinding;
using helmet::validation::FitReport;
using Items = std::vector<std::string>;

// Looks the key up in the active language, so the expectations hold whichever language is set.
// Where the wording itself matters, the tests ask for "en" by name.
std::string t(const char* key)
{
    return Lang::tr(key).toStdString();
}

class HelmetExportBlockersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so expected texts such as "2.3"
        // are never compared with imperial ones.
        if (ortivex::measure::isImperial())
            GTEST_SKIP() << "values are checked in millimetres";
    }
    // Held as a member so that it covers the whole test: the expected texts write "-0.4" with a
    // point.
    ortivex::measure::DecimalSeparatorScope point {"."};

    /// Every check passed on the zones path; tests break one thing at a time.
    static HelmetSessionState exportable()
    {
        // targetCommitted and railMeasured stay unset, which keeps this state on the zones path
        // and leaves the parts count unjudged. The volume check also counts as not run. Cases that
        // need one of these switch it on themselves.
        HelmetSessionState s;
        s.targetPresent = true;
        s.targetConfidence = 0.8;
        s.zonesApplied = s.linerApplied = s.shellInnerApplied = true;
        s.shell = {.ok = true, .watertight = true, .noCompression = true, .minWallOk = true, .donningAssessed = true};
        s.fitRun = true;
        s.fit.valid = true;
        s.fit.minClearanceMm = 0.3;
        s.checklist = {true, true, true, true, true, true};
        s.suturesConfirmed = true;
        s.orthotistApproved = true;
        return s;
    }
};

TEST_F(HelmetExportBlockersTest, DefaultStateListsTenItems)
{
    // With no zones, liner or inner surface applied, the state is judged on the rail path: it gets
    // the commit item and the trim tick, and no item about zones, shell or fit run.
    EXPECT_EQ(helmetExportBlockers(HelmetSessionState {}),
        (Items {t("hel_blk_no_target"), t("hel_blk_rail_not_committed"), t("hel_blk_check_align"),
            t("hel_blk_check_metrics"), t("hel_blk_check_target"), t("hel_blk_check_trim"), t("hel_blk_check_fit"),
            t("hel_blk_check_parent_info"), t("hel_blk_suture"), t("hel_blk_no_orthotist_approval")}));
    EXPECT_EQ(Lang::tr("en", "hel_blk_check_trim"), "Checklist: trim and relief zones not checked");
    EXPECT_TRUE(helmetExportBlockers(exportable()).empty());
}

TEST_F(HelmetExportBlockersTest, RailPathAgainstZonesPath)
{
    HelmetSessionState rail;
    rail.targetPresent = true;
    rail.targetConfidence = 0.5;
    rail.targetCommitted = true;
    const auto railItems = helmetExportBlockers(rail);
    ASSERT_GE(railItems.size(), 2u);
    // The target is now committed, so the first item moves on from "not committed" to "not
    // measured".
    EXPECT_EQ(railItems[0], t("hel_blk_rail_not_measured"));
    // Fifth place: the measurement item comes first, then the align, metrics and target ticks in
    // the order of the default list.
    EXPECT_EQ(railItems[4], t("hel_blk_check_trim"));

    HelmetSessionState zones = rail;
    zones.targetCommitted = false;
    // An applied liner is enough to switch to the zones path, even though the zones themselves are
    // still reported as not applied. The zones tick then takes the place of the trim tick.
    zones.linerApplied = true;
    EXPECT_EQ(helmetExportBlockers(zones),
        (Items {t("hel_blk_zones_not_applied"), t("hel_blk_no_liner_inner"), t("hel_blk_no_shell"),
            t("hel_blk_fit_not_run"), t("hel_blk_check_align"), t("hel_blk_check_metrics"), t("hel_blk_check_target"),
            t("hel_blk_check_zones"), t("hel_blk_check_fit"), t("hel_blk_check_parent_info"), t("hel_blk_suture"),
            t("hel_blk_no_orthotist_approval")}));
}

TEST_F(HelmetExportBlockersTest, SingleFaultsGiveTheirItem)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture anything; each fault must
        // be written out with constants.
        void (*breakIt)(HelmetSessionState&);
        Items expected;
    };
    const Case cases[] = {
        {"confidence 0", [](HelmetSessionState& s) { s.targetConfidence = 0.0; },
            {t("hel_blk_target_conf_zero")}},
        {"confidence 0.01", [](HelmetSessionState& s) { s.targetConfidence = 0.01; }, {}},
        {"shell inner missing", [](HelmetSessionState& s) { s.shellInnerApplied = false; },
            {t("hel_blk_no_liner_inner")}},
        {"three parts",
            [](HelmetSessionState& s) {
                // The parts count is judged only once the rail has been measured. The case "parts
                // without measurement" sets a count of 1 without this flag and expects no item.
                s.railMeasured = true;
                s.rail.partsCount = 3;
            },
            {Lang::tr("hel_blk_parts_count").arg(3).toStdString()}},
        {"one part",
            [](HelmetSessionState& s) {
                s.railMeasured = true;
                s.rail.partsCount = 1;
            },
            {t("hel_blk_parts_single")}},
        {"two parts",
            [](HelmetSessionState& s) {
                s.railMeasured = true;
                // Two is the only count here that passes after a measurement: 3 gives the counted
                // text and 1 a text of its own.
                s.rail.partsCount = 2;
            },
            {}},
        {"parts without measurement", [](HelmetSessionState& s) { s.rail.partsCount = 1; }, {}},
        {"open shell", [](HelmetSessionState& s) { s.shell.watertight = false; }, {t("hel_blk_shell_open")}},
        {"compression",
            [](HelmetSessionState& s) {
                s.shell.noCompression = false;
                // Shown with one decimal: -0.42 becomes "-0.4".
                s.shell.minClearanceMm = -0.42;
            },
            {Lang::tr("hel_blk_shell_compress").arg("-0.4").toStdString()}},
        {"volume",
            [](HelmetSessionState& s) {
                // volumeOk has a say only when the check has run, so both fields are set.
                s.shell.volumeChecked = true;
                s.shell.volumeOk = false;
            },
            {t("hel_blk_shell_volume")}},
        {"thin wall",
            [](HelmetSessionState& s) {
                s.shell.minWallOk = false;
                // 2.25 is exact in binary and must become "2.3", so halves are rounded away from
                // zero; rounding to the even digit would give "2.2".
                s.shell.minWallMm = 2.25;
            },
            {Lang::tr("hel_blk_shell_thin").arg("2.3").toStdString()}},
        {"thin wall where it was measured",
            [](HelmetSessionState& s) {
                s.shell.minWallOk = false;
                s.shell.minWallMm = 1.87;
                // Negative y reads as back and negative x as left, and the height 32.4 is shown as
                // a whole number, "32".
                s.shell.minWallAt = {-40.0, -70.0, 32.4};
                // The place is added to the text only when it is marked as known; the case before
                // this one has none and gets the short text.
                s.shell.minWallAtKnown = true;
            },
            {(Lang::tr("hel_blk_shell_thin").arg("1.9") + QStringLiteral(" ")
                + Lang::tr("hel_blk_shell_thin_where")
                      .arg(Lang::tr("hel_place_back") + QStringLiteral(" ") + Lang::tr("hel_place_left"),
                          "32", "3.0"))
                    .toStdString()}},
        {"the product check's wall thin outside the lid seats and pins",
            [](HelmetSessionState& s) {
                s.railMeasured = true;
                s.rail.partsCount = 2;
                // The shell's own minWallOk stays true here, so the item comes from the product
                // check alone. The figures are rounded as for the shell: 1.06 gives "1.1" and the
                // height 57.7 gives "58". The two parts set above keep the count from adding an
                // item.
                s.rail.product.failedRule = mesh::ProductRule::TooThin;
                s.rail.product.thinnestMm = 1.06;
                s.rail.product.place = {-28.6, 60.5, 57.7};
                s.rail.product.hasPlace = true;
            },
            {(Lang::tr("hel_blk_shell_thin").arg("1.1") + QStringLiteral(" ")
                + Lang::tr("hel_blk_shell_thin_where").arg(helmetPlaceName({-28.6, 60.5, 57.7}), "58", "3.0"))
                    .toStdString()}},
        {"donning unknown", [](HelmetSessionState& s) { s.shell.donningAssessed = false; },
            {t("hel_blk_donning_unknown")}},
        {"undercut 2.4", [](HelmetSessionState& s) { s.shell.donningUndercutMm = 2.4; },
            {Lang::tr("hel_blk_donning").arg("2").toStdString()}},
        {"undercut with opening",
            [](HelmetSessionState& s) {
                s.shell.donningUndercutMm = 2.4;
                // The same 2.4 mm undercut that blocks in the case above is let through once there
                // is an opening.
                s.shell.donningOpen = true;
            },
            {}},
        {"no shell on the zones path", [](HelmetSessionState& s) { s.shell = {}; }, {t("hel_blk_no_shell")}},
        {"fit invalid", [](HelmetSessionState& s) { s.fit.valid = false; }, {t("hel_blk_fit_invalid")}},
        {"two collisions below the band",
            [](HelmetSessionState& s) {
                s.fit.collisionCount = 2;
                // The area is given in square centimetres: 150 mm² is 1.5 cm².
                s.fit.collisionAreaMm2 = 150.0;
                s.fit.deepestMm = 0.84;
                // This is also below the noise band, yet only the collision item is expected: the
                // clearance item must not repeat the same fault.
                s.fit.minClearanceMm = -0.84;
            },
            {Lang::tr("hel_blk_fit_collision").arg("1.5", "0.8").toStdString()}},
        {"a collision smaller than a tenth of a square centimetre",
            [](HelmetSessionState& s) {
                s.fit.collisionCount = 1;
                // 0.8 mm² is 0.008 cm², shown as "0.01"; the one decimal used for larger areas
                // would print it as zero.
                s.fit.collisionAreaMm2 = 0.8;
                s.fit.deepestMm = 0.4;
                s.fit.minClearanceMm = -0.4;
            },
            {Lang::tr("hel_blk_fit_collision").arg("0.01", "0.4").toStdString()}},
        {"below the noise band", [](HelmetSessionState& s) { s.fit.minClearanceMm = -0.2; },
            {Lang::tr("hel_blk_fit_min_clearance_noise").arg("-0.20").toStdString()}},
        {"blocking findings",
            [](HelmetSessionState& s) {
                // The COLLISION finding adds no item of its own, as collisions are reported from
                // collisionCount, which is 0 here.
                s.fit.findings = {FitFinding {.severity = 2, .code = "COLLISION"},
                    FitFinding {.severity = 2, .code = "LOOSE_HOLD", .value = 3.25},
                    FitFinding {.severity = 1, .code = "POINT_CONTACT", .message = "uyarı"},
                    FitFinding {.severity = 2, .code = "OVER_COMPRESSION", .message = "baskı"}};
            },
            {Lang::tr("hel_blk_fit_loose").arg("3.3").toStdString(),
                Lang::tr("hel_blk_fit_other").arg("baskı").toStdString()}},
        {"no fit on the zones path", [](HelmetSessionState& s) { s.fitRun = false; },
            {t("hel_blk_fit_not_run")}},
        {"zones tick", [](HelmetSessionState& s) { s.checklist.zones = false; }, {t("hel_blk_check_zones")}},
        {"approval", [](HelmetSessionState& s) { s.orthotistApproved = false; },
            {t("hel_blk_no_orthotist_approval")}},
        {"sutures confirmed, synostosis suspected",
            [](HelmetSessionState& s) { s.synostosis.suspected = s.synostosis.sagittal = true; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case, so faults do not add up.
        auto s = exportable();
        c.breakIt(s);
        EXPECT_EQ(helmetExportBlockers(s), c.expected);
    }
    // The gate's samples passed, the product check did not: no export.
    auto thin = exportable();
    EXPECT_TRUE(helmet::report::isReadyForExport(thin));
    // railMeasured was never set here: a failed product rule closes the gate without it.
    thin.rail.product.failedRule = mesh::ProductRule::TooThin;
    EXPECT_FALSE(helmet::report::isReadyForExport(thin));
}

TEST_F(HelmetExportBlockersTest, SynostosisHintsFollowTheSutureItem)
{
    auto s = exportable();
    s.suturesConfirmed = false;
    s.synostosis.suspected = s.synostosis.lambdoid = s.synostosis.sagittal = true;
    // With lambdoid set, this flag picks the side: false gives the left hint.
    s.synostosis.lambdoidRight = false;
    // Lambdoid comes before sagittal, joined by a semicolon. The hints appear only while the
    // sutures are unconfirmed; with them confirmed, the same suspicion adds nothing.
    const auto hints = Lang::tr("hsd_syn_lambdoid_left") + "; " + Lang::tr("hsd_syn_sagittal");
    EXPECT_EQ(helmetExportBlockers(s), (Items {t("hel_blk_suture"), Lang::tr("hel_blk_synostosis").arg(hints).toStdString()}));
    EXPECT_EQ(Lang::tr("en", "hel_blk_synostosis").arg(Lang::tr("en", "hsd_syn_sagittal")),
        "Automatic screening suggests synostosis: CI < 75: rule out sagittal synostosis");
}

} // namespace
