/*
 * Builds the stack of tool panels and decides which of their pages are stacked, in what order and
 * in which theme. A table of builder functions creates the panels; each step wraps or replaces a
 * panel with a page, files it in m_pages under a string key and adds it to the stack. The table is
 * run in one go by the public constructor, or one entry per event loop turn for a Toolbox prepared
 * ahead, which create() completes and hands over. Later, setPageKeys() empties the stack and
 * refills it from m_pages by key, while showPage() remembers an index that has not been stacked
 * yet. Theming follows m_darkMode and is recorded on the page, so pages outside the stack can
 * catch up when they return.
 */
#include "ui/components/Toolbox.h"

#include "scene/Lang.h"
#include "scene/LangKeyRecorder.h"
#include "scene/SettingsStore.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/SoonWidget.h"
#include "ui/components/tools/AfoAlignTool.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/AnchorExtensionTool.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/FingerRotationTool.h"
#include "ui/components/tools/FlangeTool.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "ui/components/tools/HelmetAssemblyTool.h"
#include "ui/components/tools/HsdHingeTool.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "ui/components/tools/HsdLidTool.h"
#include "ui/components/tools/HelmetShellTool.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "ui/components/tools/HelmetZonesTool.h"
#include "ui/components/tools/HsdCranialTool.h"
#include "ui/components/tools/HsdFlattenTool.h"
#include "ui/components/tools/ImportTool.h"
#include "ui/components/tools/InsolesAlignTool.h"
#include "ui/components/tools/InsolesArchFillTool.h"
#include "ui/components/tools/InsolesMeasureTool.h"
#include "ui/components/tools/InsolesRegionSelectionTool.h"
#include "ui/components/tools/InsolesShellTool.h"
#include "ui/components/tools/LegEdgeCurlTool.h"
#include "ui/components/tools/LimbLengtheningTool.h"
#include "ui/components/tools/MoldTool.h"
#include "ui/components/tools/PalmarCutTool.h"
#include "ui/components/tools/RingTool.h"
#include "ui/components/tools/SculptTool.h"
#include "ui/components/tools/SelectionTool.h"
#include "ui/components/tools/SplintBridgeTool.h"
#include "ui/components/tools/SplintFlareTool.h"
#include "ui/components/tools/SplintGrowTool.h"
#include "ui/components/tools/SplintPatternTool.h"
#include "ui/components/tools/StrapSlotTool.h"
#include "ui/components/tools/ToeCapTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "viewport/StyleSheetUpdate.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace {

// This name does double duty: themePage() tells wrapped pages from placeholders by it, and the
// style sheets in stylePageFrame() spell it out as "QWidget#toolPage". A change here has to be
// made in those literals too.
const QString kPageName = QStringLiteral("toolPage");
// Also written out in the scroll area's style sheet in wrapToolPage(), and used by themePage() to
// find the way from a page to its panel.
const QString kScrollName = QStringLiteral("toolPageScroll");
// Fallback for a panel that reaches wrapToolPage() without an object name.
const QString kContentName = QStringLiteral("toolPageContent");
/// The theme a page was last styled for (bool), on the page itself.
const char* const kThemeProperty = "toolPageThemedDark";

// The seven placeholders are filled by one arg() call, so a colour put in for one is not searched
// for further markers. %1 serves both the pane and the selected tab, which makes the two look
// joined: #0f172a in the dark theme, #ffffff in the light one.
QString tabWidgetStyle(bool dark)
{
    // QLatin1String only points at the characters, which is enough here because string literals
    // live as long as the program.
    const auto pick = [dark](const char* d, const char* l) { return QLatin1String(dark ? d : l); };
    return QStringLiteral("QTabWidget::pane { background: %1; border: 1px solid %2; }"
                          "QTabBar::tab { background: %3; color: %4; border: 1px solid %2; padding: 6px 14px;"
                          " margin-right: 2px; border-top-left-radius: 4px; border-top-right-radius: 4px; }"
                          "QTabBar::tab:selected { background: %1; color: %5; border-bottom: 2px solid #3b82f6; }"
                          "QTabBar::tab:hover:!selected { background: %6; color: %7; }")
        .arg(pick("#0f172a", "#ffffff"), pick("#4a5568", "#e2e8f0"), pick("#1e293b", "#f1f5f9"),
             pick("#94a3b8", "#64748b"), pick("#f8fafc", "#1e293b"), pick("#253347", "#e2e8f0"),
             pick("#cbd5e1", "#475569"));
}

