// Device files written on a worker: the same bytes and the same verdict as
// the direct export, the busy sign around every export, the window's event
// loop free meanwhile, and no file from a cancelled or failed export.

#include "tools/common/ProductExportJob.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/TestUtils.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct EnglishTexts {
    EnglishTexts()
    {
        Lang::setLanguageSource([] { return QStringLiteral("en"); });
    }
    ~EnglishTexts() { Lang::setLanguageSource({}); }
};

class ProductExportJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        busy.watch<BackgroundTaskStartedEvent>("busy").watch<BackgroundTaskFinishedEvent>("idle");
    }
    void TearDown() override { QSettings().remove(QStringLiteral("data/exportFormat")); }

    /// Services whose work waits in `held` until the test runs it.
    ToolJobServices heldServices()
    {
        ToolJobServices services;
        services.dispatcher = &dispatcher;
        services.launch = [this](std::function<void()> work) { held.push_back(std::move(work)); };
        return services;
    }
    void runHeld()
    {
        while (!held.empty()) {
            auto work = std::move(held.front());
            held.pop_front();
            work();
        }
        dispatcher.runAll();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    EnglishTexts english;
    QTemporaryDir dir;
    FileManager files {nullptr};
    EventBus bus;
    testsupport::EventRecorder busy {bus};
    testsupport::QueuedDispatcher dispatcher;
    std::deque<std::function<void()>> held;
};

// The worker's file is the one the direct export writes, byte for byte, with
// the same figures and the same words, in every format and for both a passed
// and a refused product; the file manager hears of a written file alone.
TEST_F(ProductExportJobTest, TheJobWritesTheBytesAndTheVerdictOfTheDirectExport)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        MeshFileFormat format;
        const char* plySetting;
        int expectedParts;
        bool passes;
    };
    const Case cases[] = {
        {"stl", testsupport::MeshFactory::cube(100.0, 6), MeshFileFormat::Stl, "ply-bin", 1, true},
        {"obj", testsupport::MeshFactory::cube(100.0, 6), MeshFileFormat::Obj, "ply-bin", 1, true},
        {"vtp", testsupport::MeshFactory::cube(100.0, 6), MeshFileFormat::Vtp, "ply-bin", 1, true},
        {"binary ply with colours", testsupport::MeshFactory::coloredMesh(), MeshFileFormat::Ply, "ply-bin",
            1, true},
        // The setting is read when the export starts, as the direct export reads it.
        {"text ply", testsupport::MeshFactory::coloredMesh(), MeshFileFormat::Ply, "ply-ascii", 1, true},
        {"unknown format writes ply", testsupport::MeshFactory::cube(), MeshFileFormat::Unknown, "ply-bin", 1,
            true},
        {"open", testsupport::MeshFactory::openCylinder(), MeshFileFormat::Stl, "ply-bin", 1, false},
        {"two parts", testsupport::MeshFactory::nestedShells(), MeshFileFormat::Stl, "ply-bin", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue(QStringLiteral("data/exportFormat"), QString::fromLatin1(c.plySetting));
        const mesh::ProductMeshCheckParams params {.expectedParts = c.expectedParts};
        const QString direct = path(QStringLiteral("direct-%1").arg(QLatin1String(c.name)));
        const QString viaJob = path(QStringLiteral("job-%1").arg(QLatin1String(c.name)));
        const ProductExportResult expected
            = saveProductMesh(&files, direct.toStdString(), c.mesh, c.format, params);
        ASSERT_EQ(expected.written, c.passes) << expected.check.detail;

        ProductExporter exporter(heldServices(), &bus);
        QSignalSpy saved(&files, &FileManager::fileSaved);
        std::optional<ProductExportResult> heard;
        ASSERT_TRUE(exporter.start(&files, {viaJob.toStdString(), c.mesh, c.format, params},
            [&heard](ProductExportResult r) { heard = std::move(r); }));
        EXPECT_TRUE(exporter.running());
        runHeld();
        ASSERT_TRUE(heard);
        EXPECT_FALSE(exporter.running());
        EXPECT_EQ(heard->written, expected.written);
        EXPECT_EQ(heard->check.detail, expected.check.detail);
        EXPECT_EQ(heard->check.failedRule, expected.check.failedRule);
        EXPECT_EQ(heard->refusedByCheck(), !c.passes);
        EXPECT_EQ(heard->failure, expected.failure);
        EXPECT_EQ(bytesOf(viaJob), bytesOf(direct));
        EXPECT_EQ(QFile::exists(viaJob), c.passes);
        if (c.passes) {
            // The bytes the file manager's own writer gives the mesh (held to
            // VTK's writers by the file manager's tests): what the export wrote
            // when it staged its file through the file manager. Of a copy, as
            // the job writes one: VTK's XML writer also writes the ranges it
            // cached on the arrays in earlier writes, which a copy drops.
            auto fresh = vtkSmartPointer<vtkPolyData>::New();
            fresh->DeepCopy(c.mesh);
            const QString plain = path(QStringLiteral("plain-%1").arg(QLatin1String(c.name)));
            ASSERT_TRUE(saveMeshAs(&files, plain.toStdString(), fresh, productExportFormat(c.format)));
            EXPECT_EQ(bytesOf(viaJob), bytesOf(plain));
        }
        EXPECT_EQ(saved.count(), c.passes ? 2 : 0) << "the job's file, then the plain one";
    }
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name.startsWith(QLatin1String("direct-")) || name.startsWith(QLatin1String("job-"))
            || name.startsWith(QLatin1String("plain-")))
            << "left beside the targets: " << name.toStdString();
}

