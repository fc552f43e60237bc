#pragma once

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/IBackgroundCommand.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace testsupport {

/// A background command that runs until `go` is set and records nothing.
class BlockingCommand : public IBackgroundCommand {
public:
    explicit BlockingCommand(std::shared_ptr<std::atomic<bool>> go) : go_(std::move(go)) {}
    bool prepare() override { return true; }
    void run() override
    {
        while (!go_->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool finish() override { return false; }
    void undo() override {}
    void redo() override {}

private:
    std::shared_ptr<std::atomic<bool>> go_;
};

/// A head design workspace in miniature for the helmet shell pipeline: a
/// process-wide bus, the scene with a head scan ("default"), a helmet target
/// 3 mm outside it ("helmetTarget"), ear and nasion markers, a command
/// manager, and the subscribed handler. No viewport.
class HelmetPipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        HelmetSession::instance().reset();
        handler = std::make_unique<HelmetShellPipelineHandler>(bus.get(), &scene, nullptr, &commands);
        handler->subscribeToEvents();
        recorder.watch<HelmetZonesAppliedEvent>("zones")
            .watch<InnerSurfaceFinishedEvent>("inner")
            .watch<FitValidationRequestedEvent>("fit")
            .watch<ZoneClearanceParamsEvent>("params")
            .watch<HelmetDesignStatusChangedEvent>("status")
            .watch<BackgroundTaskStartedEvent>("started")
            .watch<BackgroundTaskProgressEvent>("progress")
            .watch<BackgroundTaskFinishedEvent>("finished")
            .watch<HistoryMutationRejectedEvent>("rejected")
            .watch<RailShellMeasureRequestedEvent>("remeasure");
    }
    void TearDown() override
    {
        handler.reset();
        bus->clearSubscriptions();
        drain();
        HelmetSession::instance().reset();
    }

    /// Lets every pool job end and delivers its queued calls.
    static void drain()
    {
        for (int i = 0; i < 4; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    /// Lets the running helmet job end while someone else's background
    /// command holds the history (the job's own mark is taken away first so
    /// that the command can start); `answered` tells when the job has ended.
    void finishWhileAnotherCommandHoldsTheHistory(const std::function<bool()>& answered)
    {
        commands.endExternalBusy();
        auto go = std::make_shared<std::atomic<bool>>(false);
        commands.executeCommandAsync(std::make_unique<BlockingCommand>(go));
        ASSERT_TRUE(commands.isHistoryLocked());
        for (int i = 0; i < 5000 && !answered(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        go->store(true);
        drain();
    }

    static MeshFactory::EllipsoidParams head(double grow = 0.0)
    {
        MeshFactory::EllipsoidParams p;
        p.radiusX += grow;
        p.radiusY += grow;
        p.radiusZ += grow;
        p.targetTriangles = 3000;
        return p;
    }

    void setScan() { scene.getMeshHandler()->setMesh("default", Mesh(MeshFactory::ellipsoidHead(head()))); }
    void setTarget() { scene.getMeshHandler()->setMesh("helmetTarget", Mesh(MeshFactory::ellipsoidHead(head(3.0)))); }
    /// Ears on ±x, nasion in front, all `lift` mm above the head's centre.
    void placeMarkers(double lift = 0.0, int nasionType = 5)
    {
        HeadMarkerHandler* markers = scene.getHeadMarkerHandler();
        markers->placeMarker(3, -75.0, 0.0, lift);
        markers->placeMarker(4, 75.0, 0.0, lift);
        markers->placeMarker(nasionType, 0.0, 90.0, lift);
    }
    void setUpDesign()
    {
        setScan();
        setTarget();
        placeMarkers();
    }

    Mesh* mesh(const std::string& name)
    {
        auto& meshes = scene.getMeshHandler()->meshes;
        auto it = meshes.find(name);
        return it == meshes.end() ? nullptr : it->second.get();
    }
    static HelmetSessionState session() { return HelmetSession::instance().snapshot(); }
    static bool logHas(const std::string& text)
    {
        for (const auto& line : session().log) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    void requestZones(double activeMinMm = 1.5, const std::string& id = "helmet-zones-1")
    {
        bus->publish(HelmetZonesApplyRequestedEvent {id, activeMinMm, 2.5, 6.0, 8.0, 8.0});
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    CommandManager commands;
    EventRecorder recorder {*bus};
    std::unique_ptr<HelmetShellPipelineHandler> handler;
};

} // namespace testsupport
