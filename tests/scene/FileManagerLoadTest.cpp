/*
 * Writes small meshes, many of them with chosen damage, loads them through FileManager and checks
 * the polydata in fileLoaded, the events on the process bus and the cache copy announced for
 * upload. The fixture joins the file manager to the bus and records four event types, so a test
 * loads a path and then reads the last recorded event. Recorders keep adding up during a test,
 * which is why many checks compare counts taken before and after a load. Loading answers before
 * loadMesh returns, but the upload request arrives only once the event loop runs.
 */
#include "scene/FileManager.h"

#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "scene/MeshLoadService.h"
#include "scene/MeshFileTestHelpers.h"
#include "scene/UploadFileName.h"
#include "scene/ShellEvents.h"
#include "support/MeshFactory.h"
#include "support/OpenScanFixtures.h"
#include "support/SyntheticHead.h"
#include "support/TestUtils.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

using namespace meshfiletest;

namespace {

class FileManagerLoadTest : public testing::Test {
protected:
    void SetUp() override { files.setEventBus(process.bus.get()); }

    /// Loads `path` and returns the polydata emitted by fileLoaded (null when none).
    vtkSmartPointer<vtkPolyData> load(const std::string& path, const std::string& patientId = {},
                                      const std::string& scanType = {})
    {
        vtkSmartPointer<vtkPolyData> loaded;
        auto connection = QObject::connect(&files, &FileManager::fileLoaded,
                                           [&](std::string, vtkSmartPointer<vtkPolyData> p) { loaded = p; });
        files.loadMesh(path, patientId, scanType);
        // The lambda writes to a local variable by reference, so the connection must end before
        // this function returns. Left in place, the next load would write to a variable that no
        // longer exists.
        QObject::disconnect(connection);
        return loaded;
    }

    /// Waits for the upload request that follows a load's cache write.
    bool waitForUploads(std::size_t count)
    {
        // Runs the event loop for up to 10 seconds and is content with more requests than asked
        // for. A test that needs an exact number has to check the size of uploads.events itself.
        return testsupport::processEventsUntil([&] { return uploads.events.size() >= count; }, 10000);
    }

