// The patients pages (offscreen Qt Quick) over the patient registry and the
// local test backend: the patient card's client checks, gate mode and save,
// the setup wizard's first step and the pages loading without warnings.
#include "domain/QmlPatientRegistry.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/Lang.h"
#include "shell/ShellQmlRegistration.h"
#include "support/TestUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlPropertyMap>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// A global, because a Qt message handler is a plain function pointer and cannot carry the fixture
// with it.
QStringList g_warnings;
// Keeps only warnings and worse that mention the patients pages. Other messages are dropped while
// this handler is installed, since it does not pass them on to the previous one.
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String("qrc:/qml_ui/patients")))
        g_warnings << message;
}

// Gives each test its own backend, registry, engine and window, with one page at a time in m_page.
// Tests drive that page by script through eval(), reach its controls through child(), and check
// the outcome in the page's state or in the backend's rows and requests.
class PatientPages : public testing::Test {
protected:
    void SetUp() override
    {
        testbackend::installClinicSchema(m_backend);
        ASSERT_NE(m_backend.start(), 0);
        m_backend.setRows("ops_tenants", {QJsonObject {{"id", "c1"}, {"ad", "Clinic One"}}});
        m_backend.setRows("ops_uyelikler",
            {QJsonObject {
                {"tenant_id", "c1"}, {"user_id", "u1"}, {"roller", QJsonArray {"sahip"}}, {"aktif", true}}});
        // The pages take their rules from this profile: the +90 prefix completes phone numbers,
        // the tax office flag makes the wizard ask for one, and "tc" with "yok" alone leaves the
        // patient card without an identity row.
        m_backend.setRows("ops_bolge_profilleri",
            {QJsonObject {{"bolge", "TR"}, {"telefon_on_eki", "+90"}, {"vergi_dairesi_var", true},
                {"kimlik_turleri", QJsonArray {"tc", "yok"}}}});
        m_backend.setRows("ops_doktorlar",
            {QJsonObject {{"id", "d1"}, {"tenant_id", "c1"}, {"ad", "Selin"}, {"soyad", "Arslan"},
                {"durum", "aktif"}}});
        m_backend.setRows(
            "disease_types", {QJsonObject {{"code", "plagiocephaly"}, {"display_name", "Plagiocephaly"}}});
        // This record has no birth date on purpose for the gate mode test, which relies on the
        // save being refused until one is entered.
        m_backend.setRows("patients",
            {QJsonObject {{"id", "p1"}, {"tenant_id", "c1"}, {"adi", "Elif"}, {"soyadi", "Kaya"},
                {"surum", 1}, {"dosya_no", "H-2612-1-001"}, {"sorumlu_doktor_kayit_id", "d1"},
                {"tc_no", "10000000146"}}});
        m_registry = std::make_unique<QmlPatientRegistry>(
            nullptr, SupabaseConfig(m_backend.baseUrl(), m_backend.anonKey()));
        m_registry->setUserManager(&m_users);
        signIn({"sahip"});

        registerShellQmlSingletons();
        m_engine.addImportPath(QStringLiteral("qrc:/qml_ui"));
        // Takes the place of the language object the pages read. It fixes the language to English,
        // which is why expected texts below come from Lang::tr("en", ...).
        QQmlComponent lang(&m_engine);
        lang.setData("import QtQuick\nQtObject { property string language: \"en\"; property string "
                     "measurementUnit: \"mm\" }",
            QUrl(QStringLiteral("qrc:/test/LangBridge.qml")));
        m_langBridge.reset(lang.create());
        // Context properties are set before any page loads, as a binding that runs without them
        // would raise a reference error.
        m_engine.rootContext()->setContextProperty(QStringLiteral("_langBridge"), m_langBridge.get());
        m_engine.rootContext()->setContextProperty(
            QStringLiteral("translationsData"), Lang::translationsAsVariantMap());
        m_window.resize(1440, 900);
        // Recording starts as the last step, so only what happens from the first load() on can
        // fail the test.
        g_warnings.clear();
        m_previousHandler = qInstallMessageHandler(recordWarning);
    }
    void TearDown() override
    {
        // The page goes first, while the handler is still installed, so that warnings raised by
        // its destruction are counted too.
        m_page.reset();
        qInstallMessageHandler(m_previousHandler);
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
    }

