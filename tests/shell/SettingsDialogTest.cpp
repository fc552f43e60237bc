// The settings dialog, loaded from the program's resources into a private
// engine with a stand-in bridge that records what the dialog writes and calls.
#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "support/TestUtils.h"
#include "support/WidgetContrast.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Every property the catalogue reads, at its default, plus the calls the
// panels make. The stand-in does not normalise: what the dialog writes stays.
const QByteArray kSettingsFakeBridge = R"(
import QtQuick
QtObject {
    property string language: "en"
    property string defaultLanguage: ""
    property string measurementUnit: "mm"
    property bool darkMode: false
    property string accentColor: "blue"
    property string uiDensity: "comfy"
    property int uiScale: 100
    property int uiScaleApplied: 100
    property bool reduceMotion: false
    property bool viewportDarkPlane: true
    property int lightIntensity: 75
    property int fillLightRatio: 40
    property int warmth: 50
    property int ambient: 30
    property int diffuse: 70
    property int specular: 15
    property int specularPower: 40
    property bool ssaoEnabled: false
    property int ssaoRadius: 15
    property string antiAliasing: "fxaa"
    property bool forceSoftwareRender: false
    property bool invertOrbitX: false
    property bool invertOrbitY: false
    property bool invertZoom: false
    property int orbitSensitivity: 100
    property int zoomSensitivity: 100
    property string inputDevice: "mouse"
    property bool showNavCube: true
    property bool showCornerAxes: false
    property string viewportCursor: "arrow"
    property bool showPerfHud: false
    property string clinicName: ""
    property string clinicianName: ""
    property string clinicLogoPath: ""
    property bool anonymisePatient: false
    property string projectRoot: ""
    property int autosaveMinutes: 0
    property string exportFormat: "ply-bin"
    property int cacheLimitGb: 8
    property bool offlineMode: false
    property bool updateCheckOnLaunch: true
    property string currentUser: "ayse.kaya@clinic.org"
    property string currentWorkspace: "AFO"
    property bool isAuthenticated: true
    property bool workspaceActive: false
    property bool sessionRestorePending: false
    property bool platformAdmin: false
    property string latestVersion: ""
    property var calls: []
    property real cacheGb: 1.25
    signal settingsOpenRequested()
    signal updateCheckFinished(bool hasUpdate, string reason)
    signal clientLogsProgress(int done, int total)
    signal clientLogsFinished(bool ok, int count, string folder, string error)
    function record(what) { calls = calls.concat([what]) }
    function requestOpenSettings() { settingsOpenRequested() }
    function getVersion() { return "1.5.1" }
    function meshCacheGb() { record("meshCacheGb"); return cacheGb }
    function clearMeshCache() { record("clearMeshCache"); cacheGb = 0 }
    function checkForUpdateNow() { record("checkForUpdateNow") }
    function startUpdate(repair) { record("startUpdate " + repair) }
    function resetGuidedTours() { record("resetGuidedTours") }
    function logout() { record("logout") }
    function openLogViewer() { record("openLogViewer") }
    function openFolder(path) { record("openFolder " + path) }
    function downloadClientLogs(device, days) { record("downloadClientLogs " + device + " " + days) }
    function restartApplication() { record("restartApplication") }
}
)";

// Members are destroyed in reverse order of declaration: dialog, window, bridge, then engine.
// Whatever runs QML therefore dies before the engine, and the dialog dies before the bridge its
// bindings read. Keep engine_ first and dialog_ last when adding members.
class SettingsDialog : public testing::Test {
protected:
    // The import path and both context properties must be in place before load(), because the
    // dialog's bindings look them up as soon as it is created. A failed assertion here also keeps
    // the test body from running.
    void SetUp() override
    {
        registerShellQmlSingletons();
        engine_.addImportPath(QStringLiteral("qrc:/qml_ui"));
        QQmlComponent component(&engine_);
        // setData() compiles the text at once, so create() can follow directly. The address serves
        // as the base for relative names and in error messages; no resource has to exist under it.
        component.setData(kSettingsFakeBridge, QUrl(QStringLiteral("qrc:/test/FakeBridge.qml")));
        bridge_.reset(component.create());
        ASSERT_TRUE(bridge_) << component.errorString().toStdString();
        // A context property does not take ownership, so bridge_ stays the owner and has to
        // outlive any dialog that reads it.
        engine_.rootContext()->setContextProperty(QStringLiteral("_langBridge"), bridge_.get());
        engine_.rootContext()->setContextProperty(
            QStringLiteral("translationsData"), Lang::translationsAsVariantMap());
    }
    // The dialog goes before the window whose content item is its visual parent, and both go while
    // the bridge and the engine still exist.
    void TearDown() override
    {
        dialog_.reset();
        window_.reset();
    }

    /// Loads the dialog (or another page of the program's resources) into a
    /// 1400 x 900 window (not shown); `context`, when given, is the host's
    /// context (the viewport copy's has "vtkWidget").
    QQuickItem* load(QQmlContext* context = nullptr, const char* page = "dialogs/SettingsDialog.qml")
    {
        // A second load() in one test replaces the window first. The earlier dialog survives until
        // the reset below, so pointers into it are dead once load() returns and must be fetched
        // again.
        window_ = std::make_unique<QQuickWindow>();
        window_->resize(1400, 900);
        QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/qml_ui/") + QLatin1String(page)));
        // Without a context of its own the dialog gets the root context, which has no "vtkWidget";
        // that is how a test obtains the shell's copy rather than the viewport's.
        QObject* object = component.create(context ? context : engine_.rootContext());
        // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT.
        // Callers wrap the call in ASSERT_TRUE(load()) to stop on null.
        EXPECT_TRUE(object) << component.errorString().toStdString();
        dialog_.reset(qobject_cast<QQuickItem*>(object));
        if (dialog_) {
            // setParentItem() sets the visual parent alone. Ownership stays with dialog_, so the
            // window does not delete the item as well.
            dialog_->setParentItem(window_->contentItem());
            // An item does not take its parent's size by itself. Without this line the layout and
            // the mouse positions used by the click tests would not match the window.
            dialog_->setSize(QSizeF(1400, 900));
        }
        return dialog_.get();
    }

