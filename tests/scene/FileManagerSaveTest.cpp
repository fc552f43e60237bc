/*
 * Runs FileManager's mesh saving against real files in a scratch folder and checks the bytes,
 * signals, callbacks and bus events that result. The synchronous savers answer at once through
 * their return value, an optional reason text and fileSaved. Asynchronous VTP saves are tracked
 * per path in pendingSaves, and their results show up only while the test pumps the event loop, so
 * those tests wait with processEventsUntil before judging. The export format lives in QSettings,
 * outside the fixture, so a test whose result depends on PLY encoding sets it first.
 */
#include "scene/FileManager.h"

#include "core/io/AtomicFileWrite.h"
#include "infrastructure/connections/MeshExportFunctions.h"
#include "scene/MeshFileFormat.h"
#include "scene/MeshFileTestHelpers.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"

#include <vtkFloatArray.h>
#include <vtkOBJWriter.h>
#include <vtkPLYWriter.h>
#include <vtkPointData.h>
#include <vtkSTLWriter.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataReader.h>
#include <vtkXMLPolyDataWriter.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

using namespace meshfiletest;

namespace {

// Reads the file back through VTK, so when called inside a save callback it tells which geometry
// was on disk at that moment.
vtkIdType pointsInVtp(const std::string& path)
{
    auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    return reader->GetOutput()->GetNumberOfPoints();
}

// A file that cannot be opened and an empty file both give an empty array. Callers therefore check
// for non-empty bytes before comparing, or two failed reads would count as equal.
QByteArray bytesOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PLY header is text even when the body is binary. Cutting at end_header keeps body bytes from
// matching the strings the tests search for.
QByteArray plyHeaderOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    const QByteArray head = file.read(2048);
    return head.left(head.indexOf("end_header"));
}

// GoogleTest builds a new fixture for each test, so pendingSaves and lastLoadedVtpPath start fresh
// every time.
class FileManagerSaveTest : public testing::Test {
protected:
    FileManager files{nullptr};
    QString dir = scratchDir(QStringLiteral("saves"));
    std::string path(const char* name) const { return (dir + QLatin1Char('/') + QLatin1String(name)).toStdString(); }
};

// A request that joins a running write must not lose its geometry: the file
// ends with the newest geometry, and the joined callback runs only after it
// was written.
TEST_F(FileManagerSaveTest, AsyncWritesOfOnePathRunOneAtATimeAndEndWithTheNewestGeometry)
{
    const std::string target = path("cache.vtp");
    // The first mesh is far larger than the second, so its write takes long enough for the second
    // request to arrive while it is under way.
    auto big = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 200000});
    auto small = testsupport::MeshFactory::cube(10.0);
    std::vector<std::string> log;
    QObject::connect(&files, &FileManager::fileSaved, [&](std::string) { log.push_back("saved"); });

    files.saveVTPAsync(target, big, [&] { log.push_back("first:" + std::to_string(pointsInVtp(target))); });
    files.saveVTPAsync(target, small, [&] { log.push_back("second:" + std::to_string(pointsInVtp(target))); });
    // Both requests name the same path and share one entry. No events have been processed since
    // the first call, so its completion has not been delivered yet.
    EXPECT_EQ(files.pendingSaves.size(), 1u);
    // Four entries are two signals plus two callbacks. The order checked below is signal before
    // callback, for one write and then the other.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return log.size() == 4; }, 20000));

    EXPECT_EQ(log[0], "saved");
    // The callback counted points in the file itself, so finding the big mesh here shows that the
    // waiting write had not yet replaced it.
    EXPECT_EQ(log[1], "first:" + std::to_string(big->GetNumberOfPoints()));
    EXPECT_EQ(log[2], "saved");
    EXPECT_EQ(log[3], "second:" + std::to_string(small->GetNumberOfPoints()));
    EXPECT_TRUE(files.pendingSaves.empty());
}

