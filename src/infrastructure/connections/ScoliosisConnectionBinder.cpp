/*
 * Carries the scoliosis panel's signals to the bus as request events and the handler's state
 * events back into the panel's setters. Requests that need a file run a dialog first and publish
 * only once a path is chosen. One shared report state links three places: the report button, the
 * follow-up to a successful export, and the subscription that stores the report data. Qt
 * connections end with their receiver or the panel, while bus subscriptions have workspace
 * lifetime and therefore reach the panel through a guarded pointer. Binding subscribes to the
 * states before it asks for the template list, so an answer given at once is not lost.
 */
#include "infrastructure/connections/ScoliosisConnectionBinder.h"

#include "core/ToolEvents.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/connections/BinderSupport.h"
#include "infrastructure/connections/ScoliosisReportFlow.h"
#include "infrastructure/connections/ScoliosisReportHooks.h"
#include "scene/Lang.h"
#include "tools/import/TutorialEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/dialogs/DialogProvider.h"

#include <QTimer>

#include <memory>
#include <unordered_map>

namespace infrastructure::connections {

namespace {

using ScoliosisPanel = scoliosis::ui::ScoliosisClinicalPanel;
using ScoliosisTutorialTargets = std::unordered_map<std::string, QString>;

/// The scoliosis handler's id in the tool container.
constexpr int kScoliosisToolId = 62;

// Forwards the requests that need neither a file dialog nor a visit key. The handlers capture the
// bus as a raw pointer, so it has to live as long as the connections do.
void connectScoliosisRequests(ScoliosisPanel* panel, EventBus* bus, QObject* context)
{
    using namespace scoliosis;
    // Each call deduces its own signal and handler types, which lets signals with different
    // arguments share this helper. Naming `context` as receiver makes Qt drop the connection when
    // that object is destroyed.
    const auto forward
        = [panel, context](auto signal, auto publish) { QObject::connect(panel, signal, context, publish); };
    forward(&ScoliosisPanel::pickLandmarkRequested, [bus](int which) {
        // A negative index only disarms the pick: the active tool stays.
        if (which >= 0)
            bus->publish(ActiveToolChangedEvent {kScoliosisToolId});
        // Sent for every index, after any tool change. Index 3 gives a tool change and then pick
        // 3; index -1 gives pick -1 alone.
        bus->publish(ScoliosisLandmarkPickRequestedEvent {which});
    });
    forward(
        &ScoliosisPanel::autoCameraToggled, [bus](bool on) { bus->publish(ScoliosisAutoCameraEvent {on}); });
    forward(&ScoliosisPanel::autoLandmarksRequested,
        [bus] { bus->publish(ScoliosisAutoLandmarksRequestedEvent {}); });
    forward(&ScoliosisPanel::clearLandmarksRequested,
        [bus] { bus->publish(ScoliosisClearLandmarksRequestedEvent {}); });
    forward(&ScoliosisPanel::alignRequested, [bus] { bus->publish(ScoliosisAlignRequestedEvent {}); });
    forward(&ScoliosisPanel::trunkCropRequested,
        [bus](const TrunkCropParams& params) { bus->publish(ScoliosisTrunkCropRequestedEvent {params}); });
    forward(&ScoliosisPanel::analyzeRequested, [bus] { bus->publish(ScoliosisAnalyzeRequestedEvent {}); });
    forward(&ScoliosisPanel::clinicalDataChanged,
        [bus](const ClinicalData& clinical) { bus->publish(ScoliosisClinicalDataChangedEvent {clinical}); });
    // Event strings are std::string, so Qt text is converted here with toStdString, which yields
    // UTF-8; the state subscriptions convert back with fromStdString.
    forward(&ScoliosisPanel::autoDesignRequested, [bus](const QString& templateId) {
        bus->publish(ScoliosisAutoDesignRequestedEvent {templateId.toStdString()});
    });
    // Edits are published whether or not `commit` is set; the flag travels along, and telling the
    // two kinds apart is left to the subscribers.
    forward(&ScoliosisPanel::designEdited, [bus](const BraceDesign& design, bool commit) {
        bus->publish(ScoliosisDesignEditEvent {design, commit});
    });
    forward(&ScoliosisPanel::previewOptionsChanged, [bus](int colorMode, bool showScan, bool showFeatures) {
        bus->publish(ScoliosisPreviewOptionsEvent {colorMode, showScan, showFeatures});
    });
    // Unlike the landmark pick, this has no test on the index: even a negative one makes the
    // scoliosis tool active before the request is published.
    forward(&ScoliosisPanel::padPlaceRequested, [bus](int padIndex) {
        bus->publish(ActiveToolChangedEvent {kScoliosisToolId});
        bus->publish(ScoliosisPadPlaceRequestedEvent {padIndex});
    });
    // Reports a choice made in the panel. The opposite direction uses a different event,
    // ScoliosisPadSelectedEvent, which sets the panel's pad; keeping the two apart stops a
    // selection from arriving back as if the handler had made it.
    forward(&ScoliosisPanel::padSelectionChanged,
        [bus](int padIndex) { bus->publish(ScoliosisPadUserSelectedEvent {padIndex}); });
    forward(&ScoliosisPanel::sectionRequested,
        [bus](int level) { bus->publish(ScoliosisSectionRequestedEvent {level}); });
    forward(&ScoliosisPanel::templateSaveRequested, [bus](const QString& name) {
        bus->publish(ScoliosisTemplateSaveRequestedEvent {name.toStdString()});
    });
    forward(&ScoliosisPanel::templateDeleteRequested, [bus](const QString& name) {
        bus->publish(ScoliosisTemplateDeleteRequestedEvent {name.toStdString()});
    });
    forward(
        &ScoliosisPanel::buildShellRequested, [bus] { bus->publish(ScoliosisShellBuildRequestedEvent {}); });
}

// Forwards the visit requests, each of which carries the key given by the panel. Save adds a note,
// while compare and delete add the id of a visit. The key and the second string are both plain
// text, so their order in the event initialisers matters and the compiler would not notice a swap.
void connectScoliosisVisitRequests(ScoliosisPanel* panel, EventBus* bus, QObject* context)
{
    using namespace scoliosis;
    QObject::connect(panel, &ScoliosisPanel::visitListRequested, context,
        [bus](const QString& key) { bus->publish(ScoliosisVisitListRequestedEvent {key.toStdString()}); });
    QObject::connect(
        panel, &ScoliosisPanel::visitSaveRequested, context, [bus](const QString& key, const QString& note) {
            bus->publish(ScoliosisVisitSaveRequestedEvent {key.toStdString(), note.toStdString()});
        });
    QObject::connect(
        panel, &ScoliosisPanel::visitCompareRequested, context, [bus](const QString& key, const QString& id) {
            bus->publish(ScoliosisVisitCompareRequestedEvent {key.toStdString(), id.toStdString()});
        });
    QObject::connect(
        panel, &ScoliosisPanel::visitDeleteRequested, context, [bus](const QString& key, const QString& id) {
            bus->publish(ScoliosisVisitDeleteRequestedEvent {key.toStdString(), id.toStdString()});
        });
}

/// The save dialog proposing the translated `nameKey` (with the training
/// prefix in a training case) in the dialog's default folder; empty when cancelled.
QString askScoliosisSavePath(const QPointer<WorkspaceTemplate>& parent, const char* titleKey,
    const char* nameKey, const QString& filter)
{
    // The texts are translated when the dialog opens, so they follow the language of that moment.
    // If the workspace is already gone, `parent` yields null and the dialog is asked for without a
    // parent.
    return ortivex::ui::DialogProvider::instance().getSaveFileName(
        parent.data(), Lang::tr(titleKey), trainingPrefixedName(Lang::tr(nameKey)), filter);
}

/// The brace export: its file is written as named, no extension is added.
void connectScoliosisBraceExport(
    ScoliosisPanel* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    // The workspace is captured as a QPointer because the signal can fire long after binding; a
    // raw pointer could dangle by then.
    QObject::connect(
        panel, &ScoliosisPanel::exportStlRequested, context, [bus, parent = QPointer(workspace)] {
            const QString path = askScoliosisSavePath(
                parent, "scs_export_tlso_title", "scg_file_brace", QStringLiteral("STL (*.stl)"));
            // An empty path means the dialog was cancelled, so no export event goes out and the
            // handler never learns of the attempt.
            if (!path.isEmpty())
                bus->publish(scoliosis::ScoliosisExportRequestedEvent {path.toStdString()});
        });
}

/// The mould export and the design file's save and open, each after its dialog.
void connectScoliosisFileRequests(
    ScoliosisPanel* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    using namespace scoliosis;
    // One guarded pointer is copied into all three handlers below, so each sees null once the
    // workspace is destroyed.
    const QPointer<WorkspaceTemplate> parent(workspace);
    QObject::connect(panel, &ScoliosisPanel::exportMouldRequested, context, [bus, parent] {
        QString path = askScoliosisSavePath(
            parent, "scs_mould_export_title", "scg_file_mould", QStringLiteral("STL (*.stl)"));
        // Has to come before the suffix step: a cancelled dialog's empty path would otherwise
        // become \".stl\" and be exported.
        if (path.isEmpty())
            return;
        // The test ignores case, so \"mould.STL\" stays as it is, \"mould\" becomes \"mould.stl\"
        // and \"mould.obj\" becomes \"mould.obj.stl\". The name can therefore differ from the one
        // the dialog returned.
        if (!path.endsWith(QLatin1String(".stl"), Qt::CaseInsensitive))
            path += QLatin1String(".stl");
        bus->publish(ScoliosisMouldExportRequestedEvent {path.toStdString()});
    });
    // The path is published just as the dialog returned it; no suffix is added here, unlike in the
    // mould export above.
    QObject::connect(panel, &ScoliosisPanel::exportDesignFileRequested, context, [bus, parent] {
        const QString path = askScoliosisSavePath(
            parent, "scs_design_file_save_title", "scg_file_design", Lang::tr("scs_design_file_filter"));
        if (!path.isEmpty())
            bus->publish(ScoliosisDesignFileExportRequestedEvent {path.toStdString()});
    });
    // The empty third argument means that no start folder or file is proposed for opening.
    QObject::connect(panel, &ScoliosisPanel::importDesignFileRequested, context, [bus, parent] {
        const QString path = ortivex::ui::DialogProvider::instance().getOpenFileName(parent.data(),
            Lang::tr("scs_design_file_open_title"), QString(), Lang::tr("scs_design_file_filter"));
        if (!path.isEmpty())
            bus->publish(ScoliosisDesignFileImportRequestedEvent {path.toStdString()});
    });
}

/// Step id to control for the scoliosis flows; a step of the first-case flow
/// wins over the same step of the general flow.
std::shared_ptr<const ScoliosisTutorialTargets> buildScoliosisTutorialTargets()
{
    auto targets = std::make_shared<ScoliosisTutorialTargets>();
    const auto& list = scoliosisReportHooks().listTutorialSteps;
    // Without the hook the map stays empty but is never null, so the tutorial subscription can
    // search it without a test and simply finds nothing.
    if (!list)
        return targets;
    // The order decides the winner, because a later assignment overwrites an earlier one. If both
    // flows hold step \"a\", with selectors \"x\" and then \"y\", the map ends with \"y\".
    for (const char* flowId : {"scoliosis-flow", "scoliosis-first-case-flow"}) {
        for (const ScoliosisTutorialStep& step : list(flowId)) {
            // Steps without a selector are skipped, so an empty one in the second flow does not
            // erase the target the first flow gave the same step.
            if (!step.targetSelector.empty())
                (*targets)[step.stepId] = QString::fromStdString(step.targetSelector);
        }
    }
    // Handed out as pointer to const: the map is complete at this point and is only read
    // afterwards.
    return targets;
}

// Converts an outline to Qt points one for one, first coordinate to x and second to y, keeping
// their order. An empty outline gives an empty vector.
std::vector<QPointF> scoliosisOutlinePoints(const std::vector<std::array<double, 2>>& outline)
{
    std::vector<QPointF> points;
    points.reserve(outline.size());
    for (const auto& p : outline)
        points.emplace_back(p[0], p[1]);
    return points;
}

/// Subscriptions 1 to 17: the handler's states, each into its panel setter.
void subscribeScoliosisStates(EventBus& bus, const QPointer<ScoliosisPanel>& panel,
    const std::function<void(const scoliosis::ScoliosisExportedEvent&)>& onExported)
{
    using namespace scoliosis;
    // Captures nothing, so handlers can take it by value and go on using it after this function
    // has returned.
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    // The placed flags are copied into a QList<bool> in their order, so position i in the panel's
    // list is still landmark i of the event.
    subscribeGuardedPanelUpdate<ScoliosisLandmarkStateEvent>(
        bus, panel, [text](ScoliosisPanel& p, const auto& e) {
            p.setLandmarkState(QList<bool>(e.placed.begin(), e.placed.end()), e.canAlign, e.aligned,
                e.estimated, text(e.message));
        });
    subscribeGuardedPanelUpdate<ScoliosisVisitStateEvent>(
        bus, panel, [text](ScoliosisPanel& p, const auto& e) {
            p.setVisits(text(e.patientKey), e.visits, text(e.comparedVisitId), text(e.message));
        });
    subscribeGuardedPanelUpdate<ScoliosisManufacturingPlanEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) { p.setManufacturingPlan(e.mould); });
    // The report after an export needs no panel: it runs whatever became of it.
    bus.subscribe<ScoliosisExportedEvent>([onExported](ScoliosisExportedEvent& e) { onExported(e); },
        EventBus::SubscriptionLifetime::Workspace);
    subscribeGuardedPanelUpdate<ScoliosisDesignBusyEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) { p.setDesignBusy(e.busy); });
    subscribeGuardedPanelUpdate<ScoliosisActiveLandmarkEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) { p.setActiveLandmark(e.index); });
    // One event covers two depths of clearing: with `analysisOnly` set just the analysis goes,
    // otherwise the whole case is cleared.
    subscribeGuardedPanelUpdate<ScoliosisCaseClearedEvent>(bus, panel,
        [](ScoliosisPanel& p, const auto& e) { e.analysisOnly ? p.clearAnalysis() : p.clearCase(); });
    subscribeGuardedPanelUpdate<ScoliosisTrunkCropSuggestedEvent>(bus, panel, [](ScoliosisPanel& p, const auto& e) {
        p.setTrunkCropSuggestion(e.ready, e.params, e.armsFound);
    });
    subscribeGuardedPanelUpdate<ScoliosisAlignedEvent>(bus, panel,
        [](ScoliosisPanel& p, const auto& e) { p.setAlignmentResult(e.ok, e.obliquityDeg, e.tiltDeg); });
    subscribeGuardedPanelUpdate<ScoliosisAnalysisReadyEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) {
            p.setAnalysis(e.clinical, e.surface, e.curves, e.treatment);
        });
    // The setter takes a long run of positional arguments, several of them numbers or flags that
    // convert into one another. Adding or moving one has to be done in the setter and here
    // together, since a swap could still compile.
    subscribeGuardedPanelUpdate<ScoliosisDesignChangedEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) {
            p.setDesign(e.design, e.padHeights, e.strapLevels, e.holeCount, e.strapSlotCount,
                e.deepestPressureMm, e.widestReliefMm, e.openAreaRatio, e.designReady, e.shellStale);
        });
    subscribeGuardedPanelUpdate<ScoliosisMapDataEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) { p.setMapData(e.data); });
    subscribeGuardedPanelUpdate<ScoliosisSectionReadyEvent>(bus, panel, [](ScoliosisPanel& p, const auto& e) {
        p.setSection(e.level, scoliosisOutlinePoints(e.scanOutline),
            scoliosisOutlinePoints(e.rectifiedOutline), e.z, e.rotationDeg);
    });
    // The panel receives the complete list on each event, rebuilt from scratch, so a deleted
    // template disappears without a separate removal step. An empty event gives an empty list.
    subscribeGuardedPanelUpdate<ScoliosisTemplateListEvent>(
        bus, panel, [text](ScoliosisPanel& p, const auto& e) {
            QStringList names;
            names.reserve(static_cast<qsizetype>(e.names.size()));
            for (const std::string& name : e.names)
                names.append(text(name));
            p.setUserTemplates(names);
        });
    // Brace and mould exports are blocked by separate flags, so one can stay available while the
    // other is not.
    subscribeGuardedPanelUpdate<ScoliosisValidationEvent>(bus, panel, [](ScoliosisPanel& p, const auto& e) {
        p.setValidation(e.items, e.braceExportBlocked, e.mouldExportBlocked);
    });
    subscribeGuardedPanelUpdate<ScoliosisPadSelectedEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) { p.setSelectedPad(e.padIndex); });
    // Only these five metrics are unpacked for the panel; a further one would need both the setter
    // and this call extended.
    subscribeGuardedPanelUpdate<ScoliosisBraceMetricsReadyEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) {
            const BraceMetrics& m = e.metrics;
            p.setBraceMetrics(m.watertight, m.areaCm2, m.weightG, m.heightMm, m.maxGirthMm);
        });
    subscribeGuardedPanelUpdate<ScoliosisShellBusyEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) { p.setShellBusy(e.busy); });
}