    /// Evaluates `js` in the scope of `scope` (the dialog when null).
    QVariant eval(const QString& js, QObject* scope = nullptr)
    {
        if (!scope)
            scope = dialog_.get();
        // The expression runs in the context that created the scope object, so unqualified names
        // such as drawerOpen resolve as they do inside that object's own QML. To reach names of a
        // panel or a row, pass that object as the scope.
        QQmlExpression expression(qmlContext(scope), scope, js);
        const QVariant value = expression.evaluate();
        // A script error gives an invalid QVariant, which would read as 0, false or an empty
        // string and could satisfy a later check. Failing here, with the script in the message,
        // prevents that.
        EXPECT_FALSE(expression.hasError())
            << expression.error().toString().toStdString() << " in " << js.toStdString();
        return value;
    }
    // Looks up by objectName through all QObject descendants and returns null when nothing
    // matches. A dialog must be loaded first.
    QObject* find(const char* name) { return dialog_->findChild<QObject*>(QString::fromLatin1(name)); }
    /// Selects a panel and returns it once loaded.
    QObject* showPanel(int panel)
    {
        // Opening comes first, then the choice of panel. Choosing a panel also ends a running
        // search, so set any search text after this call.
        eval(QStringLiteral("open(); selectPanel(%1)").arg(panel));
        QObject* host = find("settingsPanelHost");
        // Null when the host is absent or holds no item, so callers check the result before
        // searching inside it.
        return host ? host->property("item").value<QObject*>() : nullptr;
    }
    // The entries are in call order, since the bridge's record() appends each one. Setting the
    // property to an empty list starts a new count in the middle of a test.
    QStringList calls() const { return bridge_->property("calls").toStringList(); }

    QQmlEngine engine_;
    std::unique_ptr<QObject> bridge_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQuickItem> dialog_;
};

} // namespace

// Pins the size and shape of the catalogue. Adding a row means changing the total and the count of
// its panel together.
TEST_F(SettingsDialog, TheCatalogueHoldsEveryRowOnceWithItsPanelAndDefaults)
{
    ASSERT_TRUE(load());
    // The total equals the sum of the panel table below: 6 + 12 + 10 + 6 + 5 + 3 + 5 + 0 = 47. A
    // row with a panel number outside 0 to 7 would break that balance.
    EXPECT_EQ(eval("Catalog.rows.length").toInt(), 47);
    // findIndex() returns the first row with the same id, so a second row with that id sits at
    // another index and is kept by the filter. A length of 0 means that the ids are unique.
    EXPECT_EQ(eval("Catalog.rows.filter(function(r, i, all) {"
                   "  return all.findIndex(function(o) { return o.id === r.id }) !== i }).length")
                  .toInt(),
        0);
    const struct {
        int panel;
        int rows;
    } panels[] = {{0, 6}, {1, 12}, {2, 10}, {3, 6}, {4, 5}, {5, 3}, {6, 5}, {7, 0}};
    for (const auto& p : panels)
        EXPECT_EQ(eval(QStringLiteral("Catalog.rowsOf(%1).length").arg(p.panel)).toInt(), p.rows) << p.panel;
    EXPECT_EQ(eval("Catalog.rowById('lightIntensity').key").toString(), "render/lightIntensity");
    // An unknown id has to give null itself. With undefined the strict comparison would be true
    // and this check would fail.
    EXPECT_FALSE(eval("Catalog.rowById('nothing') !== null").toBool());
    // JSON.stringify keeps the type visible: the number 100 becomes 100, while a string would come
    // out with quotes around it.
    EXPECT_EQ(eval("JSON.stringify(Catalog.defaultsOf(2)['input/orbitSensitivity'])").toString(), "100");
    EXPECT_FALSE(eval("'' in Catalog.defaultsOf(4)").toBool()) << "actions and unavailable rows have no key";
    // Every title and tip of the catalogue has an English text.
    EXPECT_EQ(
        eval("Catalog.rows.filter(function(r) { return Lang.t(r.titleKey) === ''"
             " || (r.tipKey !== '' && Lang.t(r.tipKey) === '') }).map(function(r) { return r.id }).join()")
            .toString(),
        "");
}

// Search has to work for someone typing without Turkish letters, and for someone who knows the
// storage key whatever the display language is.
TEST_F(SettingsDialog, SearchFoldsTurkishLettersAndFindsKeysInAnyLanguage)
{
    ASSERT_TRUE(load());
    // Dotted and dotless i, in both cases, all fold to a plain i. Ordinary lower-casing is not
    // enough: it leaves ı as it is and turns İ into an i followed by a combining dot.
    EXPECT_EQ(eval("Catalog.fold('İŞĞÜÖÇ ışık Iı')").toString(), "isguoc isik ii");
    // The second query also checks trimming, as "  IŞIK " folds to "isik". The last one finds a
    // key that is written with capitals from a query in small letters.
    const struct {
        const char* language;
        const char* query;
        const char* firstHit;
    } cases[] = {
        {"tr", "isik", "lightIntensity"},
        {"tr", "  IŞIK ", "lightIntensity"},
        {"it", "ui/showNavCube", "showNavCube"},
        {"en", "ui/shownavcube", "showNavCube"},
    };
    for (const auto& c : cases) {
        bridge_->setProperty("language", QString::fromLatin1(c.language));
        // The query is pasted between single quotes, so a case containing an apostrophe or a
        // backslash would need escaping.
        eval(QStringLiteral("searchText = '%1'").arg(QString::fromUtf8(c.query)));
        EXPECT_TRUE(eval("searching").toBool());
        // Results mix headings and rows in one list. Entry 0 is the heading of the first group,
        // which puts the first hit at index 1.
        EXPECT_TRUE(eval("searchResult[0].heading").toBool()) << c.query;
        EXPECT_EQ(eval("searchResult[1].row.id").toString(), c.firstHit) << c.language << " " << c.query;
    }
    bridge_->setProperty("language", "en");
    eval("searchText = 'density'");
    // Dropping the headings leaves the rows, and joining their ids checks both the hits and their
    // number: a second hit would add a comma and another id.
    EXPECT_EQ(eval("searchResult.filter(function(e) { return !e.heading }).map(function(e) { return e.row.id "
                   "}).join()")
                  .toString(),
        "uiDensity")
        << "unavailable rows are listed too";
    // hitCounts is indexed by panel number, and the density row belongs to panel 0.
    EXPECT_EQ(eval("hitCounts[0]").toInt(), 1);
    // Shown, the dialog says so only when nothing is found.
    eval("open()");
    ASSERT_TRUE(dialog_->isVisible());
    QObject* empty = find("settingsSearchEmpty");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->property("visible").toBool()) << "'density' has a hit";
    eval("searchText = 'zzzz-no-such-setting'");
    EXPECT_TRUE(empty->property("visible").toBool());
    EXPECT_EQ(eval("searchResult.length").toInt(), 0);
    // Blanks alone count as no search, so the dialog leaves the result list instead of showing
    // that nothing was found.
    eval("searchText = '   '");
    EXPECT_FALSE(eval("searching").toBool());

    // The text is set first and the panel chosen second within one script, so the empty text
    // afterwards can only come from selectPanel().
    eval("searchText = 'warmth'; selectPanel(1)");
    EXPECT_EQ(eval("searchText").toString(), "") << "choosing a panel ends the search";
}