TEST_F(FileManagerSaveTest, NullGeometryCallsBackAtOnceAndWritesNothing)
{
    bool called = false;
    files.saveVTPAsync(path("none.vtp"), nullptr, [&] { called = true; });
    // Checked without pumping events: with no geometry the callback has to run inside the call, so
    // a caller waiting on it is not left hanging.
    EXPECT_TRUE(called);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("none.vtp"))));
    EXPECT_TRUE(files.pendingSaves.empty());
    files.rewriteLastLoadedVtp(testsupport::MeshFactory::cube()); // nothing loaded yet: nothing happens
    EXPECT_TRUE(files.pendingSaves.empty());
}

TEST_F(FileManagerSaveTest, RewriteWaitsForTheLoadsCacheWriteAndUploadsAgain)
{
    ProcessBus process;
    // The bus has to be set before loadMesh, because the upload requests are observed through it.
    files.setEventBus(process.bus.get());
    Recorder<MeshUploadRequestedEvent> uploads(*process.bus);
    const std::string scan = path("head.ply");
    ASSERT_TRUE(files.savePLY(scan, testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 100000})));

    files.loadMesh(scan, "p1", "head_scan");
    ASSERT_EQ(files.pendingSaves.count(files.lastLoadedVtpPath), 1u); // the load's write is running
    auto rescaled = testsupport::MeshFactory::cube(50.0);
    // Requested while the load's own write is still pending for the same path, so this geometry
    // has to wait and then replace the loaded one.
    files.rewriteLastLoadedVtp(rescaled);
    // One upload request is expected per finished write: first for the loaded scan, then for the
    // rescaled cube.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return uploads.events.size() == 2; }, 20000));

    EXPECT_EQ(uploads.events[0].localPath, files.lastLoadedVtpPath);
    EXPECT_EQ(uploads.events[1].localPath, files.lastLoadedVtpPath);
    EXPECT_EQ(uploads.events[1].patientId, "p1");
    EXPECT_EQ(uploads.events[1].scanType, "head_scan");
    EXPECT_EQ(pointsInVtp(files.lastLoadedVtpPath), rescaled->GetNumberOfPoints());
    // The hash must describe the rewritten file. Only the second event can be checked this way,
    // since the bytes behind the first have been overwritten by now.
    EXPECT_EQ(uploads.events[1].fileHash, FileManager::calculateMD5(files.lastLoadedVtpPath));
}

TEST_F(FileManagerSaveTest, DeletingTheManagerDropsPendingCallbacks)
{
    // Held by pointer rather than taken from the fixture, so that it can be destroyed in the
    // middle of a save.
    auto doomed = std::make_unique<FileManager>(nullptr);
    bool called = false;
    doomed->saveVTPAsync(path("orphan.vtp"), testsupport::MeshFactory::cube(), [&] { called = true; });
    doomed.reset();
    // The condition is never true, so this pumps events for the whole 300 ms and gives a late
    // callback the chance to show itself.
    testsupport::processEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(called);
}

