#pragma once

#include <QMap>
#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>

#include <QStringList>
#include <cstddef>
#include <vector>

class AfoAlignTool;
class AlignTool;
class AnchorExtensionTool;
class CranialPhotoCaptureTool;
class CropTool;
class ExportTool;
class ExportVTPTool;
class FingerRotationTool;
class FlangeTool;
class HeadAlignmentTool;
class HeadCompareStepTool;
class HeadSlicerTool;
class HelmetAssemblyTool;
class HsdHingeTool;
class HsdHoleTool;
class HsdLidTool;
class HelmetShellTool;
class HelmetValidateExportTool;
class HelmetZonesTool;
class HsdCranialTool;
class HsdFlattenTool;
class ImportTool;
class InsolesAlignTool;
class InsolesArchFillTool;
class InsolesMeasureTool;
class InsolesRegionSelectionTool;
class InsolesShellTool;
class LegEdgeCurlTool;
class LimbLengtheningTool;
class MoldTool;
class PalmarCutTool;
class RegionSelectionTool;
class RingTool;
class SelectionTool;
class SplintBridgeTool;
class SplintFlareTool;
class SplintGrowTool;
class SplintPatternTool;
class StrapSlotTool;
class VolumeTool;
class SculptTool;
class ToeCapTool;

/// The page host of a workspace window's side panel: one framed, scrollable
/// page per tool panel, registered under its page key (the step ids of the
/// workspaces: "import", "crop", "hsd_zones" ...).
///
/// Every panel is constructed once, by the constructor, whichever workspace
/// the window shows; setPageKeys then chooses which pages enter the stack, in
/// step order, so that stack index and step index agree. A key without a panel
/// gets a "SOON" placeholder page showing the key.
///
/// A framed page is a QWidget named "toolPage" (margins 8, or 0 when the panel's
/// "toolPageCompact" property is true) holding a frameless QScrollArea named
/// "toolPageScroll" whose widget is the panel (property "toolPageContent" true).
///
/// Removing a page from the stack neither deletes nor reparents it; every page
/// and panel lives as long as the Toolbox. A Toolbox with all its panels (one
/// constructed directly, or taken by create) follows the interface language:
/// on a language change its pages show the new language's texts
/// (paneltexts::followLanguage). The Toolbox connects no panel to
/// anything: the binders take the panels through the typed accessors.
///
/// Threading: main thread. Deferred page additions run on zero-delay timers
/// with the Toolbox as context; a generation number stops superseded runs.
class Toolbox : public QStackedWidget {
    Q_OBJECT
public:
    explicit Toolbox(QWidget* parent = nullptr);

    /// Builds, hidden under `host`, the Toolbox the next workspace takes from
    /// create(): every workspace holds all the panels, so they can be built
    /// while nothing is open, one panel per event-loop turn so that the page
    /// on screen stays responsive. Nothing when one is waiting already.
    static void prepareAhead(QWidget* host);
    /// Whether a prepared Toolbox waits with all its panels built.
    static bool isPrepared();
    /// The prepared Toolbox moved under `parent` when there is one (the
    /// panels it still lacks are built first), else a new one.
    static Toolbox* create(QWidget* parent);

    /// Makes the stack hold exactly the pages of `keys`, in that order: the
    /// first at once (and current), the others one per event-loop turn. A later
    /// call stops the additions still pending and forgets a remembered index.
    void setPageKeys(const QStringList& keys);
    /// The keys of the last setPageKeys call.
    QStringList pageKeys() const { return m_pageKeys; }

    /// Makes the page of step `index` current. A negative index is ignored; an
    /// index whose page is not in the stack yet is remembered and shown when
    /// the page arrives. Showing the ring page asks the ring panel to refresh.
    void showPage(int index);

    /// Whether the workspace shows the current step in full-page layout (the
    /// Toolbox then sits in the viewport's tool dock): only the page frames
    /// change, to transparent. Nothing when unchanged.
    void setFullPageMode(bool fullPage);
    bool isFullPageMode() const { return m_fullPageMode; }

    /// On the alignment page: the AFO alignment panel instead of the plain one
    /// (the AFO and Insoles workspaces), or the plain one alone.
    void setAfoAlignMode(bool afo);

    /// Lets the ring panel subscribe its bus handlers again after a workspace
    /// teardown. Nothing without a ring panel.
    void resubscribeRingTool();