// Follows one change through its whole path: the row writes to the bridge, the theme and the list
// of changes react, the notice appears, and undo sends the default back along the same path.
TEST_F(SettingsDialog, AChangeShowsTheSavedNoticeAndOneEntryThatItsUndoTakesBack)
{
    // With an empty defaultLanguage the comparison falls back to "tr". Leaving the bridge at "en"
    // would make the language a changed row and spoil the counts of 0 and 1 below.
    bridge_->setProperty("language", "tr"); // the store's default
    ASSERT_TRUE(load());
    EXPECT_EQ(eval("changedRows.map(function(r) { return r.id }).join()").toString(), "")
        << "the signed-in user and the workspace differ from their empty defaults but are no change";
    QObject* appearance = showPanel(0);
    ASSERT_TRUE(appearance);
    ASSERT_TRUE(appearance->findChild<QObject*>("accentSwatches"));
    // Goes through the row's own write() rather than the bridge, because the notice and savedKey
    // belong to a change made in the dialog.
    eval("accentRow.write('teal')", appearance);

    EXPECT_EQ(bridge_->property("accentColor").toString(), "teal");
    EXPECT_TRUE(eval("toastVisible").toBool());
    EXPECT_EQ(eval("savedKey").toString(), "ui/accentColor");
    EXPECT_EQ(find("savedToastTimer")->property("interval").toInt(), 1600);
    ASSERT_EQ(eval("changedRows.length").toInt(), 1);
    EXPECT_EQ(eval("changedRows[0].id").toString(), "accentColor");
    EXPECT_EQ(eval("Theme.accent").toString(), "teal") << "the theme follows the bridge";

    // The drawer is opened before the list is asked for an entry, since itemAtIndex() returns null
    // for an entry that has no item yet.
    eval("drawerOpen = true");
    auto* entry = eval("changedList.itemAtIndex(0)").value<QObject*>();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->findChild<QObject*>("changedLine")->property("text").toString(),
        "ui/accentColor · blue → teal");
    QObject* undo = entry->findChild<QObject*>("undo_accentColor");
    ASSERT_TRUE(undo);
    // Emitting the signal by name runs its handlers without a shown window or a mouse position.
    // Tests that depend on what lies under the pointer use real clicks instead.
    QMetaObject::invokeMethod(undo, "clicked");
    EXPECT_EQ(bridge_->property("accentColor").toString(), "blue");
    EXPECT_EQ(eval("changedRows.length").toInt(), 0);
    // The notice goes away through its timer, so the event loop has to run. The limit of 4000 ms
    // leaves room above the 1600 ms interval on a slow machine.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return !eval("toastVisible").toBool(); }, 4000));
}

// Covers two values that come from outside the user's settings, the system's language and the
// server's clinic. Both may be shown, but neither may count as a change or be stored.
TEST_F(SettingsDialog, TheLanguageOfTheSystemIsNoChangeAndTheClinicFieldNamesTheServersClinic)
{
    // A program that started in English because the system speaks it: nothing
    // was changed until the user picks another language.
    bridge_->setProperty("defaultLanguage", "en");
    bridge_->setProperty("language", "en");
    // Kept for the process, with its engine: engines created later hand it out too.
    static QObject* registry = [] {
        auto* registryEngine = new QQmlEngine;
        QQmlComponent component(registryEngine);
        // The name has a blank at each end; the placeholder and the tip are expected without them.
        component.setData("import QtQuick\nQtObject { property string clinicName: ' Kaya Ortez ' }",
            QUrl(QStringLiteral("qrc:/test/FakeRegistry.qml")));
        return component.create();
    }();
    ASSERT_TRUE(registry);
    // The singleton is registered before the dialog is loaded, so that the clinic panel finds it
    // when it is created.
    registerPatientRegistrySingleton(registry);
    ASSERT_TRUE(load());
    EXPECT_EQ(eval("changedRows.length").toInt(), 0);
    EXPECT_EQ(find("settingsChangedPill")->property("text").toString(), "Changed · 0");
    // The list of changes follows the bridge directly; no reload and no write through a row is
    // needed. The default is now "en", so "it" is the one difference.
    bridge_->setProperty("language", "it");
    ASSERT_EQ(eval("changedRows.map(function(r) { return r.id }).join()").toString(), "language");
    eval("drawerOpen = true");
    auto* entry = eval("changedList.itemAtIndex(0)").value<QObject*>();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->findChild<QObject*>("changedLine")->property("text").toString(), "ui/language · en → it");
    QMetaObject::invokeMethod(entry->findChild<QObject*>("undo_language"), "clicked");
    EXPECT_EQ(bridge_->property("language").toString(), "en") << "undo goes back to the system's language";
    EXPECT_EQ(eval("changedRows.length").toInt(), 0);

    // The clinic name setting is empty: the field shows the clinic the
    // account belongs to, and its tip says so.
    QObject* clinic = showPanel(3);
    ASSERT_TRUE(clinic);
    QObject* row = clinic->findChild<QObject*>("settingsRow_clinicName");
    ASSERT_TRUE(row);
    QObject* field = row->findChild<QObject*>("field");
    ASSERT_TRUE(field);
    // The server's name shows as a placeholder while the text stays empty. Were it put into the
    // text, it could be saved as though the user had typed it.
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_EQ(field->property("placeholderText").toString(), "Kaya Ortez");
    EXPECT_EQ(row->property("tip").toString(),
        "Your clinic on the server: Kaya Ortez. Reports print the name typed here.");
    bridge_->setProperty("clinicName", "Merkez");
    EXPECT_EQ(field->property("text").toString(), "Merkez");
}