TEST_F(FileManagerSaveTest, PlyColoursComeFromTheFirstUnsignedCharColourArray)
{
    // A null name leaves the array without one, while "" sets an empty name. The cases expect both
    // to be treated as unnamed.
    const auto colours = [](int components, const char* name) {
        auto a = vtkSmartPointer<vtkUnsignedCharArray>::New();
        a->SetNumberOfComponents(components);
        if (name)
            a->SetName(name);
        return a;
    };
    // Three components like a colour, but of the wrong type, so these arrays must be passed over
    // whatever they are called.
    const auto floats = [](const char* name) {
        auto a = vtkSmartPointer<vtkFloatArray>::New();
        a->SetNumberOfComponents(3);
        a->SetName(name);
        return a;
    };
    // An array qualifies by type and channel count: unsigned char with three or four components.
    // Being the active scalars gives no priority by itself: in the Curvature case the active array
    // is float, so Tint, added second, supplies the colours. Unnamed arrays come out named after
    // their channels, RGB or RGBA.
    const struct {
        const char* label;
        std::vector<vtkSmartPointer<vtkDataArray>> arrays; // the first is made the active scalars
        bool hasRgb;
        bool hasAlpha;
        const char* nameAfter; // the chosen array's name afterwards
    } cases[] = {
        {"unnamed rgba", {colours(4, nullptr)}, true, true, "RGBA"},
        {"unnamed rgb", {colours(3, "")}, true, false, "RGB"},
        {"named rgb", {colours(3, "Paint")}, true, false, "Paint"},
        {"float colours", {floats("Colors")}, false, false, nullptr},
        {"float scalars, second rgb", {floats("Curvature"), colours(3, "Tint")}, true, false, "Tint"},
        {"two channels", {colours(2, "Pair")}, false, false, nullptr},
    };
    for (const auto& c : cases) {
        auto mesh = testsupport::MeshFactory::cube(20.0);
        for (const auto& a : c.arrays) {
            // Point data needs one tuple per mesh point, so the size can only be set once the mesh
            // exists.
            a->SetNumberOfTuples(mesh->GetNumberOfPoints());
            a->Fill(200);
        }
        mesh->GetPointData()->SetScalars(c.arrays.front());
        for (std::size_t k = 1; k < c.arrays.size(); ++k)
            mesh->GetPointData()->AddArray(c.arrays[k]);
        const std::string out = path("colours.ply");
        ASSERT_TRUE(files.savePLY(out, mesh)) << c.label;
        const QByteArray header = plyHeaderOf(out);
        EXPECT_EQ(header.contains("property uchar red"), c.hasRgb) << c.label;
        EXPECT_EQ(header.contains("property uchar alpha"), c.hasAlpha) << c.label;
        if (c.nameAfter) {
            // The table holds the same array objects that were attached to the mesh, so this reads
            // the name savePLY left on the caller's own data.
            vtkDataArray* chosen = c.arrays.size() > 1 ? c.arrays[1].Get() : c.arrays[0].Get();
            EXPECT_STREQ(chosen->GetName(), c.nameAfter) << c.label;
        }
    }
}

TEST_F(FileManagerSaveTest, PlyIsAsciiOnlyForTheAsciiExportFormat)
{
    // The match is exact and case-sensitive: "PLY-ASCII" gives a binary file just as "obj" does.
    for (const char* format : {"ply-ascii", "ply-bin", "obj", "PLY-ASCII"}) {
        // The same FileManager is used for all four values, so savePLY has to pick up the setting
        // at each save. The last value stays in the settings after this test.
        QSettings().setValue("data/exportFormat", QString::fromLatin1(format));
        ASSERT_TRUE(files.savePLY(path("format.ply"), testsupport::MeshFactory::cube()));
        const bool ascii = plyHeaderOf(path("format.ply")).contains("format ascii");
        EXPECT_EQ(ascii, std::string(format) == "ply-ascii") << format;
    }
}

TEST_F(FileManagerSaveTest, WritersReportFailureWithoutTheSignal)
{
    int saved = 0;
    QObject::connect(&files, &FileManager::fileSaved, [&](std::string) { ++saved; });
    // The parent folder does not exist, and the savers are expected to fail rather than create it.
    const std::string nowhere = (dir + QStringLiteral("/missing-folder/x")).toStdString();
    auto cube = testsupport::MeshFactory::cube();
    EXPECT_FALSE(files.saveVTP(nowhere + ".vtp", cube));
    EXPECT_FALSE(files.savePLY(nowhere + ".ply", cube));
    EXPECT_FALSE(files.saveSTL(nowhere + ".stl", cube));
    EXPECT_FALSE(files.saveOBJ(nowhere + ".obj", cube));
    // Here the path is fine and the geometry is missing. The synchronous saver reports that as a
    // failure, whereas saveVTPAsync still runs its callback.
    EXPECT_FALSE(files.saveVTP(path("null.vtp"), nullptr));
    EXPECT_EQ(saved, 0);
}