    // Logs in user u1 of clinic c1 with the given roles. It may be called again within a test to
    // change the roles; the membership row in the backend keeps "sahip" regardless.
    void signIn(const std::vector<std::string>& roles)
    {
        UserLoggedInEvent event {std::make_shared<User>("u1", "owner@c1.test",
            m_backend.issueAccessToken("u1").toStdString(), "c1", "Clinic One", roles, "")};
        m_users.handleUserLoggedIn(event);
    }

    // Creates a page from the resources and makes it the current one. The previous page is deleted
    // only after the new one exists, and pointers obtained from it through child() are then
    // dangling. Returns null when creation fails, so callers assert on the result.
    QObject* load(const char* page, QVariantMap properties = {})
    {
        // Passed as an initial property so that the page's bindings already find the registry on
        // their first run.
        properties.insert("registry", QVariant::fromValue<QObject*>(m_registry.get()));
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qml_ui/patients/") + page));
        m_page.reset(component.createWithInitialProperties(properties, m_engine.rootContext()));
        EXPECT_TRUE(m_page) << component.errorString().toStdString();
        if (auto* item = qobject_cast<QQuickItem*>(m_page.get())) {
            item->setParentItem(m_window.contentItem());
            item->setSize(QSizeF(1440, 900));
        } else if (m_page) {
            // Dialogs and other popups are not items themselves. They take the window's content
            // item through their parent property, without which they have no window to open in.
            m_page->setProperty("parent", QVariant::fromValue<QObject*>(m_window.contentItem()));
        }
        return m_page.get();
    }
    // Searches by objectName at any depth, so renaming one in the QML breaks the tests that use
    // it. Null without a page or a match.
    QObject* child(const char* name) const { return m_page ? m_page->findChild<QObject*>(name) : nullptr; }
    // Runs script in the page's own context, so its ids, properties and functions need no prefix.
    // A script error fails the test and yields an invalid value. A page must be loaded.
    QVariant eval(const QString& expression)
    {
        QQmlExpression e(m_engine.contextForObject(m_page.get()), m_page.get(), expression);
        const QVariant value = e.evaluate();
        EXPECT_FALSE(e.hasError()) << e.error().toString().toStdString();
        return value;
    }
    // Processes events until the expression is true and returns false on timeout, so the result
    // has to be asserted. The expression goes through eval() on each try: one that throws while
    // data is still missing fails the test, even if it would become true later.
    bool waitFor(const QString& expression, int timeoutMs = 3000)
    {
        return testsupport::processEventsUntil([&] { return eval(expression).toBool(); }, timeoutMs);
    }
    void settle()
    {
        // The condition never holds, so this always spends the full 150 ms on events. It serves
        // for layout to finish and for checks that something did not happen, where there is no
        // state to wait for.
        testsupport::processEventsUntil([] { return false; }, 150);
    }
    /// Records the page's signals in order: `connects` is script run once with
    /// `page` and `note(text)` in scope; the notes gather in "events".
    std::unique_ptr<QObject> recorder(const char* connects)
    {
        // The script sits in onPageChanged, so handing over the page as an initial property is
        // what makes the connections. The returned object must be kept alive for as long as
        // signals are to be noted.
        QQmlComponent component(&m_engine);
        component.setData(QByteArray("import QtQuick\nQtObject { property var page; property var events: []\n"
                                     "  function note(text) { events = events.concat([text]) }\n"
                                     "  onPageChanged: { ")
                + connects + " } }",
            QUrl(QStringLiteral("qrc:/test/Recorder.qml")));
        std::unique_ptr<QObject> made(
            component.createWithInitialProperties({{"page", QVariant::fromValue<QObject*>(m_page.get())}}));
        EXPECT_TRUE(made) << component.errorString().toStdString();
        return made;
    }

    // Members are destroyed from the bottom up: the page before its window and engine, and the
    // registry before the user manager and the backend it talks to.
    testbackend::TestBackend m_backend;
    UserManager m_users {nullptr};
    std::unique_ptr<QmlPatientRegistry> m_registry;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_langBridge;
    QQuickWindow m_window;
    std::unique_ptr<QObject> m_page;
    // Null makes Qt restore its default handler, so TearDown also works when SetUp stops at its
    // assertion before installing anything.
    QtMessageHandler m_previousHandler = nullptr;
};

