/*
 * Writes brace designs and clinical data as JSON and reads them back. Reading starts from a
 * default-built struct and passes each block through small helpers, which skip unusable numbers,
 * flags and enum codes and clamp most numbers to a range. Trim margins, sector offsets and height
 * offsets are taken as written instead, and a second pass refuses the whole design if one lies
 * outside its bounds. The caller's design is assigned only after that pass, so a refused read
 * leaves it as it was. Comparing two designs also goes through the writer, which therefore decides
 * what counts as a difference.
 */
#include "tools/scoliosis/geometry/BraceDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include <QJsonArray>
#include <QJsonValue>

namespace scoliosis {

namespace {

// As default bounds, minus and plus infinity turn the clamp into a no-op for finite numbers.
constexpr double kNoBound = std::numeric_limits<double>::infinity();

// A missing key gives an undefined value, which fails the type tests of the readers just as a
// value of the wrong type does.
QJsonValue at(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key));
}

// A JSON number; a non-finite double (only an object built in memory can hold
// one) counts as no number, so it never reaches the geometry.
std::optional<double> numberOf(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// A JSON number with a whole value inside the signed 32-bit range.
std::optional<std::int32_t> integerOf(const QJsonValue& value)
{
    const std::optional<double> number = numberOf(value);
    // The range tests must come before the cast, since converting a double that does not fit the
    // integer type is undefined. 3.0 gives 3, while 3.5 and 3e9 give nothing.
    if (!number || *number != std::floor(*number)
        || *number < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || *number > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

// A number outside the bounds is pulled to the nearer one, not refused; without a usable number
// the field keeps the value it came with. A pad width of 5 read with bounds 10 and 400 becomes 10.
void readNumber(const QJsonObject& object, const char* key, double& field, double lower = -kNoBound,
    double upper = kNoBound)
{
    if (const std::optional<double> number = numberOf(at(object, key)))
        field = std::clamp(*number, lower, upper);
}

void readAngle(const QJsonObject& object, const char* key, double& field)
{
    readNumber(object, key, field);
    // Runs even when the key is missing, so a default angle is brought into (-180, 180] as well. A
    // stored 270 becomes -90.
    field = wrapAngleDeg(field);
}

// A fraction is not rounded: 3.5 leaves the field alone, whereas 25 with an upper bound of 18
// gives 18.
void readInteger(const QJsonObject& object, const char* key, std::int32_t& field,
    std::int32_t lower = std::numeric_limits<std::int32_t>::min(),
    std::int32_t upper = std::numeric_limits<std::int32_t>::max())
{
    if (const std::optional<std::int32_t> integer = integerOf(at(object, key)))
        field = std::clamp(*integer, lower, upper);
}

// An unknown code keeps the default instead of being clamped, because the nearest enumerator would
// be a different choice, not a closer one. `largest` is the highest code accepted, so a new
// enumerator at the end is ignored on reading until its call raises this number.
template <typename Enum> void readEnum(const QJsonObject& object, const char* key, Enum& field, int largest)
{
    const std::optional<std::int32_t> integer = integerOf(at(object, key));
    if (integer && *integer >= 0 && *integer <= largest)
        field = static_cast<Enum>(*integer);
}

// The numbers 0 and 1 are not booleans here and leave the field unchanged.
void readBool(const QJsonObject& object, const char* key, bool& field)
{
    const QJsonValue value = at(object, key);
    if (value.isBool())
        field = value.toBool();
}

// Any non-string reads as empty.
void readString(const QJsonObject& object, const char* key, std::string& field, int maxUnits = -1)
{
    // A missing key also gives an empty text, so unlike the other readers this one overwrites the
    // default. The cut is made before the conversion to UTF-8, because the limit counts UTF-16
    // units, not bytes.
    const QString text = at(object, key).toString();
    field = (maxUnits >= 0 ? cutToUtf16Units(text, maxUnits) : text).toStdString();
}

// A missing or mistyped block gives an empty object. Its reader then finds no keys, and the
// numbers, flags and codes of the block keep their defaults.
QJsonObject objectAt(const QJsonObject& object, const char* key)
{
    return at(object, key).toObject();
}

QJsonArray arrayAt(const QJsonObject& object, const char* key)
{
    // Empty for a missing key or another type, so loops over it simply do not run.
    return at(object, key).toArray();
}

// Entry i comes from element i while both exist; an element that is not a
// number gives 0, and entries without an element keep their value.
template <std::size_t N> void sectorOffsetsFromJson(const QJsonValue& value, std::array<double, N>& offsets)
{
    const QJsonArray array = value.toArray();
    // The shorter length wins: surplus elements are ignored. With N = 4, the array [5, "x"] sets
    // entries 0 and 1 to 5 and 0 and leaves 2 and 3 alone.
    const std::size_t count = std::min<std::size_t>(N, static_cast<std::size_t>(array.size()));
    for (std::size_t i = 0; i < count; ++i)
        offsets[i] = numberOf(array.at(static_cast<qsizetype>(i))).value_or(0.0);
}

template <std::size_t N> QJsonArray sectorOffsetsToJson(const std::array<double, N>& offsets)
{
    QJsonArray array;
    for (double offset : offsets)
        array.append(offset);
    return array;
}

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Enums are stored by their number, so reordering or inserting enumerators changes the meaning of
// designs already saved.
template <typename Enum> int code(Enum value)
{
    return static_cast<int>(value);
}

// The keys must match those in padFromJson letter for letter; a key that differs on one side
// silently reads back as the default.
QJsonObject padToJson(const BracePad& pad)
{
    return QJsonObject {
        {QLatin1String("name"), text(pad.name)},
        {QLatin1String("kind"), code(pad.kind)},
        {QLatin1String("group"), code(pad.group)},
        {QLatin1String("anchor"), code(pad.anchor)},
        {QLatin1String("level"), pad.level},
        {QLatin1String("offsetZ"), pad.offsetZ},
        {QLatin1String("angle"), pad.angle},
        {QLatin1String("width"), pad.width},
        {QLatin1String("height"), pad.height},
        {QLatin1String("depth"), pad.depth},
        {QLatin1String("tilt"), pad.tilt},
        {QLatin1String("plateau"), pad.plateau},
        {QLatin1String("enabled"), pad.enabled},
    };
}

// An element that is not an object arrives here empty and still becomes a pad, with defaults and
// no name. The number and order of the pads therefore stay as stored.
BracePad padFromJson(const QJsonObject& o)
{
    BracePad pad;
    readString(o, "name", pad.name);
    readEnum(o, "kind", pad.kind, 3);
    readEnum(o, "group", pad.group, 2);
    readEnum(o, "anchor", pad.anchor, 8);
    readInteger(o, "level", pad.level, 0, 18);
    // Not clamped here: firstOutOfRange refuses the design when this lies beyond 1000 mm either
    // way.
    readNumber(o, "offsetZ", pad.offsetZ);
    readAngle(o, "angle", pad.angle);
    readNumber(o, "width", pad.width, 10.0, 400.0);
    readNumber(o, "height", pad.height, 10.0, 400.0);
    // Depth is signed, and its bounds are not symmetric: -50 becomes -30 and 50 becomes 40.
    readNumber(o, "depth", pad.depth, -30.0, 40.0);
    readNumber(o, "tilt", pad.tilt, -80.0, 80.0);
    readNumber(o, "plateau", pad.plateau, 0.0, 0.9);
    readBool(o, "enabled", pad.enabled);
    return pad;
}

QJsonObject correctionToJson(const BraceCorrection& c)
{
    return QJsonObject {
        {QLatin1String("thoracicShift"), c.thoracicShift},
        {QLatin1String("thoracicDerotation"), c.thoracicDerotation},
        {QLatin1String("lumbarShift"), c.lumbarShift},
        {QLatin1String("lumbarDerotation"), c.lumbarDerotation},
        {QLatin1String("sagittalThoracic"), c.sagittalThoracic},
        {QLatin1String("pelvisShift"), c.pelvisShift},
        {QLatin1String("lockPelvis"), c.lockPelvis},
    };
}

// Each range is symmetric about zero, so clamping limits the size of a correction but never turns
// its direction: a shift of -55 becomes -40.
void readCorrection(const QJsonObject& o, BraceCorrection& c)
{
    readNumber(o, "thoracicShift", c.thoracicShift, -40.0, 40.0);
    readNumber(o, "thoracicDerotation", c.thoracicDerotation, -30.0, 30.0);
    readNumber(o, "lumbarShift", c.lumbarShift, -40.0, 40.0);
    readNumber(o, "lumbarDerotation", c.lumbarDerotation, -30.0, 30.0);
    readNumber(o, "sagittalThoracic", c.sagittalThoracic, -20.0, 20.0);
    readNumber(o, "pelvisShift", c.pelvisShift, -30.0, 30.0);
    readBool(o, "lockPelvis", c.lockPelvis);
}

QJsonObject trimToJson(const BraceTrim& t)
{
    return QJsonObject {
        {QLatin1String("axillaRight"), t.axillaRight},
        {QLatin1String("axillaLeft"), t.axillaLeft},
        {QLatin1String("xiphoid"), t.xiphoid},
        {QLatin1String("scapula"), t.scapula},
        {QLatin1String("pubis"), t.pubis},
        {QLatin1String("sacrum"), t.sacrum},
        {QLatin1String("iliacCrest"), t.iliacCrest},
        {QLatin1String("trochanter"), t.trochanter},
        {QLatin1String("trochanterExtLeft"), t.trochanterExtLeft},
        {QLatin1String("trochanterExtRight"), t.trochanterExtRight},
        {QLatin1String("upperOffsets"), sectorOffsetsToJson(t.upperOffsets)},
        {QLatin1String("lowerOffsets"), sectorOffsetsToJson(t.lowerOffsets)},
        {QLatin1String("flare"), t.flare},
        {QLatin1String("flareBand"), t.flareBand},
    };
}

void readTrim(const QJsonObject& o, BraceTrim& t)
{
    // These eight margins are taken as written, because a clamped margin would quietly move a trim
    // line. firstOutOfRange checks them once the whole design is read.
    readNumber(o, "axillaRight", t.axillaRight);
    readNumber(o, "axillaLeft", t.axillaLeft);
    readNumber(o, "xiphoid", t.xiphoid);
    readNumber(o, "scapula", t.scapula);
    readNumber(o, "pubis", t.pubis);
    readNumber(o, "sacrum", t.sacrum);
    readNumber(o, "iliacCrest", t.iliacCrest);
    readNumber(o, "trochanter", t.trochanter);
    readBool(o, "trochanterExtLeft", t.trochanterExtLeft);
    readBool(o, "trochanterExtRight", t.trochanterExtRight);
    // A shorter array changes only the leading sectors; a missing one changes none.
    sectorOffsetsFromJson(at(o, "upperOffsets"), t.upperOffsets);
    sectorOffsetsFromJson(at(o, "lowerOffsets"), t.lowerOffsets);
    // Flare and its band are clamped at once, so they need no entry in the later range check. 50
    // becomes 45 for the flare and stays 50 for the band.
    readNumber(o, "flare", t.flare, 0.0, 45.0);
    readNumber(o, "flareBand", t.flareBand, 0.0, 60.0);
}

QJsonObject openingToJson(const BraceOpening& o)
{
    return QJsonObject {
        {QLatin1String("type"), code(o.type)},
        {QLatin1String("gap"), o.gap},
        {QLatin1String("angleOffset"), o.angleOffset},
    };
}

// `o` is the JSON block and `opening` the struct to fill. A gap of 0 is allowed, while a negative
// one becomes 0.
void readOpening(const QJsonObject& o, BraceOpening& opening)
{
    readEnum(o, "type", opening.type, 2);
    readNumber(o, "gap", opening.gap, 0.0, 60.0);
    readNumber(o, "angleOffset", opening.angleOffset, -60.0, 60.0);
}

QJsonObject strapsToJson(const BraceStraps& s)
{
    return QJsonObject {
        {QLatin1String("count"), s.count},
        {QLatin1String("slotLength"), s.slotLength},
        {QLatin1String("slotWidth"), s.slotWidth},
        {QLatin1String("edgeDistance"), s.edgeDistance},
        {QLatin1String("offsets"), sectorOffsetsToJson(s.offsets)},
    };
}

void readStraps(const QJsonObject& o, BraceStraps& s)
{
    // Zero is a valid count, and a stored 9 becomes 5. The offsets below are a fixed-size array,
    // read independently of this count.
    readInteger(o, "count", s.count, 0, 5);
    readNumber(o, "slotLength", s.slotLength, 10.0, 60.0);
    readNumber(o, "slotWidth", s.slotWidth, 2.0, 12.0);
    readNumber(o, "edgeDistance", s.edgeDistance, 8.0, 80.0);
    sectorOffsetsFromJson(at(o, "offsets"), s.offsets);
}

QJsonObject perforationToJson(const BracePerforation& p)
{
    return QJsonObject {
        {QLatin1String("pattern"), code(p.pattern)},
        {QLatin1String("diameter"), p.diameter},
        {QLatin1String("slotLength"), p.slotLength},
        {QLatin1String("spacing"), p.spacing},
        {QLatin1String("edgeMargin"), p.edgeMargin},
        {QLatin1String("padKeepOut"), p.padKeepOut},
        {QLatin1String("allowInExpansions"), p.allowInExpansions},
    };
}

void readPerforation(const QJsonObject& o, BracePerforation& p)
{
    readEnum(o, "pattern", p.pattern, 2);
    // The lower bounds keep the sizes and the spacing above zero: a stored 0 becomes 3 for the
    // diameter and 6 for slot length and spacing.
    readNumber(o, "diameter", p.diameter, 3.0, 40.0);
    readNumber(o, "slotLength", p.slotLength, 6.0, 80.0);
    readNumber(o, "spacing", p.spacing, 6.0, 80.0);
    readNumber(o, "edgeMargin", p.edgeMargin, 0.0, 60.0);
    readNumber(o, "padKeepOut", p.padKeepOut, 0.0, 60.0);
    readBool(o, "allowInExpansions", p.allowInExpansions);
}

QJsonObject embossToJson(const BraceEmboss& e)
{
    return QJsonObject {
        {QLatin1String("enabled"), e.enabled},
        {QLatin1String("text"), text(e.text)},
        {QLatin1String("letterHeight"), e.letterHeight},
        {QLatin1String("relief"), e.relief},
        {QLatin1String("angle"), e.angle},
        {QLatin1String("offsetZ"), e.offsetZ},
    };
}

void readEmboss(const QJsonObject& o, BraceEmboss& e)
{
    readBool(o, "enabled", e.enabled);
    // At most 40 UTF-16 units, which can be fewer visible characters: one outside the basic plane
    // takes two.
    readString(o, "text", e.text, 40);
    readNumber(o, "letterHeight", e.letterHeight, 5.0, 40.0);
    readNumber(o, "relief", e.relief, 0.4, 4.0);
    // Wrapped, not clamped, since an angle past half a turn is still a direction: 200 becomes
    // -160.
    readAngle(o, "angle", e.angle);
    readNumber(o, "offsetZ", e.offsetZ);
}

QJsonObject shellToJson(const BraceShell& s)
{
    return QJsonObject {
        {QLatin1String("wall"), s.wall},
        {QLatin1String("edgeWall"), s.edgeWall},
        {QLatin1String("edgeFalloff"), s.edgeFalloff},
        {QLatin1String("material"), code(s.material)},
        {QLatin1String("method"), code(s.method)},
    };
}

void readShell(const QJsonObject& o, BraceShell& s)
{
    readNumber(o, "wall", s.wall, 1.5, 8.0);
    // The lower bound lies below that of the wall, so the edge can be thinner than the thinnest
    // wall. The two values are clamped independently.
    readNumber(o, "edgeWall", s.edgeWall, 1.0, 8.0);
    readNumber(o, "edgeFalloff", s.edgeFalloff, 0.0, 80.0);
    // The codes 0 to 4 cover five materials; a higher code keeps the default.
    readEnum(o, "material", s.material, 4);
    readEnum(o, "method", s.method, 3);
}

// The foam flag goes out as the number 1 or 0, the form readMouldBlock expects. Written as a JSON
// boolean, true would come back as false.
QJsonObject mouldBlockToJson(const MouldBlock& m)
{
    return QJsonObject {
        {QLatin1String("width"), m.width},
        {QLatin1String("depth"), m.depth},
        {QLatin1String("height"), m.height},
        {QLatin1String("margin"), m.margin},
        {QLatin1String("allowance"), m.allowance},
        {QLatin1String("foam"), m.foam ? 1 : 0},
    };
}

void readMouldBlock(const QJsonObject& o, MouldBlock& m)
{
    // The three block sizes share the bounds 100 and 2000 mm, so a block can never have a zero or
    // negative side.
    readNumber(o, "width", m.width, 100.0, 2000.0);
    readNumber(o, "depth", m.depth, 100.0, 2000.0);
    readNumber(o, "height", m.height, 100.0, 2000.0);
    readNumber(o, "margin", m.margin, 0.0, 150.0);
    readNumber(o, "allowance", m.allowance, 0.0, 30.0);
    // Stored as the integer 0 or 1; a JSON boolean is not the stored form and reads as false.
    m.foam = integerOf(at(o, "foam")) == 1;
}

QJsonObject appearanceToJson(const BraceAppearance& a)
{
    return QJsonObject {
        {QLatin1String("rgb"), QJsonArray {a.rgb[0], a.rgb[1], a.rgb[2]}},
        {QLatin1String("pattern"), text(a.pattern)},
    };
}

// Colour channels are handled one by one, so a bad channel does not discard the others. [300, "x",
// -5] gives 255, the default green and 0.
void readAppearance(const QJsonObject& o, BraceAppearance& a)
{
    const QJsonArray rgb = arrayAt(o, "rgb");
    const qsizetype count = std::min<qsizetype>(3, rgb.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (const std::optional<std::int32_t> channel = integerOf(rgb.at(i)))
            a.rgb[static_cast<std::size_t>(i)] = *channel;
        // Outside the `if` on purpose of range: a channel that kept its default is clamped as
        // well.
        a.rgb[static_cast<std::size_t>(i)] = std::clamp(a.rgb[static_cast<std::size_t>(i)], 0, 255);
    }
    readString(o, "pattern", a.pattern, 60);
}

QJsonObject radiographCurveToJson(const RadiographCurve& c)
{
    return QJsonObject {
        {QLatin1String("region"), code(c.region)},
        {QLatin1String("cobb"), c.cobb},
        {QLatin1String("upper"), c.upper},
        {QLatin1String("lower"), c.lower},
        {QLatin1String("apex"), c.apex},
        {QLatin1String("convexRight"), c.convexRight},
    };
}

RadiographCurve radiographCurveFromJson(const QJsonObject& o)
{
    RadiographCurve curve;
    readEnum(o, "region", curve.region, 2);
    // A negative angle becomes 0 here, and clinicalFromJson then leaves the curve out.
    readNumber(o, "cobb", curve.cobb, 0.0, 120.0);
    readInteger(o, "upper", curve.upper, 0, 18);
    readInteger(o, "lower", curve.lower, 0, 18);
    readInteger(o, "apex", curve.apex, 0, 18);
    readBool(o, "convexRight", curve.convexRight);
    return curve;
}

} // namespace

// A negative limit means no limit. The result can be one unit shorter than `maxUnits`, never
// longer.
QString cutToUtf16Units(const QString& text, qsizetype maxUnits)
{
    // Returning here for short texts also guarantees that index `cut` exists in the pair test
    // below.
    if (maxUnits < 0 || text.size() <= maxUnits)
        return text;
    // With a limit of 40 and a surrogate pair at indices 39 and 40, the cut moves to 39 and the
    // whole character is dropped.
    qsizetype cut = maxUnits;
    // Half of a surrogate pair would turn into a replacement character in UTF-8.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

// Angle 0 points to the right, so a pad counts as right when it lies less than 90 degrees from it.
// Through the cosine this also holds for unwrapped angles: 60 and 420 are right, 120 is not.
bool padOnRight(const BracePad& pad)
{
    return std::cos(pad.angle * std::numbers::pi / 180.0) > 0.0;
}

double wrapAngleDeg(double degrees)
{
    // fmod keeps the sign of its first operand, so the remainder can be negative: -190 gives -10,
    // then 350, and the result is 170.
    double r = std::fmod(degrees + 180.0, 360.0);
    // Zero is shifted too, which makes the result range (-180, 180]: both -180 and 180 come out as
    // 180, so one direction has one value.
    if (r <= 0.0)
        r += 360.0;
    return r - 180.0;
}

// Also the basis of operator==: a field left out here is neither saved nor noticed when two
// designs are compared.
QJsonObject designToJson(const BraceDesign& design)
{
    QJsonArray pads;
    for (const BracePad& pad : design.pads)
        pads.append(padToJson(pad));
    return QJsonObject {
        {QLatin1String("version"), design.version},
        {QLatin1String("template"), text(design.templateId)},
        {QLatin1String("paradigm"), code(design.paradigm)},
        {QLatin1String("wearMode"), code(design.wearMode)},
        {QLatin1String("correction"), correctionToJson(design.correction)},
        {QLatin1String("pads"), pads},
        {QLatin1String("trim"), trimToJson(design.trim)},
        {QLatin1String("opening"), openingToJson(design.opening)},
        {QLatin1String("straps"), strapsToJson(design.straps)},
        {QLatin1String("perforation"), perforationToJson(design.perforation)},
        {QLatin1String("emboss"), embossToJson(design.emboss)},
        {QLatin1String("shell"), shellToJson(design.shell)},
        {QLatin1String("mouldBlock"), mouldBlockToJson(design.mouldBlock)},
        {QLatin1String("appearance"), appearanceToJson(design.appearance)},
        {QLatin1String("valid"), design.valid},
    };
}

namespace {

/// A design value the reading takes as written but refuses outside the range
/// its editor offers: a trim margin or height offset of 1e308 mm would give
/// trim lines of no number.
struct BoundedField {
    const char* name;
    double lo;
    double hi;
};

/// The first value of `design` outside its editor's range, by its name in
/// the file ("trim.axillaRight", "pads[2].offsetZ"); empty when all are in.
QString firstOutOfRange(const BraceDesign& design)
{
    // Written as "not inside" so that NaN, for which both comparisons are false, counts as out of
    // range.
    const auto out = [](double value, const BoundedField& f) { return !(value >= f.lo && value <= f.hi); };
    const BraceTrim& t = design.trim;
    // Checked in this order, and only the first offender is reported. Both bounds belong to the
    // range: 120.0 passes for an axilla margin, 120.5 does not.
    const std::pair<double, BoundedField> trim[] = {
        {t.axillaRight, {"trim.axillaRight", 0.0, 120.0}},
        {t.axillaLeft, {"trim.axillaLeft", 0.0, 120.0}},
        {t.xiphoid, {"trim.xiphoid", -80.0, 80.0}},
        {t.scapula, {"trim.scapula", -80.0, 80.0}},
        {t.pubis, {"trim.pubis", 0.0, 80.0}},
        {t.sacrum, {"trim.sacrum", -80.0, 80.0}},
        {t.iliacCrest, {"trim.iliacCrest", -60.0, 60.0}},
        {t.trochanter, {"trim.trochanter", -60.0, 60.0}},
        {design.emboss.offsetZ, {"emboss.offsetZ", -200.0, 400.0}},
    };
    for (const auto& [value, field] : trim)
        if (out(value, field))
            return QLatin1String(field.name);
    // The sector offsets are dragged on the brace map: beyond 150 mm a trim
    // line leaves the trunk.
    constexpr BoundedField kSector {"", -150.0, 150.0};
    // Upper and lower are tested sector by sector, so lowerOffsets[0] is reported before
    // upperOffsets[1]. The bounds carry no name because the index is put into the text here.
    for (std::size_t i = 0; i < kTrimSectorCount; ++i) {
        if (out(t.upperOffsets[i], kSector))
            return QStringLiteral("trim.upperOffsets[%1]").arg(i);
        if (out(t.lowerOffsets[i], kSector))
            return QStringLiteral("trim.lowerOffsets[%1]").arg(i);
    }
    // Indices in the message count from 0: "pads[2].offsetZ" is the third pad.
    constexpr BoundedField kPadOffset {"", -1000.0, 1000.0};
    for (std::size_t i = 0; i < design.pads.size(); ++i)
        if (out(design.pads[i].offsetZ, kPadOffset))
            return QStringLiteral("pads[%1].offsetZ").arg(i);
    return {};
}

} // namespace

// `design` must not be null; `error` may be, and it is written only on failure.
bool designFromJson(const QJsonObject& object, BraceDesign* design, QString* error)
{
    // Otherwise an empty object would go on as a design made of defaults.
    if (object.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty");
        return false;
    }
    // Everything is read into a local, so the early return after the range check leaves the
    // caller's design unchanged.
    BraceDesign read;
    readInteger(object, "version", read.version);
    readString(object, "template", read.templateId);
    readEnum(object, "paradigm", read.paradigm, 2);
    readEnum(object, "wearMode", read.wearMode, 1);
    readCorrection(objectAt(object, "correction"), read.correction);
    for (const QJsonValue& element : arrayAt(object, "pads"))
        read.pads.push_back(padFromJson(element.toObject()));
    readTrim(objectAt(object, "trim"), read.trim);
    readOpening(objectAt(object, "opening"), read.opening);
    readStraps(objectAt(object, "straps"), read.straps);
    readPerforation(objectAt(object, "perforation"), read.perforation);
    readEmboss(objectAt(object, "emboss"), read.emboss);
    readShell(objectAt(object, "shell"), read.shell);
    readMouldBlock(objectAt(object, "mouldBlock"), read.mouldBlock);
    readAppearance(objectAt(object, "appearance"), read.appearance);
    const QJsonValue valid = at(object, "valid");
    // A missing or mistyped flag counts as true, whatever default the struct has; readBool would
    // have kept that default.
    read.valid = valid.isBool() ? valid.toBool() : true;
    // Comes after the block readers because the checked values are spread over trim, emboss and
    // pads.
    if (const QString field = firstOutOfRange(read); !field.isEmpty()) {
        if (error)
            *error = QStringLiteral("out of range: %1").arg(field);
        return false;
    }
    *design = std::move(read);
    return true;
}

bool BraceDesign::operator==(const BraceDesign& other) const
{
    // Compares what would be saved, pad order included. Each call builds two complete JSON
    // objects, so it costs more than comparing members.
    return designToJson(*this) == designToJson(other);
}

// Curves are written as they are, even one with an angle of 0, which the reader then drops. A
// round trip can therefore shorten the list.
QJsonObject clinicalToJson(const ClinicalData& clinical)
{
    QJsonArray curves;
    for (const RadiographCurve& curve : clinical.radiographCurves)
        curves.append(radiographCurveToJson(curve));
    return QJsonObject {
        {QLatin1String("radiographCurves"), curves},
        {QLatin1String("kyphosis"), clinical.kyphosis},
        {QLatin1String("lordosis"), clinical.lordosis},
        {QLatin1String("age"), clinical.age},
        {QLatin1String("sex"), code(clinical.sex)},
        {QLatin1String("risser"), clinical.risser},
        {QLatin1String("sanders"), clinical.sanders},
        {QLatin1String("menarche"), code(clinical.menarche)},
        {QLatin1String("monthsSinceMenarche"), clinical.monthsSinceMenarche},
        {QLatin1String("previousTreatment"), clinical.previousTreatment},
        {QLatin1String("rigoOverride"), clinical.rigoOverride},
    };
}

// Has no failing case: unusable values fall back to defaults or are clamped, so an empty object
// gives default data. As with the design, the caller's struct is replaced in one step at the end.
bool clinicalFromJson(const QJsonObject& object, ClinicalData* clinical)
{
    ClinicalData read;
    for (const QJsonValue& element : arrayAt(object, "radiographCurves")) {
        RadiographCurve curve = radiographCurveFromJson(element.toObject());
        // Only curves with a positive angle are kept. A stored -5 has been clamped to 0 by now and
        // drops out with them.
        if (curve.cobb > 0.0)
            read.radiographCurves.push_back(curve);
    }
    // Kyphosis and lordosis have no bounds here; any finite number is taken as written, sign
    // included.
    readNumber(object, "kyphosis", read.kyphosis);
    readNumber(object, "lordosis", read.lordosis);
    readNumber(object, "age", read.age, 0.0, 99.0);
    readEnum(object, "sex", read.sex, 2);
    // The lower bound is -1, not 0, so a stored -1 survives the reading; -3 becomes -1 and 7
    // becomes 5.
    readInteger(object, "risser", read.risser, -1, 5);
    readInteger(object, "sanders", read.sanders, 0, 8);
    readEnum(object, "menarche", read.menarche, 2);
    readInteger(object, "monthsSinceMenarche", read.monthsSinceMenarche, 0, 240);
    readBool(object, "previousTreatment", read.previousTreatment);
    readInteger(object, "rigoOverride", read.rigoOverride, -1, 8);
    *clinical = std::move(read);
    return true;
}

} // namespace scoliosis