    bool darkMode() const { return m_darkMode; }

    // The panels, for the binders and the workspaces; never null.
    ImportTool* importTool() const { return m_importTool; }
    RingTool* ringTool() const { return m_ringTool; }
    CropTool* cropTool() const { return m_cropTool; }
    AlignTool* alignTool() const { return m_alignTool; }
    FlangeTool* flangeTool() const { return m_flangeTool; }
    VolumeTool* volumeTool() const { return m_volumeTool; }
    ExportTool* exportTool() const { return m_exportTool; }
    HeadAlignmentTool* headAlignmentTool() const { return m_headAlignmentTool; }
    HeadSlicerTool* headSlicerTool() const { return m_headSlicerTool; }
    CranialPhotoCaptureTool* cranialPhotoCaptureTool() const { return m_cranialPhotoCaptureTool; }
    HeadCompareStepTool* headCompareStepTool() const { return m_headCompareStepTool; }
    ExportVTPTool* exportVTPTool() const { return m_exportVTPTool; }
    RegionSelectionTool* regionSelectionTool() const { return m_regionSelectionTool; }
    SelectionTool* selectionTool() const { return m_selectionTool; }
    SculptTool* sculptTool() const { return m_sculptTool; }
    HsdHingeTool* hsdHingeTool() const { return m_hsdHingeTool; }
    HsdHoleTool* hsdHoleTool() const { return m_hsdHoleTool; }
    HsdLidTool* hsdLidTool() const { return m_hsdLidTool; }
    HelmetAssemblyTool* helmetAssemblyTool() const { return m_helmetAssemblyTool; }
    HsdFlattenTool* hsdFlattenTool() const { return m_hsdFlattenTool; }
    HsdCranialTool* hsdCranialTool() const { return m_hsdCranialTool; }
    HelmetZonesTool* helmetZonesTool() const { return m_helmetZonesTool; }
    HelmetShellTool* helmetShellTool() const { return m_helmetShellTool; }
    HelmetValidateExportTool* helmetValidateExportTool() const { return m_helmetValidateExportTool; }
    // Lower-extremity, AFO and insole panels.
    AfoAlignTool* afoAlignTool() const { return m_afoAlignTool; }
    MoldTool* moldTool() const { return m_moldTool; }
    ToeCapTool* toeCapTool() const { return m_toeCapTool; }
    AnchorExtensionTool* anchorExtensionTool() const { return m_anchorExtensionTool; }
    InsolesAlignTool* insolesAlignTool() const { return m_insolesAlignTool; }
    InsolesArchFillTool* insolesArchFillTool() const { return m_insolesArchFillTool; }
    InsolesMeasureTool* insolesMeasureTool() const { return m_insolesMeasureTool; }
    InsolesRegionSelectionTool* insolesRegionSelectionTool() const { return m_insolesRegionSelectionTool; }
    InsolesShellTool* insolesShellTool() const { return m_insolesShellTool; }
    LegEdgeCurlTool* legEdgeCurlTool() const { return m_legEdgeCurlTool; }
    LimbLengtheningTool* limbLengtheningTool() const { return m_limbLengtheningTool; }
    // Splint panels. The pattern page ("splint_pattern") is no step of any
    // workspace; its binder reaches the panel here.
    FingerRotationTool* fingerRotationTool() const { return m_fingerRotationTool; }
    PalmarCutTool* palmarCutTool() const { return m_palmarCutTool; }
    SplintGrowTool* splintGrowTool() const { return m_splintGrowTool; }
    SplintBridgeTool* splintBridgeTool() const { return m_splintBridgeTool; }
    SplintFlareTool* splintFlareTool() const { return m_splintFlareTool; }
    StrapSlotTool* strapSlotTool() const { return m_strapSlotTool; }
    SplintPatternTool* splintPatternTool() const { return m_splintPatternTool; }

    /// The page registered under `key` (a framed page or a placeholder), or
    /// null when no page has been made for it yet.
    QWidget* pageForKey(const QString& key) const { return m_pages.value(key); }