    // Members are built in this order and destroyed in reverse. The bus has to come first, because
    // the recorders take it in their initialisers, and it then also outlives them and the file
    // manager.
    ProcessBus process;
    FileManager files{nullptr};
    Recorder<DefaultMeshLoadedEvent> loaded{*process.bus};
    Recorder<MeshUnitAutoScaledEvent> scaled{*process.bus};
    Recorder<MeshLoadFailedStatusEvent> failed{*process.bus};
    Recorder<MeshUploadRequestedEvent> uploads{*process.bus};
    QString dir = scratchDir();
};

// The suffix picks the writer: a name ending in ".vtp" is saved as VTP and any other as PLY. The
// path comes back as a std::string, ready for loadMesh.
std::string saveCube(FileManager& files, const QString& path, double edge)
{
    const std::string p = path.toStdString();
    if (path.endsWith(QLatin1String(".vtp")))
        files.saveVTP(p, testsupport::MeshFactory::cube(edge));
    else
        files.savePLY(p, testsupport::MeshFactory::cube(edge));
    return p;
}

// The path in fileLoaded and the one in DefaultMeshLoadedEvent have to agree. The folder and base
// name stay, and only the suffix may change: "scan.STL" is reported as "scan.ply", and so is the
// OBJ text in a file named just "scan".
TEST_F(FileManagerLoadTest, ReportedPathKeepsPlyAndVtpAndRenamesTheRest)
{
    const QByteArray stl = binaryStl(triangleRow(20));
    const struct {
        QString name;
        QByteArray bytes; // empty: a cube saved in the suffix's format
        QString reported;
    } cases[] = {
        {"scan.STL", stl, "scan.ply"},
        {"scan.dat", stl, "scan.ply"},           // recognised from its content
        {"scan", "v 0 0 0\nv 90 0 0\nv 0 90 0\nf 1 2 3\n", "scan.ply"}, // no suffix at all
        {"cube.ply", {}, "cube.ply"},
        {"cube.vtp", {}, "cube.vtp"},
    };
    for (const auto& c : cases) {
        const QString path = dir + QLatin1Char('/') + c.name;
        const std::string p = c.bytes.isEmpty() ? saveCube(files, path, 100.0) : writeFile(path, c.bytes);
        std::string emittedPath;
        // The load helper of the fixture ignores the reported path, so this test connects a lambda
        // of its own.
        auto connection = QObject::connect(&files, &FileManager::fileLoaded,
                                           [&](std::string reported, vtkSmartPointer<vtkPolyData>) {
                                               emittedPath = reported;
                                           });
        files.loadMesh(p, {}, {});
        QObject::disconnect(connection);
        const QString expected = dir + QLatin1Char('/') + c.reported;
        EXPECT_EQ(QString::fromStdString(emittedPath), expected) << c.name.toStdString();
        // Calling back() on an empty vector is undefined, so the test has to stop here if no event
        // came.
        ASSERT_FALSE(loaded.events.empty());
        EXPECT_EQ(loaded.events.back().filePath, expected);
    }
    EXPECT_TRUE(failed.events.empty());
    EXPECT_TRUE(scaled.events.empty()); // all of them are millimetre-sized
}

TEST_F(FileManagerLoadTest, SuffixWinsOverContentWithoutFallback)
{
    const std::string ply = saveCube(files, dir + QStringLiteral("/real.ply"), 100.0);
    // PLY bytes under an ".obj" name: the load follows the suffix and fails, although the content
    // would load as PLY. The "noise" file below has no suffix, so its format must come from its
    // content, and it fails with a reason of its own.
    QFile::copy(QString::fromStdString(ply), dir + QStringLiteral("/scan.obj"));
    EXPECT_EQ(load((dir + QStringLiteral("/scan.obj")).toStdString()), nullptr);
    EXPECT_TRUE(loaded.events.empty());
    ASSERT_EQ(failed.events.size(), 1u);
    // Nothing has loaded yet in this test, so the path is still empty, and a failed load must
    // leave it so.
    EXPECT_TRUE(files.lastLoadedVtpPath.empty());

    writeFile(dir + QStringLiteral("/noise"), "this is not a mesh\n");
    EXPECT_EQ(load((dir + QStringLiteral("/noise")).toStdString()), nullptr);
    ASSERT_EQ(failed.events.size(), 2u);
    EXPECT_EQ(failed.events.back().reasonKey, "sys_mesh_load_failed_unknown_format");

    files.loadMesh("", {}, {}); // an empty path does nothing at all
    EXPECT_EQ(failed.events.size(), 2u);
}

TEST_F(FileManagerLoadTest, UnitAutoScaleFollowsTheSetting)
{
    const std::string small = saveCube(files, dir + QStringLiteral("/metres.ply"), 0.25);
    const struct {
        const char* setting; // null: key unset
        // Only the exact text "off" turns scaling off. A missing key, an empty value and "Off"
        // with a capital all still scale.
        bool scales;
    } cases[] = {{nullptr, true}, {"auto", true}, {"Off", true}, {"", true}, {"off", false}};
    for (const auto& c : cases) {
        QSettings settings;
        if (c.setting)
            settings.setValue("import/unitAutoScale", QString::fromLatin1(c.setting));
        else
            settings.remove("import/unitAutoScale");
        settings.sync();
        // Events from the case before are dropped, so that events[0] below belongs to this load.
        scaled.events.clear();
        vtkSmartPointer<vtkPolyData> mesh = load(small);
        ASSERT_NE(mesh, nullptr);
        double b[6];
        mesh->GetBounds(b);
        const char* label = c.setting ? c.setting : "(unset)";
        if (c.scales) {
            ASSERT_EQ(scaled.events.size(), 1u) << label;
            // The 0.25 cube is taken for metres: 0.25 * 1000 gives the 250 expected as the scaled
            // extent and as the width of the loaded mesh.
            EXPECT_EQ(scaled.events[0].factor, 1000.0);
            EXPECT_NEAR(scaled.events[0].sourceExtent, 0.25, 1e-6);
            EXPECT_NEAR(scaled.events[0].scaledExtent, 250.0, 1e-3);
            EXPECT_EQ(scaled.events[0].filePath, loaded.events.back().filePath);
            EXPECT_NEAR(b[1] - b[0], 250.0, 1e-3) << label;
        } else {
            EXPECT_TRUE(scaled.events.empty()) << label;
            EXPECT_NEAR(b[1] - b[0], 0.25, 1e-6) << label;
        }
    }
}

TEST_F(FileManagerLoadTest, LoadAnnouncesInOrderAndRequestsTheUploadOfItsCacheCopy)
{
    // Three subscribers write into one list, which gives an order across the Qt signal and the bus
    // events. Separate recorders could not show which came first.
    std::vector<std::string> order;
    QObject::connect(&files, &FileManager::fileLoaded,
                     [&](std::string, vtkSmartPointer<vtkPolyData>) { order.push_back("fileLoaded"); });
    process.bus->subscribe<DefaultMeshLoadedEvent>([&](DefaultMeshLoadedEvent&) { order.push_back("loaded"); });
    process.bus->subscribe<MeshUnitAutoScaledEvent>([&](MeshUnitAutoScaledEvent&) { order.push_back("scaled"); });

    // The load below passes no patient, so the "patient-7" expected in the upload request has to
    // come from this event. The scan type is passed with the load itself.
    process.bus->publish(CurrentPatientChangedEvent{"patient-7"});
    // The name has an umlaut and a space to tell two names apart: the cache file keeps "Müller
    // Kopf.vtp", while the name sent with the upload becomes "Muller_Kopf.vtp". The edge of 0.25
    // makes the load scale the mesh, so that the third entry of the order appears.
    const std::string path = saveCube(files, dir + QStringLiteral("/Müller Kopf.ply"), 0.25);
    files.loadMesh(path, {}, "head_scan");
    EXPECT_EQ(order, (std::vector<std::string>{"fileLoaded", "loaded", "scaled"}));

    ASSERT_TRUE(waitForUploads(1));
    const MeshUploadRequestedEvent& up = uploads.events[0];
    EXPECT_EQ(up.localPath, files.lastLoadedVtpPath);
    EXPECT_EQ(QFileInfo(QString::fromStdString(up.localPath)).fileName(), QStringLiteral("Müller Kopf.vtp"));
    EXPECT_EQ(up.fileName, "Muller_Kopf.vtp");
    // Hash and size are those of the cache copy, which is the file the request points to, and not
    // those of the PLY that was loaded.
    EXPECT_EQ(up.fileHash, FileManager::calculateMD5(up.localPath));
    EXPECT_EQ(up.fileSize, QFileInfo(QString::fromStdString(up.localPath)).size());
    EXPECT_EQ(up.patientId, "patient-7");
    EXPECT_EQ(up.scanType, "head_scan");
    EXPECT_EQ(files.lastLoadedPatientId, "patient-7");
    EXPECT_EQ(files.lastLoadedScanType, "head_scan");
}

// Two scans with the same base name must never share a cache file: the upload
// of one would otherwise carry the other patient's geometry.
TEST_F(FileManagerLoadTest, ScansWithTheSameNameGetTheirOwnCacheFiles)
{
    QDir().mkpath(dir + QStringLiteral("/a"));
    QDir().mkpath(dir + QStringLiteral("/b"));
    const std::string first = saveCube(files, dir + QStringLiteral("/a/scan.ply"), 100.0);
    const std::string second = writeFile(dir + QStringLiteral("/b/scan.stl"), binaryStl(triangleRow(20)));
    files.loadMesh(first, "patient-a", {});
    // Copied now, because the second load replaces lastLoadedVtpPath.
    const std::string firstCache = files.lastLoadedVtpPath;
    files.loadMesh(second, "patient-b", {});
    const std::string secondCache = files.lastLoadedVtpPath;
    ASSERT_TRUE(waitForUploads(2));

    EXPECT_NE(firstCache, secondCache);
    EXPECT_EQ(QFileInfo(QString::fromStdString(firstCache)).fileName(), QStringLiteral("scan.vtp"));
    EXPECT_EQ(QFileInfo(QString::fromStdString(secondCache)).fileName(), QStringLiteral("scan.vtp"));
    // Each request is matched to its cache file by patient, so the check does not depend on which
    // upload is announced first.
    for (const auto& up : uploads.events) {
        EXPECT_EQ(up.fileName, "scan.vtp");
        const std::string expectedCache = up.patientId == "patient-a" ? firstCache : secondCache;
        EXPECT_EQ(up.localPath, expectedCache);
        EXPECT_EQ(up.fileHash, FileManager::calculateMD5(expectedCache));
    }
    // The two scans differ in shape, so equal hashes would mean that one cache file had been
    // written with the other's mesh.
    EXPECT_NE(FileManager::calculateMD5(firstCache), FileManager::calculateMD5(secondCache));
}

TEST_F(FileManagerLoadTest, TrainingScansAreNeverAnnouncedForUpload)
{
    int cacheWrites = 0;
    QObject::connect(&files, &FileManager::fileSaved, [&](std::string) { ++cacheWrites; });
    const std::string sample = saveCube(files, dir + QStringLiteral("/sample_head.ply"), 100.0);
    // Starts the count again, so that a fileSaved signal from saving the sample itself is not
    // taken for a cache write.
    cacheWrites = 0;
    files.loadMesh(sample, "training", {});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return cacheWrites == 1; }));

    // The folder here differs from the one the sample is loaded from, so the sample has to be
    // recognised by its file name alone.
    core::session::TrainingSession::setSampleFileName("/media/sample_head.ply");
    files.loadMesh(sample, "patient-1", {}); // the sample itself, under a real patient
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return cacheWrites == 2; }));
    // The name is set through a static call and not on the fixture, so the test has to clear it
    // itself or it could reach later tests.
    core::session::TrainingSession::setSampleFileName("");

    const std::string other = saveCube(files, dir + QStringLiteral("/other.ply"), 100.0);
    files.loadMesh(other, "patient-1", {});
    // That nothing was announced cannot be waited for directly. The upload of an ordinary scan,
    // loaded last, marks the end instead: once it is there and is the only request, neither of the
    // two training loads has asked for one.
    ASSERT_TRUE(waitForUploads(1));
    EXPECT_EQ(uploads.events.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(uploads.events[0].localPath)).fileName(), QStringLiteral("other.vtp"));
}

