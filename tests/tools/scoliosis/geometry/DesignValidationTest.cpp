/*
 * Checks the rules that turn a brace design, its curve summary and some build measurements into an
 * ordered list of findings, and the flags that block export. Most tests start from one baseline
 * that raises no warning or error, change a few values through a callback, and look up a single
 * finding by id. Expected arguments are formatted text, so the fixture fixes the length unit and
 * the decimal separator before each test. The limits are tested from both sides or exactly on the
 * edge where that matters.
 */
#include "tools/scoliosis/geometry/DesignValidation.h"

#include "scene/MeasurementUnits.h"

#include <QSettings>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace scoliosis;

// The angle runs around the torso in degrees: the cases below accept 0 and -30 for a curve convex
// to the right and 170 for one convex to the left, but reject 180 and 20 respectively.
BracePad pad(const char* name, PadKind kind, PadGroup group, double angle, double depth)
{
    BracePad p;
    p.name = name;
    p.kind = kind;
    p.group = group;
    p.angle = angle;
    p.depth = depth;
    return p;
}

// A design that passes every design check: right thoracic and left lumbar
// pressure with expansion rooms opposite, margins and wall in range.
BraceDesign cleanDesign()
{
    BraceDesign d;
    d.valid = true;
    // The table of cases addresses these pads by index, so their order matters: 0 and 1 are
    // thoracic pressure and room, 2 and 3 lumbar pressure and room.
    d.pads = {pad("th", PadKind::Pressure, PadGroup::Thoracic, -30.0, -10.0),
        pad("th_exp", PadKind::Expansion, PadGroup::Thoracic, 150.0, 10.0),
        pad("lu", PadKind::Pressure, PadGroup::Lumbar, 170.0, -8.0),
        pad("lu_exp", PadKind::Expansion, PadGroup::Lumbar, 10.0, 8.0)};
    d.trim.axillaLeft = d.trim.axillaRight = 25.0;
    d.trim.pubis = 15.0;
    d.shell.wall = 4.0;
    d.shell.edgeWall = 3.0;
    // Goes with the six placed slots in run(), two for each strap; changing one without the other
    // raises strap_slots in every case.
    d.straps.count = 3;
    return d;
}

// Both curves are large enough and have a known source, so the pad side rule applies to them; a 9
// degree curve or one not found would switch it off.
CurveSummary rightThoracicLeftLumbar()
{
    CurveSummary c;
    c.mainThoracic.cobb = 25.0;
    c.mainThoracic.convexRight = true;
    c.mainThoracic.source = kCurveFromSurface;
    c.thoracolumbar.cobb = 18.0;
    c.thoracolumbar.convexRight = false;
    c.thoracolumbar.source = kCurveFromSurface;
    c.radiographMerged = true;
    return c;
}

// One row of the table: the change is applied to the baseline, then the finding with this id is
// compared by severity and arguments.
struct Case {
    const char* name;
    std::function<void(BraceDesign&, CurveSummary&, ValidationInput&)> change;
    const char* id; ///< the finding looked for
    int severity; ///< -1: no finding with this id
    std::vector<std::string> args;
};

// The input points at locals, which is enough because validation finishes before they go out of
// scope. The pointers are set after the change, so a case edits the design and curves through its
// own parameters and cannot replace them through the input.
std::vector<ValidationItem> run(const Case& c)
{
    BraceDesign design = cleanDesign();
    CurveSummary curves = rightThoracicLeftLumbar();
    ValidationInput in;
    in.rectified = true;
    in.deepestPressureMm = 12.0;
    in.shortestRegionMm = 200.0;
    in.strapSlotsPlaced = 6;
    in.shellBuilt = in.shellCurrent = in.shellWatertight = true;
    c.change(design, curves, in);
    in.design = &design;
    in.curves = &curves;
    return validateDesign(in);
}

// The unit lives in QSettings and outlasts a test, so setting it every time keeps the inch test
// from affecting the others. The separator scope lasts as long as the fixture, so "12.0" matches
// under any locale.
class DesignValidationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    }
    ortivex::measure::DecimalSeparatorScope point_ {QStringLiteral(".")};
};