// The window's event loop goes on while a large brace-sized mesh is written:
// the worker is held until a timer has fired on the main thread, so the test
// shows the export neither blocks the loop nor waits for it to stop.
TEST_F(ProductExportJobTest, TheEventLoopTurnsWhileALargeMeshIsWritten)
{
    const vtkSmartPointer<vtkPolyData> large
        = testsupport::MeshFactory::cube(300.0, 160); // 307,200 triangles
    const QString target = path(QStringLiteral("brace.stl"));
    const QString reference = path(QStringLiteral("reference.stl"));
    ASSERT_TRUE(saveProductMesh(&files, reference.toStdString(), large, MeshFileFormat::Stl, {}).written);

    auto timerFired = std::make_shared<std::atomic<bool>>(false);
    auto workStartedAfterTimer = std::make_shared<std::atomic<bool>>(false);
    std::thread worker;
    QtMainThreadDispatcher mainThread;
    ToolJobServices services;
    services.dispatcher = &mainThread;
    services.launch = [&worker, timerFired, workStartedAfterTimer](std::function<void()> work) {
        worker = std::thread([work = std::move(work), timerFired, workStartedAfterTimer] {
            while (!timerFired->load())
                std::this_thread::yield();
            workStartedAfterTimer->store(true);
            work();
        });
    };
    ProductExporter exporter(services, &bus);
    std::optional<ProductExportResult> heard;
    ASSERT_TRUE(exporter.start(&files, {target.toStdString(), large, MeshFileFormat::Stl, {}},
        [&heard](ProductExportResult r) { heard = std::move(r); }));
    EXPECT_EQ(busy.labels(), (std::vector<std::string> {"busy"})) << "the busy sign is up from the start";
    EXPECT_FALSE(QFile::exists(target));
    QTimer::singleShot(0, [timerFired] { timerFired->store(true); });

    const bool answered = testsupport::processEventsUntil([&] { return heard.has_value(); }, 120000);
    if (worker.joinable())
        worker.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(workStartedAfterTimer->load());
    EXPECT_TRUE(heard->written) << heard->failure.toStdString();
    EXPECT_TRUE(heard->check.passed);
    EXPECT_EQ(heard->check.triangles, 307200);
    EXPECT_EQ(bytesOf(target), bytesOf(reference));
    EXPECT_EQ(busy.labels(), (std::vector<std::string> {"busy", "idle"}));
}

