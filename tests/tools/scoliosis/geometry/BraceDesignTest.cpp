/*
 * Checks how brace designs and clinical records are read from JSON, written back and compared.
 * Most tests send a JSON literal through parse and then readDesign or readClinical, and look at
 * the resulting struct; the round-trip tests start from a filled struct, write it and read it
 * again. Out-of-range input to a design meets one of three answers: most measures are clamped,
 * angles are wrapped, and the trim margins, trim offsets and height offsets make the whole read
 * fail with the field's name. The tests share no state: fullDesign builds a new value on each
 * call.
 */
#include "tools/scoliosis/geometry/BraceDesign.h"

#include <cmath>
#include <functional>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

using namespace scoliosis;

// EXPECT is used because ASSERT cannot return from a function that has a result. A mistyped
// literal is therefore reported with its text and the test goes on with an empty object, which
// designFromJson then refuses as "empty", so one typing mistake can show up as two failures.
QJsonObject parse(const char* json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

// For input that must be accepted: a refusal is recorded as a failure together with the reader's
// error text. The design starts from its defaults, so after a successful read a field that the
// JSON lacks, or holds in a bad form, can be compared with its default.
BraceDesign readDesign(const QJsonObject& object)
{
    BraceDesign design;
    QString error;
    EXPECT_TRUE(designFromJson(object, &design, &error)) << error.toStdString();
    return design;
}

BraceDesign readDesign(const char* json)
{
    return readDesign(parse(json));
}

// The age set before the read makes leftovers visible: the case with the age given as the text
// "12" expects 0, so a reader that merely skipped bad values would leave 55 and fail.
ClinicalData readClinical(const char* json)
{
    ClinicalData clinical;
    clinical.age = 55.0; // replaced entirely by the read
    EXPECT_TRUE(clinicalFromJson(parse(json), &clinical));
    return clinical;
}

// Every field away from its default, inside the read ranges, angles normalised.
BraceDesign fullDesign()
{
    BraceDesign d;
    d.version = 7;
    d.templateId = "user:Çağla";
    d.paradigm = BraceParadigm::Boston;
    d.wearMode = WearMode::NightTime;
    d.correction = {-12.5, 7.25, 3.0, -5.0, 4.0, -2.0, false};
    BracePad pad;
    pad.name = "scp_pad_thoracic";
    pad.kind = PadKind::Expansion;
    pad.group = PadGroup::Lumbar;
    pad.anchor = PadAnchor::VertebraLevel;
    pad.level = 14;
    pad.offsetZ = -33.5;
    // 180 is the form the reader itself settles on, since -180 and 540 both read back as 180. With
    // -180 here the design would not come back equal.
    pad.angle = 180.0;
    pad.width = 120.0;
    pad.height = 60.5;
    pad.depth = 12.0;
    pad.tilt = -20.0;
    pad.plateau = 0.5;
    pad.enabled = false;
    BracePad second;
    second.name = "free name";
    second.angle = 95.0;
    d.pads = {pad, second};
    // These lists fill the structs by position. Moving or inserting a member in one of them can
    // shift the values to other fields, so this function has to be changed along with the struct.
    // The last lower offset is a fraction and the signs are mixed so that swapped or shortened
    // lists show up in the round trip.
    d.trim = {30, 20, 10, 5, 12, -3, 8, 14, true, false, {1, 2, 3, 4, 5, 6, 7, 8},
        {-1, -2, -3, -4, -5, -6, -7, -8.5}, 20, 30};
    d.opening = {OpeningType::Posterior, 12.0, -15.0};
    d.straps = {4, 40.0, 6.0, 30.0, {1, -2, 3, -4, 5}};
    d.perforation = {PerforationPattern::VerticalSlots, 8.0, 30.0, 25.0, 10.0, 20.0, false};
    d.emboss = {true, "Ada ✓", 20.0, 2.0, -90.0, 75.0};
    d.shell = {4.0, 3.0, 40.0, ShellMaterial::PETG, ShellMethod::FFF};
    d.mouldBlock = {500.0, 400.0, 700.0, 50.0, 8.0, true};
    d.appearance = {{255, 0, 17}, "stars"};
    d.valid = true;
    return d;
}

// A design goes from struct to JSON object to text and back. The equality at the end means
// something only because operator== looks at the fields closely, which
// EveryFieldAndThePadOrderCount checks separately.
TEST(BraceDesignJsonTest, FullDesignReadsBackEqual)
{
    const BraceDesign design = fullDesign();
    const QJsonObject json = designToJson(design);
    // Through the text form too, as design files hold it.
    const QJsonObject reparsed = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    BraceDesign read;
    ASSERT_TRUE(designFromJson(reparsed, &read, nullptr));
    EXPECT_TRUE(read == design);
    // Writing the read design again must give the very object written first, before it went
    // through text, so no digits or keys may be lost on the way.
    EXPECT_EQ(designToJson(read), json);

    // The single checks below look at fields by name on one side only, so they also catch a value
    // that writer and reader treat wrongly in the same way.
    EXPECT_EQ(json.value("template").toString(), QString::fromUtf8("user:Çağla"));
    EXPECT_EQ(read.emboss.text, "Ada ✓");
    EXPECT_EQ(read.pads.size(), 2u);
    EXPECT_EQ(read.pads[0].anchor, PadAnchor::VertebraLevel);
    EXPECT_EQ(read.trim.lowerOffsets[7], -8.5);
    EXPECT_EQ(read.straps.offsets[3], -4.0);
    EXPECT_FALSE(read.perforation.allowInExpansions);
    // foam is stored as an integer, never as a JSON boolean.
    const QJsonValue foam = json.value("mouldBlock").toObject().value("foam");
    EXPECT_TRUE(foam.isDouble());
    EXPECT_EQ(foam.toInt(), 1);
    EXPECT_EQ(json.value("trim").toObject().value("upperOffsets").toArray().size(), 8);
    EXPECT_EQ(json.value("straps").toObject().value("offsets").toArray().size(), 5);
}

// Range handling belongs to the reader. The writer passes on what the struct holds, so 190 degrees
// stays 190 in the JSON and becomes -170 only when it is read. A default design is also written as
// not valid.
TEST(BraceDesignJsonTest, WritingKeepsValuesAsHeld)
{
    BraceDesign design;
    design.pads.push_back({});
    design.pads[0].angle = 190.0;
    design.pads[0].width = 1000.0;
    const QJsonObject pad = designToJson(design).value("pads").toArray().at(0).toObject();
    EXPECT_EQ(pad.value("angle").toDouble(), 190.0);
    EXPECT_EQ(pad.value("width").toDouble(), 1000.0);
    EXPECT_FALSE(designToJson(design).value("valid").toBool());
}

// An object without keys is refused before anything is stored: the filled design must still equal
// a new fullDesign. The last call shows that the error pointer may be null on the failing path as
// well.
TEST(BraceDesignJsonTest, EmptyObjectFailsAndLeavesTheDesign)
{
    BraceDesign design = fullDesign();
    QString error;
    EXPECT_FALSE(designFromJson(QJsonObject(), &design, &error));
    EXPECT_EQ(error, QStringLiteral("empty"));
    EXPECT_TRUE(design == fullDesign());
    EXPECT_FALSE(designFromJson(QJsonObject(), &design, nullptr));
}

// One unknown key is enough for the object not to count as empty. The read then replaces the
// design rather than merging into it: nothing of fullDesign survives, and containers of the wrong
// type, a number for trim and an object for pads, act as if absent. A missing "valid" reads as
// true although a default-built design holds false.
TEST(BraceDesignJsonTest, UnknownKeysGiveTheDefaultsWithValidTrue)
{
    BraceDesign design = fullDesign();
    ASSERT_TRUE(designFromJson(parse(R"({"colour": "red", "trim": 4, "pads": {"a": 1}})"), &design, nullptr));
    BraceDesign expected;
    expected.valid = true;
    EXPECT_TRUE(design == expected);
    EXPECT_EQ(design.version, 2);
    EXPECT_TRUE(design.pads.empty());
    EXPECT_EQ(design.opening.type, OpeningType::Anterior);
    EXPECT_EQ(design.appearance.rgb, (std::array<std::int32_t, 3> {74, 144, 226}));
}

// One row of the table below: the input and a condition on the design read from it. On a failure
// only the JSON is printed, so a row should test little enough for the JSON to point to the cause.
struct ReadCase {
    const char* json;
    std::function<bool(const BraceDesign&)> holds;
};

TEST(BraceDesignJsonTest, BadTypesKeepDefaultsAndRangesClamp)
{
    // The at() call throws when the pad list is empty, so a lost pad fails the test instead of
    // reading past the end. The rows capture this lambda by reference, which holds because they
    // run in the loop of the same function.
    const auto pad0 = [](const BraceDesign& d) { return d.pads.at(0); };
    // Choices are not clamped: paradigm 2 is taken, while 3, -1, 1.5 and "1" all give the default.
    // Version takes any whole number that fits 32 bits, so -4 stays but 3e9 falls back to 2. Pad
    // angles are wrapped by full turns into the range above -180 up to and including 180: 190 -
    // 360 = -170, 540 - 360 = 180, -540.5 + 720 = 179.5.
    const ReadCase cases[] = {
        {R"({"valid": "no"})", [](const BraceDesign& d) { return d.valid; }},
        {R"({"valid": false})", [](const BraceDesign& d) { return !d.valid; }},
        {R"({"version": 3.5})", [](const BraceDesign& d) { return d.version == 2; }},
        {R"({"version": -4})", [](const BraceDesign& d) { return d.version == -4; }},
        {R"({"version": 3e9})", [](const BraceDesign& d) { return d.version == 2; }},
        {R"({"template": 12})", [](const BraceDesign& d) { return d.templateId.empty(); }},
        {R"({"paradigm": 3})", [](const BraceDesign& d) { return d.paradigm == BraceParadigm::RigoCheneau; }},
        {R"({"paradigm": -1})",
            [](const BraceDesign& d) { return d.paradigm == BraceParadigm::RigoCheneau; }},
        {R"({"paradigm": 1.5})",
            [](const BraceDesign& d) { return d.paradigm == BraceParadigm::RigoCheneau; }},
        {R"({"paradigm": "1"})",
            [](const BraceDesign& d) { return d.paradigm == BraceParadigm::RigoCheneau; }},
        {R"({"paradigm": 2})", [](const BraceDesign& d) { return d.paradigm == BraceParadigm::Custom; }},
        {R"({"wearMode": 2})", [](const BraceDesign& d) { return d.wearMode == WearMode::FullTime; }},
        {R"({"correction": {"thoracicShift": 55}})",
            [](const BraceDesign& d) { return d.correction.thoracicShift == 40.0; }},
        {R"({"correction": {"thoracicShift": "12"}})",
            [](const BraceDesign& d) { return d.correction.thoracicShift == 10.0; }},
        {R"({"correction": {"pelvisShift": -31, "lockPelvis": 0}})",
            [](const BraceDesign& d) {
                // The number 0 is not a JSON boolean, so lockPelvis keeps its default of true,
                // while the shift beside it is clamped from -31 to -30.
                return d.correction.pelvisShift == -30.0 && d.correction.lockPelvis;
            }},
        {R"({"pads": [{"angle": 190}]})", [&](const BraceDesign& d) { return pad0(d).angle == -170.0; }},
        {R"({"pads": [{"angle": -180}]})", [&](const BraceDesign& d) { return pad0(d).angle == 180.0; }},
        {R"({"pads": [{"angle": 540}]})", [&](const BraceDesign& d) { return pad0(d).angle == 180.0; }},
        {R"({"pads": [{"angle": -540.5}]})", [&](const BraceDesign& d) { return pad0(d).angle == 179.5; }},
        {R"({"pads": [{"level": 25}]})", [&](const BraceDesign& d) { return pad0(d).level == 18; }},
        {R"({"pads": [{"level": -3}]})", [&](const BraceDesign& d) { return pad0(d).level == 0; }},
        {R"({"pads": [{"level": 8.5}]})", [&](const BraceDesign& d) { return pad0(d).level == 8; }},
        {R"({"pads": [{"kind": 4, "anchor": 8, "group": 0}]})",
            [&](const BraceDesign& d) {
                return pad0(d).kind == PadKind::Pressure && pad0(d).anchor == PadAnchor::VertebraLevel
                    && pad0(d).group == PadGroup::None;
            }},
        {R"({"pads": [{"width": 5, "height": 500, "depth": -40, "tilt": 90, "plateau": 1}]})",
            [&](const BraceDesign& d) {
                // Each measure is held to its own limits and the pad is kept; one bad value does
                // not cost the others.
                const BracePad p = pad0(d);
                return p.width == 10.0 && p.height == 400.0 && p.depth == -30.0 && p.tilt == 80.0
                    && p.plateau == 0.9;
            }},
        {R"({"straps": {"count": 9}})", [](const BraceDesign& d) { return d.straps.count == 5; }},
        {R"({"straps": {"count": -2}})", [](const BraceDesign& d) { return d.straps.count == 0; }},
        {R"({"straps": {"offsets": [1, 2]}})",
            [](const BraceDesign& d) {
                // A short list fills the first places and the rest stay 0.
                return d.straps.offsets == std::array<double, 5> {1, 2, 0, 0, 0};
            }},
        {R"({"straps": {"offsets": ["3"]}})",
            [](const BraceDesign& d) { return d.straps.offsets[0] == 0.0; }},
        {R"({"trim": {"upperOffsets": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}})",
            [](const BraceDesign& d) {
                // Entries after the eighth are ignored; a long list is not an error.
                return d.trim.upperOffsets == std::array<double, 8> {1, 2, 3, 4, 5, 6, 7, 8};
            }},
        {R"({"trim": {"lowerOffsets": 4, "flare": 50, "flareBand": -1, "sacrum": -50}})",
            [](const BraceDesign& d) {
                // A number in place of the list leaves all eight offsets at 0. The flare values
                // are clamped, but sacrum is one of the margins that are refused outside their
                // range; -50 lies inside, so it passes unchanged.
                return d.trim.lowerOffsets == std::array<double, 8> {} && d.trim.flare == 45.0
                    && d.trim.flareBand == 0.0 && d.trim.sacrum == -50.0;
            }},
        {R"({"opening": {"type": 0, "gap": 61, "angleOffset": -61}})",
            [](const BraceDesign& d) {
                // Type 0 is a real choice here and not a fallback, as the default opening is
                // Anterior.
                return d.opening.type == OpeningType::None && d.opening.gap == 60.0
                    && d.opening.angleOffset == -60.0;
            }},
        {R"({"emboss": {"angle": 190, "letterHeight": 1, "relief": 9}})",
            [](const BraceDesign& d) {
                // Within one object the angle wraps, 190 - 360 = -170, while the letter height and
                // relief stop at their limits.
                return d.emboss.angle == -170.0 && d.emboss.letterHeight == 5.0 && d.emboss.relief == 4.0;
            }},
        {R"({"shell": {"wall": 1, "edgeWall": 9, "material": 5, "method": 3}})",
            [](const BraceDesign& d) {
                // Wall and edge wall are clamped independently: this input ends with an edge of 8
                // beside a wall of 1.5, so the reader does not compare the two.
                return d.shell.wall == 1.5 && d.shell.edgeWall == 8.0 && d.shell.material == ShellMaterial::PP
                    && d.shell.method == ShellMethod::FFF;
            }},
        {R"({"mouldBlock": {"foam": true, "width": 50, "allowance": 31}})",
            [](const BraceDesign& d) {
                // Foam counts as set only for the number 1, the form the writer uses. A JSON true
                // is a wrong type here and reads as false, as does 2.
                return !d.mouldBlock.foam && d.mouldBlock.width == 100.0 && d.mouldBlock.allowance == 30.0;
            }},
        {R"({"mouldBlock": {"foam": 1}})", [](const BraceDesign& d) { return d.mouldBlock.foam; }},
        {R"({"mouldBlock": {"foam": 2}})", [](const BraceDesign& d) { return !d.mouldBlock.foam; }},
        {R"({"appearance": {"rgb": [300, -5]}})",
            [](const BraceDesign& d) {
                // The missing third component keeps its default of 226; the two given ones are
                // clamped to 0 and 255.
                return d.appearance.rgb == std::array<std::int32_t, 3> {255, 0, 226};
            }},
        {R"({"appearance": {"rgb": [1.5, "9", 7, 8]}})",
            [](const BraceDesign& d) {
                // Components are judged one at a time: 1.5 and "9" keep the defaults 74 and 144, 7
                // is taken, and the fourth entry is ignored.
                return d.appearance.rgb == std::array<std::int32_t, 3> {74, 144, 7};
            }},
    };
    for (const ReadCase& c : cases)
        EXPECT_TRUE(c.holds(readDesign(c.json))) << c.json;
}

// An entry that is no object still takes its place as a default pad, so the pads after it keep
// their index. Radiograph curves behave differently: there such an entry is dropped.
TEST(BraceDesignJsonTest, PadsAreRebuiltElementByElement)
{
    const BraceDesign design = readDesign(R"({"pads": [5, {}, {"name": "x", "enabled": false}]})");
    ASSERT_EQ(design.pads.size(), 3u);
    BraceDesign withDefaultPad;
    withDefaultPad.pads = {BracePad {}};
    // The default pad is obtained through the writer, so the comparison covers each key it writes
    // and needs no change when a default does.
    const QJsonValue defaultPad = designToJson(withDefaultPad).value("pads").toArray().at(0);
    const QJsonArray pads = designToJson(design).value("pads").toArray();
    EXPECT_EQ(pads.at(0), defaultPad);
    EXPECT_EQ(pads.at(1), defaultPad);
    EXPECT_EQ(design.pads[2].name, "x");
    EXPECT_FALSE(design.pads[2].enabled);
}

// The limits are 40 units for the emboss text and 60 for the pattern name, counted in the QString
// and not in UTF-8 bytes or visible characters.
TEST(BraceDesignJsonTest, TextsAreCutInUtf16Units)
{
    const QString fifty(50, QLatin1Char('a'));
    const QString seventy(70, QLatin1Char('b'));
    QJsonObject object {
        {"emboss", QJsonObject {{"text", fifty}}}, {"appearance", QJsonObject {{"pattern", seventy}}}};
    BraceDesign design = readDesign(object);
    EXPECT_EQ(design.emboss.text, std::string(40, 'a'));
    EXPECT_EQ(design.appearance.pattern, std::string(60, 'b'));

    // A cut through a surrogate pair drops the whole character instead of
    // leaving half of it, which UTF-8 cannot hold.
    const QString emoji = QString(39, QLatin1Char('c')) + QString::fromUtf8("😀") + QStringLiteral("dd");
    // The emoji takes two units, the 40th and 41st, so a plain cut at 40 would keep only its first
    // half. The whole pair goes and 39 letters remain.
    object = QJsonObject {{"emboss", QJsonObject {{"text", emoji}}}};
    design = readDesign(object);
    EXPECT_EQ(design.emboss.text, std::string(39, 'c'));
    // Here the emoji fills units 39 and 40 exactly, so it stays and only the last letter is cut.
    const QString fits = QString(38, QLatin1Char('c')) + QString::fromUtf8("😀") + QStringLiteral("d");
    object = QJsonObject {{"emboss", QJsonObject {{"text", fits}}}};
    EXPECT_EQ(readDesign(object).emboss.text, fits.left(40).toStdString());
}

TEST(BraceDesignJsonTest, NonFiniteNumbersKeepTheDefault)
{
    // Only an object built in memory can hold them; they must not reach the geometry.
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity is treated as a bad value, not as a very large one: the angle returns to its
    // default of -40, and the offset in the list does not trigger the "out of range" refusal that
    // a finite 1e308 does.
    QJsonObject pad {{"angle", inf}, {"offsetZ", std::nan("")}};
    QJsonObject object {
        {"pads", QJsonArray {pad}}, {"trim", QJsonObject {{"upperOffsets", QJsonArray {inf}}}}};
    const BraceDesign design = readDesign(object);
    EXPECT_EQ(design.pads.at(0).angle, -40.0);
    EXPECT_EQ(design.pads.at(0).offsetZ, 0.0);
    EXPECT_EQ(design.trim.upperOffsets[0], 0.0);
}

TEST(BraceDesignJsonTest, ValuesOutsideTheirEditorsRangeAreRefusedByName)
{
    // A design file is outside input: a margin of 1e308 mm once gave milling
    // trim lines of no number under a mould reported ok.
    const struct {
        const char* json;
        const char* field; // null: read
    } cases[] = {
        {R"({"trim": {"axillaRight": 1e308}})", "trim.axillaRight"},
        {R"({"trim": {"axillaLeft": -1}})", "trim.axillaLeft"},
        {R"({"trim": {"xiphoid": 81}})", "trim.xiphoid"},
        {R"({"trim": {"scapula": -1e9}})", "trim.scapula"},
        {R"({"trim": {"pubis": -0.5}})", "trim.pubis"},
        {R"({"trim": {"sacrum": 200}})", "trim.sacrum"},
        {R"({"trim": {"iliacCrest": 61}})", "trim.iliacCrest"},
        {R"({"trim": {"trochanter": -61}})", "trim.trochanter"},
        {R"({"trim": {"upperOffsets": [0, 0, 151]}})", "trim.upperOffsets[2]"},
        {R"({"trim": {"lowerOffsets": [-1e300]}})", "trim.lowerOffsets[0]"},
        {R"({"pads": [{"offsetZ": 10}, {"offsetZ": 1e308}]})", "pads[1].offsetZ"},
        {R"({"emboss": {"offsetZ": -201}})", "emboss.offsetZ"},
        // The ends of the ranges are in them.
        {R"({"trim": {"axillaRight": 120, "axillaLeft": 0, "xiphoid": -80, "pubis": 80, "trochanter": 60,
            "upperOffsets": [150, -150]}, "pads": [{"offsetZ": -1000}], "emboss": {"offsetZ": 400}})",
            nullptr},
    };
    // Each row gets a new design whose template name marks it, so a refused read that had already
    // stored something would be seen.
    for (const auto& c : cases) {
        BraceDesign design;
        design.templateId = "kept";
        QString error;
        const bool read = designFromJson(parse(c.json), &design, &error);
        if (!c.field) {
            EXPECT_TRUE(read) << c.json << ": " << error.toStdString();
            continue;
        }
        EXPECT_FALSE(read) << c.json;
        // The error gives the path to the first bad field, with a zero-based index for lists: [0,
        // 0, 151] names upperOffsets[2], as the two zeros are in range.
        EXPECT_EQ(error, QStringLiteral("out of range: %1").arg(QLatin1String(c.field))) << c.json;
        // In the row with two pads the first is fine and the second is refused, so the reader may
        // hand over its result only after everything has been checked.
        EXPECT_EQ(design.templateId, "kept") << c.json << ": the design stays as it was";
    }
}