TEST_F(DesignValidationTest, CleanDesignHasOnlyPassingItemsInOrder)
{
    // The id and severity are not read by run(), so placeholders do here.
    const auto items = run({"clean", [](auto&, auto&, auto&) {}, "", -1, {}});
    std::vector<std::string> ids;
    for (const ValidationItem& i : items) {
        ids.push_back(i.id);
        EXPECT_EQ(i.severity, kValidationOk) << i.id;
    }
    // Passing checks that report themselves appear with the OK severity; the other rules stay
    // silent unless they find something.
    EXPECT_EQ(ids, (std::vector<std::string> {"direction", "compression", "shell"}));
    EXPECT_EQ(items[1].args, std::vector<std::string> {"12.0"});
    EXPECT_FALSE(hasValidationErrors(items));
}

TEST_F(DesignValidationTest, TableOfFindings)
{
    using D = BraceDesign;
    using C = CurveSummary;
    using I = ValidationInput;
    // Limits count as the milder side: compression of exactly 15 passes, 20 is a warning quoting
    // the 15 limit, and 20.1 is an error quoting 20. For the axilla the smaller side counts, so 25
    // and 8 report 8.0.
    const Case cases[] = {
        {"negative thoracic shift", [](D& d, C&, I&) { d.correction.thoracicShift = -1.0; }, "direction", 3,
            {}},
        {"negative lumbar derotation", [](D& d, C&, I&) { d.correction.lumbarDerotation = -0.5; },
            "direction", 3, {}},
        {"negative sagittal and pelvis",
            [](D& d, C&, I&) {
                // Negative values are allowed for these two corrections, unlike thoracic shift and
                // lumbar derotation above, so direction still passes.
                d.correction.sagittalThoracic = -5.0;
                d.correction.pelvisShift = -5.0;
            },
            "direction", 0, {}},
        {"pad at 0 on a right curve", [](D& d, C&, I&) { d.pads[0].angle = 0.0; }, "pad_side", -1, {}},
        {"pad at 180 on a right curve", [](D& d, C&, I&) { d.pads[0].angle = 180.0; }, "pad_side", 3, {"th"}},
        {"lumbar pad on the convex right", [](D& d, C&, I&) { d.pads[2].angle = 20.0; }, "pad_side", 3,
            {"lu"}},
        {"curve of 9 degrees",
            [](D& d, C& c, I&) {
                // At 180 this pad is an error on the baseline curve of 25 degrees, so the missing
                // finding is due to the 9 degrees alone.
                d.pads[0].angle = 180.0;
                c.mainThoracic.cobb = 9.0;
            },
            "pad_side", -1, {}},
        {"disabled pad",
            [](D& d, C&, I&) {
                d.pads[0].angle = 180.0;
                d.pads[0].enabled = false;
            },
            "pad_side", -1, {}},
        {"curve not found",
            [](D& d, C& c, I&) {
                d.pads[0].angle = 180.0;
                c.mainThoracic.source = kCurveNotFound;
            },
            "pad_side", -1, {}},
        {"thoracic room without depth", [](D& d, C&, I&) { d.pads[1].depth = 0.0; }, "expansion_th", 2, {}},
        {"lumbar room disabled", [](D& d, C&, I&) { d.pads[3].enabled = false; }, "expansion_lu", 2, {}},
        {"no room in a Boston brace",
            [](D& d, C&, I&) {
                // The same disabled room would raise a warning under the baseline paradigm.
                d.paradigm = BraceParadigm::Boston;
                d.pads[1].enabled = false;
            },
            "expansion_th", -1, {}},
        {"compression 15", [](D&, C&, I& i) { i.deepestPressureMm = 15.0; }, "compression", 0, {"15.0"}},
        {"compression 20", [](D&, C&, I& i) { i.deepestPressureMm = 20.0; }, "compression", 2,
            {"20.0", "15.0"}},
        {"compression 20.1", [](D&, C&, I& i) { i.deepestPressureMm = 20.1; }, "compression", 3,
            {"20.1", "20.0"}},
        {"compression without a torso",
            [](D&, C&, I& i) {
                // 30 mm is well past the error limit, so only the missing torso can explain the
                // silence.
                i.rectified = false;
                i.deepestPressureMm = 30.0;
            },
            "compression", -1, {}},
        {"axilla 25 and 8", [](D& d, C&, I&) { d.trim.axillaLeft = 8.0; }, "axilla", 3, {"8.0"}},
        {"axilla 19.5", [](D& d, C&, I&) { d.trim.axillaRight = 19.5; }, "axilla", 2, {"19.5"}},
        {"axilla 20", [](D& d, C&, I&) { d.trim.axillaRight = 20.0; }, "axilla", -1, {}},
        {"pubis 9", [](D& d, C&, I&) { d.trim.pubis = 9.0; }, "sitting", 2, {"9.0"}},
        {"span 149", [](D&, C&, I& i) { i.shortestRegionMm = 149.0; }, "span", 2, {"149.0"}},
        {"span without a torso",
            [](D&, C&, I& i) {
                i.rectified = false;
                i.shortestRegionMm = 0.0;
            },
            "span", -1, {}},
        {"PA12 wall 5",
            [](D& d, C&, I&) {
                // The accepted wall depends on the material: 5.0 is over the 4.5 limit here, while
                // the next case keeps the baseline material and passes with the same wall.
                d.shell.material = ShellMaterial::PA12;
                d.shell.wall = 5.0;
            },
            "wall", 2, {"5.0", "2.5", "4.5"}},
        {"PP wall 5", [](D& d, C&, I&) { d.shell.wall = 5.0; }, "wall", -1, {}},
        {"PETG wall 2.9",
            [](D& d, C&, I&) {
                d.shell.material = ShellMaterial::PETG;
                d.shell.wall = 2.9;
            },
            "wall", 2, {"2.9", "3.0", "5.0"}},
        {"PA11 wall 2.5",
            [](D& d, C&, I&) {
                // Exactly the lower limit passes. The baseline edge wall of 3.0 is now thicker
                // than the wall, which breaks a different rule; the case looks only at the wall
                // id.
                d.shell.material = ShellMaterial::PA11;
                d.shell.wall = 2.5;
            },
            "wall", -1, {}},
        {"edge wall equal", [](D& d, C&, I&) { d.shell.edgeWall = d.shell.wall; }, "edge_wall", -1, {}},
        {"edge wall thicker", [](D& d, C&, I&) { d.shell.edgeWall = 4.1; }, "edge_wall", 2, {}},
        {"no radiograph", [](D&, C& c, I&) { c.radiographMerged = false; }, "radiograph", 2, {}},
        {"observation",
            [](D&, C&, I& i) {
                // The angle is rounded to one decimal, so 18.26 is reported as 18.3.
                i.indication = 1;
                i.indicationCobb = 18.26;
            },
            "indication", 1, {"18.3"}},
        {"bracing indicated",
            [](D&, C&, I& i) {
                i.indication = 3;
                i.indicationCobb = 30.0;
            },
            "indication", 0, {"30.0"}},
        {"surgical", [](D&, C&, I& i) { i.indication = 5; }, "indication", 2, {"0.0"}},
        {"indication out of range", [](D&, C&, I& i) { i.indication = 6; }, "indication", -1, {}},
        {"open area 0.3", [](D&, C&, I& i) { i.openAreaRatio = 0.3; }, "open_area", -1, {}},
        {"open area 0.31", [](D&, C&, I& i) { i.openAreaRatio = 0.31; }, "open_area", 2, {"31"}},
        {"one strap",
            [](D& d, C&, I& i) {
                // One strap needs two slots, so this keeps the slot check satisfied while the
                // strap count itself is flagged.
                d.straps.count = 1;
                i.strapSlotsPlaced = 2;
            },
            "straps", 2, {"1"}},
        {"no strap skips slots",
            [](D& d, C&, I& i) {
                d.straps.count = 0;
                i.strapSlotsPlaced = 0;
            },
            "strap_slots", -1, {}},
        {"slots partly placed", [](D&, C&, I& i) { i.strapSlotsPlaced = 4; }, "strap_slots", 1, {"4", "6"}},
        {"no opening, no straps",
            [](D& d, C&, I& i) {
                d.opening.type = OpeningType::None;
                d.straps.count = 0;
                i.strapSlotsPlaced = 0;
            },
            "straps", -1, {}},
        {"no opening, no slots",
            [](D& d, C&, I& i) {
                // The strap count stays at 3, which would normally call for six slots; without an
                // opening none are expected.
                d.opening.type = OpeningType::None;
                i.strapSlotsPlaced = 0;
            },
            "strap_slots", -1, {}},
        {"shell not built", [](D&, C&, I& i) { i.shellBuilt = false; }, "shell", 1, {}},
        {"shell stale", [](D&, C&, I& i) { i.shellCurrent = false; }, "shell", 3, {}},
        {"shell open", [](D&, C&, I& i) { i.shellWatertight = false; }, "shell", 3, {}},
    };
    for (const Case& c : cases) {
        const auto items = run(c);
        const auto found
            = std::find_if(items.begin(), items.end(), [&](const ValidationItem& i) { return i.id == c.id; });
        // A negative severity means the finding must be absent, and the loop moves on because
        // there is no item to look into.
        if (c.severity < 0) {
            EXPECT_EQ(found, items.end()) << c.name;
            continue;
        }
        // Must stop the test on failure, since the lines below dereference the iterator.
        ASSERT_NE(found, items.end()) << c.name;
        EXPECT_EQ(found->severity, c.severity) << c.name;
        EXPECT_EQ(found->args, c.args) << c.name;
        EXPECT_EQ(found->key.rfind("scv_", 0), 0u) << c.name;
        // The shell finding stays last whatever else was added before it.
        EXPECT_EQ(items.back().id, "shell") << c.name;
    }
}