// Uses real mouse events, because the question is which item receives the click while the drawer
// is open. Emitting the tab's signal directly would skip that.
TEST_F(SettingsDialog, ClickingATopicWhileTheChangeDrawerIsOpenShowsThatTopic)
{
    bridge_->setProperty("language", "tr"); // one changed row, so the drawer lists something
    ASSERT_TRUE(load());
    window_->show();
    // Clicks are sent after the window is exposed, when the scene can receive them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    eval("open()");
    auto* pill = qobject_cast<QQuickItem*>(find("settingsChangedPill"));
    auto* tab = qobject_cast<QQuickItem*>(find("settingsTab_1"));
    ASSERT_TRUE(pill && tab);
    // Scene coordinates equal window coordinates here, so the mapped centre can go straight to
    // mouseClick(). It is computed at the time of the click and so follows the current layout.
    const auto centre = [](QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, centre(pill));
    ASSERT_TRUE(eval("drawerOpen").toBool());

    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, centre(tab));
    EXPECT_EQ(eval("panel").toInt(), 1);
    EXPECT_FALSE(eval("drawerOpen").toBool()) << "the drawer stayed over the chosen panel";
    // The click closes the drawer alone; it must not be taken for a click on the backdrop, which
    // closes the whole dialog.
    EXPECT_TRUE(eval("opened").toBool());
}

// Compares the colours the controls really have, so a style that sets the text colour but not the
// background, or the reverse, shows up in one of the two themes.
TEST_F(SettingsDialog, TextFieldsKeepTypedTextReadableInBothThemes)
{
    for (const bool dark : {false, true}) {
        bridge_->setProperty("darkMode", dark);
        // Each theme gets a fresh dialog with darkMode already set, and the field pointers are
        // therefore looked up anew in each round.
        ASSERT_TRUE(load());
        QObject* clinic = showPanel(3);
        ASSERT_TRUE(clinic);
        // The clinic name field of the clinic panel and the dialog's search field.
        QObject* fields[] = {clinic->findChild<QObject*>("field"), find("settingsSearch")};
        for (QObject* field : fields) {
            ASSERT_TRUE(field);
            const QColor text = field->property("color").value<QColor>();
            auto* background = field->property("background").value<QObject*>();
            ASSERT_TRUE(background);
            const QColor fill = background->property("color").value<QColor>();
            EXPECT_GE(testsupport::contrastRatio(text.rgb(), fill.rgb()), 4.5)
                << (dark ? "dark" : "light") << " theme: " << text.name().toStdString() << " on "
                << fill.name().toStdString();
        }
    }
}

// Names differ in length between languages, so a rail that fits one may cut off another. A new
// topic or a changed translation has to pass here for all three.
TEST_F(SettingsDialog, EveryTopicNameFitsTheRailInEachLanguage)
{
    ASSERT_TRUE(load());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    eval("open()");
    for (const char* language : {"tr", "en", "it"}) {
        // The language changes while the dialog is open, so the titles have to follow through
        // their bindings rather than through a reload.
        bridge_->setProperty("language", QString::fromLatin1(language));
        // The tabs are numbered 0 to 7, like the panels in the catalogue test. A ninth panel needs
        // this bound raised or it goes unchecked.
        for (int panel = 0; panel < 8; ++panel) {
            QObject* tab = find(QStringLiteral("settingsTab_%1").arg(panel).toLatin1().constData());
            ASSERT_TRUE(tab);
            QObject* title = tab->findChild<QObject*>("railTitle");
            ASSERT_TRUE(title);
            EXPECT_FALSE(title->property("truncated").toBool())
                << language << ": \"" << title->property("text").toString().toStdString() << "\" is cut off";
        }
    }
}

// Reset is a two-step action: the first call arms it, a second call while armed carries it out,
// and the arm lapses by itself.
TEST_F(SettingsDialog, ResetAllNeedsASecondClickWithinThreeSeconds)
{
    // With "tr" the language equals its default, which keeps the count at exactly the three rows
    // changed below.
    bridge_->setProperty("language", "tr");
    ASSERT_TRUE(load());
    bridge_->setProperty("lightIntensity", 20);
    bridge_->setProperty("showNavCube", false);
    bridge_->setProperty("clinicName", "Clinic");
    ASSERT_EQ(eval("changedRows.length").toInt(), 3);

    eval("resetAll()");
    EXPECT_TRUE(eval("resetArmed").toBool());
    EXPECT_EQ(bridge_->property("lightIntensity").toInt(), 20) << "one click only arms";
    // Runs the event loop until the arm lapses. The 10000 ms are an upper limit for slow machines,
    // not the expected time.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !eval("resetArmed").toBool(); }, 10000));
    eval("resetAll()"); // after the arm lapsed: arms again
    EXPECT_EQ(eval("changedRows.length").toInt(), 3);

    // Comes right after the call that armed again, with no event loop in between, so the arm
    // cannot have lapsed and this call resets.
    eval("resetAll()");
    EXPECT_EQ(eval("changedRows.length").toInt(), 0);
    EXPECT_EQ(bridge_->property("lightIntensity").toInt(), 75);
    EXPECT_TRUE(bridge_->property("showNavCube").toBool());
    EXPECT_EQ(bridge_->property("clinicName").toString(), "");
    // The signed-in user differs from its empty default too, but it is account information and a
    // reset has to leave it alone.
    EXPECT_EQ(bridge_->property("currentUser").toString(), "ayse.kaya@clinic.org");
}