// These are the same background and text colours that tabWidgetStyle() gives the selected tab (%1
// and %5). Change them together, or a tab page no longer matches its tab.
QString tabPageStyle(bool dark)
{
    return dark ? QStringLiteral("background: #0f172a; color: #f8fafc;")
                : QStringLiteral("background: #ffffff; color: #1e293b;");
}

/// The common theme pass restyles every label; the head panels' callouts
/// (guide, warning, busy text) keep their own look in both themes, and the
/// photo capture's cards and lists take their own look of the theme.
void restoreCallouts(QWidget* panel, bool dark)
{
    // Each cast yields null for another panel type, so a panel without callouts passes through
    // untouched. The function has to run after the common theme pass, which would otherwise
    // overwrite what is set here.
    if (auto* align = qobject_cast<HeadAlignmentTool*>(panel))
        align->applyCalloutStyles();
    else if (auto* slicer = qobject_cast<HeadSlicerTool*>(panel))
        slicer->applyCalloutStyles();
    else if (auto* capture = qobject_cast<CranialPhotoCaptureTool*>(panel))
        capture->setDarkMode(dark);
    else if (auto* flare = qobject_cast<SplintFlareTool*>(panel))
        flare->applyCalloutStyles();
    else if (auto* strap = qobject_cast<StrapSlotTool*>(panel))
        strap->applyCalloutStyles();
    else if (auto* pattern = qobject_cast<SplintPatternTool*>(panel))
        pattern->applyCalloutStyles();
}

} // namespace

namespace {
/// The step name of a page without a panel ("tool_<key>"), for its placeholder.
QString placeholderTitle(const QString& key)
{
    // The key is kept in a named variable because constData() points into it during the lookup,
    // and the next line compares against it. For "hole" the lookup is "tool_hole"; if that same
    // text comes back, it counts as untranslated and the title is plain "hole".
    const QByteArray titleKey = "tool_" + key.toUtf8();
    const QString title = Lang::tr(titleKey.constData());
    return title == QString::fromUtf8(titleKey) ? key : title;
}

// Holds the one Toolbox that waits to be taken, or null. It is returned by reference so that
// callers can fill and clear the slot itself, and the QPointer goes null on its own if the host
// deletes its child first.
QPointer<Toolbox>& preparedToolbox()
{
    static QPointer<Toolbox> prepared;
    return prepared;
}
} // namespace

// Does nothing while a prepared Toolbox is already waiting, so repeated calls are cheap and the
// first host stays the owner until create() moves it elsewhere.
void Toolbox::prepareAhead(QWidget* host)
{
    QPointer<Toolbox>& prepared = preparedToolbox();
    if (prepared)
        return;
    // Passing false makes the constructor build just the first table entry; the others follow
    // through buildPreparedPageLater().
    prepared = new Toolbox(host, false);
    // An explicit hide() keeps the child hidden even when the host is shown later; it takes the
    // explicit show() in create() to undo it.
    prepared->hide();
    prepared->setDarkMode(false); // as a workspace themes a new one
    // A language change while this one waits drops it and prepares another
    // in the new language: its panels are not all built yet, and nothing of
    // it is on screen. Once taken, it follows the language (create).
    QPointer<Toolbox> self(prepared);
    // The host is guarded separately because the slot uses it after letting go of the Toolbox.
    QPointer<QWidget> owner(host);
    // The Toolbox is the context object, so the connection ends with it. The connection does
    // survive create(), but by then the slot no longer refers to this Toolbox and the check below
    // returns at once.
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, prepared, [self, owner] {
        if (!self || self != preparedToolbox())
            return;
        // The slot is cleared before prepareAhead() runs again: deleteLater() leaves the object
        // alive for now, so the QPointer would still be set and prepareAhead() would return
        // without building anything.
        preparedToolbox().clear();
        // Deletion is deferred because this code runs in a slot whose context is that very object.
        self->deleteLater();
        if (owner)
            prepareAhead(owner);
    });
    // One panel per turn of the event loop, so the page on screen keeps
    // answering while they are built.
    buildPreparedPageLater(prepared);
}

void Toolbox::buildPreparedPageLater(QPointer<Toolbox> toolbox)
{
    // A zero timer fires once the event loop gets its turn, and having the Toolbox as context
    // drops it if the Toolbox is destroyed. buildNextPage() stands last in the condition, so
    // nothing is built for a Toolbox that has been taken or replaced; its false result after the
    // last entry ends the chain.
    QTimer::singleShot(0, toolbox.data(), [toolbox] {
        // A Toolbox taken by create() meanwhile has built the rest itself.
        if (toolbox && toolbox == preparedToolbox() && toolbox->buildNextPage())
            buildPreparedPageLater(toolbox);
    });
}

