#include "ui/components/Toolbox.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/SoonWidget.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/FlangeTool.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "ui/components/tools/ImportTool.h"
#include "ui/components/tools/RingTool.h"
#include "ui/components/tools/SculptTool.h"
#include "ui/components/tools/SelectionTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "viewport/StyleSheetUpdate.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kPageName = QStringLiteral("toolPage");
const QString kScrollName = QStringLiteral("toolPageScroll");
const QString kContentName = QStringLiteral("toolPageContent");

QString tabWidgetStyle(bool dark)
{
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

QString tabPageStyle(bool dark)
{
    return dark ? QStringLiteral("background: #0f172a; color: #f8fafc;")
                : QStringLiteral("background: #ffffff; color: #1e293b;");
}

/// The common theme pass restyles every label; the head panels' callouts
/// (guide, warning, busy text) keep their own look in both themes.
void restoreCallouts(QWidget* panel)
{
    if (auto* align = qobject_cast<HeadAlignmentTool*>(panel))
        align->applyCalloutStyles();
    else if (auto* slicer = qobject_cast<HeadSlicerTool*>(panel))
        slicer->applyCalloutStyles();
    else if (auto* capture = qobject_cast<CranialPhotoCaptureTool*>(panel))
        capture->restoreListStyles();
}

} // namespace

namespace {
/// The step name of a page without a panel ("tool_<key>"), for its placeholder.
QString placeholderTitle(const QString& key)
{
    const QByteArray titleKey = "tool_" + key.toUtf8();
    const QString title = Lang::tr(titleKey.constData());
    return title == QString::fromUtf8(titleKey) ? key : title;
}

QPointer<Toolbox>& preparedToolbox()
{
    static QPointer<Toolbox> prepared;
    return prepared;
}
} // namespace

void Toolbox::prepareAhead(QWidget* host)
{
    QPointer<Toolbox>& prepared = preparedToolbox();
    if (prepared)
        return;
    prepared = new Toolbox(host);
    prepared->hide();
    prepared->setDarkMode(false); // as a workspace themes a new one
}

Toolbox* Toolbox::create(QWidget* parent)
{
    QPointer<Toolbox>& prepared = preparedToolbox();
    if (!prepared)
        return new Toolbox(parent);
    Toolbox* toolbox = prepared.data();
    prepared.clear();
    toolbox->setParent(parent);
    toolbox->show(); // a child shows with its parent once the layout takes it
    return toolbox;
}

Toolbox::Toolbox(QWidget* parent)
    : QStackedWidget(parent)
{
    createPages();
    if (count() > 0)
        setCurrentIndex(0);
}

void Toolbox::createPages()
{
    // Table order. The panels of the other rows join the table as they are
    // built; until then their keys get a placeholder page in addPageForKey.
    m_importTool = new ImportTool(this);
    m_importTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.importPage"));
    registerPage(QStringLiteral("import"), wrapToolPage(m_importTool));

    m_ringTool = new RingTool(this);
    m_ringTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.ringPage"));
    registerPage(QStringLiteral("ring"), wrapToolPage(m_ringTool));

    m_cropTool = new CropTool(this);
    m_cropTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.cropPage"));
    registerPage(QStringLiteral("crop"), wrapToolPage(m_cropTool));

    // The alignment page holds the plain align panel; the AFO alignment panel
    // joins it below with the lower-extremity panels.
    m_alignTool = new AlignTool(this);
    auto* alignment = new QWidget(this);
    auto* alignmentLayout = new QVBoxLayout(alignment);
    alignmentLayout->setContentsMargins(0, 0, 0, 0);
    alignmentLayout->setSpacing(0);
    alignmentLayout->addWidget(m_alignTool);
    alignment->setObjectName(QStringLiteral("tutorial.workspace.toolbox.afoAlignPage"));
    alignment->setProperty("tutorialId", QStringLiteral("tutorial.workspace.toolbox.alignPage"));
    registerPage(QStringLiteral("alignment"), wrapToolPage(alignment));

    m_sculptTool = new SculptTool(this);
    m_sculptTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.sculptPage"));
    m_sculptTool->setStyleSheet(linkButtonStyle(false));
    registerPage(QStringLiteral("sculpt"), wrapToolPage(m_sculptTool));

    m_flangeTool = new FlangeTool(this);
    registerPage(QStringLiteral("flange"), wrapToolPage(m_flangeTool));

    m_volumeTool = new VolumeTool(this);
    m_volumeTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.volumePage"));
    registerPage(QStringLiteral("volume"), wrapToolPage(m_volumeTool));

    registerPage(QStringLiteral("hole"), new SoonWidget(QStringLiteral("Hole Adapter Tools"), this));

    m_exportTool = new ExportTool(this);
    m_exportTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.exportPage"));
    registerPage(QStringLiteral("export"), wrapToolPage(m_exportTool));

    registerPage(QStringLiteral("splint_cutting"), new SoonWidget(QStringLiteral("Splint Cutting"), this));

    m_headAlignmentTool = new HeadAlignmentTool(this);
    m_headAlignmentTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.headAlignPage"));
    registerPage(QStringLiteral("head_align"), wrapToolPage(m_headAlignmentTool));

    m_headSlicerTool = new HeadSlicerTool(this);
    m_headSlicerTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.headSlicerPage"));
    registerPage(QStringLiteral("head_slicer"), wrapToolPage(m_headSlicerTool));

    m_cranialPhotoCaptureTool = new CranialPhotoCaptureTool(this);
    m_cranialPhotoCaptureTool->setProperty("tutorialId", m_cranialPhotoCaptureTool->objectName());
    m_cranialPhotoCaptureTool->setObjectName(QStringLiteral("tutorial.workspace.toolbox.cranialCapturePage"));
    registerPage(QStringLiteral("cranial_capture"), wrapToolPage(m_cranialPhotoCaptureTool));

    m_exportVTPTool = new ExportVTPTool(this);
    registerPage(QStringLiteral("export_vtp"), wrapToolPage(m_exportVTPTool));
    m_regionSelectionTool = new RegionSelectionTool(this);
    registerPage(QStringLiteral("region_selection"), wrapToolPage(m_regionSelectionTool));

    m_selectionTool = new SelectionTool(this);
    registerPage(QStringLiteral("selection"), wrapToolPage(m_selectionTool));
}