TEST(BraceDesignEqualityTest, EveryFieldAndThePadOrderCount)
{
    const BraceDesign design = fullDesign();
    const BraceDesign copy = design;
    EXPECT_TRUE(copy == design);

    BraceDesign swapped = design;
    // The pads are the same but in another order, and the order is part of the design.
    std::swap(swapped.pads[0], swapped.pads[1]);
    EXPECT_FALSE(swapped == design);

    BraceDesign invalid = design;
    invalid.valid = false;
    EXPECT_FALSE(invalid == design);
    BraceDesign version = design;
    version.version = 8;
    EXPECT_FALSE(version == design);
    BraceDesign offset = design;
    // The offset goes from 6 to 6 + 1e-12, which a double can still tell apart. The comparison is
    // exact, with no tolerance.
    offset.trim.upperOffsets[5] += 1e-12;
    EXPECT_FALSE(offset == design);

    // Equality does not normalise: 190 and -170 degrees point the same way but count as different.
    // A design held with an angle outside the reader's range therefore differs from its own saved
    // copy.
    BraceDesign wide = design;
    wide.pads[1].angle = 190.0;
    BraceDesign readBack;
    ASSERT_TRUE(designFromJson(designToJson(wide), &readBack, nullptr));
    EXPECT_FALSE(readBack == wide);
    EXPECT_EQ(readBack.pads[1].angle, -170.0);
}

