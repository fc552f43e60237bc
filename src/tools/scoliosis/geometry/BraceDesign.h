#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QJsonObject>
#include <QString>

/// The scoliosis brace design and the clinical record: plain value records
/// with their JSON form, the only persistent form (design files and user
/// templates embed it).
///
/// Conventions: millimetres and degrees in the aligned torso frame (+X the
/// patient's right, +Y anterior, +Z up). Angles around the torso axis: 0 right,
/// 90 front, 180 left, -90 back. Spine levels: 0 = C7, 1-12 = T1-T12,
/// 13-17 = L1-L5, 18 = S1. Trim sectors k = 0..7 lie at k x 45 degrees
/// (0 right, 1 right-front, 2 front, 3 left-front, 4 left, 5 left-back,
/// 6 back, 7 right-back). Texts are UTF-8.
///
/// Every JSON key is the name of its field (`templateId` is written as
/// `template`). Reading never fails on a bad value: a value of the wrong type
/// keeps the field's default, a value out of range is clamped (ranges in the
/// field comments). No state; safe on any thread.
namespace scoliosis {

enum class BraceParadigm : std::uint8_t {
    RigoCheneau = 0, ///< 3D asymmetric derotational brace
    Boston = 1, ///< symmetric modular brace
    Custom = 2 ///< custom TLSO by physician prescription
};

enum class WearMode : std::uint8_t {
    FullTime = 0, ///< 18-23 h a day
    NightTime = 1
};

enum class PadKind : std::uint8_t {
    Pressure = 0,
    Counter = 1, ///< counter support
    Expansion = 2, ///< expansion room
    Relief = 3
};

/// The curve a pad follows when a design is mirrored to the patient's curve sides.
enum class PadGroup : std::uint8_t {
    None = 0,
    Thoracic = 1, ///< main thoracic curve
    Lumbar = 2 ///< thoracolumbar/lumbar curve
};

/// Anatomical reference of a pad's height.
enum class PadAnchor : std::uint8_t {
    ThoracicApex = 0,
    LumbarApex = 1,
    ConcaveAxilla = 2,
    ConvexAxilla = 3,
    IliacCrest = 4,
    ConcaveTrochanter = 5,
    AsisLevel = 6,
    Xiphoid = 7,
    VertebraLevel = 8 ///< the vertebra given by the pad's `level`
};

enum class OpeningType : std::uint8_t {
    None = 0, ///< one piece
    Anterior = 1,
    Posterior = 2
};

enum class PerforationPattern : std::uint8_t {
    None = 0,
    Hexagonal = 1, ///< honeycomb holes
    VerticalSlots = 2
};

enum class ShellMaterial : std::uint8_t { PP = 0, PE = 1, PA12 = 2, PA11 = 3, PETG = 4 };

enum class ShellMethod : std::uint8_t {
    Thermoforming = 0, ///< over a milled mould
    SLS = 1,
    MJF = 2,
    FFF = 3 ///< filament printing
};

enum class CurveRegion : std::uint8_t {
    ProximalThoracic = 0, ///< PT
    MainThoracic = 1, ///< MT
    ThoracolumbarLumbar = 2 ///< TL/L
};

enum class PatientSex : std::uint8_t { Unknown = 0, Female = 1, Male = 2 };

enum class MenarcheStatus : std::uint8_t { Unknown = 0, NotYet = 1, Occurred = 2 };

/// Number of trim sectors around the torso axis, 45 degrees apart.
inline constexpr int kTrimSectorCount = 8;
/// Number of strap height offsets.
inline constexpr int kStrapOffsetCount = 5;

/// Correction (redression). Shifts and derotations are magnitudes in the
/// corrective direction, which follows the curve sides.
struct BraceCorrection {
    double thoracicShift = 10.0; ///< mm, [-40, 40]; thoracic apex section toward the concavity
    double thoracicDerotation = 6.0; ///< degrees, [-30, 30]
    double lumbarShift = 6.0; ///< mm, [-40, 40]; lumbar apex section toward the concavity
    double lumbarDerotation = 4.0; ///< degrees, [-30, 30]
    double sagittalThoracic = 0.0; ///< mm, [-20, 20]; positive toward more kyphosis
    double pelvisShift = 0.0; ///< mm, [-30, 30]; positive toward the thoracic convexity
    bool lockPelvis = true;
};

/// A pad, expansion room, counter support or relief: an ellipse on the surface.
struct BracePad {
    std::string name; ///< translation key of a catalogue pad or a free name
    PadKind kind = PadKind::Pressure;
    PadGroup group = PadGroup::Thoracic;
    PadAnchor anchor = PadAnchor::ThoracicApex;
    std::int32_t level = 8; ///< level index [0, 18], used by anchor VertebraLevel
    double offsetZ = 0.0; ///< mm, height of the centre relative to the anchor
    double angle = -40.0; ///< degrees around the torso axis, read into (-180, 180]
    double width = 100.0; ///< mm, [10, 400], along the surface
    double height = 80.0; ///< mm, [10, 400]
    double depth = -10.0; ///< mm, [-30, 40]; negative presses into the body, positive leaves room
    double tilt = 0.0; ///< degrees, [-80, 80]; rotation of the ellipse in the surface
    double plateau = 0.35; ///< fraction [0, 0.9] of the pad at full depth
    bool enabled = true; ///< a disabled pad stays in the design and is passed over
};

/// Trim line margins (mm, no range) and edge flare.
struct BraceTrim {
    double axillaRight = 25.0; ///< upper trim below the right axilla
    double axillaLeft = 25.0; ///< upper trim below the left axilla
    double xiphoid = 15.0; ///< front upper trim above the xiphoid
    double scapula = 15.0; ///< back upper trim below the scapula level
    double pubis = 15.0; ///< front lower trim above the pubis
    double sacrum = 0.0; ///< back lower trim above S1
    double iliacCrest = 10.0; ///< side lower trim below the iliac crest
    double trochanter = 10.0; ///< side lower trim relative to the trochanter, where extended
    bool trochanterExtLeft = false;
    bool trochanterExtRight = false;
    std::array<double, kTrimSectorCount> upperOffsets {}; ///< mm per sector, raise (+) or lower (-)
    std::array<double, kTrimSectorCount> lowerOffsets {}; ///< mm per sector
    double flare = 15.0; ///< degrees, [0, 45]
    double flareBand = 20.0; ///< mm, [0, 60]
};

struct BraceOpening {
    OpeningType type = OpeningType::Anterior;
    double gap = 8.0; ///< mm, [0, 60]
    /// Degrees, [-60, 60], positive toward the patient's left: the opening's
    /// centre angle is angleOffset + 90 (anterior) or -90 - angleOffset (posterior).
    double angleOffset = 0.0;
};

struct BraceStraps {
    std::int32_t count = 3; ///< [0, 5]
    double slotLength = 30.0; ///< mm, [10, 60]
    double slotWidth = 5.0; ///< mm, [2, 12]
    double edgeDistance = 22.0; ///< mm, [8, 80], from the opening edge
    std::array<double, kStrapOffsetCount> offsets {}; ///< mm added to each strap's height, lowest first
};

struct BracePerforation {
    PerforationPattern pattern = PerforationPattern::None;
    double diameter = 10.0; ///< mm, [3, 40]; hole diameter or slot width
    double slotLength = 24.0; ///< mm, [6, 80]
    double spacing = 22.0; ///< mm, [6, 80], centre to centre
    double edgeMargin = 18.0; ///< mm, [0, 60], solid band along trim and opening edges
    double padKeepOut = 10.0; ///< mm, [0, 60], solid band around pressure pads
    bool allowInExpansions = true;
};

/// Raised text on the shell.
struct BraceEmboss {
    bool enabled = false;
    std::string text; ///< at most 40 UTF-16 code units after reading
    double letterHeight = 12.0; ///< mm, [5, 40], cap height
    double relief = 1.2; ///< mm, [0.4, 4]
    double angle = 125.0; ///< degrees around the torso axis, read into (-180, 180]
    double offsetZ = 60.0; ///< mm, no range
};

struct BraceShell {
    double wall = 3.5; ///< mm, [1.5, 8]
    double edgeWall = 2.5; ///< mm, [1, 8], at the trim edges
    double edgeFalloff = 25.0; ///< mm, [0, 80], band in which the wall thins to edgeWall
    ShellMaterial material = ShellMaterial::PP;
    ShellMethod method = ShellMethod::Thermoforming;
};

/// Foam block of the casting mould.
struct MouldBlock {
    double width = 450.0; ///< mm, [100, 2000], X
    double depth = 350.0; ///< mm, [100, 2000], Y
    double height = 600.0; ///< mm, [100, 2000], Z
    double margin = 40.0; ///< mm, [0, 150], beyond the trim line
    double allowance = 6.0; ///< mm, [0, 30], machining allowance per face
    bool foam = false; ///< false polyurethane tooling foam, true EPS; JSON integer 0 or 1
};

struct BraceAppearance {
    std::array<std::int32_t, 3> rgb {74, 144, 226}; ///< red, green, blue, each [0, 255]
    std::string pattern; ///< free text, at most 60 UTF-16 code units after reading
};

/// Every parameter of one brace. A default-constructed design has `valid`
/// false, which the workflow treats as "no design".
struct BraceDesign {
    std::int32_t version = 2; ///< carried through unchanged
    std::string templateId; ///< JSON key `template`
    BraceParadigm paradigm = BraceParadigm::RigoCheneau;
    WearMode wearMode = WearMode::FullTime;
    BraceCorrection correction;
    std::vector<BracePad> pads; ///< in user order
    BraceTrim trim;
    BraceOpening opening;
    BraceStraps straps;
    BracePerforation perforation;
    BraceEmboss emboss;
    BraceShell shell;
    MouldBlock mouldBlock;
    BraceAppearance appearance;
    bool valid = false; ///< the record holds a generated design

