/*
 * Checks the export of a casting mould: first the file names derived from the chosen path and
 * language, then what reaches the disk. exportedMould() fills a RectifiedTorso by hand and gives
 * it to buildMould; writeMouldFiles then judges the solid, writes the STL and after it the
 * trim-line CSV. A step that fails stops those after it, and files from an earlier export must
 * survive that.
 */
#include "tools/scoliosis/MouldExportFiles.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/MeshFileReaders.h"
#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/CastingMould.h"

#include "support/RealScanTraits.h"
#include "support/SyntheticTorso.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vtkIdList.h>
#include <vtkPolyData.h>

namespace mould_export_files_test {

using scoliosis::MouldExportPaths;
using scoliosis::MouldResult;
using testsupport::SyntheticTorso;

TEST(MouldExportFilesTest, BaseNameDropsAnExtensionOnlyInsideTheFileName)
{
    // The rule counts characters and needs no dot: a file name longer than four characters loses
    // its last four. "a" + wide + "stl" has five characters in six UTF-16 units and keeps only
    // "a"; cutting four units instead would leave half of the pair behind. wide + "stl" has four
    // characters and stays whole.
    const QString wide = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const struct {
        QString path;
        QString base;
    } cases[] = {
        {QStringLiteral("/cases/name.stl"), QStringLiteral("/cases/name")},
        {QStringLiteral("name.stl"), QStringLiteral("name")},
        {QStringLiteral("/cases/mouldfile"), QStringLiteral("/cases/mould")}, // long name, no extension
        {QStringLiteral("/cases/abcde"), QStringLiteral("/cases/a")},
        {QStringLiteral("/cases/abcd"), QStringLiteral("/cases/abcd")}, // four characters: its own base
        {QStringLiteral("/cases/m"), QStringLiteral("/cases/m")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("/my.folder/ab"), QStringLiteral("/my.folder/ab")}, // the folder keeps its name
        {QStringLiteral("/cases/"), QStringLiteral("/cases/")},
        {QString(), QString()},
        {QStringLiteral("/c/a") + wide + QStringLiteral(".stl"), QStringLiteral("/c/a") + wide},
        {QStringLiteral("/c/a") + wide + QStringLiteral("stl"), QStringLiteral("/c/a")},
        {QStringLiteral("/c/") + wide + QStringLiteral("stl"),
            QStringLiteral("/c/") + wide + QStringLiteral("stl")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scoliosis::mouldExportBaseName(c.path), c.base) << c.path.toStdString();
}

TEST(MouldExportFilesTest, CompanionFilesFollowTheLanguage)
{
    const struct {
        const char* language;
        const char* csv;
        const char* plan;
    } cases[] = {
        {"en", "/m/brace_trim_line.csv", "/m/brace_production_plan.txt"},
        {"tr", "/m/brace_kesim_hatti.csv", "/m/brace_uretim_plani.txt"},
        {"it", "/m/brace_linea_rifilatura.csv", "/m/brace_piano_produzione.txt"},
    };
    for (const auto& c : cases) {
        // The companion names are built on the base name /m/brace, while the mould keeps the path
        // as given.
        const MouldExportPaths paths
            = scoliosis::mouldExportPaths(QStringLiteral("/m/brace.stl"), QString::fromLatin1(c.language));
        EXPECT_EQ(paths.mould, QStringLiteral("/m/brace.stl")) << c.language;
        EXPECT_EQ(paths.trimLines, QString::fromUtf8(c.csv)) << c.language;
        EXPECT_EQ(paths.plan, QString::fromUtf8(c.plan)) << c.language;
    }
}

/// The export mould of the synthetic torso over a trim band of 20-400 mm.
MouldResult exportedMould(vtkPolyData* torso)
{
    // No rectification runs here: the same mesh serves as full and as rectified torso, and the
    // profile gets a row every 10 mm.
    scoliosis::RectifiedTorso r;
    r.fullTorso = torso;
    r.torso = torso;
    for (double z = SyntheticTorso::kBottomZ; z <= SyntheticTorso::kTopZ; z += 10.0)
        r.profile.push_back({z, 0.0, 0.0, 140.0});
    // Every entry gets the same height, so both trim lines are flat.
    r.trimHeights.lower.fill(20.0);
    r.trimHeights.upper.fill(400.0);
    return scoliosis::buildMould(r, scoliosis::BraceDesign {}, true);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file, so compare the
    // result only with non-empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MouldExportWriteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Built once and shared, so a test that needs a different mould must change a copy.
        mould_ = new MouldResult(exportedMould(SyntheticTorso().build(120, 4.0)));
    }
    static void TearDownTestSuite()
    {
        delete mould_;
        mould_ = nullptr;
    }
    MouldExportPaths paths() const
    {
        return scoliosis::mouldExportPaths(dir_.filePath(QStringLiteral("case.stl")), QStringLiteral("en"));
    }

    static MouldResult* mould_;
    // Each test runs on a new fixture object, so it starts with an empty folder that is removed
    // with the object.
    QTemporaryDir dir_;
};
MouldResult* MouldExportWriteTest::mould_ = nullptr;

TEST_F(MouldExportWriteTest, WritesTheJudgedSolidAndItsTrimLines)
{
    ASSERT_TRUE(mould_->ok && mould_->mould) << mould_->error;
    const scoliosis::MouldFilesWritten written = scoliosis::writeMouldFiles(*mould_, paths());
    EXPECT_TRUE(written.mould);
    EXPECT_TRUE(written.trimLines);
    EXPECT_TRUE(written.check.passed) << written.check.detail;

    const meshio::MeshReadResult back
        = meshio::readMeshFile(paths().mould.toStdString(), MeshFileFormat::Stl);
    ASSERT_TRUE(back.polyData);
    EXPECT_EQ(back.polyData->GetNumberOfCells(), mould_->mould->GetNumberOfCells());
    double expected[6], got[6];
    mould_->mould->GetBounds(expected);
    back.polyData->GetBounds(got);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-3) << i; // float coordinates of the STL
    EXPECT_TRUE(contentOf(paths().trimLines).startsWith("line,x_mm,y_mm,z_mm\n"));
    EXPECT_FALSE(QFile::exists(paths().plan)); // composed and written on the main thread
}