// ---- damaged files from real scanners ---------------------------------------

QByteArray plyHeader(const char* format, int vertices, const char* extra)
{
    // Only the vertex part of the header is written here. `extra` has to bring the remaining
    // elements and the closing "end_header" line, unless a case leaves that out on purpose.
    // `vertices` is the number the header claims, which need not match the data that follows.
    return QByteArray("ply\nformat ") + format + " 1.0\nelement vertex " + QByteArray::number(vertices)
           + "\nproperty float x\nproperty float y\nproperty float z\n" + extra;
}

// Completes a header from plyHeader with a single face, so the vertex data has to follow directly.
const char* kFaceElement = "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
const char* kTriangleVerts = "0 0 0\n90 0 0\n0 90 0\n";

QByteArray stripPlyAscii()
{
    // The list holds 8 numbers, and -1 ends a strip. The first strip, 0 1 2 3, gives two
    // triangles. The second, 1 1 4, repeats a corner and gives none, so 2 triangles are expected
    // after the load.
    return plyHeader("ascii", 5, "element tristrips 1\nproperty list int int vertex_indices\nend_header\n")
           + "0 0 0\n50 0 0\n0 50 0\n50 50 0\n0 100 0\n8 0 1 2 3 -1 1 1 4\n";
}

QByteArray stripPlyBinary()
{
    // One strip of four corners, without a -1 at the end: 4 corners give 4 - 2 = 2 triangles.
    QByteArray out = plyHeader("binary_little_endian", 4,
                               "element tristrips 1\nproperty list int int vertex_indices\nend_header\n");
    appendFloats(out, {0, 0, 0, 50, 0, 0, 0, 50, 0, 50, 50, 0});
    // The first value, 4, is the length of the list and the rest are its indices. The bytes are
    // copied in the machine's own order, which agrees with the header on a little-endian machine.
    for (std::int32_t v : {4, 0, 1, 2, 3})
        out.append(reinterpret_cast<const char*>(&v), 4);
    return out;
}

/// A binary little-endian PLY of a square's four corners (with a normal and
/// a colour each) and `faces`, each "uchar count, int indices"; `cut` drops
/// that many bytes from the end.
QByteArray squarePlyBinary(const std::vector<std::vector<std::int32_t>>& faces, int cut = 0)
{
    QByteArray out = QByteArray("ply\nformat binary_little_endian 1.0\nelement vertex 4\n")
        + "property float x\nproperty float y\nproperty float z\n"
        + "property float nx\nproperty float ny\nproperty float nz\n"
        + "property uchar red\nproperty uchar green\nproperty uchar blue\n" + "element face "
        + QByteArray::number(qsizetype(faces.size()))
        + "\nproperty list uchar int vertex_indices\nend_header\n";
    const float corners[4][2] = {{0, 0}, {50, 0}, {50, 50}, {0, 50}};
    // The fields must follow the order in the header: position, normal, then three colour bytes.
    // That makes 6 * 4 + 3 = 27 bytes for each vertex.
    for (const auto& c : corners) {
        appendFloats(out, {c[0], c[1], 0, 0, 0, 1});
        out.append("\x80\x40\x20", 3);
    }
    for (const auto& f : faces) {
        // The count takes one byte, as the header's "uchar" says, so a face can have at most 255
        // corners. A triangle takes 1 + 3 * 4 = 13 bytes.
        out.append(char(f.size()));
        for (std::int32_t v : f)
            out.append(reinterpret_cast<const char*>(&v), 4);
    }
    // With two triangles and a cut of 5, the last face keeps 8 of its 13 bytes, so the file ends
    // inside its second index.
    out.chop(cut);
    return out;
}

