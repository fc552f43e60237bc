#include "tutorial/TutorialBootstrap.h"

#include "core/EventBus.h"
#include "core/WorkspaceStepEvents.h"
#include "core/logging/LogManager.h"
#include "scene/Lang.h"
#include "tutorial/StepActivator.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialBridgeAdapter.h"
#include "tutorial/TutorialEvents.h"
#include "tutorial/TutorialFaqController.h"
#include "tutorial/TutorialFlowLoader.h"
#include "tutorial/TutorialHelpMenu.h"
#include "tutorial/TutorialMediaStore.h"
#include "tutorial/TutorialOrchestrator.h"
#include "tutorial/TutorialOverlayController.h"
#include "tutorial/TutorialProgress.h"
#include "tutorial/TutorialTextFormat.h"
#include "tutorial/WorkspaceTemplateController.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QFile>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPushButton>
#include <QSettings>

#include <algorithm>

namespace ortivex::tutorial {

namespace {

const char* const kSettingsOrganization = "Ortivex";
const char* const kSettingsApplication = "Tutorial";
const char* const kHelpButtonSelector = "tutorial.workspace.helpButton";

std::vector<TutorialBootstrap*>& liveBootstraps()
{
    static std::vector<TutorialBootstrap*> list;
    return list;
}

QPointer<QObject>& interfaceSettings()
{
    static QPointer<QObject> settings;
    return settings;
}

bool reduceMotionForced()
{
    const QByteArray value = qgetenv("ORTIVEX_REDUCE_MOTION").toLower();
    return value == "1" || value == "true" || value == "yes";
}

QString translate(const std::string& key)
{
    return Lang::tr(key.c_str());
}

void logTelemetry(const std::string& event, const std::map<std::string, std::string>& fields)
{
    core::logging::LogManager::instance().log(event, fields);
}

/// Removes a group's children; returns how many child groups it had.
int clearGroup(QSettings& settings, const QString& group)
{
    settings.beginGroup(group);
    const int count = static_cast<int>(settings.childGroups().size());
    settings.remove(QString());
    settings.endGroup();
    return count;
}

} // namespace

TutorialBootstrap::TutorialBootstrap(
    QWidget* host, std::shared_ptr<EventBus> bus, QString flowId, QObject* parent)
    : WorkspaceTutorial(parent ? parent : host)
    , host_(host)
    , bus_(std::move(bus))
    , flowId_(std::move(flowId))
{
    const QString organization = QString::fromLatin1(kSettingsOrganization);
    const QString application = QString::fromLatin1(kSettingsApplication);
    repository_ = std::make_unique<QSettingsTutorialRepository>(organization, application);
    preferences_ = std::make_unique<QSettingsTutorialPreferences>(organization, application);
    flowLoader_ = std::make_unique<TutorialFlowLoader>();
    repository_->setFlowProvider(
        [loader = flowLoader_.get()](const std::string& name) { return loader->loadFlow(name); });
    selectorResolver_ = std::make_unique<SelectorResolver>(host);

    bridge_ = new TutorialBridge(this);
    mirrorReduceMotion();

    activator_ = new StepActivator(this);
    activator_->targetVisible = [this](const std::string& selector) {
        return selectorResolver_ && selectorResolver_->isResolvable(QString::fromStdString(selector));
    };
    activator_->log = [](const std::string& line) { qWarning("%s", line.c_str()); };
    workspaceController_ = createWorkspaceController(host);
    if (workspaceController_)
        activator_->controller = workspaceController_.get();

    if (bus_) {
        subscriptions_.push_back(
            bus_->subscribe<WorkflowStepEnteredEvent>([this](WorkflowStepEnteredEvent& event) {
                currentStepKey_ = QString::fromStdString(event.stepId);
                activator_->lastKnownStep = event.stepId;
            }));
        subscriptions_.push_back(bus_->subscribe<TutorialSessionFinishedEvent>(
            [this](TutorialSessionFinishedEvent&) { bridge_->setActive(false); }));
        subscriptions_.push_back(bus_->subscribe<TutorialSessionPausedEvent>(
            [this](TutorialSessionPausedEvent&) { bridge_->setActive(false); }));
    }

    orchestrator_ = new TutorialOrchestrator(bus_, repository_.get(), this);
    orchestrator_->setActivator(activator_);
    orchestrator_->telemetry = logTelemetry;

    overlay_ = new TutorialOverlayController(this);
    overlay_->setBridge(bridge_);

    adapter_ = new TutorialBridgeAdapter(orchestrator_, bridge_, selectorResolver_.get(), translate, this);
    adapter_->setMediaStore(sharedTutorialMediaStore());

    helpMenu_
        = new TutorialHelpMenu(orchestrator_, bridge_, preferences_.get(), repository_.get(), flowId_, this);
    helpMenu_->setCurrentTagProvider([this] { return currentStepKey_; });

    const QString faqName
        = tutorialFaqNameForFlow(flowId_, [](const QString& path) { return QFile::exists(path); });
    if (!faqName.isEmpty())
        installFaqController(new TutorialFaqController(
            faqName.toStdString(), sharedTutorialMediaStore(), translate, logTelemetry));

    // Connected after the adapter's own reactions, so the tour is already
    // paused or skipped when the hint shows.
    connect(bridge_, &TutorialBridge::closeInvoked, this, &TutorialBootstrap::showHelpButtonHint);
    connect(bridge_, &TutorialBridge::skipInvoked, this, &TutorialBootstrap::showHelpButtonHint);

    if (host)
        overlay_->attachToHost(host);
    connect(overlay_, &TutorialOverlayController::geometrySynced, adapter_,
        &TutorialBridgeAdapter::recomputeStepGeometry);

    if (auto* workspace = qobject_cast<WorkspaceTemplate*>(host))
        connect(
            workspace, &WorkspaceTemplate::helpButtonClicked, this, &TutorialBootstrap::onHelpButtonClicked);

    liveBootstraps().push_back(this);
}

TutorialBootstrap::~TutorialBootstrap()
{
    auto& list = liveBootstraps();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (bus_) {
        for (std::uint64_t id : subscriptions_)
            bus_->unsubscribe(id);
    }
    // The child objects use the owned pieces (the orchestrator writes its
    // progress to the repository, the activator asks the controller), so they
    // go first, users before what they use.
    delete adapter_;
    delete overlay_;
    delete helpMenu_;
    delete faqController_;
    delete orchestrator_;
    delete activator_;
    delete bridge_;
}

void TutorialBootstrap::followInterfaceReduceMotion()
{
    if (QObject* settings = interfaceSettings())
        bridge_->setReduceMotion(settings->property("reduceMotion").toBool());
}

void TutorialBootstrap::setInterfaceSettings(QObject* settings)
{
    interfaceSettings() = settings;
}

void TutorialBootstrap::mirrorReduceMotion()
{
    if (reduceMotionForced()) {
        bridge_->setReduceMotion(true);
        return;
    }
    QObject* settings = interfaceSettings();
    if (!settings)
        return;
    const QMetaObject* meta = settings->metaObject();
    const int index = meta->indexOfProperty("reduceMotion");
    if (index < 0)
        return;
    const QMetaProperty property = meta->property(index);
    bridge_->setReduceMotion(property.read(settings).toBool());
    if (property.hasNotifySignal()) {
        const int slot = metaObject()->indexOfMethod("followInterfaceReduceMotion()");
        QMetaObject::connect(settings, property.notifySignalIndex(), this, slot);
    }
    connect(bridge_, &TutorialBridge::reduceMotionChanged, this, [this] {
        QObject* target = interfaceSettings();
        if (target && target->property("reduceMotion").toBool() != bridge_->reduceMotion())
            target->setProperty("reduceMotion", bridge_->reduceMotion());
    });
}

std::unique_ptr<ITutorialWorkspaceController> TutorialBootstrap::createWorkspaceController(QObject* host)
{
    if (auto* workspace = qobject_cast<WorkspaceTemplate*>(host))
        return std::make_unique<WorkspaceTemplateController>(workspace);
    return nullptr;
}

TutorialBootstrap::ResumeChoice TutorialBootstrap::askResume()
{
    if (resumePrompt_)
        return resumePrompt_(host_.data());
    QMessageBox box(host_.data());
    box.setObjectName(QStringLiteral("tutorialResumeQuestion"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(Lang::tr("tut_resume_title"));
    box.setText(Lang::tr("tut_resume_message"));
    QPushButton* resume = box.addButton(Lang::tr("tut_resume_continue"), QMessageBox::AcceptRole);
    resume->setObjectName(QStringLiteral("tutorialResumeContinue"));
    QPushButton* restart = box.addButton(Lang::tr("tut_resume_restart"), QMessageBox::ResetRole);
    restart->setObjectName(QStringLiteral("tutorialResumeRestart"));
    QAbstractButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("tutorialResumeCancel"));
    box.setDefaultButton(resume);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == resume)
        return ResumeChoice::Continue;
    if (box.clickedButton() == restart)
        return ResumeChoice::StartOver;
    return ResumeChoice::Cancel;
}

void TutorialBootstrap::startOrResume()
{
    const std::string flowId = flowId_.toStdString();
    if (!repository_) {
        orchestrator_->start(flowId);
        return;
    }
    if (trainingMode) {
        repository_->resetProgress(flowId);
        bridge_->setActive(true);
        orchestrator_->start(flowId);
        return;
    }
    const TutorialProgress stored = repository_->loadProgress(flowId);
    orchestrator_->ensureFlowLoaded(flowId);
    switch (stored.status) {
    case TutorialStatus::Skipped:
    case TutorialStatus::Completed:
        return;
    case TutorialStatus::Active:
    case TutorialStatus::Paused:
        if (stored.currentChapterIndex > 0 || stored.currentStepIndex > 0) {
            switch (askResume()) {
            case ResumeChoice::Continue:
                orchestrator_->start(flowId);
                return;
            case ResumeChoice::StartOver:
                repository_->resetProgress(flowId);
                orchestrator_->start(flowId);
                return;
            case ResumeChoice::Cancel:
                return;
            }
        }
        break;
    case TutorialStatus::NotStarted:
        break;
    }
    repository_->resetProgress(flowId);
    orchestrator_->start(flowId);
}

QPoint TutorialBootstrap::helpMenuPosition() const
{
    if (selectorResolver_) {
        const QRectF button = selectorResolver_->resolve(QString::fromLatin1(kHelpButtonSelector));
        if (button.width() > 0 && button.height() > 0)
            return QPoint(static_cast<int>(button.x()), static_cast<int>(button.y() + button.height() + 4));
    }
    return QPoint(60, 60);
}

void TutorialBootstrap::onHelpButtonClicked()
{
    if (!helpMenu_ || !host_)
        return;
    helpMenu_->popup(host_, host_->mapToGlobal(helpMenuPosition()));
}

void TutorialBootstrap::installFaqController(TutorialFaqController* faq)
{
    if (faq == faqController_)
        return;
    delete faqController_;
    faqController_ = faq;
    if (helpMenu_)
        helpMenu_->setFaqController(faq);
    if (!faq)
        return;
    faq->setParent(this);
    QPointer<QWidget> host = host_;
    faq->setTagOrderProvider([host] {
        auto* workspace = qobject_cast<WorkspaceTemplate*>(host.data());
        return workspace ? workspace->toolIds() : QStringList();
    });
    connect(faq, &TutorialFaqController::showMeRequested, this, &TutorialBootstrap::showFaqTarget);
}

void TutorialBootstrap::showFaqTarget(const QString& entryId)
{
    if (!faqController_ || !orchestrator_ || !bridge_)
        return;
    const TutorialFaqEntry* entry = faqController_->entryById(entryId);
    if (!entry)
        return;
    if (!entry->tutorialFlowId.empty()) {
        bridge_->setActive(true);
        if (orchestrator_->jumpToFaqChapter(entry->tutorialFlowId, entry->tutorialChapterId))
            return;
        bridge_->setActive(false);
    }
    if (entry->selector.empty() || !selectorResolver_)
        return;
    const QRectF target = selectorResolver_->resolve(QString::fromStdString(entry->selector));
    if (target.width() <= 0 || target.height() <= 0)
        return;
    bridge_->setActive(true);
    showOneOffHint(faqController_->questionText(*entry), QString(), target, 6, QStringLiteral("RoundedRect"));
}

void TutorialBootstrap::showOneOffHint(
    const QString& title, const QString& body, const QRectF& target, int padding, const QString& shape)
{
    connect(
        bridge_, &TutorialBridge::hintAcknowledged, this, [this] { bridge_->setActive(false); },
        Qt::SingleShotConnection);
    bridge_->showHint(title, body, Lang::tr("tut_cta_understood"), target, padding, shape);
}

void TutorialBootstrap::showHelpButtonHint(const QString& stepId)
{
    if (!stepId.endsWith(QStringLiteral(".welcome.intro")) || !bridge_ || !selectorResolver_)
        return;
    const QRectF button = selectorResolver_->resolve(QString::fromLatin1(kHelpButtonSelector));
    if (button.width() <= 0 || button.height() <= 0)
        return;
    showOneOffHint(formatTutorialText(Lang::tr("tut_hint_help_title"), translate),
        formatTutorialText(Lang::tr("tut_hint_help_desc"), translate), button, 6, QStringLiteral("Circle"));
}

int TutorialBootstrap::resetGuidedTours()
{
    for (TutorialBootstrap* bootstrap : liveBootstraps()) {
        if (bootstrap->repository_)
            bootstrap->repository_->discardPending();
    }
    QSettings settings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    int erased = clearGroup(settings, QStringLiteral("global/tutorial"));
    settings.beginGroup(QStringLiteral("users"));
    const QStringList users = settings.childGroups();
    settings.endGroup();
    for (const QString& user : users)
        erased += clearGroup(settings, QStringLiteral("users/%1/tutorial").arg(user));
    settings.sync();
    return erased;
}

} // namespace ortivex::tutorial