bool Toolbox::isPrepared()
{
    // m_builtPages counts table entries that have been run, not pages, since one entry may
    // register several. The answer is false while entries remain, and again once create() has
    // emptied the slot.
    return preparedToolbox() && preparedToolbox()->m_builtPages >= pageBuilders().size();
}

// Hands over the waiting Toolbox if there is one and otherwise builds a complete one on the spot.
// Whatever the prepared one still lacks is built here before returning, so the caller gets the
// full set of panels either way.
Toolbox* Toolbox::create(QWidget* parent)
{
    QPointer<Toolbox>& prepared = preparedToolbox();
    if (!prepared)
        return new Toolbox(parent);
    Toolbox* toolbox = prepared.data();
    // Emptying the slot first marks the Toolbox as taken: a pending build timer stops, a language
    // change no longer discards it, and prepareAhead() can start another.
    prepared.clear();
    toolbox->buildRemainingPages();
    // This has to come after the remaining pages are built, because m_textKeys is complete only
    // then.
    paneltexts::followLanguage(toolbox, toolbox->m_textKeys);
    if (toolbox->currentIndex() < 0 && toolbox->count() > 0)
        toolbox->setCurrentIndex(0);
    // setParent() hides a widget even when it was visible before, so show() has to come after it.
    toolbox->setParent(parent);
    toolbox->show(); // a child shows with its parent once the layout takes it
    return toolbox;
}

Toolbox::Toolbox(QWidget* parent)
    : Toolbox(parent, true)
{
}

Toolbox::Toolbox(QWidget* parent, bool buildAllPages)
    : QStackedWidget(parent)
{
    // With all pages built the text keys are complete and language tracking can start here. In the
    // other mode it is left to create(), which runs it after the last panel exists.
    if (buildAllPages) {
        buildRemainingPages();
        paneltexts::followLanguage(this, m_textKeys);
    } else {
        buildNextPage();
    }
    if (count() > 0)
        setCurrentIndex(0);
}