/// True when every triangle of a planar mesh in z = 0 faces the same way.
bool consistentlyWound(vtkPolyData* mesh)
{
    int positive = 0, negative = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    auto polys = mesh->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
        double a[3], b[3], c[3];
        mesh->GetPoint(ids[0], a);
        mesh->GetPoint(ids[1], b);
        mesh->GetPoint(ids[2], c);
        // This is the z part of the cross product of two sides. For (0,0), (50,0), (50,50) it is
        // 50 * 50 - 0 * 50 = 2500, so counter-clockwise is positive. Only x and y count, so a
        // sheet with some height is judged by its outline seen from above. A triangle without area
        // counts as negative.
        const double z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        (z > 0 ? positive : negative)++;
    }
    // A mesh without triangles passes too, so the number of triangles has to be checked
    // separately.
    return positive == 0 || negative == 0;
}

/// Corners of a 100 mm cube around the origin, as OBJ "v" lines; `moved`
/// shifts the first corner so the three faces that meet there are twisted.
QByteArray cubeVertices(bool moved)
{
    QByteArray out;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose the side on x, y and z. For i = 5, binary 101, the corner is
        // (50, -50, 50), and OBJ counts it as corner 6.
        double x = i & 1 ? 50 : -50, y = i & 2 ? 50 : -50, z = i & 4 ? 50 : -50;
        if (moved && i == 0) {
            x = -35;
            y = -42;
            z = -65;
        }
        out += "v " + QByteArray::number(x) + ' ' + QByteArray::number(y) + ' ' + QByteArray::number(z) + '\n';
    }
    return out;
}

/// The six outward quads of cubeVertices (1-based corner numbers).
constexpr int kCubeQuads[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};

/// A textured cube as scanners write it: every face corner carries its own
/// texture and normal index ("v/vt/vn").
QByteArray texturedCubeObj()
{
    QByteArray out = cubeVertices(false);
    // Gives 24 different texture coordinates, one for each corner of each face. t / 4 is an
    // integer division that picks the row, and t % 4 picks the column: t = 9 gives column 1 of row
    // 2, which is 0.25 and 2 / 6.
    for (int t = 0; t < 24; ++t)
        out += "vt " + QByteArray::number((t % 4) * 0.25) + ' ' + QByteArray::number((t / 4) / 6.0) + '\n';
    for (int n = 0; n < 6; ++n)
        out += "vn 0 0 1\n";
    // The first line becomes "f 1/1/1 3/2/1 4/3/1 2/4/1". Texture numbers run on from 1 to 24
    // while the corner numbers repeat, so each of the 8 corners ends up with three different
    // texture coordinates.
    for (int f = 0; f < 6; ++f) {
        out += 'f';
        for (int k = 0; k < 4; ++k)
            out += ' ' + QByteArray::number(kCubeQuads[f][k]) + '/' + QByteArray::number(4 * f + k + 1) + '/'
                   + QByteArray::number(f + 1);
        out += '\n';
    }
    return out;
}

QByteArray twistedCubeObj()
{
    // Corner 1 moves from (-50, -50, -50) to (-35, -42, -65), so the three quads that use it are
    // no longer flat. Cutting them into triangles still has to give a closed solid of 12
    // triangles.
    QByteArray out = cubeVertices(true);
    for (const auto& quad : kCubeQuads)
        out += "f " + QByteArray::number(quad[0]) + ' ' + QByteArray::number(quad[1]) + ' '
               + QByteArray::number(quad[2]) + ' ' + QByteArray::number(quad[3]) + '\n';
    return out;
}

/// Three vertices and a flood of faces that all sit on the first one.
QByteArray degenerateFloodObj(int faces)
{
    QByteArray out = "v 0 0 0\nv 90 0 0\nv 0 90 0\n";
    for (int f = 0; f < faces; ++f)
        out += "f 1 1 1\n";
    return out;
}

/// `count` separate closed tetrahedra, 20 mm apart.
QByteArray tetrahedronSoupObj(int count)
{
    QByteArray out;
    for (int t = 0; t < count; ++t) {
        // Places 60 tetrahedra in a row: number 61 stands at x = 20, y = 20. Each is 10 mm wide,
        // so neighbours stay 10 mm apart and share no corner.
        const double x = 20.0 * (t % 60), y = 20.0 * (t / 60);
        for (const auto& c : {std::array<double, 3>{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}})
            out += "v " + QByteArray::number(x + c[0]) + ' ' + QByteArray::number(y + c[1]) + ' '
                   + QByteArray::number(c[2]) + '\n';
        // Negative OBJ numbers count back from the last vertex written, so -4 is the first corner
        // of the current tetrahedron and the same text fits every one. The faces have to be
        // written straight after their own four vertices.
        out += "f -4 -2 -3\nf -4 -3 -1\nf -4 -1 -2\nf -3 -2 -1\n";
    }
    return out;
}