/// Subscriptions 18 to 21: tutorial targets, report data, page status and mesh info.
void subscribeScoliosisReportAndStatus(EventBus& bus, const QPointer<ScoliosisPanel>& panel,
    std::shared_ptr<const ScoliosisTutorialTargets> targets,
    const std::shared_ptr<ScoliosisReportState>& report)
{
    using namespace scoliosis;
    // The handler shares ownership of the map, which keeps it alive after binding ends. Steps not
    // found in it, such as those of other tutorials, are ignored.
    subscribeGuardedPanelUpdate<TutorialStepActivatedEvent>(
        bus, panel, [targets = std::move(targets)](ScoliosisPanel& p, const auto& e) {
            const auto found = targets->find(e.stepId);
            if (found != targets->end())
                p.ensureTutorialTargetVisible(found->second);
        });
    // Stores the data for the report flow instead of touching the panel. The flow clears this
    // field, publishes its data request and reads the field straight afterwards, so the answer has
    // to arrive within that publication; a later one would be missed by that run.
    bus.subscribe<ScoliosisReportDataReadyEvent>(
        [report](ScoliosisReportDataReadyEvent& e) { report->reportData = e.data; },
        EventBus::SubscriptionLifetime::Workspace);
    subscribeGuardedPanelUpdate<ScoliosisStepStatusEvent>(bus, panel, [](ScoliosisPanel& p, const auto& e) {
        p.setPageStatus(e.page, e.ok, QString::fromStdString(e.message));
    });
    subscribeGuardedPanelUpdate<ScoliosisMeshInfoEvent>(
        bus, panel, [](ScoliosisPanel& p, const auto& e) { p.setMeshInfo(QString::fromStdString(e.text)); });
}

} // namespace

