// The helmet kernels (target, calvaria crop, zones, liner offset, solid and
// assembly) on input no design should have: each either does its job (a
// stray scan vertex ignored) or refuses with its own failure result and a
// line that says why; none crashes, hangs or throws, none changes its input.

#include "tools/helmet/geometry/CalvariaCrop.h"
#include "tools/helmet/geometry/HelmetAssembly.h"
#include "tools/helmet/geometry/HelmetTargetCompute.h"
#include "tools/helmet/geometry/HelmetZoneArrays.h"
#include "tools/helmet/geometry/HelmetZoneMap.h"
#include "tools/helmet/geometry/LinerOffset.h"
#include "tools/helmet/geometry/SolidHelmetBuilder.h"

#include "support/BadInputMeshes.h"
#include "support/CapLiner.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace testsupport::badinput;
using namespace helmet::shell;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Searches for part of a line, so a test ties itself to the telling words, such as "foamMm", and
// not to a whole sentence. An empty list gives false, so expecting a mention also proves that some
// line was written.
bool mentions(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

/// A liner of about 2,000 triangles carrying the arrays the liner offset reads.
vtkSmartPointer<vtkPolyData> smallLiner()
{
    auto liner = testsupport::capLiner({.rimZ = -5.0, .targetTriangles = 2000});
    for (const char* name : {"helmetClearanceMm", "curvatureK2"}) {
        vtkNew<vtkFloatArray> a;
        a->SetName(name);
        // The size must be set before the fill, which writes only to tuples that already exist.
        // The array needs one tuple per liner point to be valid point data.
        a->SetNumberOfTuples(liner->GetNumberOfPoints());
        // The first letter of the name picks the value: helmetClearanceMm gets 3.0 at each point
        // and curvatureK2 gets 0.0. Another array added to this list would also get 3.0 if its
        // name began with h.
        a->FillValue(name[0] == 'h' ? 3.0f : 0.0f);
        liner->GetPointData()->AddArray(a);
    }
    return liner;
}

// Only the mesh, sym and shellOffsetMm vary between calls. The last argument is NaN in each call,
// also in those that must succeed, so a refusal for a value that is not a number has to come from
// sym or shellOffsetMm.
HelmetTargetResult target(vtkPolyData* head, double sym = 1.0, double shellOffsetMm = 10.0)
{
    return computeHelmetTarget(head, true, {{0, 1, 2}}, {}, sym, 0.5, 0.0, 0.0, -1.0, 0.0, 0.0, shellOffsetMm,
        CalvariaLandmarks {}, kNaN);
}

TEST(HelmetBadInputTest, TargetAndCalvariaCropMeasureTheHeadWithoutAStrayVertexAndRefuseTheRest)
{
    const auto head = smallHead();
    for (const NamedMesh& c : hostileMeshes(head)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool stray = c.name.starts_with("stray");
        // The case name decides what is expected: stray meshes must succeed with a warning, the
        // single triangle and the tiny head may go either way if a failure is explained, and all
        // others must fail. A new hostile mesh lands in the last group unless it is named here or
        // starts with "stray".
        const bool unusable = !stray && c.name != "one triangle" && c.name != "tiny (scaled 1e-6)";

        HelmetTargetResult t;
        ASSERT_NO_THROW(t = target(c.mesh));
        EXPECT_TRUE(t.ok || !t.warnings.empty());
        if (stray) {
            EXPECT_TRUE(t.ok);
            EXPECT_TRUE(mentions(t.warnings, "yok sayıldı"));
        }
        if (unusable)
            EXPECT_FALSE(t.ok);

        CalvariaCropResult crop;
        ASSERT_NO_THROW(crop = cropCalvaria(c.mesh, CalvariaCropOptions {}));
        EXPECT_TRUE(crop.ok || !crop.warnings.empty());
        // stray and unusable exclude each other, so one comparison serves both: a stray mesh needs
        // ok to be true, an unusable one needs it to be false.
        if (stray || unusable) // a tiny head is cut like any other: the crop does not measure
            EXPECT_EQ(crop.ok, stray);
        // This function returns a bare number with no failure flag, so it must be finite even for
        // a mesh the crop has just refused.
        EXPECT_TRUE(std::isfinite(autoCutHeight(c.mesh)));

        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(HelmetBadInputTest, TargetAndCropRefuseParametersThatAreNotNumbers)
{
    const auto head = smallHead();
    // One value is bad at a time while the other stays ordinary, so each must be refused on its
    // own. The second pair uses infinity, which a check for NaN alone would let through.
    for (const auto& [sym, offset] : {std::pair {kNaN, 10.0}, {1.0, kInf}}) {
        const HelmetTargetResult t = target(head, sym, offset);
        EXPECT_FALSE(t.ok);
        EXPECT_TRUE(mentions(t.warnings, "geçersiz değer"));
    }
    CalvariaCropOptions options;
    options.frontRiseMm = kNaN;
    EXPECT_FALSE(cropCalvaria(head, options).ok);
    // Without this reset the NaN rise would still be in the options, and the warning could be
    // about it and not about the ear.
    options = {};
    options.landmarks.hasEars = true;
    options.landmarks.leftEar = {kNaN, 0.0, 0.0};
    EXPECT_TRUE(mentions(cropCalvaria(head, options).warnings, "landmarks"));
}

TEST(HelmetBadInputTest, ZonesLinerSolidAndAssemblyRefuseWhatTheyCannotBuildOn)
{
    const auto head = smallHead();
    const auto liner = smallLiner();
    for (const NamedMesh& c : hostileMeshes(liner)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        // Unlike in the head test, a stray vertex is not forgiven here: a liner with one counts as
        // unusable, and the builders below must refuse it.
        const bool usable = c.name == "one triangle" || c.name == "tiny (scaled 1e-6)";

        // The zone steps write arrays into their target by design: run them on a copy.
        auto zoned = vtkSmartPointer<vtkPolyData>::New();
        zoned->DeepCopy(c.mesh);
        // A new cache for each mesh, so nothing kept from the previous case can answer for this
        // one.
        HelmetZoneArrayCache cache;
        std::string errorKey;
        HelmetHeadFrame frame;
        // The head is sound in each case, so a refusal is down to the target mesh.
        frame.headMesh = head;
        EXPECT_NO_THROW(computeZonesAndClearance(zoned, {}, frame, {}, cache, errorKey));
        if (c.name.ends_with("point") || c.name.starts_with("stray") || c.name.starts_with("huge")
            || c.name.starts_with("far"))
            EXPECT_EQ(errorKey, "hel_err_invalid_coordinates");
        // The result must match usable exactly, so the empty mesh has to give false here as well.
        EXPECT_EQ(computeHelmetGrowthField(zoned, head), usable);
        smoothHelmetClearanceField(zoned, {});

        LinerOffsetResult offset;
        ASSERT_NO_THROW(offset = computeLinerOffset(c.mesh, {}, head));
        // An empty target is the one refusal the liner offset keeps silent (no meshes, no line).
        EXPECT_TRUE(offset.ok || !offset.warnings.empty() || c.name == "empty");

        SolidHelmetResult solid;
        ASSERT_NO_THROW(solid = SolidHelmetBuilder::build(c.mesh, head, {}));
        EXPECT_TRUE(solid.ok || !solid.warnings.empty());

        HelmetAssemblyResult assembly;
        ASSERT_NO_THROW(assembly = assembleHelmetShell(c.mesh, AssemblyOptions {}, head));
        EXPECT_TRUE(assembly.valid || !assembly.messages.empty());
        // The empty mesh is left out: for it, only the silent offset and the explained refusals
        // above are checked.
        if (!usable && c.name != "empty") {
            EXPECT_FALSE(offset.ok);
            EXPECT_FALSE(solid.ok);
            EXPECT_FALSE(assembly.valid);
        }

        // The builders got this mesh directly, so it must be unchanged. The arrays written by the
        // zone steps are on the copy and do not count.
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(HelmetBadInputTest, SolidRefusesParametersThatAreNotNumbersAndBoundsTheRimRows)
{
    const auto liner = smallLiner();
    const auto head = smallHead();
    for (SolidHelmetParams p :
        {SolidHelmetParams {.wallMm = kNaN}, SolidHelmetParams {.rimRounding = kInf}}) {
        const SolidHelmetResult r = SolidHelmetBuilder::build(liner, head, p);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(mentions(r.warnings, "geçersiz değer"));
    }
    // Ten thousand rim rows run as the largest count the rim closing offers.
    const SolidHelmetResult many = SolidHelmetBuilder::build(liner, head, {.rimRows = 10000});
    const SolidHelmetResult most = SolidHelmetBuilder::build(liner, head, {.rimRows = 64});
    ASSERT_TRUE(many.solid && most.solid);
    // Equal point counts show that 10000 was cut down to 64, since each further rim row would add
    // points.
    EXPECT_EQ(many.solid->GetNumberOfPoints(), most.solid->GetNumberOfPoints());

    LinerOffsetOptions options;
    options.foamMm = kNaN;
    const LinerOffsetResult offset = computeLinerOffset(liner, options, head);
    EXPECT_FALSE(offset.ok);
    EXPECT_TRUE(mentions(offset.warnings, "foamMm"));

    AssemblyOptions assembly;
    assembly.earPoints = {{kNaN, 0.0, 0.0}};
    EXPECT_FALSE(assembleHelmetShell(liner, assembly, head).valid);

    HelmetZoneParams zones;
    zones.growthLowMm = kNaN;
    auto zoned = vtkSmartPointer<vtkPolyData>::New();
    // The array writer works in place, so it gets a copy and the shared liner stays as it was.
    zoned->DeepCopy(liner);
    EXPECT_FALSE(writeHelmetZoneArrays(zoned, zones));
}

} // namespace