// First saves the empty form, which must fail in the client without reaching the server, then
// fills in the four named fields and follows the record into the backend.
TEST_F(PatientPages, CardRefusesAnIncompleteNewPatientNamingItsFieldsThenSavesIt)
{
    ASSERT_TRUE(load("PatientCardDialog.qml"));
    eval("openCreate()");
    // openCreate() fills the card's lists and rules asynchronously. Saving earlier would run
    // without the clinic's rules, and doctor index 0 would point at nothing.
    ASSERT_TRUE(
        waitFor("doktorlar.length === 1 && taniTurleri.length === 1 && Object.keys(kurallar).length > 0"));
    EXPECT_FALSE(child("patientCardIdNumber")->property("visible").toBool())
        << "a profile of only \"tc\" and \"yok\" has no identity row";

    eval("kaydet()");
    const QString error = eval("genelHata").toString();
    EXPECT_TRUE(error.startsWith(Lang::tr("en", "hk_form_dikkat"))) << error.toStdString();
    for (const char* field : {"hk_alan_adi", "hk_alan_soyadi", "hk_alan_dogum", "hk_alan_sorumlu_doktor"})
        EXPECT_TRUE(error.contains(Lang::tr("en", field))) << field;
    EXPECT_TRUE(m_backend.requestsTo("POST", "/rest/v1/rpc/ops_hasta_kaydet_v1").isEmpty());

    child("patientCardFirstName")->setProperty("text", "Ada");
    child("patientCardLastName")->setProperty("text", "Demir");
    // Read with the day first: 5/3/2026 must arrive as 2026-03-05, not as the third of May.
    child("patientCardBirthDate")->setProperty("text", "5/3/2026"); // slashes in a Turkish clinic
    eval("doktorIndex = 0");
    // The welcome screen forgets a waiting workspace on "closed": "saved" must come first.
    const auto order = recorder("page.saved.connect(function() { note('saved') });"
                                " page.closed.connect(function() { note('closed') })");
    ASSERT_TRUE(order);
    eval("kaydet()");
    // Loading the lists made requests as well, so the wait is for one more than have been seen so
    // far.
    ASSERT_TRUE(m_backend.waitForRequests(static_cast<int>(m_backend.requests().size()) + 1));
    ASSERT_TRUE(waitFor("!opened")) << eval("genelHata").toString().toStdString();
    EXPECT_EQ(order->property("events").toStringList(), (QStringList {"saved", "closed"}));
    const QJsonArray rows = m_backend.rows("patients");
    // The seeded patient and the new one, which is the last row.
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject saved = rows.last().toObject();
    EXPECT_EQ(saved.value("dogum").toString(), "2026-03-05");
    EXPECT_EQ(saved.value("sorumlu_doktor_kayit_id").toString(), "d1");
    EXPECT_EQ(saved.value("kimlik_turu").toString(), "yok");
    // The raw request is examined too, because fields that were left out or sent empty cannot be
    // told apart in the stored row.
    const QJsonObject sent = QJsonDocument::fromJson(
        m_backend.requestsTo("POST", "/rest/v1/rpc/ops_hasta_kaydet_v1").last().body)
                                 .object();
    EXPECT_TRUE(sent.value("p").toObject().value("idempotency_key").toString().startsWith("cad-"));
    EXPECT_FALSE(sent.value("p").toObject().contains("hekimler"))
        << "a new record without a physician sends none";
    EXPECT_EQ(sent.value("p").toObject().value("iletisimler").toArray().size(), 0)
        << "a contact row with only its relationship is not sent";
}