QString trainingPrefixedName(const QString& name)
{
    // Checked on each call, so a name proposed after a training case starts or ends follows the
    // new state.
    if (!core::session::TrainingSession::isActive())
        return name;
    return Lang::tr("training_file_prefix") + name;
}

void ScoliosisConnectionBinder::bind(
    ScoliosisPanel* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    // Resolves the bus and the receiver in one step and is false when nothing can be wired. The
    // receiver governs only the Qt connections; destroying it does not end the bus subscriptions
    // made further down.
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    const QPointer<ScoliosisPanel> guarded(panel);
    const QPointer<WorkspaceTemplate> owner(workspace);
    // Shared by the report button and the follow-up to exports, so a patient record accepted in
    // one run prefills the dialog of the next, whichever way that run was started.
    const auto report = std::make_shared<ScoliosisReportState>();
    EventBus* resolved = wiring.bus;

    connectScoliosisRequests(panel, resolved, wiring.receiver);
    connectScoliosisBraceExport(panel, resolved, workspace, wiring.receiver);
    connectScoliosisVisitRequests(panel, resolved, wiring.receiver);
    connectScoliosisFileRequests(panel, resolved, workspace, wiring.receiver);
    QObject::connect(
        panel, &ScoliosisPanel::exportReportRequested, wiring.receiver, [resolved, guarded, owner, report] {
            // The flow runs modal dialogs: it keeps its state even if the
            // connection goes meanwhile.
            const std::shared_ptr<ScoliosisReportState> keep = report;
            // The empty string means that no path is preset, so the flow asks for one after the
            // patient record.
            runScoliosisReportFlow(resolved, guarded, owner, *keep, QString());
        });

    // A successful export is followed by its report, once the export's own
    // call stack has returned; a workspace gone by then takes the report with
    // it (the panel stands in for a missing workspace).
    const QPointer<QObject> reportContext(workspace ? static_cast<QObject*>(workspace) : panel);
    // The subscription keeps a copy of this lambda beyond the call to bind, hence the captures by
    // value: guarded pointers for the objects that may go, shared ownership for the report state.
    const auto reportAfterExport
        = [resolved, guarded, owner, report, reportContext](const scoliosis::ScoliosisExportedEvent& e) {
              // A failed export gets no report, and neither does one that finishes after the
              // context object has been destroyed.
              if (!e.ok || !reportContext)
                  return;
              // Worked out now because the event is only borrowed for the delivery. An export to
              // \"case.stl\" gives \"case\" plus the translated suffix, and the flow adds \".pdf\"
              // if that is still absent.
              const QString path = scoliosisReportPathBeside(QString::fromStdString(e.path));
              // The context argument matters: if that object is destroyed before the timer fires,
              // Qt drops the call and no dialog opens.
              QTimer::singleShot(0, reportContext.data(), [resolved, guarded, owner, report, path] {
                  const std::shared_ptr<ScoliosisReportState> keep = report;
                  runScoliosisReportFlow(resolved, guarded, owner, *keep, path);
              });
          };
    // Has to precede the publication at the end of this function, because the template list state
    // is subscribed here and an answer delivered inside that publication would otherwise find no
    // listener.
    subscribeScoliosisStates(*resolved, guarded, reportAfterExport);
    // The tutorial targets are built once, at this point. The step hook therefore has to be set
    // before binding; a later change to it does not reach this panel's map.
    subscribeScoliosisReportAndStatus(*resolved, guarded, buildScoliosisTutorialTargets(), report);
    // The clinic's saved templates belong in the design page's list from the
    // start, not only once the workflow reaches a design step.
    resolved->publish(scoliosis::ScoliosisTemplateListRequestedEvent {});
}

} // namespace infrastructure::connections