// Separates the two directions: a value from the bridge moves the slider silently, while a
// movement by the user is snapped and written.
TEST_F(SettingsDialog, SlidersFollowOutsideValuesWithoutWritingThemBack)
{
    ASSERT_TRUE(load());
    QObject* rendering = showPanel(1);
    ASSERT_TRUE(rendering);
    QObject* row = rendering->findChild<QObject*>("settingsRow_lightIntensity");
    ASSERT_TRUE(row);
    QObject* slider
        = row->findChild<QObject*>("settingsControl_lightIntensity")->property("item").value<QObject*>();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->property("value").toInt(), 75);

    bridge_->setProperty("lightIntensity", 150); // another copy, a reset, the import tool's popup
    // min(150, 100) = 100 is what the slider shows. Writing that back would change a setting
    // merely because a panel displays it.
    EXPECT_EQ(slider->property("value").toInt(), 100) << "shown clamped to the range";
    EXPECT_EQ(bridge_->property("lightIntensity").toInt(), 150) << "and not written back";

    // The user's own movement is written, snapped to the step grid.
    QObject* inner = slider->findChild<QObject*>("slider");
    // Setting the value from code does not emit moved(), which a slider keeps for the user's
    // movements. The test emits it by hand to stand for a drag, and 42.4 lands on 42.
    inner->setProperty("value", 42.4);
    QMetaObject::invokeMethod(inner, "moved");
    EXPECT_EQ(bridge_->property("lightIntensity").toInt(), 42);
    EXPECT_EQ(slider->findChild<QObject*>("readout")->property("text").toString(), "42%");

    // The readout keeps the two decimals of the 0.05 step and appends the unit as given.
    EXPECT_EQ(eval("Catalog.readout(0.25, 0.05, ' mm')").toString(), "0.25 mm");
    // The grid starts at the minimum: (112 - 90) / 5 = 4.4, rounded to 4, and 90 + 4 * 5 = 110.
    EXPECT_EQ(eval("Catalog.snap(112, 90, 130, 5)").toInt(), 110);
}

// An unavailable row is displayed dimmed, but its value must stay as it is even when something
// calls its write().
TEST_F(SettingsDialog, UnavailableRowsNeverTouchTheSettings)
{
    ASSERT_TRUE(load());
    QObject* appearance = showPanel(0);
    QObject* density = appearance->findChild<QObject*>("settingsRow_uiDensity");
    ASSERT_TRUE(density);
    EXPECT_DOUBLE_EQ(density->property("opacity").toDouble(), 0.45);
    // Calling write() directly goes past any disabled control, so the guard has to sit in the row
    // itself.
    eval("write('compact')", density);
    EXPECT_EQ(bridge_->property("uiDensity").toString(), "comfy");

    // The scale bar shows while the chosen scale differs from the applied one.
    QObject* bar = appearance->findChild<QObject*>("uiScaleRestartBar");
    EXPECT_FALSE(bar->property("visible").toBool());
    // uiScaleApplied stays at 100 throughout. Choosing 110 makes the two differ and shows the bar;
    // going back to 100 hides it, as no restart is needed any more.
    bridge_->setProperty("uiScale", 110);
    EXPECT_TRUE(bar->property("visible").toBool());
    bridge_->setProperty("uiScale", 100);
    EXPECT_FALSE(bar->property("visible").toBool());
}

// The shell and the viewport each hold a copy of the dialog, and both hear the same request. The
// rules have to pick the copy whose host the user can see, or two dialogs would open.
TEST_F(SettingsDialog, EachCopyOpensOnlyWhileItsHostIsOnScreenAndSigningOutClosesIt)
{
    // A child of the root context, so the copy still finds the bridge and the translations and has
    // "vtkWidget" in addition.
    QQmlContext viewportContext(engine_.rootContext());
    QQmlComponent viewportStub(&engine_);
    viewportStub.setData("import QtQuick\nQtObject { property bool visible: true; property int width: 800;"
                         " property int height: 600 }",
        QUrl(QStringLiteral("qrc:/test/Viewport.qml")));
    std::unique_ptr<QObject> viewport(viewportStub.create());
    viewportContext.setContextProperty(QStringLiteral("vtkWidget"), viewport.get());

    // The shell's copy opens while no workspace is active. The viewport's copy needs an active
    // workspace and a visible viewport; either one missing keeps it closed.
    const struct {
        bool viewportCopy;
        bool workspaceActive;
        bool viewportVisible;
        bool opens;
    } cases[] = {
        {false, false, true, true},
        {false, true, true, false},
        {true, true, true, true},
        {true, false, true, false},
        {true, true, false, false},
    };
    for (const auto& c : cases) {
        // The dialog is loaded before the state is set, so it has to judge by the values at the
        // time of the request and not by those at its creation.
        ASSERT_TRUE(load(c.viewportCopy ? &viewportContext : nullptr));
        bridge_->setProperty("workspaceActive", c.workspaceActive);
        viewport->setProperty("visible", c.viewportVisible);
        QMetaObject::invokeMethod(bridge_.get(), "settingsOpenRequested");
        EXPECT_EQ(eval("opened").toBool(), c.opens)
            << (c.viewportCopy ? "viewport" : "shell") << " workspace " << c.workspaceActive;
        // Ends this copy before the next round, and before the local context and viewport it
        // refers to go out of scope.
        dialog_.reset();
    }

    ASSERT_TRUE(load());
    // The last case left a workspace active, which would not suit the shell's copy loaded here.
    bridge_->setProperty("workspaceActive", false);
    eval("open(); searchText = 'x'");
    bridge_->setProperty("isAuthenticated", false);
    // The assignment above already emitted this signal when the value went from true to false.
    // Emitting it again shows that signing out twice does no harm.
    QMetaObject::invokeMethod(bridge_.get(), "isAuthenticatedChanged");
    EXPECT_FALSE(eval("opened").toBool());
    EXPECT_EQ(eval("searchText").toString(), "");
}

