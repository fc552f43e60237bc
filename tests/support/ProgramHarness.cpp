#include "support/ProgramHarness.h"

#include "app/ApplicationManager.h"
#include "app/WorkspaceBackendBootstrap.h"
#include "app/WorkspaceRuntime.h"
#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "shell/AppShellWindow.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "support/ShippedTours.h"
#include "support/TestUtils.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QWindow>

#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

namespace testsupport {

namespace {

// The command line of a plain launch; QApplication keeps pointers to it.
char programName[] = "ortivex";
char noIntro[] = "-ni";
char* programArgv[] = {programName, noIntro, nullptr};

vtkPolyData* defaultPolyData(const WorkspaceRuntime& runtime)
{
    Mesh* mesh = runtime.meshModule ? scene::defaultMesh(runtime.meshModule) : nullptr;
    return mesh ? mesh->polyData.Get() : nullptr;
}

} // namespace

ProgramHarness::ProgramHarness(const QStringList& toursLeftToRun)
{
    dialogs_ = std::make_unique<ScopedDialogProvider>();
    ApplicationManager::prepareProcess();
    program_ = std::make_unique<ApplicationManager>(2, programArgv);
    // The workspaces' own tours would start on first opening and cover the
    // panels the tests drive.
    skipShippedTours(toursLeftToRun);
    waitUntil([this] { return started(); }, 20000);
}

ProgramHarness::~ProgramHarness()
{
    program_.reset();
    dialogs_.reset();
}

bool ProgramHarness::started() const
{
    AppShellWindow* window = shell();
    return window && window->isVisible() && window->isShowingWelcome() && window->windowHandle()
        && window->windowHandle()->isExposed();
}

AppShellWindow* ProgramHarness::shell() const
{
    return program_->shell();
}
EventBus* ProgramHarness::bus() const
{
    return program_->bus();
}
ScriptedDialogProvider& ProgramHarness::dialogs() const
{
    return **dialogs_;
}
const WorkspaceRuntime& ProgramHarness::runtime() const
{
    return program_->runtime();
}
WorkspaceTemplate* ProgramHarness::workspace() const
{
    return runtime().workspace;
}
VtkWidget* ProgramHarness::viewport() const
{
    return runtime().viewport;
}

bool ProgramHarness::waitUntil(const std::function<bool()>& predicate, int timeoutMs) const
{
    return processEventsUntil(predicate, timeoutMs);
}

void ProgramHarness::settle(int ms) const
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool ProgramHarness::waitForPreparedViewport(int timeoutMs) const
{
    return waitUntil([this] { return preparationFinished(); }, timeoutMs);
}

bool ProgramHarness::preparationFinished() const
{
    return program_->bootstrap() && program_->bootstrap()->preparationFinished();
}

VtkWidget* ProgramHarness::preparedViewport() const
{
    return program_->bootstrap() ? program_->bootstrap()->preparedViewport() : nullptr;
}

WorkspaceTemplate* ProgramHarness::openWorkspace(const QString& name, const QString& variant)
{
    if (!shell()->isShowingWelcome())
        return nullptr;
    // As for a user in front of it: the program's window has the keyboard.
    shell()->activateWindow();
    // What the welcome screen asks for when no patient is selected.
    shell()->onOpenWidgetWorkspace(name, QString(), variant);
    application::WorkspaceBackendBootstrap* bootstrap = program_->bootstrap();
    const bool built = waitUntil(
        [&] {
            const WorkspaceRuntime& r = runtime();
            return bootstrap && !bootstrap->pendingWorkspace() && r.workspace && r.toolContainer && r.viewport
                && shell()->currentWorkspaceWidget() == r.workspace && r.workspace->isVisible()
                && shell()->updatesEnabled();
        },
        30000);
    if (!built || !waitUntil([this] { return shell()->isActiveWindow(); }, 5000))
        return nullptr;
    settle(100); // the queued layout of the panels and the first frame
    return workspace();
}

bool ProgramHarness::closeWorkspace()
{
    WorkspaceTemplate* open = workspace();
    if (!open)
        return false;
    dialogs().buttonAnswers.push_back(QMessageBox::Yes);
    open->requestClose();
    const bool welcome = waitUntil(
        [this] { return shell()->isShowingWelcome() && !shell()->currentWorkspaceWidget(); }, 10000);
    // What the program deletes later goes on the next turns of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(100);
    return welcome;
}

bool ProgramHarness::openScanFromImportPage(const QString& path)
{
    auto* open = find<QAbstractButton>(QStringLiteral("tutorial.import.openFileButton"));
    if (!open)
        return false;
    vtkPolyData* before = defaultPolyData(runtime());
    bool refused = false;
    const std::uint64_t failed = bus()->subscribe<MeshLoadFailedStatusEvent>(
        [&refused](MeshLoadFailedStatusEvent&) { refused = true; }, EventBus::SubscriptionLifetime::Session);
    dialogs().fileAnswers.push_back(path);
    if (open->isVisible())
        QTest::mouseClick(open, Qt::LeftButton);
    else
        open->click();
    if (path.isEmpty()) { // the dialog was cancelled
        bus()->unsubscribe(failed);
        settle(50);
        return false;
    }
    const bool loaded = waitUntil(
        [&] {
            vtkPolyData* now = defaultPolyData(runtime());
            return refused || (now && now != before);
        },
        20000);
    bus()->unsubscribe(failed);
    settle(100);
    return loaded && !refused;
}

namespace {

QString writeTemporaryPly(vtkPolyData* mesh, const QString& name)
{
    const QString path = QDir::temp().filePath(name);
    vtkNew<vtkPLYWriter> writer;
    writer->SetFileName(path.toUtf8().constData());
    writer->SetInputData(mesh);
    writer->SetFileTypeToBinary();
    return writer->Write() == 1 ? path : QString();
}

} // namespace

QString ProgramHarness::writeScan(vtkPolyData* mesh, const QString& name)
{
    return writeTemporaryPly(mesh, name);
}

QString ProgramHarness::writeHeadScan(const QString& name)
{
    return writeTemporaryPly(MeshFactory::ellipsoidHead(), name);
}

QString ProgramHarness::writeLegScan(const QString& name)
{
    return writeTemporaryPly(MeshFactory::openCylinder(50.0, 300.0, 96, 100), name);
}

void ProgramHarness::nextStep()
{
    if (WorkspaceTemplate* w = workspace(); w && w->workspaceModel())
        w->workspaceModel()->nextStep();
    settle(150);
}

QWidget* ProgramHarness::findWidget(const QString& objectName, const QMetaObject* type) const
{
    // Floating panels are top-level windows of their own.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if ((objectName.isEmpty() || top->objectName() == objectName) && type->cast(top))
            return top;
        for (QWidget* child : top->findChildren<QWidget*>(objectName)) {
            if (type->cast(child))
                return child;
        }
    }
    return nullptr;
}

bool ProgramHarness::clickOn(QWidget* widget, QPoint pos) const
{
    if (!widget)
        return false;
    QWidget* top = widget->window();
    const QPoint inWindow = widget->mapTo(top, pos);
    QWidget* hit = top->childAt(inWindow);
    if (hit != widget && !widget->isAncestorOf(hit))
        return false;
    QWindow* window = top->windowHandle();
    if (!window)
        return false;
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow, 30);
    return true;
}

QPoint ProgramHarness::defaultMeshOnScreen() const
{
    vtkPolyData* polyData = defaultPolyData(runtime());
    VtkWidget* view = viewport();
    if (!polyData || !view)
        return {-1, -1};
    double bounds[6];
    polyData->GetBounds(bounds);
    vtkRenderer* renderer = view->sceneLayer()->renderer();
    renderer->SetWorldPoint(
        (bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2, 1.0);
    renderer->WorldToDisplay();
    const double* display = renderer->GetDisplayPoint();
    const double ratio = view->devicePixelRatioF();
    return {int(display[0] / ratio), view->height() - 1 - int(display[1] / ratio)};
}

} // namespace testsupport