// A save that fails half-way (a full disk) or cannot start (its folder is a
// regular file; tests run as root, so permissions would deny nothing) reports
// the failure, emits no fileSaved, keeps the last good file byte for byte and
// leaves no temporary file beside it.
TEST_F(FileManagerSaveTest, AFailedSaveKeepsTheLastGoodFile)
{
    using Save = bool (FileManager::*)(const std::string&, vtkSmartPointer<vtkPolyData>, QString*);
    // Member pointers let one loop hold all four writers to the same rules. Default arguments do
    // not apply through such a pointer, so every call passes the reason argument, null where it is
    // not wanted.
    const std::pair<const char*, Save> writers[] = {
        {"good.vtp", &FileManager::saveVTP},
        {"good.ply", &FileManager::savePLY},
        {"good.stl", &FileManager::saveSTL},
        {"good.obj", &FileManager::saveOBJ},
    };
    int saved = 0;
    QObject::connect(&files, &FileManager::fileSaved, [&](std::string) { ++saved; });
    const auto head = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    for (const auto& [name, save] : writers) {
        const std::string target = path(name);
        ASSERT_TRUE((files.*save)(target, testsupport::MeshFactory::cube(10.0), nullptr)) << name;
        const QByteArray lastGood = bytesOf(target);
        ASSERT_FALSE(lastGood.isEmpty()) << name;
        // The counter runs on across formats, one good save each, so it is 1 here for the VTP and
        // 4 for the OBJ. The failed saves below must not move it.
        const int before = saved;
        // The disk fills half-way, or in the last page of the new file.
        for (const qint64 room : {lastGood.size() / 2, lastGood.size() - 1}) {
            // Saving the same cube again needs as many bytes as the good file. For a 1000-byte
            // file the limits are 500 and then 999, one byte short. The limit ends with each pass,
            // so the next format's good save is unaffected.
            ortivex::io::testing::ScopedDiskFull full(room);
            QString reason;
            EXPECT_FALSE((files.*save)(target, testsupport::MeshFactory::cube(10.0), &reason)) << name;
            EXPECT_EQ(reason, QStringLiteral("No space left on device")) << name;
        }
        QString reason;
        // Uses the good file as if it were a folder, as in good.vtp/below-a-filegood.vtp, so no
        // file can be created there.
        EXPECT_FALSE((files.*save)(target + "/below-a-file" + name, head, &reason)) << name;
        EXPECT_FALSE(reason.isEmpty()) << name;
        EXPECT_EQ(saved, before) << name;
        EXPECT_EQ(bytesOf(target), lastGood) << name;
    }
    // Hidden entries are listed too, because a leftover whose name starts with a dot would
    // otherwise go unnoticed.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(".part-"), QStringList {});
}

// The files are built in memory now; they must stay byte for byte what VTK's
// own writers wrote to disk, normals and texture coordinates included.
TEST_F(FileManagerSaveTest, FilesAreByteForByteWhatVtksWritersWrite)
{
    // savePLY follows this setting, and the reference PLY writer below is set to binary, so both
    // sides must agree.
    QSettings().setValue("data/exportFormat", QStringLiteral("ply-bin"));
    // A fresh mesh per writer: writing caches array ranges that the VTP then carries.
    const auto mesh = [] {
        auto sphere = vtkSmartPointer<vtkSphereSource>::New();
        sphere->SetThetaResolution(7);
        sphere->SetPhiResolution(5);
        sphere->SetCenter(1.25, -3.5, 1e-7); // coordinates that need many digits as text
        sphere->Update();
        vtkSmartPointer<vtkPolyData> m = sphere->GetOutput();
        auto uv = vtkSmartPointer<vtkFloatArray>::New();
        uv->SetNumberOfComponents(2);
        uv->SetName("UV");
        // Neither 0.1 nor 1/3 has an exact binary form, so any difference in how numbers are
        // rounded or printed would show up in the bytes.
        for (vtkIdType i = 0; i < m->GetNumberOfPoints(); ++i)
            uv->InsertNextTuple2(0.1 * double(i), 1.0 / 3.0);
        m->GetPointData()->SetTCoords(uv);
        return m;
    };
    // Writes the reference file with a VTK writer set up by the caller and returns its bytes.
    // Write() returns 1 on success.
    const auto byVtk = [&](auto writer, const char* name) {
        writer->SetInputData(mesh());
        writer->SetFileName(path(name).c_str());
        EXPECT_EQ(writer->Write(), 1) << name;
        return bytesOf(path(name));
    };
    auto stl = vtkSmartPointer<vtkSTLWriter>::New();
    stl->SetFileTypeToBinary();
    auto ply = vtkSmartPointer<vtkPLYWriter>::New();
    ply->SetFileTypeToBinary();
    // The order here must match the names in ours, since the two lists are compared by index.
    const QByteArray expected[] = {byVtk(vtkSmartPointer<vtkXMLPolyDataWriter>::New(), "vtk.vtp"),
        byVtk(ply, "vtk.ply"), byVtk(stl, "vtk.stl"), byVtk(vtkSmartPointer<vtkOBJWriter>::New(), "vtk.obj")};
    ASSERT_TRUE(files.saveVTP(path("ours.vtp"), mesh()));
    ASSERT_TRUE(files.savePLY(path("ours.ply"), mesh()));
    ASSERT_TRUE(files.saveSTL(path("ours.stl"), mesh()));
    ASSERT_TRUE(files.saveOBJ(path("ours.obj"), mesh()));
    const char* ours[] = {"ours.vtp", "ours.ply", "ours.stl", "ours.obj"};
    for (int k = 0; k < 4; ++k) {
        // Without this check, two unreadable files would compare as equal.
        EXPECT_FALSE(expected[k].isEmpty()) << ours[k];
        EXPECT_EQ(bytesOf(path(ours[k])), expected[k]) << ours[k];
    }
}