TEST_F(MouldExportWriteTest, RefusedOrFailedFilesKeepTheOldOnes)
{
    ASSERT_TRUE(mould_->mould);
    {
        // The inner block closes both files at its end, which flushes the old content to disk
        // before an export is tried.
        QFile old(paths().mould);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old mould");
        QFile oldCsv(paths().trimLines);
        ASSERT_TRUE(oldCsv.open(QIODevice::WriteOnly));
        oldCsv.write("old csv");
    }

    // No solid: nothing is tried.
    MouldResult planOnly = *mould_;
    planOnly.mould = nullptr;
    scoliosis::MouldFilesWritten written = scoliosis::writeMouldFiles(planOnly, paths());
    EXPECT_FALSE(written.mould || written.trimLines);
    EXPECT_TRUE(written.check.detail.empty());

    // An open solid (one triangle gone, as a crack left by the capping would be) is refused.
    MouldResult open = *mould_;
    // The copied result still points to the shared mesh, so the triangle is taken from a deep
    // copy; otherwise the attempts and tests that follow would get an open solid.
    open.mould = vtkSmartPointer<vtkPolyData>::New();
    open.mould->DeepCopy(mould_->mould);
    // DeleteCell only marks a cell and needs the cell structure that BuildLinks sets up;
    // RemoveDeletedCells then takes the triangle out. Its three edges are left with one triangle
    // each, which makes the solid open.
    open.mould->BuildLinks();
    open.mould->DeleteCell(0);
    open.mould->RemoveDeletedCells();
    written = scoliosis::writeMouldFiles(open, paths());
    EXPECT_FALSE(written.mould || written.trimLines);
    EXPECT_FALSE(written.check.passed);
    EXPECT_EQ(written.check.failedRule, mesh::ProductRule::Open);

    // A full disk fails the STL with its reason and no CSV is attempted.
    {
        const ortivex::io::testing::ScopedDiskFull full(100);
        written = scoliosis::writeMouldFiles(*mould_, paths());
    }
    EXPECT_FALSE(written.mould || written.trimLines);
    // The solid itself passed, so the failure came from writing, and reason has to say why.
    EXPECT_TRUE(written.check.passed);
    EXPECT_FALSE(written.reason.isEmpty());

    // The old files were written once, before the three attempts, so these checks cover all of
    // them.
    EXPECT_EQ(contentOf(paths().mould), QByteArray("old mould"));
    EXPECT_EQ(contentOf(paths().trimLines), QByteArray("old csv"));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2); // no temporary file left
}

TEST_F(MouldExportWriteTest, MouldOfAScanLikeTorsoPassesTheCheck)
{
    // Noise and a scanner's stray vertex are what the rectified full torso of
    // a real scan still carries; it is in the torso frame already (no pose).
    vtkSmartPointer<vtkPolyData> scan = SyntheticTorso().build(120, 4.0);
    // Changes scan in place, so this case builds its own torso and mould and leaves the shared one
    // alone.
    testsupport::realscan::makeScanLike(
        scan, 0.3, {.axis = {0.0, 0.0, 1.0}, .angleDeg = 0.0, .shift = {}}, true);
    const MouldResult m = exportedMould(scan);
    ASSERT_TRUE(m.ok && m.mould) << m.error;
    const scoliosis::MouldFilesWritten written = scoliosis::writeMouldFiles(m, paths());
    EXPECT_TRUE(written.mould) << written.check.detail;
    EXPECT_TRUE(written.trimLines);
}

} // namespace mould_export_files_test