void Toolbox::registerPage(const QString& key, QWidget* page)
{
    m_pages.insert(key, page);
    addWidget(page);
}

QWidget* Toolbox::wrapToolPage(QWidget* panel)
{
    auto* page = new QWidget(this);
    page->setObjectName(kPageName);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const int margin = panel->property("toolPageCompact").toBool() ? 0 : 8;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);

    panel->setProperty("toolPageContent", true);
    if (panel->objectName().isEmpty())
        panel->setObjectName(kContentName);
    panel->setStyleSheet(QStringLiteral("QWidget { background-color: transparent; }"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(kScrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#toolPageScroll { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(panel);
    layout->addWidget(scroll);

    stylePageFrame(page, m_darkMode);
    applyToolPanelTheme(panel, m_darkMode);
    restoreCallouts(panel);
    return page;
}

void Toolbox::setPageKeys(const QStringList& keys)
{
    m_pendingIndex = -1;
    ++m_generation;
    m_pageKeys = keys;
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
        QTimer::singleShot(0, this, [this, rest, generation] { addPendingPages(rest, generation); });
    }
    if (count() > 0)
        setCurrentIndex(0);
}

void Toolbox::addPageForKey(const QString& key)
{
    if (QWidget* page = m_pages.value(key)) {
        addWidget(page);
        return;
    }
    registerPage(key, new SoonWidget(placeholderTitle(key), this));
}

void Toolbox::addPendingPages(QStringList keys, int generation)
{
    if (keys.isEmpty() || generation != m_generation)
        return;
    addPageForKey(keys.takeFirst());
    if (m_pendingIndex >= 0 && m_pendingIndex < count())
        showPage(m_pendingIndex);
    if (!keys.isEmpty())
        QTimer::singleShot(0, this, [this, keys, generation] { addPendingPages(keys, generation); });
}

void Toolbox::showPage(int index)
{
    if (index < 0)
        return;
    if (index >= count()) {
        m_pendingIndex = index;
        return;
    }
    m_pendingIndex = -1;
    setCurrentIndex(index);
    QWidget* page = widget(index);
    page->setVisible(true);
    page->update();
    if (m_ringTool && page == m_pages.value(QStringLiteral("ring")))
        m_ringTool->requestRingUiState(true);
}

void Toolbox::setFullPageMode(bool fullPage)
{
    if (fullPage == m_fullPageMode)
        return;
    m_fullPageMode = fullPage;
    for (int i = 0; i < count(); ++i)
        stylePageFrame(widget(i), m_darkMode);
}

void Toolbox::setAfoAlignMode(bool) {}

void Toolbox::resubscribeRingTool()
{
    if (m_ringTool)
        m_ringTool->subscribeToEvents();
}

void Toolbox::setDarkMode(bool enabled)
{
    m_darkMode = enabled;
    for (int i = 0; i < count(); ++i) {
        QWidget* page = widget(i);
        if (page->objectName() != kPageName) {
            applyToolPageTheme(page, enabled); // placeholder pages
            continue;
        }
        stylePageFrame(page, enabled);
        auto* scroll = page->findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly);
        QWidget* panel = scroll ? scroll->widget() : nullptr;
        if (!panel)
            continue;
        // The comparison panel themes itself; the others take the common pass.
        if (auto* compare = qobject_cast<HeadCompareStepTool*>(panel))
            compare->setDarkMode(enabled);
        else
            applyToolPanelTheme(panel, enabled);
        if (auto* flange = qobject_cast<FlangeTool*>(panel))
            flange->setDarkMode(enabled); // its region selector paints its own colours
        if (auto* slicer = qobject_cast<HeadSlicerTool*>(panel))
            slicer->setDarkMode(enabled); // its tables keep their own colours
        restoreCallouts(panel);
    }
    updateStyleSheet(this, toolStackStyle(enabled));
}

void Toolbox::stylePageFrame(QWidget* page, bool dark) const
{
    if (!page)
        return;
    if (m_fullPageMode)
        updateStyleSheet(page, QStringLiteral("QWidget#toolPage { background: transparent; }"));
    else if (dark)
        updateStyleSheet(page, QStringLiteral("QWidget#toolPage { background: #0f172a; }"));
    else
        updateStyleSheet(page, QStringLiteral("QWidget#toolPage { background-color: #ffffff; }"));
    const QString tabs = tabWidgetStyle(dark);
    const QString tabPage = tabPageStyle(dark);
    for (QTabWidget* tabWidget : page->findChildren<QTabWidget*>()) {
        updateStyleSheet(tabWidget, tabs);
        for (int i = 0; i < tabWidget->count(); ++i)
            updateStyleSheet(tabWidget->widget(i), tabPage);
    }
}