// The size is a measurement and not a setting, so no property tells the panel that it changed; the
// panel has to ask again after clearing.
TEST_F(SettingsDialog, DataPanelMeasuresTheCacheAgainAfterClearing)
{
    ASSERT_TRUE(load());
    QObject* data = showPanel(4);
    ASSERT_TRUE(data);
    QObject* row = data->findChild<QObject*>("settingsRow_clearMeshCache");
    EXPECT_EQ(row->property("tip").toString(), "1.25 GB");
    bridge_->setProperty("language", "it");
    EXPECT_EQ(row->property("tip").toString(), "1,25 GB") << "the language's decimal separator";
    bridge_->setProperty("language", "en");
    QMetaObject::invokeMethod(data->findChild<QObject*>("clearMeshCacheButton"), "clicked");
    // One measurement when the panel loads and one after the clearing. The two language changes in
    // between add none: they format the known size anew.
    EXPECT_EQ(calls(), (QStringList {"meshCacheGb", "clearMeshCache", "meshCacheGb"}));
    // A size of 0 gives the text for an empty cache instead of "0 GB".
    EXPECT_EQ(row->property("tip").toString(), Lang::tr("en", "st_datapanel_empty"));
}

// Signing out takes two clicks, like the reset, but has its own wording. The log download is for
// administrators and reports its result through a signal from the bridge.
TEST_F(SettingsDialog, AccountPanelSignsOutOnTheSecondClickAndDownloadsLogsForAdministrators)
{
    ASSERT_TRUE(load());
    QObject* account = showPanel(5);
    ASSERT_TRUE(account);
    QObject* signOut = account->findChild<QObject*>("signOutButton");
    QMetaObject::invokeMethod(signOut, "clicked");
    EXPECT_TRUE(calls().isEmpty()) << "the first click only arms";
    // The armed button names its own action, not the reset of the settings.
    EXPECT_EQ(signOut->property("text").toString(), "Sign out now?");
    QMetaObject::invokeMethod(signOut, "clicked");
    EXPECT_EQ(calls(), QStringList {"logout"});

    QObject* group = account->findChild<QObject*>("clientLogsGroup");
    EXPECT_FALSE(group->property("visible").toBool());
    bridge_->setProperty("platformAdmin", true);
    EXPECT_TRUE(group->property("visible").toBool());
    // Emptying the record drops the earlier "logout", so the next comparison can require exactly
    // one entry.
    bridge_->setProperty("calls", QStringList {});
    QMetaObject::invokeMethod(account->findChild<QObject*>("clientLogsDownload"), "clicked");
    // The two blanks enclose an empty device argument, as record() joins "downloadClientLogs ",
    // the device, " " and the days. 7 is the number of days asked for.
    EXPECT_EQ(calls(), QStringList {"downloadClientLogs  7"});
    // The panel is busy from the click until clientLogsFinished arrives, whatever that signal
    // reports.
    EXPECT_TRUE(account->property("busy").toBool());
    QObject* status = account->findChild<QObject*>("clientLogsStatus");

    // The folder button depends on files having arrived: 3 files show it, 0 files hide it even on
    // success. In the last case the error text is added after the count and the button stays,
    // since 2 files are there.
    const struct {
        bool ok;
        int count;
        const char* error;
        QString status;
        bool folder;
    } finishes[] = {
        {true, 3, "", Lang::tr("en", "st_accountpanel_logs_done").arg(3), true},
        {true, 0, "", Lang::tr("en", "st_accountpanel_logs_none"), false},
        {false, 0, "No network", "No network", false},
        {true, 2, "1 file skipped", Lang::tr("en", "st_accountpanel_logs_done").arg(2) + " 1 file skipped",
            true},
    };
    for (const auto& f : finishes) {
        QMetaObject::invokeMethod(bridge_.get(), "clientLogsFinished", Q_ARG(bool, f.ok), Q_ARG(int, f.count),
            Q_ARG(QString, "/tmp/logs"), Q_ARG(QString, QString::fromUtf8(f.error)));
        EXPECT_FALSE(account->property("busy").toBool());
        EXPECT_EQ(status->property("text").toString(), f.status);
        EXPECT_EQ(
            account->findChild<QObject*>("clientLogsOpenFolder")->property("visible").toBool(), f.folder);
    }
    QMetaObject::invokeMethod(account->findChild<QObject*>("clientLogsView"), "clicked");
    EXPECT_TRUE(calls().contains("openLogViewer"));
    // Losing the administrator's role also clears the remembered folder, so the result of an
    // earlier download does not linger in the panel.
    bridge_->setProperty("platformAdmin", false);
    EXPECT_EQ(account->property("resultFolder").toString(), "");
}

// Here dialog_ holds the whole shell page, so eval() works in the page's scope and the dialog
// itself is reached through settingsLoader.
TEST_F(SettingsDialog, TheShellPageOpensItsCopyInsteadOfSayingThePageIsMissing)
{
    ASSERT_TRUE(load(nullptr, "shell/AppShell.qml"));

    auto* copy = eval("settingsLoader.item").value<QObject*>();
    ASSERT_TRUE(copy);
    // The sign-in page's gear, pressed with the mouse, reaches the bridge through the closed copy.
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    auto* gear = qobject_cast<QQuickItem*>(dialog_->findChild<QObject*>("loginSettingsButton"));
    ASSERT_TRUE(gear);
    // The bridge is defined in QML, so there is no C++ member function to point to and the spy has
    // to name the signal as text.
    QSignalSpy asked(bridge_.get(), SIGNAL(settingsOpenRequested()));
    QTest::mouseClick(window_.get(), Qt::LeftButton, {},
        gear->mapToScene(QPointF(gear->width() / 2, gear->height() / 2)).toPoint());
    // Exactly one request: the copy opens in answer to the signal and must not send the request on
    // again.
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(copy->property("opened").toBool());
    EXPECT_FALSE(eval("pageNotice.visible").toBool());
}