/// Edges used by exactly one triangle.
int boundaryEdges(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    // Neighbouring triangles run along a shared edge in opposite directions, so minmax sorts the
    // two ends and 3-7 and 7-3 become one key. The remainder closes the loop: for k = 2 in a
    // triangle it joins corner 2 to corner 0. An edge used by three triangles is not counted, so a
    // result of 0 does not rule such edges out.
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(n, ids);)
        for (vtkIdType k = 0; k < n; ++k)
            ++uses[std::minmax(ids[k], ids[(k + 1) % n])];
    return int(std::count_if(uses.begin(), uses.end(), [](const auto& e) { return e.second == 1; }));
}

TEST_F(FileManagerLoadTest, DamagedScannerFilesLoadCorrectlyOrFailWithAReason)
{
    QByteArray truncatedStl = binaryStl(triangleRow(10));
    // Keeps the 84 bytes before the first record, three whole records of 50 bytes and 20 bytes of
    // the fourth, 254 in all, while the header still announces 10.
    truncatedStl.truncate(84 + 50 * 3 + 20);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* failureKey; // null: loads
        vtkIdType triangles;    // when it loads
        int closedShells = 0;   // when set: a closed solid of that many shells (else a flat sheet)
    } cases[] = {
        {"truncated.stl", truncatedStl, "sys_mesh_load_failed_damaged", 0},
        {"overclaim.stl", binaryStl(triangleRow(3), 1000), "sys_mesh_load_failed_damaged", 0},
        {"hugeclaim.stl", binaryStl(triangleRow(3), 0x7fffffff), "sys_mesh_load_failed_damaged", 0},
        {"nan.stl",
            "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex nan 0 0\nvertex 0 90 0\n"
            "endloop\nendfacet\nendsolid s\n",
            "sys_mesh_load_failed_nonfinite", 0},
        {"noend.ply",
            plyHeader("ascii", 3, "element face 1\nproperty list uchar int vertex_indices\n") + kTriangleVerts
                + "3 0 1 2\n",
            "sys_mesh_load_failed_damaged", 0},
        {"badtype.ply",
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
            "property flot z\nend_header\n0 0 0\n90 0 0\n0 90 0\n",
            "sys_mesh_load_failed_damaged", 0},
        {"noxyz.ply",
            "ply\nformat ascii 1.0\nelement vertex 3\nproperty float y\nproperty float z\nend_header\n"
            "0 0\n90 0\n0 90\n",
            "sys_mesh_load_failed_damaged", 0},
        {"hugecount.ply", plyHeader("ascii", 300000000, kFaceElement) + kTriangleVerts + "3 0 1 2\n",
            "sys_mesh_load_failed_damaged", 0},
        {"cutdata.ply", plyHeader("ascii", 3, kFaceElement) + "0 0 0\n90 0 0\n",
            "sys_mesh_load_failed_damaged", 0},
        {"negcount.ply",
            plyHeader("ascii", 3, "element face 1\nproperty list int int vertex_indices\nend_header\n")
                + kTriangleVerts + "-3 0 1 2\n",
            "sys_mesh_load_failed_damaged", 0},
        {"faceoor.ply", plyHeader("ascii", 3, kFaceElement) + kTriangleVerts + "3 0 1 7\n",
            "sys_mesh_load_failed_damaged", 0},
        {"inf.ply", plyHeader("ascii", 3, kFaceElement) + "0 0 0\ninf 0 0\n0 90 0\n3 0 1 2\n",
            "sys_mesh_load_failed_nonfinite", 0},
        {"points.ply", plyHeader("ascii", 3, "end_header\n") + kTriangleVerts,
            "sys_mesh_load_failed_no_faces", 0},
        {"novertices.ply", plyHeader("ascii", 0, "end_header\n"), "sys_mesh_load_failed_empty", 0},
        {"strips.ply", stripPlyAscii(), nullptr, 2},
        {"strips_bin.ply", stripPlyBinary(), nullptr, 2},
        {"triangles_bin.ply", squarePlyBinary({{0, 1, 2}, {0, 2, 3}}), nullptr, 2},
        {"mixed_bin.ply", squarePlyBinary({{0, 1, 3}, {0, 1, 2, 3}}), nullptr, 3},
        {"faceoor_bin.ply", squarePlyBinary({{0, 1, 2}, {0, 2, 7}}), "sys_mesh_load_failed_damaged", 0},
        {"negindex_bin.ply", squarePlyBinary({{0, 1, 2}, {0, -2, 3}}), "sys_mesh_load_failed_damaged", 0},
        {"cutfaces_bin.ply", squarePlyBinary({{0, 1, 2}, {0, 2, 3}}, 5), "sys_mesh_load_failed_damaged", 0},
        {"oor.obj", "v 0 0 0\nv 90 0 0\nv 0 90 0\nf 1 2 3\nf 1 2 99\n", "sys_mesh_load_failed_damaged", 0},
        {"vtoor.obj", "v 0 0 0\nv 90 0 0\nv 0 90 0\nvt 0 0\nf 1/1 2/5 3/9\n", "sys_mesh_load_failed_damaged",
            0},
        {"relative.obj", "v 0 0 0\nv 90 0 0\nv 0 90 0\nv 90 90 0\nf -4 -3 -2\nf -3 -1 -2\n", nullptr, 2},
        {"quad.obj", "v 0 0 0\nv 90 0 0\nv 90 90 0\nv 0 90 0\nf 1 2 3 4\n", nullptr, 2},
        {"nan.obj", "v 0 0 0\nv nan 0 0\nv 0 90 0\nf 1 2 3\n", "sys_mesh_load_failed_nonfinite", 0},
        {"points.obj", "v 0 0 0\nv 90 0 0\nv 0 90 0\n", "sys_mesh_load_failed_no_faces", 0},
        {"empty.stl", "", "sys_mesh_load_failed_damaged", 0},
        {"saddle.obj", "v 0 0 0\nv 60 0 30\nv 90 50 0\nv 60 90 30\nv 0 90 0\nv -30 45 30\nf 1 2 3 4 5 6\n",
            nullptr, 4},
        {"textured.obj", texturedCubeObj(), nullptr, 12, 1},
        {"twisted.obj", twistedCubeObj(), nullptr, 12, 1},
        {"flood.obj", degenerateFloodObj(20000), "sys_mesh_load_failed_no_usable_faces", 0},
        {"tetrahedra.obj", tetrahedronSoupObj(3000), nullptr, 12000, 3000},
    };

    // A good scan is loaded first, so that lastLoadedVtpPath holds a real path. Only then can the
    // failing cases show that they leave it alone.
    const std::string good = saveCube(files, dir + QStringLiteral("/good.ply"), 100.0);
    ASSERT_NE(load(good), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken again for each case, because a case that loads replaces the path and adds an
        // event.
        const std::string before = files.lastLoadedVtpPath;
        const std::size_t loadedBefore = loaded.events.size();
        const std::size_t failedBefore = failed.events.size();
        const std::string path = writeFile(dir + QLatin1Char('/') + QLatin1String(c.name), c.bytes);
        vtkSmartPointer<vtkPolyData> mesh = load(path);
        if (c.failureKey) {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_EQ(loaded.events.size(), loadedBefore);
            EXPECT_EQ(files.lastLoadedVtpPath, before); // the scan on screen stays the current one
            ASSERT_EQ(failed.events.size(), failedBefore + 1);
            const MeshLoadFailedStatusEvent& f = failed.events.back();
            EXPECT_EQ(f.reasonKey, c.failureKey);
            EXPECT_EQ(f.filePath.toStdString(), path);
            EXPECT_EQ(f.reason, Lang::tr(c.failureKey));
            EXPECT_NE(f.reason.toStdString(), c.failureKey); // a translated text, not the key
        } else {
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(failed.events.size(), failedBefore);
            EXPECT_EQ(mesh->GetNumberOfPolys(), c.triangles);
            // VTK keeps strips apart from polygons, and the count above leaves them out. A strip
            // that was not converted shows up only here.
            EXPECT_EQ(mesh->GetNumberOfStrips(), 0);
            if (c.closedShells > 0) {
                // If the textured cube had been split along its texture seams, its faces would no
                // longer share points and each would have open edges. The tetrahedra show the same
                // on a larger scale: 12000 triangles in closed shells of 4 make 3000 shells.
                EXPECT_EQ(boundaryEdges(mesh), 0);
                EXPECT_EQ(mesh::MeshLoadService().analyzeShells(mesh).shellCount, c.closedShells);
            } else {
                EXPECT_TRUE(consistentlyWound(mesh));
            }
        }
    }
}