// Compares the horizontal place and the width of ten fields before and after filling the card.
// Vertical positions are left out of the comparison, so an error line or hint may push rows down
// but may not shift or squeeze a column.
TEST_F(PatientPages, CardFieldsHoldStillWhileTheyFill)
{
    ASSERT_TRUE(load("PatientCardDialog.qml"));
    // Items are laid out with the window's frames, so the window has to be shown for the geometry
    // to mean anything.
    m_window.show();
    eval("openCreate()");
    ASSERT_TRUE(
        waitFor("doktorlar.length === 1 && taniTurleri.length === 1 && Object.keys(kurallar).length > 0"));
    const char* fields[] = {"patientCardFirstName", "patientCardLastName", "patientCardBirthDate",
        "patientCardWeeks", "patientCardRegion1", "patientCardRegion2", "patientCardPostalCode",
        "patientCardAddress", "patientCardDiagnosisNote", "patientCardCadNote"};
    // Settles first, then writes one line per field in scene coordinates, so a mismatch prints the
    // name of the field that moved. A missing field ends the list early instead of being
    // dereferenced.
    const auto geometry = [&] {
        settle();
        QStringList out;
        for (const char* name : fields) {
            auto* item = qobject_cast<QQuickItem*>(child(name));
            EXPECT_TRUE(item) << name;
            if (!item)
                break;
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            out << QStringLiteral("%1 x %2 w %3").arg(QLatin1String(name)).arg(box.x()).arg(box.width());
        }
        return out.join(QLatin1Char('\n')).toStdString();
    };
    const std::string empty = geometry();
    // A long name, a birth date with its age hint, a wrong number of weeks
    // with its error line, a long address.
    child("patientCardFirstName")->setProperty("text", "Ayşegül Nur Zeynep Elif");
    child("patientCardBirthDate")->setProperty("text", "05.03.2025");
    child("patientCardWeeks")->setProperty("text", "50");
    // This save is meant to be refused: 50 weeks is out of range, and the refusal brings up the
    // error line whose effect on the layout is measured.
    eval("kaydet()");
    child("patientCardAddress")->setProperty("text", "Cumhuriyet Mahallesi Atatürk Bulvarı No 112 Daire 7");
    child("patientCardCadNote")->setProperty("text", "Ön bölgede 2 mm ek boşluk, sağ kulak üstünde rahatlatma");
    EXPECT_EQ(geometry(), empty);
}

// Plays three rounds against held replies: two checks answered in reverse order, a check whose
// card is cleared before the answer, and a plain check that must still be taken. Without the last
// round, a card that ignored every reply would pass.
TEST_F(PatientPages, CardHeedsOnlyTheLatestDuplicateCheck)
{
    ASSERT_TRUE(load("PatientCardDialog.qml"));
    eval("openCreate()");
    // The lists must be in before the gateway is replaced, or their own calls would land in the
    // held replies and fail the name check.
    ASSERT_TRUE(waitFor("doktorlar.length === 1"));
    // From here on the checks are held and answered by the test, in any order.
    QList<QmlPatientRegistry::Reply> held;
    m_registry->setGateway([&held](const QString& rpc, const QVariantMap&, QmlPatientRegistry::Reply reply) {
        EXPECT_EQ(rpc, "ops_hasta_tekrar_kontrol_v1");
        held.append(std::move(reply));
    });
    const QVariantMap exact {{"kesin", QVariantMap {{"ad", "Ada Demir"}, {"dosya_no", "H-1"}}}};
    const QVariantMap none {{"olasi", QVariantList {}}};
    // Delivers a successful reply to the check sent at that index, then gives the page time to
    // react.
    const auto answer = [&](int index, const QVariantMap& data) {
        held[index](true, data, {});
        settle();
    };
    child("patientCardFirstName")->setProperty("text", "Ada");
    child("patientCardLastName")->setProperty("text", "Demir");
    child("patientCardBirthDate")->setProperty("text", "5/3/2026");

    eval("mukerrerKontrol()");
    // Changing the name between the two checks makes the first one outdated: index 0 belongs to
    // "Ada", index 1 to "Adalet".
    child("patientCardFirstName")->setProperty("text", "Adalet");
    eval("mukerrerKontrol()");
    settle();
    // Exactly one call per check. The indexes used with answer() depend on this count.
    ASSERT_EQ(held.size(), 2);
    answer(1, none);
    answer(0, exact); // the earlier edit's reply, late
    EXPECT_TRUE(eval("mukerrer === null").toBool());

    eval("mukerrerKontrol()");
    settle();
    ASSERT_EQ(held.size(), 3);
    eval("sifirla()"); // the card cleared for a reopening before the reply
    answer(2, exact);
    EXPECT_TRUE(eval("mukerrer === null").toBool()) << "a reply for the card as it was";

    // sifirla() emptied the card, so the fields are entered again before the last check.
    child("patientCardFirstName")->setProperty("text", "Ada");
    child("patientCardLastName")->setProperty("text", "Demir");
    child("patientCardBirthDate")->setProperty("text", "5/3/2026");
    eval("mukerrerKontrol()");
    settle();
    ASSERT_EQ(held.size(), 4);
    answer(3, exact);
    EXPECT_EQ(eval("mukerrer ? mukerrer.tur : ''").toString(), "kesin") << "the latest reply still counts";
    // The gateway refers to the local list of held replies, while the registry outlives this test
    // body. It is therefore removed before the list goes.
    m_registry->setGateway({});
}

