/*
 * Checks the two yes/no gates that decide whether a helmet design may be exported, one for the
 * rail path and one for the zones path. Both start from one ready state, which zonesReady rewrites
 * for its own path, and each shared condition is then changed on a copy for each path and must
 * give the same answer on both. Limits are tried at and just past their edge, and with NaN. The
 * last tests cover the parts count, which depends on the rail measurement, and flags whose stored
 * byte is neither 0 nor 1.
 */
#include "tools/helmet/HelmetExportReadiness.h"

#include "support/HelmetStates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace {

using helmet::report::isReadyRailPath;
using helmet::report::isReadyZonesPath;

HelmetSessionState railReady()
{
    return testsupport::railReadyHelmetState();
}

/// The same design made on the zones path and never measured on the rail.
HelmetSessionState zonesReady()
{
    HelmetSessionState s = railReady();
    // Without the commit and the measurement the rail gate must refuse this state, which keeps the
    // two paths apart in the tests.
    s.targetCommitted = false;
    s.railMeasured = false;
    s.rail.partsCount = 0;
    s.zonesApplied = s.linerApplied = s.shellInnerApplied = true;
    return s;
}

TEST(HelmetExportReadiness, ReadyDesignsPassOnlyTheirOwnPath)
{
    EXPECT_TRUE(isReadyRailPath(railReady()));
    EXPECT_FALSE(isReadyZonesPath(railReady())) << "no zones, liner or inner surface";
    EXPECT_TRUE(isReadyZonesPath(zonesReady()));
    EXPECT_FALSE(isReadyRailPath(zonesReady())) << "target neither committed nor measured";
    EXPECT_FALSE(isReadyRailPath(HelmetSessionState{}));
    EXPECT_FALSE(isReadyZonesPath(HelmetSessionState{}));
}

TEST(HelmetExportReadiness, EachSharedGateBlocksBothPaths)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        // A std::function and not a plain pointer, because the NaN cases capture their value.
        std::function<void(HelmetSessionState&)> change;
        bool ready;
    };
    // The limits themselves pass: a clearance of -0.15 is ready and -0.16 is not, an undercut of 0
    // is ready and 0.01 is not. Each comparison with NaN is false, so a gate that only asks
    // whether a value is too low would let NaN through; these cases need it to block.
    const Case cases[] = {
        {"parent info not ticked", [](auto& s) { s.checklist.parentInfo = false; }, false},
        {"clearance exactly at the noise band", [](auto& s) { s.fit.minClearanceMm = -0.15; }, true},
        {"clearance below the noise band", [](auto& s) { s.fit.minClearanceMm = -0.16; }, false},
        {"clearance not a number", [nan](auto& s) { s.fit.minClearanceMm = nan; }, false},
        {"undercut 0 without opening", [](auto& s) { s.shell.donningUndercutMm = 0.0; }, true},
        {"undercut 0.01 without opening", [](auto& s) { s.shell.donningUndercutMm = 0.01; }, false},
        {"undercut 0.01 with verified opening",
         [](auto& s) {
             s.shell.donningUndercutMm = 0.01;
             // The opening makes up for the undercut that blocks in the case before.
             s.shell.donningOpen = true;
         },
         true},
        {"undercut not a number", [nan](auto& s) { s.shell.donningUndercutMm = nan; }, false},
        {"volume check never ran", [](auto& s) { s.shell.volumeChecked = false; }, true},
        {"volume check failed", [](auto& s) { s.shell.volumeChecked = true; }, false},
        {"finding of severity 1", [](auto& s) { s.fit.findings.push_back({.severity = 1}); }, true},
        {"finding of severity 2", [](auto& s) { s.fit.findings.push_back({.severity = 2}); }, false},
        {"one collision", [](auto& s) { s.fit.collisionCount = 1; }, false},
        {"confidence not a number", [nan](auto& s) { s.targetConfidence = nan; }, false},
        {"donning not assessed", [](auto& s) { s.shell.donningAssessed = false; }, false},
        {"sutures not confirmed", [](auto& s) { s.suturesConfirmed = false; }, false},
        {"shell open", [](auto& s) { s.shell.watertight = false; }, false},
        {"synostosis suspected but sutures confirmed",
         [](auto& s) { s.synostosis.screened = s.synostosis.suspected = s.synostosis.sagittal = true; }, true},
    };
    for (const Case& c : cases) {
        // Both states are built anew for each case, so one change cannot hide or cause the next
        // result.
        HelmetSessionState rail = railReady();
        HelmetSessionState zones = zonesReady();
        c.change(rail);
        c.change(zones);
        EXPECT_EQ(isReadyRailPath(rail), c.ready) << c.what;
        EXPECT_EQ(isReadyZonesPath(zones), c.ready) << c.what;
    }
}

TEST(HelmetExportReadiness, PartsCountCountsOnlyWhenMeasuredOnTheRail)
{
    HelmetSessionState rail = railReady();
    rail.rail.partsCount = 3;
    EXPECT_FALSE(isReadyRailPath(rail));

    HelmetSessionState zones = zonesReady();
    zones.rail.partsCount = 3;
    EXPECT_TRUE(isReadyZonesPath(zones)) << "never measured on the rail";
    // The same count of 3 that was ignored a moment ago now blocks, because it counts as measured.
    zones.railMeasured = true;
    EXPECT_FALSE(isReadyZonesPath(zones));
    zones.rail.partsCount = 2;
    EXPECT_TRUE(isReadyZonesPath(zones));
}

/// A flag whose byte holds anything but 1 (a state restored from damaged
/// bytes) must not open its gate.
TEST(HelmetExportReadiness, AFlagPassesOnlyWhenItsByteIsOne)
{
    for (bool HelmetSessionState::*flag :
        {&HelmetSessionState::targetPresent, &HelmetSessionState::railMeasured,
            &HelmetSessionState::suturesConfirmed, &HelmetSessionState::orthotistApproved}) {
        HelmetSessionState s = railReady();
        // The value 1 comes first and must pass, which shows the state is otherwise ready; the
        // refusals for 2 and 255 are then down to the byte alone. Both are non-zero, so a plain
        // truth test could take them as set.
        for (const int value : {1, 2, 255}) {
            const auto byte = static_cast<unsigned char>(value);
            std::memcpy(&(s.*flag), &byte, 1); // set in place: a copy could normalise the byte
            EXPECT_EQ(isReadyRailPath(s), byte == 1) << value;
        }
    }
    HelmetSessionState zones = zonesReady();
    const unsigned char two = 2;
    // The same rule on the zones path, for a tick inside the checklist and not a flag of the state
    // itself.
    std::memcpy(&zones.checklist.parentInfo, &two, 1);
    EXPECT_FALSE(isReadyZonesPath(zones));
}

} // namespace