// An export that is cancelled, outlived by nobody, refused a worker or unable
// to write leaves the old file as it was (or no file), and the busy sign goes.
TEST_F(ProductExportJobTest, ACancelledOrFailedExportLeavesNoFile)
{
    const vtkSmartPointer<vtkPolyData> brace = testsupport::MeshFactory::cube(100.0, 4);
    const QByteArray old = "the brace of the last visit";
    enum class Stop { Cancel, DestroyExporter, RefusedLaunch, MissingFolder };
    struct Case {
        const char* name;
        Stop stop;
        bool oldFile;
    };
    const Case cases[] = {
        {"cancelled, old file", Stop::Cancel, true},
        {"cancelled, no file", Stop::Cancel, false},
        {"exporter gone", Stop::DestroyExporter, true},
        {"no worker", Stop::RefusedLaunch, false},
        {"missing folder", Stop::MissingFolder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        busy.clear();
        const QString target = c.stop == Stop::MissingFolder
            ? path(QStringLiteral("gone/brace.stl"))
            : path(QStringLiteral("%1.stl").arg(QLatin1String(c.name)));
        if (c.oldFile)
            writeBytes(target, old);
        ToolJobServices services = heldServices();
        if (c.stop == Stop::RefusedLaunch)
            services.launch = [](std::function<void()>) { throw std::runtime_error("no thread left"); };
        auto exporter = std::make_unique<ProductExporter>(services, &bus);
        std::optional<ProductExportResult> heard;
        exporter->start(&files, {target.toStdString(), brace, MeshFileFormat::Stl, {}},
            [&heard](ProductExportResult r) { heard = std::move(r); });
        if (c.stop == Stop::Cancel)
            exporter->cancel();
        if (c.stop == Stop::DestroyExporter)
            exporter.reset();
        runHeld(); // the worker runs to its end after the stop

        EXPECT_EQ(bytesOf(target), c.oldFile ? old : QByteArray());
        EXPECT_EQ(QFile::exists(target), c.oldFile);
        EXPECT_EQ(busy.labels(), (std::vector<std::string> {"busy", "idle"}));
        switch (c.stop) {
        case Stop::Cancel:
            ASSERT_TRUE(heard);
            EXPECT_TRUE(heard->cancelled);
            EXPECT_TRUE(heard->failure.isEmpty());
            break;
        case Stop::DestroyExporter:
            EXPECT_FALSE(heard) << "nobody is answered after the exporter is gone";
            break;
        case Stop::RefusedLaunch:
        case Stop::MissingFolder:
            ASSERT_TRUE(heard);
            EXPECT_FALSE(heard->written);
            EXPECT_FALSE(heard->cancelled);
            EXPECT_TRUE(heard->failure.contains(target)) << heard->failure.toStdString();
            break;
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        (QStringList {QStringLiteral("cancelled, old file.stl"), QStringLiteral("exporter gone.stl")}))
        << "no temporary file is left beside a target";
}

// A device made from the request's mesh (the solid insole from its sole) is
// made by the worker, not inside start, from a copy; the made device is what
// is written and judged. When nothing is made nothing is written and the
// answer says so in the request's words; with no dispatcher the same at once.
TEST_F(ProductExportJobTest, ADeviceMadeOnTheWorkerIsWhatIsWritten)
{
    const vtkSmartPointer<vtkPolyData> sole = testsupport::MeshFactory::cube(50.0, 2);
    const vtkSmartPointer<vtkPolyData> device = testsupport::MeshFactory::cube(80.0, 4);
    const QString reference = path(QStringLiteral("reference.stl"));
    ASSERT_TRUE(saveProductMesh(&files, reference.toStdString(), device, MeshFileFormat::Stl, {}).written);
    const QString madeFailure = QStringLiteral("The insole could not be made.");
    for (const bool heldWorker : {true, false}) {
        for (const bool makes : {true, false}) {
            SCOPED_TRACE(std::string(heldWorker ? "worker" : "no dispatcher") + (makes ? ", made" : ", not made"));
            busy.clear();
            const QString target = path(QStringLiteral("insole-%1-%2.stl").arg(heldWorker).arg(makes));
            int calls = 0;
            const vtkPolyData* given = nullptr;
            ProductExportRequest request {target.toStdString(), sole, MeshFileFormat::Stl, {}};
            request.make = [&](vtkPolyData* from) -> vtkSmartPointer<vtkPolyData> {
                ++calls;
                given = from;
                EXPECT_EQ(from->GetNumberOfCells(), sole->GetNumberOfCells());
                return makes ? device : nullptr;
            };
            request.makeFailure = madeFailure;
            ProductExporter exporter(heldWorker ? heldServices() : ToolJobServices {}, &bus);
            std::optional<ProductExportResult> heard;
            ASSERT_TRUE(
                exporter.start(&files, std::move(request), [&heard](ProductExportResult r) { heard = std::move(r); }));
            if (heldWorker) {
                EXPECT_EQ(calls, 0) << "the device was made on the main thread";
                EXPECT_EQ(busy.labels(), (std::vector<std::string> {"busy"}));
                runHeld();
                EXPECT_NE(given, sole.Get()) << "the worker made the device from the scene's own mesh";
            }
            EXPECT_EQ(calls, 1);
            ASSERT_TRUE(heard);
            EXPECT_EQ(heard->written, makes) << heard->failure.toStdString();
            EXPECT_EQ(QFile::exists(target), makes);
            if (makes) {
                EXPECT_EQ(bytesOf(target), bytesOf(reference));
                EXPECT_EQ(heard->check.triangles, device->GetNumberOfCells());
            } else {
                EXPECT_EQ(heard->failure, madeFailure);
            }
            if (heldWorker)
                EXPECT_EQ(busy.labels(), (std::vector<std::string> {"busy", "idle"}));
        }
    }
}

// One export at a time: a second start while the first is written is refused
// and changes nothing; without a dispatcher the export is answered at once.
TEST_F(ProductExportJobTest, OneExportAtATimeAndAtOnceWithoutADispatcher)
{
    const vtkSmartPointer<vtkPolyData> brace = testsupport::MeshFactory::cube();
    ProductExporter exporter(heldServices(), &bus);
    int answers = 0;
    const auto count = [&answers](const ProductExportResult&) { ++answers; };
    ASSERT_TRUE(exporter.start(&files, {path(QStringLiteral("a.stl")).toStdString(), brace}, count));
    EXPECT_FALSE(exporter.start(&files, {path(QStringLiteral("b.stl")).toStdString(), brace}, count));
    EXPECT_FALSE(exporter.start(&files, {path(QStringLiteral("c.stl")).toStdString(), nullptr}, count));
    runHeld();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("a.stl"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("b.stl"))));

    ProductExporter direct(ToolJobServices {}, &bus);
    std::optional<ProductExportResult> heard;
    ASSERT_TRUE(direct.start(&files, {path(QStringLiteral("d.stl")).toStdString(), brace},
        [&heard](ProductExportResult r) { heard = std::move(r); }));
    ASSERT_TRUE(heard) << "answered inside start";
    EXPECT_TRUE(heard->written);
}

} // namespace