TEST_F(FileManagerLoadTest, EverythingALoadChangesIsSaidInTheStatus)
{
    // One quad, one face on two corners, and consistent texture coordinates.
    const std::string changed = writeFile(dir + QStringLiteral("/changed.obj"),
                                          "v 0 0 0\nv 90 0 0\nv 90 90 0\nv 0 90 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                          "f 1/1 2/2 3/3 4/4\nf 1/1 2/2 1/1\n");
    vtkSmartPointer<vtkPolyData> mesh = load(changed);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(loaded.events.size(), 1u);
    // The whole list is compared, so order counts and no further note may appear. The face "1/1
    // 2/2 1/1" has only two different corners and is skipped, and the quad is split.
    EXPECT_EQ(loaded.events.back().notes,
        QStringList({Lang::tr("sys_mesh_load_note_skipped_faces_one").arg(QLocale().toString(1)),
            Lang::tr("sys_mesh_load_note_triangulated_one").arg(QLocale().toString(1))}));
    // One thing is said in the singular ("1 polygon was split", not "1 polygons were split").
    EXPECT_EQ(Lang::tr("en", "sys_mesh_load_note_triangulated_one").arg(1),
        QStringLiteral("1 polygon was split into triangles."));
    ASSERT_NE(mesh->GetPointData()->GetTCoords(), nullptr);
    double uv[2];
    // Tuple 2 belongs to the third point, whose texture line is "vt 1 1". Reading the right pair
    // shows that the coordinates still match their points after the load.
    mesh->GetPointData()->GetTCoords()->GetTuple(2, uv);
    EXPECT_EQ(uv[0], 1.0);
    EXPECT_EQ(uv[1], 1.0);

    // Texture seams give a point two texture coordinates: they go, the points stay shared.
    mesh = load(writeFile(dir + QStringLiteral("/seams.obj"), texturedCubeObj()));
    ASSERT_NE(mesh, nullptr);
    // The 24 face corners of the file still make only 8 points.
    EXPECT_EQ(mesh->GetNumberOfPoints(), 8);
    EXPECT_EQ(mesh->GetPointData()->GetTCoords(), nullptr);
    EXPECT_TRUE(loaded.events.back().notes.contains(Lang::tr("sys_mesh_load_note_texture_dropped")));

    // Scanner strips become triangles, and that is said too.
    ASSERT_NE(load(writeFile(dir + QStringLiteral("/strips.ply"), stripPlyAscii())), nullptr);
    EXPECT_EQ(loaded.events.back().notes,
        QStringList {Lang::tr("sys_mesh_load_note_triangulated_one").arg(QLocale().toString(1))});

    // STL stores three corners per facet: the merge into shared points is said, and so are
    // the facets it collapses; both readers count alike.
    const std::vector<std::array<float, 9>> facets{
        {0, 0, 0, 90, 0, 0, 0, 90, 0}, {90, 0, 0, 90, 90, 0, 0, 90, 0}, {0, 0, 0, 0, 0, 0, 90, 0, 0}};
    QByteArray text("solid s\n");
    for (const auto& f : facets) {
        text += "facet normal 0 0 1\nouter loop\n";
        for (int c = 0; c < 3; ++c)
            text += "vertex " + QByteArray::number(f[3 * c]) + ' ' + QByteArray::number(f[3 * c + 1]) + ' '
                    + QByteArray::number(f[3 * c + 2]) + '\n';
        text += "endloop\nendfacet\n";
    }
    text += "endsolid s\n";
    // Three facets have 9 corners on 4 different points, which makes 9 - 4 = 5 merged. The third
    // facet has two equal corners and is the one skipped, so 2 triangles remain.
    const QStringList stlNotes {Lang::tr("sys_mesh_load_note_skipped_faces_one").arg(QLocale().toString(1)),
        Lang::tr("sys_mesh_load_note_merged_points").arg(QLocale().toString(5))};
    for (const auto& [name, bytes] : {std::pair{"merged.stl", binaryStl(facets)}, std::pair{"merged_text.stl", text}}) {
        SCOPED_TRACE(name);
        mesh = load(writeFile(dir + QLatin1Char('/') + QLatin1String(name), bytes));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetNumberOfPoints(), 4);
        EXPECT_EQ(mesh->GetNumberOfPolys(), 2);
        EXPECT_EQ(loaded.events.back().notes, stlNotes);
    }
    // One facet has three different corners, so nothing is merged and there is nothing to say.
    ASSERT_NE(load(writeFile(dir + QStringLiteral("/single.stl"), binaryStl({facets[0]}))), nullptr);
    EXPECT_TRUE(loaded.events.back().notes.isEmpty());

    // A header announcing fewer facets than the file holds: both readers read every record, so
    // the merge is counted over all of them (a tetrahedron: 12 corners on 4 points) and the
    // mismatch is said.
    const std::vector<std::array<float, 9>> tetrahedron {{0, 0, 0, 0, 90, 0, 90, 0, 0},
        {0, 0, 0, 90, 0, 0, 0, 0, 90}, {0, 0, 0, 0, 0, 90, 0, 90, 0}, {90, 0, 0, 0, 90, 0, 0, 0, 90}};
    // The second argument is the number of facets the header claims: 2, while four records follow.
    mesh = load(writeFile(dir + QStringLiteral("/underclaim.stl"), binaryStl(tetrahedron, 2)));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumberOfPolys(), 4);
    // The first note names the claimed 2 and the 4 that were read. The second counts 12 corners -
    // 4 points = 8.
    EXPECT_EQ(loaded.events.back().notes,
        (QStringList {Lang::tr("sys_mesh_load_note_face_count_mismatch")
                          .arg(QLocale().toString(2), QLocale().toString(4)),
            Lang::tr("sys_mesh_load_note_merged_points").arg(QLocale().toString(8))}));

    // A scan used exactly as written says nothing.
    ASSERT_NE(load(saveCube(files, dir + QStringLiteral("/plain.ply"), 100.0)), nullptr);
    EXPECT_TRUE(loaded.events.back().notes.isEmpty());
}