    /// Styles a page frame for `dark` and the current full-page flag: the
    /// frame's background (transparent in full-page mode) and every tab widget
    /// inside it with its tab pages.
    void stylePageFrame(QWidget* page, bool dark) const;

public slots:
    /// Restyles every page in the stack (also when unchanged) and the Toolbox;
    /// a page out of the stack takes the theme when it is stacked again.
    void setDarkMode(bool enabled);

private:
    Toolbox(QWidget* parent, bool buildAllPages);
    static const std::vector<void (*)(Toolbox&)>& pageBuilders();
    static void buildPreparedPageLater(QPointer<Toolbox> toolbox);
    /// Builds the next panel of the table; false once every panel is built.
    bool buildNextPage();
    void buildRemainingPages();
    /// Frames `panel` as a scrollable tool page and returns the page.
    QWidget* wrapToolPage(QWidget* panel);
    void registerPage(const QString& key, QWidget* page);
    /// Puts the page of `key` (a placeholder when none is built) on the stack,
    /// themed for the current theme.
    void addPageForKey(const QString& key);
    /// The theme pass of one page: its frame, and its panel's controls and own looks.
    void themePage(QWidget* page, bool dark);
    /// themePage with the current theme, unless the page already has it.
    void themeIfStale(QWidget* page);
    void addPendingPages(QStringList keys, int generation);

    ImportTool* m_importTool = nullptr;
    RingTool* m_ringTool = nullptr;
    CropTool* m_cropTool = nullptr;
    AlignTool* m_alignTool = nullptr;
    FlangeTool* m_flangeTool = nullptr;
    VolumeTool* m_volumeTool = nullptr;
    ExportTool* m_exportTool = nullptr;
    HeadAlignmentTool* m_headAlignmentTool = nullptr;
    HeadSlicerTool* m_headSlicerTool = nullptr;
    CranialPhotoCaptureTool* m_cranialPhotoCaptureTool = nullptr;
    HeadCompareStepTool* m_headCompareStepTool = nullptr;
    ExportVTPTool* m_exportVTPTool = nullptr;
    RegionSelectionTool* m_regionSelectionTool = nullptr;
    SelectionTool* m_selectionTool = nullptr;
    SculptTool* m_sculptTool = nullptr;
    HsdHingeTool* m_hsdHingeTool = nullptr;
    HsdHoleTool* m_hsdHoleTool = nullptr;
    HsdLidTool* m_hsdLidTool = nullptr;
    HelmetAssemblyTool* m_helmetAssemblyTool = nullptr;
    HsdFlattenTool* m_hsdFlattenTool = nullptr;
    HsdCranialTool* m_hsdCranialTool = nullptr;
    HelmetZonesTool* m_helmetZonesTool = nullptr;
    HelmetShellTool* m_helmetShellTool = nullptr;
    HelmetValidateExportTool* m_helmetValidateExportTool = nullptr;
    AfoAlignTool* m_afoAlignTool = nullptr;
    MoldTool* m_moldTool = nullptr;
    ToeCapTool* m_toeCapTool = nullptr;
    AnchorExtensionTool* m_anchorExtensionTool = nullptr;
    InsolesAlignTool* m_insolesAlignTool = nullptr;
    InsolesArchFillTool* m_insolesArchFillTool = nullptr;
    InsolesMeasureTool* m_insolesMeasureTool = nullptr;
    InsolesRegionSelectionTool* m_insolesRegionSelectionTool = nullptr;
    InsolesShellTool* m_insolesShellTool = nullptr;
    LegEdgeCurlTool* m_legEdgeCurlTool = nullptr;
    LimbLengtheningTool* m_limbLengtheningTool = nullptr;
    PalmarCutTool* m_palmarCutTool = nullptr;
    SplintGrowTool* m_splintGrowTool = nullptr;
    SplintBridgeTool* m_splintBridgeTool = nullptr;
    FingerRotationTool* m_fingerRotationTool = nullptr;
    SplintFlareTool* m_splintFlareTool = nullptr;
    StrapSlotTool* m_strapSlotTool = nullptr;
    SplintPatternTool* m_splintPatternTool = nullptr;
    std::size_t m_builtPages = 0;
    QSet<QByteArray> m_textKeys; ///< the keys the built panels looked up as they were built
    QMap<QString, QWidget*> m_pages;
    QStringList m_pageKeys;
    int m_generation = 0;
    int m_pendingIndex = -1;
    bool m_fullPageMode = false;
    bool m_darkMode = false;
};