    /// True exactly when both designs give equal JSON objects: every field
    /// counts, numbers without tolerance, pads in sequence order.
    bool operator==(const BraceDesign& other) const;
};

/// A curve measured on the standing PA radiograph.
struct RadiographCurve {
    CurveRegion region = CurveRegion::MainThoracic;
    double cobb = 0.0; ///< degrees, [0, 120]; a curve read with 0 is dropped
    std::int32_t upper = 5; ///< upper end vertebra, level index [0, 18]
    std::int32_t lower = 11; ///< lower end vertebra, level index [0, 18]
    std::int32_t apex = 8; ///< apex vertebra, level index [0, 18]
    bool convexRight = true;
};

/// What the clinician enters beside the scan. No equality.
struct ClinicalData {
    std::vector<RadiographCurve> radiographCurves; ///< each replaces the surface value of its region
    double kyphosis = -1.0; ///< degrees, T5-T12 from the radiograph; -1 unknown
    double lordosis = -1.0; ///< degrees, L1-S1 from the radiograph; -1 unknown
    double age = 0.0; ///< years, [0, 99]; 0 unknown
    PatientSex sex = PatientSex::Unknown;
    std::int32_t risser = -1; ///< [-1, 5]; -1 unknown
    std::int32_t sanders = 0; ///< [0, 8]; 0 unknown
    MenarcheStatus menarche = MenarcheStatus::Unknown;
    std::int32_t monthsSinceMenarche = 0; ///< [0, 240]
    bool previousTreatment = false; ///< previous brace or surgical treatment
    std::int32_t rigoOverride = -1; ///< -1 automatic, 0-8 A1, A2, A3, B1, B2, C1, C2, E1, E2
};

/// The first `maxUnits` UTF-16 code units of `text`, one fewer when the cut
/// would split a surrogate pair; `text` itself when it is not longer (or
/// `maxUnits` is negative).
QString cutToUtf16Units(const QString& text, qsizetype maxUnits);

/// `degrees` wrapped into (-180, 180]: both -180 and 180 give 180.
double wrapAngleDeg(double degrees);

/// Whether the pad's centre lies on the patient's right (cos of its angle
/// above 0); an angle of exactly +-90 (front, back) counts as left.
bool padOnRight(const BracePad& pad);

/// JSON form of `design`, every key always written, values as held (no clamping).
QJsonObject designToJson(const BraceDesign& design);

/// Reads a design. `design` must not be null; `error` may be. On success the
/// whole of `*design` is replaced and the result is true. An object without
/// any key fails: `*design` stays as it was, `*error` gets "empty". So does a
/// trim margin, sector offset, pad or emboss height offset outside the range
/// its editor offers: `*error` gets "out of range: " and the field's name in
/// the file ("trim.axillaRight", "pads[0].offsetZ"). The other numbers are
/// clamped to their ranges.
bool designFromJson(const QJsonObject& object, BraceDesign* design, QString* error);

/// JSON form of `clinical`, every key always written, no clamping.
QJsonObject clinicalToJson(const ClinicalData& clinical);

/// Replaces `*clinical` (must not be null) with the record read from
/// `object`. Always true.
bool clinicalFromJson(const QJsonObject& object, ClinicalData* clinical);

} // namespace scoliosis

#include <QMetaType>
Q_DECLARE_METATYPE(scoliosis::BraceDesign)
Q_DECLARE_METATYPE(scoliosis::ClinicalData)