// One entry per panel, in table order. The panels of the other rows join the
// table as they are built; until then their keys get a placeholder page in
// addPageForKey.
const std::vector<void (*)(Toolbox&)>& Toolbox::pageBuilders()
{
    // The table is created once and shared by all Toolbox objects. That works because the lambdas
    // capture nothing and keep their results in the Toolbox passed to them. An entry is the unit
    // of work for one event loop turn, so a slow panel is better given its own entry.
    static const std::vector<void (*)(Toolbox&)> builders {
        [](Toolbox& t) {
            // The Toolbox is the parent just for the start: QScrollArea::setWidget() in
            // wrapToolPage() takes the panel over. The member pointer stays valid as long as the
            // page does.
            t.m_importTool = new ImportTool(&t);
            // The object name is set before wrapToolPage(), which gives unnamed panels a generic
            // one. The same order is kept in the entries below.
            t.m_importTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.importPage"));
            t.registerPage(QStringLiteral("import"), t.wrapToolPage(t.m_importTool));
        },
        [](Toolbox& t) {
            t.m_ringTool = new RingTool(&t);
            t.m_ringTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.ringPage"));
            t.registerPage(QStringLiteral("ring"), t.wrapToolPage(t.m_ringTool));
        },
        [](Toolbox& t) {
            t.m_cropTool = new CropTool(&t);
            t.m_cropTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.cropPage"));
            t.registerPage(QStringLiteral("crop"), t.wrapToolPage(t.m_cropTool));
        },
        [](Toolbox& t) {
            // The alignment page holds the plain align panel and, below it and
            // hidden until setAfoAlignMode, the AFO alignment panel.
            t.m_alignTool = new AlignTool(&t);
            // A plain container lets two panels share one page and one key. For theming it is the
            // container that counts as the panel, so it gets the common pass and none of the
            // type-specific steps in themePage().
            auto* alignment = new QWidget(&t);
            auto* alignmentLayout = new QVBoxLayout(alignment);
            alignmentLayout->setContentsMargins(0, 0, 0, 0);
            alignmentLayout->setSpacing(0);
            alignmentLayout->addWidget(t.m_alignTool);
            t.m_afoAlignTool = new AfoAlignTool(alignment);
            alignmentLayout->addWidget(t.m_afoAlignTool);
            // Hidden explicitly, so that showing the page does not bring it up along with its
            // siblings.
            t.m_afoAlignTool->hide();
            alignment->setObjectName(QStringLiteral("tutorial.workspace.toolbox.afoAlignPage"));
            alignment->setProperty("tutorialId", QStringLiteral("tutorial.workspace.toolbox.alignPage"));
            t.registerPage(QStringLiteral("alignment"), t.wrapToolPage(alignment));
        },
        [](Toolbox& t) {
            t.m_sculptTool = new SculptTool(&t);
            t.m_sculptTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.sculptPage"));
            t.m_sculptTool->setStyleSheet(linkButtonStyle(false));
            t.registerPage(QStringLiteral("sculpt"), t.wrapToolPage(t.m_sculptTool));
        },
        [](Toolbox& t) {
            t.m_flangeTool = new FlangeTool(&t);
            t.registerPage(QStringLiteral("flange"), t.wrapToolPage(t.m_flangeTool));
        },
        [](Toolbox& t) {
            t.m_volumeTool = new VolumeTool(&t);
            t.m_volumeTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.volumePage"));
            t.registerPage(QStringLiteral("volume"), t.wrapToolPage(t.m_volumeTool));
            // A placeholder is registered without wrapToolPage() and so without a theme. It is
            // styled when setDarkMode() reaches it in the stack, or when themeIfStale() finds no
            // recorded theme.
            t.registerPage(
                QStringLiteral("hole"), new SoonWidget(placeholderTitle(QStringLiteral("hole")), &t));
        },
        [](Toolbox& t) {
            t.m_exportTool = new ExportTool(&t);
            t.m_exportTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.exportPage"));
            t.registerPage(QStringLiteral("export"), t.wrapToolPage(t.m_exportTool));
            t.registerPage(QStringLiteral("splint_cutting"),
                new SoonWidget(placeholderTitle(QStringLiteral("splint_cutting")), &t));
        },
        [](Toolbox& t) {
            t.m_headAlignmentTool = new HeadAlignmentTool(&t);
            t.m_headAlignmentTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.headAlignPage"));
            t.registerPage(QStringLiteral("head_align"), t.wrapToolPage(t.m_headAlignmentTool));
        },
        [](Toolbox& t) {
            t.m_headSlicerTool = new HeadSlicerTool(&t);
            t.m_headSlicerTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.headSlicerPage"));
            t.registerPage(QStringLiteral("head_slicer"), t.wrapToolPage(t.m_headSlicerTool));
        },
        [](Toolbox& t) {
            t.m_cranialPhotoCaptureTool = new CranialPhotoCaptureTool(&t);
            // The name the panel gave itself is saved as its tutorialId before the next statement
            // replaces it. In the opposite order both would hold the new name.
            t.m_cranialPhotoCaptureTool->setProperty("tutorialId", t.m_cranialPhotoCaptureTool->objectName());
            t.m_cranialPhotoCaptureTool->setObjectName(
                QStringLiteral("tutorial.workspace.toolbox.cranialCapturePage"));
            t.registerPage(QStringLiteral("cranial_capture"), t.wrapToolPage(t.m_cranialPhotoCaptureTool));
        },
        [](Toolbox& t) {
            // Built empty: its binder builds the comparison page when it binds the workspace.
            t.m_headCompareStepTool = new HeadCompareStepTool(&t);
            t.m_headCompareStepTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.headComparePage"));
            // Read by wrapToolPage() to drop the page margin from 8 to 0, so it has to be set
            // before that call.
            t.m_headCompareStepTool->setProperty("toolPageCompact", true);
            t.registerPage(QStringLiteral("head_compare"), t.wrapToolPage(t.m_headCompareStepTool));
        },
        [](Toolbox& t) {
            t.m_exportVTPTool = new ExportVTPTool(&t);
            t.registerPage(QStringLiteral("export_vtp"), t.wrapToolPage(t.m_exportVTPTool));
            t.m_regionSelectionTool = new RegionSelectionTool(&t);
            t.registerPage(QStringLiteral("region_selection"), t.wrapToolPage(t.m_regionSelectionTool));
            t.m_selectionTool = new SelectionTool(&t);
            t.registerPage(QStringLiteral("selection"), t.wrapToolPage(t.m_selectionTool));
        },
        [](Toolbox& t) {
            t.m_hsdHingeTool = new HsdHingeTool(&t);
            t.registerPage(QStringLiteral("hsd_hinge"), t.wrapToolPage(t.m_hsdHingeTool));
            t.m_hsdHoleTool = new HsdHoleTool(&t);
            t.m_hsdHoleTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.hsdHolePage"));
            t.registerPage(QStringLiteral("hsd_hole"), t.wrapToolPage(t.m_hsdHoleTool));
            t.m_hsdLidTool = new HsdLidTool(&t);
            t.registerPage(QStringLiteral("hsd_lid"), t.wrapToolPage(t.m_hsdLidTool));
        },
        [](Toolbox& t) {
            t.m_hsdFlattenTool = new HsdFlattenTool(&t);
            t.registerPage(QStringLiteral("hsd_flatten"), t.wrapToolPage(t.m_hsdFlattenTool));
        },
        [](Toolbox& t) {
            t.m_hsdCranialTool = new HsdCranialTool(&t);
            t.registerPage(QStringLiteral("hsd_cranial"), t.wrapToolPage(t.m_hsdCranialTool));
        },
        [](Toolbox& t) {
            t.m_helmetZonesTool = new HelmetZonesTool(&t);
            t.registerPage(QStringLiteral("hsd_zones"), t.wrapToolPage(t.m_helmetZonesTool));
        },
        [](Toolbox& t) {
            t.m_helmetShellTool = new HelmetShellTool(&t);
            t.registerPage(QStringLiteral("hsd_shell"), t.wrapToolPage(t.m_helmetShellTool));
        },
        [](Toolbox& t) {
            t.m_helmetAssemblyTool = new HelmetAssemblyTool(&t);
            t.registerPage(QStringLiteral("hsd_assembly"), t.wrapToolPage(t.m_helmetAssemblyTool));
        },
        [](Toolbox& t) {
            t.m_helmetValidateExportTool = new HelmetValidateExportTool(&t);
            t.registerPage(QStringLiteral("hsd_validate_export"), t.wrapToolPage(t.m_helmetValidateExportTool));
            t.m_helmetValidateExportTool->setDarkMode(t.m_darkMode); // after the framing theme pass
        },
        [](Toolbox& t) {
            t.m_moldTool = new MoldTool(&t);
            t.m_moldTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.moldPage"));
            t.registerPage(QStringLiteral("mold"), t.wrapToolPage(t.m_moldTool));
            t.m_toeCapTool = new ToeCapTool(&t);
            t.m_toeCapTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.toeCapPage"));
            t.registerPage(QStringLiteral("toe_cap"), t.wrapToolPage(t.m_toeCapTool));
            t.m_anchorExtensionTool = new AnchorExtensionTool(&t);
            t.m_anchorExtensionTool->setObjectName(
                QStringLiteral("tutorial.workspace.toolbox.anchorExtensionPage"));
            t.registerPage(QStringLiteral("anchor_extension"), t.wrapToolPage(t.m_anchorExtensionTool));
        },
        [](Toolbox& t) {
            t.m_insolesAlignTool = new InsolesAlignTool(&t);
            t.m_insolesAlignTool->setProperty("tutorialId", QStringLiteral("tutorial.workspace.toolbox.insolesAlignPage"));
            t.registerPage(QStringLiteral("insoles_align"), t.wrapToolPage(t.m_insolesAlignTool));
            t.m_insolesArchFillTool = new InsolesArchFillTool(&t);
            t.m_insolesArchFillTool->setProperty("tutorialId",
                                                 QStringLiteral("tutorial.workspace.toolbox.insolesArchFillPage"));
            t.registerPage(QStringLiteral("insoles_arch_fill"), t.wrapToolPage(t.m_insolesArchFillTool));
        },
        [](Toolbox& t) {
            t.m_insolesMeasureTool = new InsolesMeasureTool(&t);
            t.registerPage(QStringLiteral("insoles_measure"), t.wrapToolPage(t.m_insolesMeasureTool));
            t.m_insolesRegionSelectionTool = new InsolesRegionSelectionTool(&t);
            t.registerPage(QStringLiteral("insoles_region"), t.wrapToolPage(t.m_insolesRegionSelectionTool));
            t.m_insolesShellTool = new InsolesShellTool(&t);
            t.m_insolesShellTool->setObjectName(
                QStringLiteral("tutorial.workspace.toolbox.insolesShellPage"));
            t.registerPage(QStringLiteral("insoles_shell"), t.wrapToolPage(t.m_insolesShellTool));
        },
        [](Toolbox& t) {
            t.m_legEdgeCurlTool = new LegEdgeCurlTool(&t);
            t.m_legEdgeCurlTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.legEdgeCurlPage"));
            t.registerPage(QStringLiteral("leg_edge_curl"), t.wrapToolPage(t.m_legEdgeCurlTool));
            t.m_limbLengtheningTool = new LimbLengtheningTool(&t);
            t.m_limbLengtheningTool->setObjectName(
                QStringLiteral("tutorial.workspace.toolbox.limbLengtheningPage"));
            t.registerPage(QStringLiteral("limb_lengthening"), t.wrapToolPage(t.m_limbLengtheningTool));
        },
        [](Toolbox& t) {
            t.m_palmarCutTool = new PalmarCutTool(&t);
            t.m_palmarCutTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.palmarCutPage"));
            t.registerPage(QStringLiteral("palmar_cut"), t.wrapToolPage(t.m_palmarCutTool));
            t.m_splintGrowTool = new SplintGrowTool(&t);
            t.m_splintGrowTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.splintGrowPage"));
            t.m_splintGrowTool->setProperty("toolPageHideTitle", true);
            t.registerPage(QStringLiteral("splint_grow"), t.wrapToolPage(t.m_splintGrowTool));
            t.m_splintBridgeTool = new SplintBridgeTool(&t);
            t.m_splintBridgeTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.splintBridgePage"));
            t.registerPage(QStringLiteral("splint_bridge"), t.wrapToolPage(t.m_splintBridgeTool));
        },
        [](Toolbox& t) {
            t.m_fingerRotationTool = new FingerRotationTool(&t);
            t.m_fingerRotationTool->setObjectName(
                QStringLiteral("tutorial.workspace.toolbox.fingerRotationPage"));
            t.registerPage(QStringLiteral("finger_rotation"), t.wrapToolPage(t.m_fingerRotationTool));
            t.m_splintFlareTool = new SplintFlareTool(&t);
            t.m_splintFlareTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.splintFlarePage"));
            t.m_splintFlareTool->setProperty("toolPageHideTitle", true);
            t.registerPage(QStringLiteral("splint_flare"), t.wrapToolPage(t.m_splintFlareTool));
        },
        [](Toolbox& t) {
            t.m_strapSlotTool = new StrapSlotTool(&t);
            t.m_strapSlotTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.strapSlotPage"));
            t.m_strapSlotTool->setProperty("toolPageHideTitle", true);
            t.registerPage(QStringLiteral("strap_slot"), t.wrapToolPage(t.m_strapSlotTool));
            t.m_splintPatternTool = new SplintPatternTool(&t);
            t.m_splintPatternTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.splintPatternPage"));
            t.m_splintPatternTool->setProperty("toolPageHideTitle", true);
            t.registerPage(QStringLiteral("splint_pattern"), t.wrapToolPage(t.m_splintPatternTool));
        },
    };
    return builders;
}