// The variants hold separately built designs, so they compare equal only if Qt finds the type's
// operator== and uses it on the values. Without it, Qt 6 would treat equal designs as different.
TEST(BraceDesignEqualityTest, MetaTypeCarriesTheEquality)
{
    const QVariant a = QVariant::fromValue(fullDesign());
    const QVariant b = QVariant::fromValue(fullDesign());
    BraceDesign other = fullDesign();
    other.shell.wall = 5.0;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == QVariant::fromValue(other));
    EXPECT_TRUE(QMetaType::fromType<BraceDesign>().isEqualityComparable());
    EXPECT_TRUE(QVariant::fromValue(ClinicalData {}).canConvert<ClinicalData>());
}

// Unlike a design, an empty clinical record is a successful read. Unknown is -1 for kyphosis,
// lordosis, Risser and the Rigo override, and 0 for age, Sanders and the months; code that uses
// these fields has to test for the right one.
TEST(ClinicalDataJsonTest, EmptyObjectGivesTheUnknowns)
{
    const ClinicalData c = readClinical("{}");
    EXPECT_TRUE(c.radiographCurves.empty());
    EXPECT_EQ(c.kyphosis, -1.0);
    EXPECT_EQ(c.lordosis, -1.0);
    EXPECT_EQ(c.age, 0.0);
    EXPECT_EQ(c.sex, PatientSex::Unknown);
    EXPECT_EQ(c.risser, -1);
    EXPECT_EQ(c.sanders, 0);
    EXPECT_EQ(c.menarche, MenarcheStatus::Unknown);
    EXPECT_EQ(c.monthsSinceMenarche, 0);
    EXPECT_FALSE(c.previousTreatment);
    EXPECT_EQ(c.rigoOverride, -1);
}