// Opens the card for an existing patient with a list of missing fields. Follows one save through a
// range error, then an error in a field that was not on show, and at last to the server, where the
// identity must come out unchanged.
TEST_F(PatientPages, GateModeShowsOnlyTheAskedFieldsAndSendsNoStoredIdentity)
{
    ASSERT_TRUE(load("PatientCardDialog.qml"));
    eval("openGate('p1', [{alan: 'dogum_haftasi', seviye: 'engelleyici'}, {alan: 'tc_no', seviye: "
         "'engelleyici'}])");
    // Version 1 and doctor index 0 show that the stored record has been read into the card. Before
    // that, the checks below would see an empty form.
    ASSERT_TRUE(waitFor("surum === 1 && doktorIndex === 0"));
    // tc_no was asked for as well but is dropped from the fields in focus; only the weeks remain.
    EXPECT_EQ(eval("odakAlanlar").toStringList(), QStringList {"dogum_haftasi"});
    EXPECT_TRUE(child("patientCardWeeks")->property("visible").toBool());
    EXPECT_FALSE(child("patientCardFirstName")->property("visible").toBool());
    EXPECT_FALSE(child("patientCardWarnings")->property("visible").toBool());
    EXPECT_EQ(eval("kimlikTuru").toString(), "yok") << "a stored Turkish number is never shown";
    EXPECT_EQ(child("patientCardSave")->property("text").toString(), Lang::tr("en", "hk_kaydet_devam"));

    child("patientCardWeeks")->setProperty("text", "50");
    eval("kaydet()");
    EXPECT_EQ(eval("hatalar.dogum_haftasi").toString(), Lang::tr("en", "hk_err_hafta_araligi"));
    // 31 passes where 50 did not, so the next refusal can only come from another field.
    child("patientCardWeeks")->setProperty("text", "31");
    eval("kaydet()");
    // The clinic requires a birth date the record lacks: the hidden field fails, so it shows.
    EXPECT_TRUE(eval("genelHata").toString().contains(Lang::tr("en", "hk_alan_dogum")));
    EXPECT_TRUE(child("patientCardBirthDate")->property("visible").toBool());
    child("patientCardBirthDate")->setProperty("text", "01.02.2026");
    eval("kaydet()");
    ASSERT_TRUE(waitFor("!opened")) << eval("genelHata").toString().toStdString();
    const QJsonObject hasta = QJsonDocument::fromJson(
        m_backend.requestsTo("POST", "/rest/v1/rpc/ops_hasta_kaydet_v1").last().body)
                                  .object()
                                  .value("p")
                                  .toObject()
                                  .value("hasta")
                                  .toObject();
    EXPECT_EQ(hasta.value("dogum_haftasi").toInt(), 31);
    EXPECT_FALSE(hasta.contains("kimlik_turu"))
        << "an untouched default never overwrites the stored identity";
    // The same number as seeded, so the save left it alone on the server too.
    EXPECT_EQ(m_backend.rows("patients").first().toObject().value("tc_no").toString(), "10000000146");
}

// A closed card is not laid out again until it opens. Contact rows and
// referrer suggestions replaced while it is closed (a late reply) are gone
// before the window is resized; the card must neither measure the rows it no
// longer has nor lose the new ones.
TEST_F(PatientPages, CardListsReplacedWhileClosedSurviveAResizeAndShowOnOpening)
{
    ASSERT_TRUE(load("PatientCardDialog.qml"));
    m_window.show();
    eval("openCreate()");
    ASSERT_TRUE(waitFor("opened && doktorlar.length === 1"));
    // Starts with two rows in each list and later replaces them with one, so that a layout still
    // counting the old rows would reach for a second one that is gone.
    eval("iletisimler = [{rol: 'anne', ad: 'Ayse'}, {rol: 'baba', ad: 'Mehmet'}];"
         " hekimAdaylari = [{ad: 'Selin', soyad: 'Arslan'}, {ad: 'Okan', soyad: 'Demir'}]");
    settle();
    eval("close()");
    // Waits for visible, not opened: opened already turns false when closing begins, while visible
    // holds until the closing transition is over.
    ASSERT_TRUE(waitFor("!visible"));

    eval("iletisimler = [{rol: 'vasi', ad: 'Zeynep'}]; hekimAdaylari = [{ad: 'Deniz', soyad: 'Yilmaz'}]");
    // Replaced rows are only marked for later deletion. Sending those events here makes sure they
    // are really gone before the resize triggers a layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_window.resize(1200, 800);
    settle();

    eval("open()");
    ASSERT_TRUE(waitFor("opened"));
    settle();
    // Both counts are asserted before itemAt(0) is used below, which would be null in an empty
    // list.
    ASSERT_EQ(eval("contactRows.count").toInt(), 1);
    ASSERT_EQ(eval("referrerSuggestions.count").toInt(), 1);
    EXPECT_EQ(eval("contactRows.itemAt(0).veri().ad").toString(), "Zeynep");
    EXPECT_GT(eval("contactRows.itemAt(0).width").toDouble(), 600.0) << "the row spans the card";
    EXPECT_TRUE(eval("referrerSuggestions.itemAt(0).visible && referrerSuggestions.itemAt(0).width > 0").toBool());
}