// Each check has to end with the button usable again, whether the answer is good, bad, unknown or
// missing altogether.
TEST_F(SettingsDialog, UpdatesPanelShowsEachCheckResultAndFreesAStuckCheck)
{
    ASSERT_TRUE(load());
    QObject* updates = showPanel(6);
    ASSERT_TRUE(updates);
    QObject* button = updates->findChild<QObject*>("checkNowButton");
    QObject* row = updates->findChild<QObject*>("settingsRow_checkNow");
    // Starts a check and confirms the waiting state, so each later assertion shows a real change
    // from it rather than a value left from the round before.
    const auto check = [&] {
        QMetaObject::invokeMethod(button, "clicked");
        EXPECT_FALSE(button->property("enabled").toBool());
        EXPECT_EQ(row->property("tip").toString(), Lang::tr("en", "st_updatespanel_checking"));
    };

    // The signal carries no version number; the panel takes it from latestVersion, which is
    // therefore set before the first result.
    bridge_->setProperty("latestVersion", "1.6.0");
    // The last case has a reason the panel does not know. It clears the tip instead of leaving the
    // waiting text, and still frees the button.
    const struct {
        bool hasUpdate;
        const char* reason;
        QString text;
    } results[] = {
        {true, "", Lang::tr("en", "st_updatespanel_update_ready") + ": 1.6.0"},
        {false, "upToDate", Lang::tr("en", "st_updatespanel_you_are_on_the_latest")},
        {false, "network", Lang::tr("en", "st_updatespanel_could_not_reach_the_update")},
        {false, "noData", Lang::tr("en", "st_updatespanel_the_server_returned_no_version")},
        {false, "noArtifact", Lang::tr("en", "st_updatespanel_no_package_published_for_this")},
        {false, "disabled", Lang::tr("en", "st_updatespanel_launch_check_is_off")},
        {false, "somethingElse", ""},
    };
    for (const auto& r : results) {
        check();
        QMetaObject::invokeMethod(bridge_.get(), "updateCheckFinished", Q_ARG(bool, r.hasUpdate),
            Q_ARG(QString, QString::fromLatin1(r.reason)));
        EXPECT_TRUE(button->property("enabled").toBool()) << r.reason;
        EXPECT_EQ(row->property("tip").toString(), r.text) << r.reason;
    }
    // One request per click, so 7 results make 7 calls. A panel that asked again by itself would
    // raise the count.
    EXPECT_EQ(calls().count("checkForUpdateNow"), int(std::size(results)));

    // A check that never answers: the watchdog frees the button.
    check();
    QObject* watchdog = updates->findChild<QObject*>("updateCheckWatchdog");
    ASSERT_TRUE(watchdog);
    EXPECT_EQ(watchdog->property("interval").toInt(), 30000);
    EXPECT_TRUE(watchdog->property("running").toBool());
    // Emitting the timer's signal by hand spares the test the wait of 30 seconds.
    QMetaObject::invokeMethod(watchdog, "triggered");
    EXPECT_TRUE(button->property("enabled").toBool());
    EXPECT_EQ(row->property("tip").toString(), Lang::tr("en", "st_updatespanel_the_check_did_not_finish"));

    // The launch check switch, the repair and the tours.
    QObject* toggle = updates->findChild<QObject*>("settingsControl_updateCheckOnLaunch");
    eval("flip()", toggle);
    EXPECT_FALSE(bridge_->property("updateCheckOnLaunch").toBool());
    QMetaObject::invokeMethod(updates->findChild<QObject*>("repairInstallButton"), "clicked");
    EXPECT_TRUE(calls().contains("startUpdate true"));
    QMetaObject::invokeMethod(updates->findChild<QObject*>("resetToursButton"), "clicked");
    EXPECT_TRUE(calls().contains("resetGuidedTours"));
    EXPECT_EQ(updates->findChild<QObject*>("settingsRow_resetTours")->property("tip").toString(),
        Lang::tr("en", "st_updatespanel_guided_tours_re_enabled"));
}

// Loads each preview by itself, so a broken file is reported by name instead of showing up when
// someone hovers over its row.
TEST_F(SettingsDialog, EveryPreviewDrawsForItsRowsValues)
{
    ASSERT_TRUE(load());
    // Several rows may share one preview file. Keeping the first occurrence of each name loads a
    // shared file once.
    const QStringList files
        = eval("Object.keys(Catalog.previews).map(function(id) { return Catalog.previews[id] })"
               ".filter(function(f, i, all) { return all.indexOf(f) === i })")
              .toStringList();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        QQmlComponent component(
            &engine_, QUrl(QStringLiteral("qrc:/qml_ui/dialogs/settings/previews/") + file));
        // Initial properties are set as part of the creation, so bindings that read the bridge
        // find it in place. With running set, the animated part starts as well.
        std::unique_ptr<QObject> preview(component.createWithInitialProperties(
            {{"bridge", QVariant::fromValue(bridge_.get())}, {"running", true}}));
        EXPECT_TRUE(preview) << file.toStdString() << ": " << component.errorString().toStdString();
    }
    // Every row named in the map exists and is one a user can change.
    EXPECT_EQ(eval("Object.keys(Catalog.previews).filter(function(id) { var r = Catalog.rowById(id);"
                   " return !r || r.availability === 'unavailable' }).join()")
                  .toString(),
        "");

    QQmlComponent units(
        &engine_, QUrl(QStringLiteral("qrc:/qml_ui/dialogs/settings/previews/UnitsPreview.qml")));
    std::unique_ptr<QObject> preview(units.createWithInitialProperties({{"value", "in"}}));
    ASSERT_TRUE(preview);
    QObject* label = preview->findChild<QObject*>("unitsLabel");
    // 123.45 / 25.4 = 4.8602, shown with two decimals as 4.86.
    EXPECT_EQ(label->property("text").toString(), "4.86 in") << "123.45 mm at rest";
    preview->setProperty("value", "mm");
    EXPECT_EQ(label->property("text").toString(), "123.45 mm");
    // This preview was created without a bridge of its own, yet its number format still follows
    // the language set here.
    bridge_->setProperty("language", "it");
    EXPECT_EQ(label->property("text").toString(), "123,45 mm") << "the language's decimal separator";
    bridge_->setProperty("language", "en");
}