TEST_F(DesignValidationTest, MissingInputsAndInvalidDesign)
{
    BraceDesign design;
    CurveSummary curves;
    ValidationInput in;
    // Without both the design and the curves the result is empty, not an error.
    EXPECT_TRUE(validateDesign(in).empty());
    in.design = &design;
    EXPECT_TRUE(validateDesign(in).empty());
    in.curves = &curves;
    // A default design is not valid, so one error replaces all the other checks.
    const auto items = validateDesign(in);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "design");
    EXPECT_EQ(items[0].key, "scv_design_missing");
    EXPECT_TRUE(hasValidationErrors(items));
}

TEST_F(DesignValidationTest, ExportFlags)
{
    const ValidationItem shellError {"shell", kValidationError, "scv_shell_stale", {}};
    const ValidationItem otherError {"axilla", kValidationError, "scv_axilla_error", {"8.0"}};
    const ValidationItem warning {"wall", kValidationWarning, "scv_wall_range", {}};
    // Any error or an outdated shell blocks the brace. The mould is blocked when it is not ready
    // or by an error outside the shell, so a shell error alone leaves it exportable. Warnings
    // block neither.
    const struct {
        std::vector<ValidationItem> items;
        bool shellCurrent, mouldReady, braceBlocked, mouldBlocked;
    } cases[] = {
        {{}, true, true, false, false},
        {{}, false, true, true, false},
        {{}, true, false, false, true},
        {{warning}, true, true, false, false},
        {{warning, shellError}, true, true, true, false},
        {{shellError, otherError}, true, true, true, true},
        {{otherError}, true, true, true, true},
    };
    for (const auto& c : cases) {
        const ExportBlockFlags flags = exportBlockFlags(c.items, c.shellCurrent, c.mouldReady);
        EXPECT_EQ(flags.brace, c.braceBlocked) << c.items.size() << c.shellCurrent << c.mouldReady;
        EXPECT_EQ(flags.mould, c.mouldBlocked) << c.items.size() << c.shellCurrent << c.mouldReady;
    }
}

TEST_F(DesignValidationTest, LengthsFollowTheDisplayUnit)
{
    // Runs after SetUp and so overrides its millimetres for this test.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    const auto items = run({"", [](auto&, auto&, auto& i) { i.deepestPressureMm = 20.1; }, "", -1, {}});
    const auto found = std::find_if(
        items.begin(), items.end(), [](const ValidationItem& i) { return i.id == "compression"; });
    ASSERT_NE(found, items.end());
    // Value and limit are both converted: 20.1 / 25.4 is 0.791 and 20.0 / 25.4 is 0.787, so they
    // read the same after rounding. The 15 mm limit would have shown as 0.59, so the error limit
    // was the one chosen.
    EXPECT_EQ(found->args, (std::vector<std::string> {"0.79", "0.79"}));
}

} // namespace