TEST_F(PatientPages, WizardFirstStepPreviewsTheFileNumberAndKeepsTheStepOnMissingFields)
{
    // The list of missing items chooses the step the wizard opens on: clinic settings lead to step
    // 1, a missing doctor to step 2.
    ASSERT_TRUE(load("ClinicSetupWizard.qml",
        {{"eksikler",
            QVariantList {QVariantMap {{"kod", "kurulum_klinik_ayarlari"}, {"seviye", "engelleyici"}}}}}));
    EXPECT_EQ(eval("adim").toInt(), 1);
    ASSERT_TRUE(waitFor("profiller.TR !== undefined && ayarlar.ad === 'Clinic One'"));
    EXPECT_TRUE(child("wizardTaxOffice")->property("visible").toBool()) << "the Turkish profile asks for it";
    // Script months count from 0, so month 4 is May and gives 2605. The next digit is 3 on the
    // 15th and 1 on the 1st. The prefix is put in capitals, and an empty one becomes H.
    EXPECT_EQ(eval("dosyaNoOnizleme('ko', new Date(2026, 4, 15))").toString(), "KO-2605-3-001");
    EXPECT_EQ(eval("dosyaNoOnizleme('', new Date(2026, 4, 1))").toString(), "H-2605-1-001");

    child("wizardPhone")->setProperty("text", "0312 444 00 00");
    child("wizardAddress")->setProperty("text", "Main St 1");
    child("wizardTaxNumber")->setProperty("text", "1234567890");
    child("wizardFilePrefix")->setProperty("text", "ko");
    // The tax office is the one field left blank, so it must be the only one reported.
    eval("devam()");
    ASSERT_TRUE(waitFor("!busy && hatalar.vergi_dairesi !== undefined"));
    EXPECT_EQ(eval("adim").toInt(), 1);
    EXPECT_EQ(eval("Object.keys(hatalar)").toStringList(), QStringList {"vergi_dairesi"});
    // The step is held back, yet the entries that were given are stored already, with the prefix
    // in capitals and the phone's leading 0 replaced by +90.
    const QJsonObject stored = m_backend.rows("ops_klinik_ayarlari").first().toObject();
    EXPECT_EQ(stored.value("dosya_no_onek").toString(), "KO");
    EXPECT_EQ(stored.value("telefon").toString(), "+903124440000");

    child("wizardTaxOffice")->setProperty("text", "Çankaya");
    eval("devam()");
    ASSERT_TRUE(waitFor("adim === 2"));
    // Checked without waiting: the seeded doctor already satisfies step 2, so the wizard moves on
    // at once.
    eval("devam()");
    EXPECT_EQ(eval("adim").toInt(), 3) << "the clinic has a doctor";
}