// The dialog lies over a page that stays alive, so clicks on its controls, its empty areas and its
// backdrop all have to stop there.
TEST_F(SettingsDialog, AnOpenDialogKeepsClicksFromThePageBeneath)
{
    ASSERT_TRUE(load());
    QQmlComponent page(&engine_);
    // The two counters react in different ways: a MouseArea needs the press to be delivered to it,
    // while a TapHandler can follow along with a passive grab. Blocking one kind does not prove
    // that the other is blocked.
    page.setData("import QtQuick\n"
                 "Item { property int taps: 0; property int presses: 0\n"
                 "  TapHandler { onTapped: parent.taps++ }\n"
                 "  MouseArea { anchors.fill: parent; onPressed: parent.presses++ } }",
        QUrl(QStringLiteral("qrc:/test/Page.qml")));
    std::unique_ptr<QQuickItem> beneath(qobject_cast<QQuickItem*>(page.create()));
    ASSERT_TRUE(beneath);
    beneath->setParentItem(window_->contentItem());
    // The page is added after the dialog and would lie on top of it by default; the negative z
    // puts it beneath.
    beneath->setZ(-1);
    beneath->setSize(QSizeF(1400, 900));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    eval("open()");

    // A panel tab, the card's empty part and the backdrop.
    auto* tab = qobject_cast<QQuickItem*>(dialog_->findChild<QObject*>("settingsTab_5"));
    ASSERT_TRUE(tab);
    const QPoint onTab = tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint();
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, onTab);
    EXPECT_EQ(eval("panel").toInt(), 5);
    // Inside the card but on none of its controls, so the click must neither reach the page nor
    // close the dialog.
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(700, 600));
    EXPECT_TRUE(eval("opened").toBool());
    auto* pill = qobject_cast<QQuickItem*>(dialog_->findChild<QObject*>("settingsChangedPill"));
    QTest::mouseClick(window_.get(), Qt::LeftButton, {},
        pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2)).toPoint());
    EXPECT_TRUE(eval("drawerOpen").toBool());
    EXPECT_EQ(beneath->property("taps").toInt(), 0) << "a button of the dialog";
    // The corner of the window lies outside the card and hits the backdrop.
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(eval("opened").toBool()) << "the backdrop closes the dialog";
    EXPECT_EQ(beneath->property("taps").toInt(), 0);
    EXPECT_EQ(beneath->property("presses").toInt(), 0);
}

// A text field sends typing on after a short pause, so that each key press is not a write. Enter
// or an explicit commit must not send the same text a second time.
TEST_F(SettingsDialog, ATextFieldReportsTypingOnceAfterAPauseAndNeverAnOutsideValue)
{
    ASSERT_TRUE(load());
    QObject* clinic = showPanel(3);
    ASSERT_TRUE(clinic);
    QObject* row = clinic->findChild<QObject*>("settingsRow_clinicName");
    QObject* control = row->findChild<QObject*>("settingsControl_clinicName")->property("item").value<QObject*>();
    ASSERT_TRUE(control);
    QObject* field = control->findChild<QObject*>("field");
    QSignalSpy edited(control, SIGNAL(edited(QString)));

    bridge_->setProperty("clinicName", "From elsewhere");
    EXPECT_EQ(field->property("text").toString(), "From elsewhere");
    // A commit compares against the last known text. A value from outside has to update that text
    // too, or this call would report it as typed.
    eval("commit()", control);
    EXPECT_EQ(edited.count(), 0) << "an outside value is not reported back";

    // Assigning the text does not emit textEdited(), which stands for typing by the user, so the
    // test emits it to start the pause.
    field->setProperty("text", "Clinic A");
    QMetaObject::invokeMethod(field, "textEdited");
    EXPECT_EQ(edited.count(), 0) << "not before the pause";
    // Waits for the pause to run out; by the next line the text has travelled from the field
    // through the row to the bridge.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return edited.count() == 1; }, 2000));
    EXPECT_EQ(bridge_->property("clinicName").toString(), "Clinic A");
    QMetaObject::invokeMethod(field, "accepted");
    eval("commit()", control);
    EXPECT_EQ(edited.count(), 1) << "never twice for the same text";
}

// Loads no dialog. It checks that importing the module gives the same bridge object in each
// engine, since separate ones would let the windows drift apart in their settings.
TEST_F(SettingsDialog, EveryEngineReachesTheOneBridge)
{
    // The shell page and each workspace window's chrome have engines of their own.
    QQmlEngine shellEngine;
    QQmlEngine chromeEngine;
    for (QQmlEngine* engine : {&engine_, &shellEngine, &chromeEngine}) {
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport OrtivexBridge 1.0\nQtObject { property var bridge: QmlBridge }",
            QUrl(QStringLiteral("qrc:/test/Bridge.qml")));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        // Compares addresses, because an equal copy of the bridge would not do: a change made
        // through one engine has to be seen in the others.
        EXPECT_EQ(object->property("bridge").value<QObject*>(), QmlBridge::instance());
    }
}

// The balloon stays for a while by its own rule, so closing the dialog has to hide it explicitly
// or it would remain over the page.
TEST_F(SettingsDialog, APreviewBalloonClosesWithTheDialog)
{
    ASSERT_TRUE(load());
    QObject* rendering = showPanel(1);
    QObject* row = rendering->findChild<QObject*>("settingsRow_lightIntensity");
    QObject* balloon = row->findChild<QObject*>("previewBalloon");
    ASSERT_TRUE(balloon);
    QMetaObject::invokeMethod(row, "lingerPreview"); // as after a change made from the row
    EXPECT_TRUE(balloon->property("visible").toBool());
    eval("close()");
    // Checked without running the event loop, so the balloon has to vanish in the same step as the
    // dialog and not when its time is up.
    EXPECT_FALSE(balloon->property("visible").toBool());
}