// Runs the next table entry and tells whether more are left. The call that runs the last entry
// therefore already returns false, as does any call after it, and a loop on the result builds
// everything without an extra round.
bool Toolbox::buildNextPage()
{
    const auto& builders = pageBuilders();
    if (m_builtPages >= builders.size())
        return false;
    // The recorder has to exist before the builder runs, because the panels look up their texts
    // while they are being constructed.
    const Lang::KeyRecorder recorder; // the keys of the panel's texts, for its retranslation
    // The counter moves on before the builder is entered, so a nested call would go on to the next
    // entry instead of building the same panels twice.
    builders[m_builtPages++](*this);
    m_textKeys.unite(recorder.keys());
    return m_builtPages < builders.size();
}

void Toolbox::buildRemainingPages()
{
    // Continues from m_builtPages, so it completes a partly built Toolbox and does nothing on a
    // finished one.
    while (buildNextPage()) { }
}

// The page goes into both the map and the stack. The map entry is what lets setPageKeys() empty
// the stack and still find the page later, so a key must belong to one page; a second insert would
// replace the first.
void Toolbox::registerPage(const QString& key, QWidget* page)
{
    m_pages.insert(key, page);
    addWidget(page);
}

// Nests the panel in a scroll area inside a named page, and returns the page for registerPage().
// The panel's object name and its toolPageCompact property must be set beforehand, since they are
// read here and not again.
QWidget* Toolbox::wrapToolPage(QWidget* panel)
{
    auto* page = new QWidget(this);
    page->setObjectName(kPageName);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A property that was never set reads as false, which gives the normal margin of 8.
    const int margin = panel->property("toolPageCompact").toBool() ? 0 : 8;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);

    panel->setProperty("toolPageContent", true);
    if (panel->objectName().isEmpty())
        panel->setObjectName(kContentName);
    // The panel is see-through so that the background set on the page by stylePageFrame() shows
    // behind it.
    panel->setStyleSheet(QStringLiteral("QWidget { background-color: transparent; }"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(kScrollName);
    // The panel is stretched to the viewport and scrolls vertically when it needs more height.
    // With the horizontal bar switched off, a panel whose minimum width exceeds the viewport is
    // cut off at the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Selecting by object name keeps this rule off scroll areas that a panel contains itself.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#toolPageScroll { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(panel);
    layout->addWidget(scroll);

    // Theming comes last because themePage() relies on the page name, the scroll area and the
    // panel being in place.
    themePage(page, m_darkMode);
    return page;
}

// Replaces the contents of the stack with the pages for these keys, in their order. The first page
// is added at once so there is something to show; the others follow one per event loop turn. An
// empty list leaves the stack empty.
void Toolbox::setPageKeys(const QStringList& keys)
{
    m_pendingIndex = -1;
    // Makes additions still queued from an earlier call stale. If that call queued its rest with
    // generation 4 and this one raises the counter to 5, addPendingPages() sees 4 != 5 and stops,
    // so old pages do not mix with new ones.
    ++m_generation;
    m_pageKeys = keys;
    // The pages are collected before any is removed, because each removal shifts the indices of
    // those behind it.
    QList<QWidget*> stacked;
    for (int i = 0; i < count(); ++i)
        stacked << widget(i);
    for (QWidget* page : stacked)
        removeWidget(page); // stays alive, owned by the Toolbox
    if (keys.isEmpty())
        return;
    addPageForKey(keys.first());
    if (keys.size() > 1) {
        const int generation = m_generation;
        const QStringList rest = keys.mid(1);
        // The keys and the generation are captured by value, as the timer fires after this
        // function has returned; m_generation itself may have moved on by then.
        QTimer::singleShot(0, this, [this, rest, generation] { addPendingPages(rest, generation); });
    }
    if (count() > 0)
        setCurrentIndex(0);
}

void Toolbox::addPageForKey(const QString& key)
{
    QWidget* page = m_pages.value(key);
    // An unknown key gets a placeholder, which is stored under that key so that later calls reuse
    // it instead of creating another.
    if (!page) {
        page = new SoonWidget(placeholderTitle(key), this);
        m_pages.insert(key, page);
    }
    addWidget(page);
    // A page built or last themed while another theme held (built ahead, or
    // out of the stack when the theme changed) takes the current one now.
    themeIfStale(page);
}

// Adds one page and queues itself for the rest. The generation check is repeated on each turn,
// since setPageKeys() may run between two of them.
void Toolbox::addPendingPages(QStringList keys, int generation)
{
    if (keys.isEmpty() || generation != m_generation)
        return;
    addPageForKey(keys.takeFirst());
    // Carries out a showPage() request that came too early. With one page stacked and index 3
    // requested, three more turns bring the count to 4, and the page is shown on the third.
    if (m_pendingIndex >= 0 && m_pendingIndex < count())
        showPage(m_pendingIndex);
    if (!keys.isEmpty())
        QTimer::singleShot(0, this, [this, keys, generation] { addPendingPages(keys, generation); });
}

// Negative indices are ignored. An index past the end is remembered, with the latest request
// replacing an earlier one, and the current page stays until that index exists.
void Toolbox::showPage(int index)
{
    if (index < 0)
        return;
    if (index >= count()) {
        m_pendingIndex = index;
        return;
    }
    // A direct switch cancels an older waiting request, which would otherwise pull the user away
    // from this page once its index is filled.
    m_pendingIndex = -1;
    setCurrentIndex(index);
    QWidget* page = widget(index);
    // setCurrentIndex() does nothing when the index is already current, so the page is made
    // visible and repainted explicitly.
    page->setVisible(true);
    page->update();
    // The ring panel is asked for its state on each showing, including when its page was already
    // the current one. The page is compared by pointer, since its index depends on the key list.
    if (m_ringTool && page == m_pages.value(QStringLiteral("ring")))
        m_ringTool->requestRingUiState(true);
}

void Toolbox::setFullPageMode(bool fullPage)
{
    if (fullPage == m_fullPageMode)
        return;
    m_fullPageMode = fullPage;
    // Just the frame depends on this mode, so the panels are not put through the whole theme pass
    // again.
    for (int i = 0; i < count(); ++i)
        stylePageFrame(widget(i), m_darkMode);
}

void Toolbox::setAfoAlignMode(bool afo)
{
    // The two panels are switched as a pair, so one of them is visible at a time. The pointers are
    // tested because the alignment entry may not have been run yet.
    if (m_alignTool)
        m_alignTool->setVisible(!afo);
    if (m_afoAlignTool)
        m_afoAlignTool->setVisible(afo);
}

void Toolbox::resubscribeRingTool()
{
    if (m_ringTool)
        m_ringTool->subscribeToEvents();
}

void Toolbox::setDarkMode(bool enabled)
{
    // Stored before anything is styled, because pages built later and themeIfStale() go by this
    // value. The loop covers just the stacked pages; those outside are themed when addPageForKey()
    // brings them back.
    m_darkMode = enabled;
    for (int i = 0; i < count(); ++i)
        themePage(widget(i), enabled);
    updateStyleSheet(this, toolStackStyle(enabled));
}

// The order of the steps matters: frame first, then the common pass over the panel, then the
// panel's own colours, and the callouts last. The later steps put back what the common pass paints
// over.
void Toolbox::themePage(QWidget* page, bool dark)
{
    // Recorded before the early returns, so placeholders also count as themed and themeIfStale()
    // can skip them next time.
    page->setProperty(kThemeProperty, dark);
    if (page->objectName() != kPageName) {
        applyToolPageTheme(page, dark); // placeholder pages
        return;
    }
    stylePageFrame(page, dark);
    // Searching direct children only finds the scroll area made by wrapToolPage() and not one
    // deeper inside the panel.
    auto* scroll = page->findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly);
    QWidget* panel = scroll ? scroll->widget() : nullptr;
    if (!panel)
        return;
    // The comparison panel themes itself; the others take the common pass.
    if (auto* compare = qobject_cast<HeadCompareStepTool*>(panel))
        compare->setDarkMode(dark);
    else
        applyToolPanelTheme(panel, dark);
    if (auto* flange = qobject_cast<FlangeTool*>(panel))
        flange->setDarkMode(dark); // its region selector paints its own colours
    if (auto* gate = qobject_cast<HelmetValidateExportTool*>(panel))
        gate->setDarkMode(dark); // its result card and values keep their own colours
    if (auto* slicer = qobject_cast<HeadSlicerTool*>(panel))
        slicer->setDarkMode(dark); // its tables keep their own colours
    if (auto* ring = qobject_cast<RingTool*>(panel))
        ring->setDarkMode(dark); // its ring table is no white block in the dark theme
    if (auto* import = qobject_cast<ImportTool*>(panel))
        import->setDarkMode(dark); // its muted unit toggle
    restoreCallouts(panel, dark);
}