// Follows a new doctor through two separate signals: saved arrives with the state "kayitli", and
// the invitation's result comes later and changes the stored state.
TEST_F(PatientPages, DoctorFormSavesAtOnceAndReportsTheInvitationLater)
{
    ASSERT_TRUE(load("DoctorForm.qml"));
    eval("yukle(null)");
    EXPECT_TRUE(eval("davetGoster").toBool()) << "an owner may invite";
    eval("kaydet()");
    // Only the two names are compulsory at this point; e-mail, phone and specialty may stay empty.
    EXPECT_EQ(eval("Object.keys(hatalar).sort().join(',')").toString(), "ad,soyad");
    child("doctorFormFirstName")->setProperty("text", "Deniz");
    child("doctorFormLastName")->setProperty("text", "Ak");
    child("doctorFormEmail")->setProperty("text", "deniz@c1.test");
    child("doctorFormPhone")->setProperty("text", "0532 111 22 33");
    const auto events = recorder("page.saved.connect(function(d) { note('saved:' + d.durum) });"
                                 " page.davetSonucu.connect(function(d, state) { note('invite:' + state) })");
    ASSERT_TRUE(events);
    eval("kaydet()"); // an empty specialty is fine: its rule is not "zorunlu"
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return !events->property("events").toStringList().isEmpty(); }));
    // Compares the whole list, so an invitation result that had already arrived by now would fail
    // here.
    EXPECT_EQ(events->property("events").toStringList(), QStringList {"saved:kayitli"})
        << "saved before the mail is out";
    // Allows more time, since the invitation is a further exchange after the save.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return events->property("events").toStringList().size() == 2; }, 6000));
    EXPECT_EQ(events->property("events").toStringList().last(), "invite:gonderildi");
    // The new doctor follows the seeded one, hence the last row.
    const QJsonObject stored = m_backend.rows("ops_doktorlar").last().toObject();
    EXPECT_EQ(stored.value("telefon").toString(), "+905321112233");
    EXPECT_EQ(stored.value("durum").toString(), "davet_gonderildi");
}

TEST_F(PatientPages, WizardWaitsForTheOwnerAndOtherPagesLoadCleanly)
{
    // Replaces the owner's session from SetUp. Without that role, step 2 shows a waiting notice
    // with a retry button.
    signIn({"asistan"});
    ASSERT_TRUE(load("ClinicSetupWizard.qml",
        {{"eksikler",
            QVariantList {QVariantMap {{"kod", "kurulum_doktor_yok"}, {"seviye", "engelleyici"}}}}}));
    EXPECT_EQ(eval("adim").toInt(), 2);
    EXPECT_EQ(child("wizardWaitingTitle")->property("text").toString(),
        Lang::tr("en", "hk_kurulum_bekleniyor_baslik"));
    EXPECT_TRUE(child("wizardRetry")->property("visible").toBool());

    ASSERT_TRUE(load("ClinicSetupWizard.qml",
        {{"eksikler", QVariantList {QVariantMap {{"kod", "klinik_atanmadi"}, {"seviye", "engelleyici"}}}}}));
    EXPECT_FALSE(child("wizardRetry")->property("visible").toBool()) << "only unregistered review";

    // From here each load() replaces the page before. Their warnings gather in one list, which
    // TearDown checks, so loading and filling each page is already a test of it.
    ASSERT_TRUE(load("PatientDashboard.qml"));
    ASSERT_TRUE(waitFor("satirlar.length === 1"));
    ASSERT_TRUE(load("DoctorsPanel.qml"));
    eval("open()");
    ASSERT_TRUE(waitFor("doktorlar.length === 1"));
    ASSERT_TRUE(load("PatientBar.qml"));
    // One missing field is enough for the bar to show its marker.
    m_registry->setCurrentPatient({{"id", "p1"}, {"ad", "Elif Kaya"}, {"dosya_no", "H-2612-1-001"},
        {"eksik", QVariantList {QVariantMap {{"alan", "adres"}, {"seviye", "uyari"}}}}});
    settle();
    EXPECT_EQ(child("patientBarName")->property("text").toString(), "Elif Kaya");
    EXPECT_TRUE(child("patientBarMissing")->property("visible").toBool());
}

// A training case runs on its sample: the workspace's patient bar never names
// the patient chosen on the welcome page.
TEST_F(PatientPages, PatientBarOfATrainingCaseNamesNoPatient)
{
    QQmlPropertyMap workspace;
    workspace.insert(QStringLiteral("trainingCase"), true);
    // Set before loading, so the bar's first bindings already see a training case.
    m_engine.rootContext()->setContextProperty(QStringLiteral("workspaceModel"), &workspace);
    ASSERT_TRUE(load("PatientBar.qml"));
    // The same patient makes the name and the marker appear in the test above, so what hides them
    // here is the training flag.
    m_registry->setCurrentPatient({{"id", "p1"}, {"ad", "Elif Kaya"}, {"dosya_no", "H-2612-1-001"},
        {"eksik", QVariantList {QVariantMap {{"alan", "adres"}, {"seviye", "uyari"}}}}});
    settle();
    EXPECT_FALSE(child("patientBarName")->property("visible").toBool());
    EXPECT_FALSE(child("patientBarMissing")->property("visible").toBool());
    EXPECT_EQ(child("patientBarDetails")->property("text").toString(), Lang::tr("en", "training_patient_name"));
    // The workspace map is a local and dies before TearDown. The page that reads it goes first,
    // then the context property, so no binding is left to run against a destroyed object.
    m_page.reset();
    m_engine.rootContext()->setContextProperty(QStringLiteral("workspaceModel"), nullptr);
}