// A scan loaded while the temporary folder is full stays on screen, but the
// user and the log learn that it was neither cached nor uploaded.
TEST_F(FileManagerSaveTest, ACacheCopyThatCannotBeWrittenIsReportedAndNotUploaded)
{
    ProcessBus process;
    files.setEventBus(process.bus.get());
    Recorder<MeshUploadRequestedEvent> uploads(*process.bus);
    Recorder<MeshCacheWriteFailedEvent> failures(*process.bus);
    Recorder<DefaultMeshLoadedEvent> loads(*process.bus);
    const std::string scan = path("full-cache.ply");
    // The scan has to be written before the disk limit below starts, or this save would fail as
    // well.
    ASSERT_TRUE(files.savePLY(scan, testsupport::MeshFactory::cube(30.0)));

    // Stays in force until the test ends, so it also covers the cache write that finishes later,
    // during event processing.
    ortivex::io::testing::ScopedDiskFull full(100);
    files.loadMesh(scan, "p1", "head_scan");
    ASSERT_EQ(loads.events.size(), 1u); // the scan itself loads
    // A failed write must also leave pendingSaves, or later requests for that path would join a
    // write that is no longer running.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return files.pendingSaves.empty(); }, 20000));
    testsupport::processEventsUntil([] { return false; }, 100); // an upload would be hashed by now

    ASSERT_EQ(failures.events.size(), 1u);
    EXPECT_EQ(failures.events[0].cachePath.toStdString(), files.lastLoadedVtpPath);
    EXPECT_EQ(failures.events[0].reason, QStringLiteral("No space left on device"));
    EXPECT_TRUE(failures.events[0].note.contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(uploads.events.empty());
    // No partial cache file may remain under the final name, where it could be taken for a
    // complete copy.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(files.lastLoadedVtpPath)));
}

TEST_F(FileManagerSaveTest, SaveByExtensionPicksTheWriterFromTheLowerCasedSuffix)
{
    // Unknown and missing suffixes fall back to PLY. The written format is judged from the file's
    // content, so the misleading name e.txt cannot hide which writer ran.
    const struct {
        const char* name;
        MeshFileFormat written;
    } cases[] = {
        {"a.vtp", MeshFileFormat::Vtp}, {"b.STL", MeshFileFormat::Stl}, {"c.oBj", MeshFileFormat::Obj},
        {"d.PLY", MeshFileFormat::Ply}, {"e.txt", MeshFileFormat::Ply}, {"noext", MeshFileFormat::Ply},
    };
    std::vector<std::string> saved;
    QObject::connect(&files, &FileManager::fileSaved, [&](std::string p) { saved.push_back(p); });
    for (const auto& c : cases) {
        const std::string p = path(c.name);
        ASSERT_TRUE(saveMeshByExtension(&files, p, testsupport::MeshFactory::cube())) << c.name;
        EXPECT_EQ(meshFormatFromContent(p), c.written) << c.name;
        // The signal has arrived by the time the call returns and carries the path exactly as it
        // was passed in.
        EXPECT_EQ(saved.back(), p);
    }
    // A null manager is reported as a failed save.
    EXPECT_FALSE(saveMeshByExtension(nullptr, path("x.ply"), testsupport::MeshFactory::cube()));
}

} // namespace