void Toolbox::themeIfStale(QWidget* page)
{
    // No recorded value means the page was never themed, as with a fresh placeholder. A page last
    // styled dark while m_darkMode is false is restyled, and a matching one is left alone, which
    // saves a full pass on each change of keys.
    const QVariant themed = page->property(kThemeProperty);
    if (!themed.isValid() || themed.toBool() != m_darkMode)
        themePage(page, m_darkMode);
}

void Toolbox::stylePageFrame(QWidget* page, bool dark) const
{
    if (!page)
        return;
    // Full page mode takes precedence over the theme and lets the background behind the page show
    // through. The #toolPage selector limits these rules to the page, so its child widgets do not
    // inherit a background from them.
    if (m_fullPageMode)
        updateStyleSheet(page, QStringLiteral("QWidget#toolPage { background: transparent; }"));
    else if (dark)
        updateStyleSheet(page, QStringLiteral("QWidget#toolPage { background: #0f172a; }"));
    else
        updateStyleSheet(page, QStringLiteral("QWidget#toolPage { background-color: #ffffff; }"));
    const QString tabs = tabWidgetStyle(dark);
    const QString tabPage = tabPageStyle(dark);
    // The search is recursive and so reaches tab widgets nested inside the panel. Their pages are
    // styled one by one, as the tab widget's sheet covers just the pane and the tab bar.
    for (QTabWidget* tabWidget : page->findChildren<QTabWidget*>()) {
        updateStyleSheet(tabWidget, tabs);
        for (int i = 0; i < tabWidget->count(); ++i)
            updateStyleSheet(tabWidget->widget(i), tabPage);
    }
}