// "1 physicians": the dashboard's counts take the singular text for one.
TEST_F(PatientPages, DashboardCountsReadInTheSingularForOne)
{
    ASSERT_TRUE(load("PatientDashboard.qml"));
    // The real counts must have arrived before they are overwritten below, or a late reply could
    // replace the test's values.
    ASSERT_TRUE(waitFor("satirlar.length === 1"));
    // Two pairs cover both forms of both texts: patients go from 1 to 3 while doctors go from 2 to
    // 1.
    for (const auto& [patients, doctors] : {std::pair {1, 2}, std::pair {3, 1}}) {
        eval(QStringLiteral("pano = ({eksik_bilgili_hasta: %1, eksik_bilgili_hekim: %2})").arg(patients).arg(doctors));
        settle();
        EXPECT_EQ(child("dashboardMissingPatients")->property("text").toString(),
            Lang::tr("en", patients == 1 ? "hk_pano_eksik_hasta_one" : "hk_pano_eksik_hasta").arg(patients));
        EXPECT_EQ(child("dashboardMissingDoctors")->property("text").toString(),
            Lang::tr("en", doctors == 1 ? "hk_pano_eksik_hekim_one" : "hk_pano_eksik_hekim").arg(doctors));
    }
    // The loop compares against the translation table itself, so a wrong entry there would go
    // unnoticed. This literal, for the last pair's single doctor, pins the wording.
    EXPECT_EQ(child("dashboardMissingDoctors")->property("text").toString(),
        QStringLiteral("1 physician without contact details"));
}

// Covers four ways for the list to fail, two of them with status 200: a page of HTML, and valid
// JSON that has a total but no list. Each must show its message in place of the empty-list text,
// and the retry button must bring the patients back.
TEST_F(PatientPages, DashboardShowsAFailedPatientListWithARetryNeverAsNoPatients)
{
    const QString listRpc = QStringLiteral("/rest/v1/rpc/ops_hasta_listesi_v1");
    const struct {
        const char* what;
        testbackend::Fault fault;
        QString shown;
    } cases[] = {
        {"server error", {500, R"({"message":"boom"})"}, Lang::tr("en", "hk_err_sunucu_hatasi")},
        // The network layer's own sentence, in the program's language.
        {"answer cut short", {.cutAfterBytes = 12}, Lang::tr("sys_net_answer_cut")},
        {"a portal's page", {200, "<html><body>Sign in to the Wi-Fi</body></html>"},
            Lang::tr("sys_net_answer_cut")},
        {"an answer without a list", {200, R"({"toplam":3})"}, Lang::tr("en", "hk_err_sunucu_hatasi")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops whatever a previous round left over, so each round meets only its own fault.
        m_backend.clearFaults();
        m_backend.addFault("POST", listRpc, c.fault);
        ASSERT_TRUE(load("PatientDashboard.qml"));
        // Waits for the loading flag as well, so that the checks see the finished state and not
        // one in between.
        ASSERT_TRUE(waitFor("hata !== \"\" && !yukleniyor"));
        EXPECT_EQ(eval("satirlar.length").toInt(), 0);
        QObject* empty = child("dashboardEmpty");
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->property("visible").toBool());
        EXPECT_EQ(empty->property("text").toString(), c.shown);
        QObject* retry = child("dashboardRetry");
        // The pointers to the label and the button stay valid through the retry, since the page
        // itself is not loaded again until the next round.
        ASSERT_TRUE(retry);
        EXPECT_TRUE(retry->property("visible").toBool());

        // Retry reads the list again: with the server well, the patients show.
        QMetaObject::invokeMethod(retry, "clicked");
        // The fault is not cleared before the retry, so this also relies on it being used up by
        // the first request.
        ASSERT_TRUE(waitFor("satirlar.length === 1 && hata === \"\""));
        EXPECT_FALSE(retry->property("visible").toBool());
        EXPECT_FALSE(empty->property("visible").toBool());
    }
}

} // namespace