/// Signed volume enclosed by the triangles (positive when they wind outward).
double signedVolume(vtkPolyData* mesh)
{
    double volume = 0.0;
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(n, ids);) {
        double a[3], b[3], c[3];
        mesh->GetPoint(ids[0], a);
        mesh->GetPoint(ids[1], b);
        mesh->GetPoint(ids[2], c);
        // Each triangle adds a . (b x c) / 6, the signed volume of the tetrahedron it forms with
        // the origin. In the 10 mm tetrahedron only face 2 3 4 adds anything, 10 * 10 * 10 / 6 =
        // 166.7, because the others touch the origin. On a closed mesh the sum does not depend on
        // where the origin lies; on an open one it does.
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
                   + a[2] * (b[0] * c[1] - b[1] * c[0]))
                  / 6.0;
    }
    return volume;
}

/// The outward tetrahedron of tetrahedronSoupObj, its faces as OBJ lines.
const char* kTetraVerts = "v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\n";
// Each of the six edges is used once in each direction, for example 1 to 2 in the second face and
// 2 to 1 in the first, so the faces are wound alike.
const char* kTetraFaces = "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

TEST_F(FileManagerLoadTest, ScannerFaultsAreMendedAtLoadAndSaid)
{
    // The 10 mm tetrahedron as it loads cleanly (the unit check may scale it).
    const vtkSmartPointer<vtkPolyData> clean
        = load(writeFile(dir + QStringLiteral("/tetra.obj"), QByteArray(kTetraVerts) + kTetraFaces));
    ASSERT_NE(clean, nullptr);
    // The expected volume is taken from a load and not from the 10 mm size, so a change of scale
    // at load affects both sides in the same way.
    const double tetraVolume = signedVolume(clean);
    // A positive volume shows that the reference itself is wound outward, which the comparisons
    // below rely on.
    ASSERT_GT(tetraVolume, 0.0);
    const struct {
        const char* name;
        QByteArray bytes;
        vtkIdType triangles;
        double volume;     // after the load
        const char* note;  // the load note, with count 1 unless `count`
        // Also chooses the wording: 1 looks up the key with "_one" added, any other number the
        // plain key. The duplicates case has 4 + 4 + 1 = 9 faces, of which 4 stay, so its count is
        // 5.
        int count = 1;
    } cases[] = {
        // Every face wound inward, with inward point normals: turned outward, normals too.
        {"inside_out.ply",
         plyHeader("ascii", 4,
                   "property float nx\nproperty float ny\nproperty float nz\nelement face 4\n"
                   "property list uchar int vertex_indices\nend_header\n")
             + "0 0 0 -1 0 0\n10 0 0 -1 0 0\n0 10 0 -1 0 0\n0 0 10 -1 0 0\n3 0 1 2\n3 0 3 1\n3 0 2 3\n3 1 3 2\n",
         4, tetraVolume, "sys_mesh_load_note_inside_out"},
        // Every face twice, one copy reversed: one of each stays.
        {"duplicates.obj", QByteArray(kTetraVerts) + kTetraFaces + kTetraFaces + "f 2 1 3\n", 4, tetraVolume,
         "sys_mesh_load_note_duplicate_faces", 5},
        // Face 1-2-4 split at the middle of edge 1-2 (point 5), closed by the sliver 1-2-5.
        {"sliver.obj", QByteArray(kTetraVerts) + "v 5 0 0\nf 1 3 2\nf 1 5 4\nf 5 2 4\nf 1 4 3\nf 2 3 4\nf 1 2 5\n", 6,
         tetraVolume, "sys_mesh_load_note_slivers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vtkSmartPointer<vtkPolyData> mesh = load(writeFile(dir + QLatin1Char('/') + QLatin1String(c.name), c.bytes));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetNumberOfPolys(), c.triangles);
        // Dropping the sliver alone would leave edge 1-2 of face 1-3-2 open against the two halves
        // that meet at point 5. A closed result with 6 triangles needs that face split at point 5
        // as well.
        EXPECT_EQ(boundaryEdges(mesh), 0);
        // The tolerance grows with the volume, so it stays equally strict if the mesh was scaled.
        EXPECT_NEAR(signedVolume(mesh), c.volume, 1e-9 * tetraVolume);
        const std::string key = c.count == 1 ? std::string(c.note) + "_one" : std::string(c.note);
        EXPECT_TRUE(
            loaded.events.back().notes.contains(Lang::tr(key.c_str()).arg(QLocale().toString(c.count))))
            << loaded.events.back().notes.join(QLatin1Char('|')).toStdString();
        // inside_out.ply gives every point the normal (-1, 0, 0), so a positive x shows that the
        // normals were turned along with the faces. A mesh without normals skips this check.
        if (vtkDataArray* normals = mesh->GetPointData()->GetNormals()) {
            double n[3];
            normals->GetTuple(0, n);
            EXPECT_GT(n[0], 0.0);
        }
    }

    // An open sheet wound either way is left as it is; two slivers stacked on one edge both fold.
    ASSERT_NE(load(writeFile(dir + QStringLiteral("/sheet.obj"), "v 0 0 0\nv 90 0 0\nv 0 90 0\nf 1 3 2\n")), nullptr);
    EXPECT_TRUE(loaded.events.back().notes.isEmpty());
    // Points 5 and 6 both lie on edge 1-2, and face 1-2-4 is cut into three there. The slivers are
    // 1-2-5 and 1-5-6; the second sits on edge 1-5, a side of the first, so mending only one of
    // them would leave open edges.
    vtkSmartPointer<vtkPolyData> stacked = load(writeFile(
        dir + QStringLiteral("/stacked.obj"), QByteArray(kTetraVerts)
                                                  + "v 5 0 0\nv 2 0 0\nf 1 3 2\nf 1 6 4\nf 6 5 4\nf 5 2 4\nf 1 4 3\n"
                                                    "f 2 3 4\nf 1 2 5\nf 1 5 6\n"));
    ASSERT_NE(stacked, nullptr);
    EXPECT_EQ(boundaryEdges(stacked), 0);
    EXPECT_NEAR(signedVolume(stacked), tetraVolume, 1e-9 * tetraVolume);
    EXPECT_TRUE(loaded.events.back().notes.contains(
        Lang::tr("sys_mesh_load_note_slivers").arg(QLocale().toString(2))));
}

TEST_F(FileManagerLoadTest, AnOpenScanWoundInsideOutIsTurnedOutwardAndSaid)
{
    // An open surface with holes, unlike the closed tetrahedra above, so which side is outward
    // cannot be read from an enclosed volume alone.
    const testsupport::SyntheticHead head({.targetTriangles = 20000});
    const vtkSmartPointer<vtkPolyData> outward = testsupport::openscan::noisyCopy(head.mesh(), false);
    const std::string right = (dir + QStringLiteral("/open_head.ply")).toStdString();
    const std::string inverted = (dir + QStringLiteral("/open_head_inside_out.ply")).toStdString();
    ASSERT_TRUE(files.savePLY(right, outward));
    ASSERT_TRUE(files.savePLY(inverted, testsupport::openscan::insideOut(outward)));

    const vtkSmartPointer<vtkPolyData> plain = load(right);
    ASSERT_NE(plain, nullptr);
    // The copy that is already right is loaded first as a control: it has to pass without a note,
    // or the note on the turned copy would prove little.
    EXPECT_TRUE(loaded.events.back().notes.isEmpty()) << loaded.events.back().notes.join('|').toStdString();
    const vtkSmartPointer<vtkPolyData> turned = load(inverted);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(loaded.events.back().notes,
        QStringList {Lang::tr("sys_mesh_load_note_open_inside_out_one").arg(QLocale().toString(1))});
    // Turned, it encloses with its neck and crown closed what the right way round does.
    EXPECT_NEAR(signedVolume(turned), signedVolume(plain), 1e-9 * std::abs(signedVolume(plain)));
    // The language is named here, so the wording is checked whatever the interface language is.
    EXPECT_EQ(Lang::tr("en", "sys_mesh_load_note_open_inside_out_one").arg(1),
        QStringLiteral("1 open piece wound inside out was turned outward."));
}

TEST_F(FileManagerLoadTest, AMissingFileFailsAsUnreadable)
{
    // The suffix is a known one, so the failure comes from the file not being there, and it has a
    // reason apart from those for damaged content and an unknown format.
    EXPECT_EQ(load((dir + QStringLiteral("/gone.ply")).toStdString()), nullptr);
    ASSERT_EQ(failed.events.size(), 1u);
    EXPECT_EQ(failed.events[0].reasonKey, "sys_mesh_load_failed_unreadable");
}

} // namespace