TEST(ClinicalDataJsonTest, ValuesClampAndBadTypesGiveTheUnknowns)
{
    struct Case {
        const char* json;
        std::function<bool(const ClinicalData&)> holds;
    };
    // For whole numbers the lower limit is also the unknown value: Risser -4 is clamped to -1 and
    // Sanders -1 to 0. A fraction such as 2.5 is not rounded but counts as unknown. Kyphosis may
    // be truly negative, as -20.5 is kept, so a test for "below zero" would not find the unknowns.
    const Case cases[] = {
        {R"({"risser": 7})", [](const ClinicalData& c) { return c.risser == 5; }},
        {R"({"risser": -4})", [](const ClinicalData& c) { return c.risser == -1; }},
        {R"({"risser": 2.5})", [](const ClinicalData& c) { return c.risser == -1; }},
        {R"({"sanders": -1})", [](const ClinicalData& c) { return c.sanders == 0; }},
        {R"({"rigoOverride": 12})", [](const ClinicalData& c) { return c.rigoOverride == 8; }},
        {R"({"rigoOverride": -3})", [](const ClinicalData& c) { return c.rigoOverride == -1; }},
        {R"({"monthsSinceMenarche": 300})",
            [](const ClinicalData& c) { return c.monthsSinceMenarche == 240; }},
        {R"({"age": 120})", [](const ClinicalData& c) { return c.age == 99.0; }},
        {R"({"age": "12"})", [](const ClinicalData& c) { return c.age == 0.0; }},
        {R"({"kyphosis": -20.5, "lordosis": "40"})",
            [](const ClinicalData& c) { return c.kyphosis == -20.5 && c.lordosis == -1.0; }},
        {R"({"sex": 3, "menarche": 2})",
            [](const ClinicalData& c) {
                // Sex 3 is no known choice and falls back, while menarche 2 in the same object is
                // still read.
                return c.sex == PatientSex::Unknown && c.menarche == MenarcheStatus::Occurred;
            }},
        {R"({"previousTreatment": 1})", [](const ClinicalData& c) { return !c.previousTreatment; }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(readClinical(c.json))) << c.json;
}

// A curve is kept only when its Cobb angle is a number above 0. Of the six entries, those with no
// angle, with 0 and with -5 go, and so does the bare 7, which leaves the first and the fifth.
TEST(ClinicalDataJsonTest, RadiographCurvesWithoutAngleAreDropped)
{
    const ClinicalData c = readClinical(R"({"radiographCurves": [
        {"region": 0, "cobb": 20},
        {"region": 2},
        {"cobb": 0},
        {"cobb": -5},
        {"region": 5, "cobb": 150, "upper": -1, "lower": 30, "apex": 9.5},
        7
    ]})");
    // This must stop the test on failure, as the lines below index both curves.
    ASSERT_EQ(c.radiographCurves.size(), 2u);
    EXPECT_EQ(c.radiographCurves[0].region, CurveRegion::ProximalThoracic);
    EXPECT_EQ(c.radiographCurves[0].cobb, 20.0);
    EXPECT_TRUE(c.radiographCurves[0].convexRight);
    // The limits act on the kept curve: 150 becomes 120, and levels -1 and 30 become 0 and 18. The
    // apex of 9.5 is not cut to 9 but replaced by the default, 8.
    const RadiographCurve& clamped = c.radiographCurves[1];
    EXPECT_EQ(clamped.region, CurveRegion::MainThoracic);
    EXPECT_EQ(clamped.cobb, 120.0);
    EXPECT_EQ(clamped.upper, 0);
    EXPECT_EQ(clamped.lower, 18);
    EXPECT_EQ(clamped.apex, 8);
}

TEST(ClinicalDataJsonTest, FullRecordReadsBack)
{
    // The values are away from the unknowns, so a field lost on the way would show. In the curve
    // lists the fifth value is the apex and the last one tells whether the curve is convex to the
    // right.
    ClinicalData c;
    c.radiographCurves = {{CurveRegion::ThoracolumbarLumbar, 32.5, 10, 16, 13, false},
        {CurveRegion::ProximalThoracic, 12.0, 1, 5, 3, true}};
    c.kyphosis = 35.0;
    c.lordosis = 50.5;
    c.age = 12.5;
    c.sex = PatientSex::Female;
    c.risser = 2;
    c.sanders = 4;
    c.menarche = MenarcheStatus::Occurred;
    c.monthsSinceMenarche = 7;
    c.previousTreatment = true;
    c.rigoOverride = 3;
    const QJsonObject json = clinicalToJson(c);
    ClinicalData read;
    ASSERT_TRUE(clinicalFromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object(), &read));
    // The records are compared in their written form, after a pass through text; the checks below
    // then look at the struct itself, including that the curves keep their order.
    EXPECT_EQ(clinicalToJson(read), json);
    ASSERT_EQ(read.radiographCurves.size(), 2u);
    EXPECT_FALSE(read.radiographCurves[0].convexRight);
    EXPECT_EQ(read.radiographCurves[0].apex, 13);
    EXPECT_EQ(read.menarche, MenarcheStatus::Occurred);
}

} // namespace
