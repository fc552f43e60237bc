// The clinic records behind the patient registry's procedures on the test
// backend: saves with idempotency keys and version checks, duplicates, the
// clinic's setup state, invitations, the list and the dashboard, and who may
// call what.
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

using namespace testbackend;

namespace {

// Status stays 0 when no response arrived within the timeout of rpc(), so a comparison with a real
// code fails. object() is empty when the answer is an array or null; list answers are read through
// json.toArray().
struct RpcAnswer {
    int status = 0;
    QJsonValue json;
    QJsonObject object() const { return json.toObject(); }
};

// GoogleTest builds a new fixture for each test, so rows, versions and file numbers never carry
// over from one test to the next. Clinic c1 has an owner ("sahip") and an assistant ("asistan"),
// and the third user belongs to c2 alone, which gives the access test a caller on either side of
// the border.
class ClinicRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        installClinicSchema(backend);
        // A start() of 0 is a fatal failure in SetUp, after which GoogleTest skips the test body,
        // so no test runs its calls without a server.
        ASSERT_NE(backend.start(), 0);
        // The id must stay "u-owner", because rpc() uses that literal as its default caller while
        // the membership row below uses the returned value.
        owner = backend.addUser("owner@c1.test", "pw one", "u-owner");
        assistant = backend.addUser("assistant@c1.test", "pw two", "u-assistant");
        outsider = backend.addUser("other@c2.test", "pw three", "u-other");
        backend.setRows("ops_tenants",
            {QJsonObject {{"id", "c1"}, {"ad", "Clinic One"}, {"telefon", "+90 312 000 00 00"}},
                QJsonObject {{"id", "c2"}, {"ad", "Clinic Two"}}});
        backend.setRows("ops_uyelikler",
            {QJsonObject {
                 {"tenant_id", "c1"}, {"user_id", owner}, {"roller", QJsonArray {"sahip"}}, {"aktif", true}},
                QJsonObject {{"tenant_id", "c1"}, {"user_id", assistant}, {"roller", QJsonArray {"asistan"}},
                    {"aktif", true}},
                QJsonObject {{"tenant_id", "c2"}, {"user_id", outsider}, {"aktif", true}}});
        // vergi_dairesi_var is what makes the tax office a required clinic detail in the setup
        // test. No clinic settings and no doctors are seeded here, and that test counts on both
        // being absent.
        backend.setRows("ops_bolge_profilleri",
            {QJsonObject {{"bolge", "TR"}, {"telefon_on_eki", "+90"}, {"vergi_dairesi_var", true}}});
    }

    /// Calls a procedure as `userId` (empty: the anonymous role) for clinic c1
    /// unless the arguments name one.
    RpcAnswer rpc(
        const QString& name, QJsonObject args = {}, const QString& userId = QStringLiteral("u-owner"))
    {
        if (!args.contains("p_tenant"))
            args.insert("p_tenant", "c1");
        QNetworkRequest request(QUrl(backend.baseUrl() + "/rest/v1/rpc/" + name));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("apikey", backend.anonKey());
        // The apikey header is the anonymous key for every caller; the bearer token alone decides
        // who is calling. With an empty userId the anonymous key is the bearer as well.
        request.setRawHeader("Authorization",
            "Bearer " + (userId.isEmpty() ? backend.anonKey() : backend.issueAccessToken(userId)));
        QNetworkReply* reply = network.post(request, QJsonDocument(args).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Keeps a server that never answers from hanging the run. The loop is the timer's context
        // object, so a call that finishes early drops its timer when the loop goes out of scope.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        RpcAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The brackets let one parser take every kind of body, since a JSON document must be an
        // array or an object at the top. {"ok":true} becomes [{"ok":true}], a bare scalar becomes
        // a one-element array, and the empty body of a 204 becomes [], which yields a null value.
        const QJsonDocument doc = QJsonDocument::fromJson('[' + reply->readAll() + ']');
        answer.json = doc.array().isEmpty() ? QJsonValue() : doc.array().first();
        reply->deleteLater();
        return answer;
    }

    // Every patient gets the same birth date, so two calls with the same name describe a possible
    // duplicate. Without a key the payload has no idempotency_key, and sending it again is a new
    // save rather than a repeat.
    QJsonObject newPatient(const QString& first, const QString& last, const QString& key = {})
    {
        QJsonObject p {{"hasta", QJsonObject {{"adi", first}, {"soyadi", last}, {"dogum", "2025-02-01"}}}};
        if (!key.isEmpty())
            p.insert("idempotency_key", key);
        return {{"p", p}, {"p_kaynak", "cad"}};
    }

    // Members are destroyed in reverse order, so the network manager goes before the server it
    // talks to. Keep the backend declared first.
    TestBackend backend;
    QNetworkAccessManager network;
    QString owner;
    QString assistant;
    QString outsider;
};

// The expected file number without its counter: prefix, year and month, and the week of the month.
// For 15 February 2025 the week is (15 - 1) / 7 + 1 = 3, giving "H-2502-3-"; day 7 is still week 1
// and day 8 starts week 2. The date comes from the backend's clock in UTC, not from the local one,
// so both sides agree on the day. "H" is the prefix of a clinic that has set none.
QString fileNumberMonth(const TestBackend& backend)
{
    const QDate today = QDateTime::fromSecsSinceEpoch(backend.now(), Qt::UTC).date();
    return QStringLiteral("H-%1-%2-").arg(today.toString("yyMM")).arg((today.day() - 1) / 7 + 1);
}

// Follows one patient through a save, a repeated save, an edit and a stale edit. The order
// matters, since each step relies on the number or version the one before it left.
TEST_F(ClinicRecords, SavesANewPatientOncePerKeyAndRefusesAStaleEdit)
{
    const QJsonObject first = rpc("ops_hasta_kaydet_v1", newPatient("Ayse", "Kaya", "cad-1-7")).object();
    ASSERT_TRUE(first.value("ok").toBool()) << QJsonDocument(first).toJson().constData();
    EXPECT_EQ(first.value("dosya_no").toString(), fileNumberMonth(backend) + "001");
    // The whole answer is compared, so the repeat must give the same id and file number, not
    // merely succeed.
    EXPECT_EQ(rpc("ops_hasta_kaydet_v1", newPatient("Ayse", "Kaya", "cad-1-7")).object(), first)
        << "the same key answers the first save again";
    EXPECT_EQ(backend.rows("patients").size(), 1);
    // The number 002 also shows that the repeated call used up no number; otherwise this patient
    // would be 003.
    const QJsonObject second = rpc("ops_hasta_kaydet_v1", newPatient("Ali", "Can", "cad-2-9")).object();
    EXPECT_EQ(second.value("dosya_no").toString(), fileNumberMonth(backend) + "002");

    const QString id = first.value("id").toString();
    const QJsonObject detail = rpc("ops_hasta_detay_v1", {{"p_hasta", id}}).object();
    EXPECT_EQ(detail.value("hasta").toObject().value("ad").toString(), "Ayse Kaya");
    const int version = detail.value("hasta").toObject().value("surum").toInt();
    // The id turns the save into an edit, and beklenen_surum is the version the editor believes is
    // current. toObject() returns a copy, so the changed p has to be put back into args. No key is
    // sent, so the second edit cannot be answered as a repeat of the first.
    const auto edit = [&](int expected) {
        QJsonObject args = newPatient("Ayşe", "Kaya");
        QJsonObject p = args.value("p").toObject();
        p.insert("id", id);
        p.insert("beklenen_surum", expected);
        args.insert("p", p);
        return rpc("ops_hasta_kaydet_v1", args).object();
    };
    // Both edits send the same version. The first is accepted and raises it, so the second must
    // report a conflict (cakisma).
    EXPECT_EQ(edit(version).value("ok").toBool(), true);
    EXPECT_EQ(edit(version).value("cakisma").toBool(), true) << "the version moved on with the first edit";
    EXPECT_EQ(rpc("ops_hasta_detay_v1", {{"p_hasta", id}}).object().value("hasta").toObject().value("ad"),
        "Ayşe Kaya");
    EXPECT_EQ(rpc("ops_hasta_detay_v1", {{"p_hasta", "nobody"}}).object().value("message").toString(),
        "kod:hasta_bulunamadi nobody");
}

// A clinic row written before records carried a version (the demo clinic's
// own patients) is edited with the version its detail gives, not refused as
// changed by someone else.
TEST_F(ClinicRecords, ARowWithoutAVersionIsEditedWithTheVersionItsDetailGives)
{
    // The row deliberately has no surum.
    backend.setRows("patients",
        {QJsonObject {{"id", "old-1"}, {"tenant_id", "c1"}, {"name", "Old Row"}, {"adi", "Old"},
            {"soyadi", "Row"}}});
    const QJsonObject detail = rpc("ops_hasta_detay_v1", {{"p_hasta", "old-1"}}).object();
    const QJsonValue version = detail.value("hasta").toObject().value("surum");
    // Checks for a real number, because toInt() would turn a missing version into 0 and hide the
    // gap. The value is then sent back exactly as it was received.
    ASSERT_TRUE(version.isDouble()) << QJsonDocument(detail).toJson().constData();
    QJsonObject args = newPatient("Old", "Row");
    QJsonObject p = args.value("p").toObject();
    p.insert("id", "old-1");
    p.insert("beklenen_surum", version);
    args.insert("p", p);
    const QJsonObject saved = rpc("ops_hasta_kaydet_v1", args).object();
    EXPECT_TRUE(saved.value("ok").toBool()) << QJsonDocument(saved).toJson().constData();
}

// Separates three refusals: a missing field, an identity number already in use, and a mere
// likeness of name and birth date. Only the last can be overridden by the caller.
TEST_F(ClinicRecords, NamesRequiredFieldsAndDuplicates)
{
    // A name of blanks counts as missing. Comparing the full array also shows that no other field
    // is reported.
    const QJsonObject empty = rpc("ops_hasta_kaydet_v1", newPatient(" ", "Kaya")).object();
    EXPECT_FALSE(empty.value("ok").toBool());
    EXPECT_EQ(
        empty.value("hatalar").toArray(), (QJsonArray {QJsonObject {{"alan", "adi"}, {"kod", "zorunlu"}}}));

    // JSON objects are copied on read, so each level is taken out, changed and put back from the
    // inside outwards.
    QJsonObject withId = newPatient("Ayse", "Kaya");
    QJsonObject p = withId.value("p").toObject();
    QJsonObject fields = p.value("hasta").toObject();
    fields.insert("kimlik_turu", "tc");
    fields.insert("kimlik_no", "10000000146");
    p.insert("hasta", fields);
    withId.insert("p", p);
    ASSERT_TRUE(rpc("ops_hasta_kaydet_v1", withId).object().value("ok").toBool());

    // The same payload matches by number and by name, and the first error must be the one about
    // the number. It carries the existing patient in "mevcut".
    const QJsonObject sameNumber = rpc("ops_hasta_kaydet_v1", withId).object();
    EXPECT_EQ(sameNumber.value("hatalar").toArray().first().toObject().value("kod"), "mukerrer_kimlik");
    EXPECT_EQ(sameNumber.value("hatalar").toArray().first().toObject().value("mevcut").toObject().value("ad"),
        "Ayse Kaya");
    // Differs from the saved name only in letter case and has no identity number, so it is only a
    // possible duplicate.
    const QJsonObject sameName = rpc("ops_hasta_kaydet_v1", newPatient("ayse", "KAYA")).object();
    EXPECT_EQ(sameName.value("hatalar").toArray().first().toObject().value("kod"), "olasi_mukerrer");
    QJsonObject confirmed = newPatient("ayse", "KAYA");
    QJsonObject confirmedP = confirmed.value("p").toObject();
    // The confirmation sits in p beside "hasta", not among the patient's fields.
    confirmedP.insert("mukerrer_onay", true);
    confirmed.insert("p", confirmedP);
    EXPECT_TRUE(rpc("ops_hasta_kaydet_v1", confirmed).object().value("ok").toBool()) << "a different person";

    // Two saved patients now share this name and birth date, but only the first has the number.
    // That one is the exact match (kesin), so the single entry left in "olasi" shows that it is
    // not listed twice.
    const QJsonObject check = rpc("ops_hasta_tekrar_kontrol_v1",
        {{"p_ad", "Ayse Kaya"}, {"p_dogum", "2025-02-01"}, {"p_kimlik_turu", "tc"},
            {"p_kimlik_no",
                "10000000146"}}).object();
    EXPECT_EQ(check.value("kesin").toObject().value("ad"), "Ayse Kaya");
    EXPECT_EQ(check.value("olasi").toArray().size(), 1);
    EXPECT_EQ(
        rpc("ops_hasta_tekrar_kontrol_v1", {{"p_ad", "X"}, {"p_kimlik_turu", "tc"}, {"p_kimlik_no", "0123"}})
            .object()
            .value("kimlik_hatasi"),
        "tc_gecersiz");
}

// Covers the anonymous role, a member of c1 asking for c2, a member of c2 asking for c1, and a
// member of c1 without the owner role.
TEST_F(ClinicRecords, RefusesCallersOutsideTheClinicAndClinicWritesOfNonOwners)
{
    const RpcAnswer anonymous = rpc("ops_pano_v1", {}, QString());
    EXPECT_EQ(anonymous.status, 401);
    const RpcAnswer otherClinic = rpc("ops_pano_v1", {{"p_tenant", "c2"}});
    EXPECT_EQ(otherClinic.status, 403);
    EXPECT_EQ(otherClinic.object().value("code"), "42501");
    EXPECT_FALSE(otherClinic.object().value("message").toString().isEmpty());
    EXPECT_EQ(rpc("ops_pano_v1", {}, outsider).status, 403);
    // The assistant is refused here and admitted two checks later, so it is the write that needs
    // the owner, not the settings as such.
    EXPECT_EQ(
        rpc("ops_klinik_ayarlari_yaz_v1", {{"p", QJsonObject {{"ad", "Mine"}}}}, assistant).status, 403);
    EXPECT_EQ(rpc("ops_klinik_ayarlari_v1", {}, assistant).status, 200) << "reading is every member's";
}

TEST_F(ClinicRecords, SetupStateFollowsTheClinicDetailsAndItsDoctors)
{
    // Asks the backend anew at each call, so it shows the state after the latest write. Codes keep
    // the order of the answer, and the comparisons below check that order too.
    const auto codes = [&] {
        QStringList out;
        for (const QJsonValue& item : rpc("ops_eksik_bilgi_v1", {{"p_kapsam", "oturum"}}).json.toArray())
            out << item.toObject().value("kod").toString();
        return out;
    };
    EXPECT_EQ(codes(), (QStringList {"kurulum_klinik_ayarlari", "kurulum_doktor_yok"}));
    // No settings have been written yet: the name and the suggested phone (oneri) come from the
    // clinic's ops_tenants row.
    const QJsonObject settings = rpc("ops_klinik_ayarlari_v1").object();
    EXPECT_EQ(settings.value("ad"), "Clinic One");
    EXPECT_EQ(settings.value("oneri").toObject().value("telefon"), "+90 312 000 00 00");
    EXPECT_EQ(settings.value("bolge_profili").toObject().value("telefon_on_eki"), "+90");

    // Starts with two gaps on purpose: a lower-case file number prefix and no vergi_dairesi.
    QJsonObject p {{"ad", "Clinic One"}, {"bolge", "TR"}, {"telefon", "+903120000000"},
        {"adres", "Main St 1"}, {"vergi_no", "1234567890"}, {"dosya_no_onek", "ko"},
        {"saat_dilimi", "Europe/Istanbul"}};
    EXPECT_EQ(rpc("ops_klinik_ayarlari_yaz_v1", {{"p", p}}).object().value("hatalar").toArray().first(),
        (QJsonObject {{"alan", "dosya_no_onek"}, {"kod", "onek_gecersiz"}}));
    p.insert("dosya_no_onek", "KO");
    rpc("ops_klinik_ayarlari_yaz_v1", {{"p", p}});
    // The upper-case prefix was accepted, so the tax office is all that is missing. It is required
    // because the TR profile seeded in SetUp has vergi_dairesi_var set.
    EXPECT_EQ(rpc("ops_klinik_kurulum_durumu_v1").object(),
        (QJsonObject {{"klinik_ayarlari", false}, {"klinik_eksik", QJsonArray {"vergi_dairesi"}}}))
        << "the region asks for a tax office";
    p.insert("vergi_dairesi", "Çankaya");
    rpc("ops_klinik_ayarlari_yaz_v1", {{"p", p}});
    EXPECT_EQ(codes(), QStringList {"kurulum_doktor_yok"});

    // With an empty p the doctor's name can only come from the caller's profile, so the same call
    // fails before ops_profil_yaz_v1 and succeeds after it. "Deniz Ak" is then split into first
    // name and surname.
    EXPECT_FALSE(rpc("ops_doktor_beni_ekle_v1", {{"p", QJsonObject {}}}).object().value("ok").toBool())
        << "no profile name yet";
    rpc("ops_profil_yaz_v1", {{"p_ad", "Deniz Ak"}});
    const QJsonObject me = rpc("ops_doktor_beni_ekle_v1", {{"p", QJsonObject {}}}).object();
    EXPECT_EQ(me.value("doktor").toObject().value("soyad"), "Ak");
    EXPECT_EQ(me.value("doktor").toObject().value("durum"), "aktif");
    EXPECT_TRUE(codes().isEmpty());
    // New file numbers take the prefix from the saved settings instead of "H".
    EXPECT_TRUE(rpc("ops_hasta_kaydet_v1", newPatient("Ece", "Su"))
                    .object()
                    .value("dosya_no")
                    .toString()
                    .startsWith("KO-"));
}

// The three doctors stand for three endings: d1 sets no davet_sonucu and gets the default, d2 is
// scripted to fail, and d3 has no e-mail address.
TEST_F(ClinicRecords, InvitationsArePendingOnceThenEndAsTheDoctorSays)
{
    backend.setRows("ops_doktorlar",
        {QJsonObject {{"id", "d1"}, {"tenant_id", "c1"}, {"ad", "A"}, {"soyad", "B"}, {"eposta", "a@b.test"}},
            QJsonObject {{"id", "d2"}, {"tenant_id", "c1"}, {"ad", "C"}, {"soyad", "D"},
                {"eposta", "c@d.test"}, {"davet_sonucu", "hata"}, {"davet_http", 429},
                {"davet_mesaj", "retry after 41 seconds"}},
            QJsonObject {{"id", "d3"}, {"tenant_id", "c1"}, {"ad", "E"}, {"soyad", "F"}}});
    // A poll is not a plain read: the first one after sending answers "bekliyor" and the next
    // gives the outcome. The number of calls is therefore part of the test.
    const auto poll = [&](const char* id) {
        return rpc("ops_doktor_davet_sonucu_v1", {{"p_doktor", id}}).object();
    };
    EXPECT_EQ(rpc("ops_doktor_davet_gonder_v1", {{"p_doktor", "d1"}}).object(),
        (QJsonObject {{"ok", true}, {"yontem", "kayit"}}));
    EXPECT_EQ(poll("d1").value("durum"), "bekliyor");
    EXPECT_EQ(poll("d1").value("durum"), "gonderildi");
    rpc("ops_doktor_davet_gonder_v1", {{"p_doktor", "d2"}});
    // Uses up the pending answer, so that the next poll returns the failure.
    poll("d2");
    EXPECT_EQ(
        poll("d2"), (QJsonObject {{"durum", "hata"}, {"http", 429}, {"mesaj", "retry after 41 seconds"}}));
    EXPECT_EQ(
        rpc("ops_doktor_davet_gonder_v1", {{"p_doktor", "d3"}}).object().value("hatalar").toArray().first(),
        (QJsonObject {{"alan", "eposta"}, {"kod", "zorunlu"}}))
        << "no address to send to";
    EXPECT_EQ(
        rpc("ops_doktor_listesi_v1").json.toArray().at(0).toObject().value("durum"), "davet_gonderildi");
}

// The seeded counts carry the test: 17 patients in c1, of whom 3 have doctor d1 and 14 have none,
// plus one patient in c2 who must never be counted.
TEST_F(ClinicRecords, ListsPatientsByPageAndFilterAndFillsTheDashboard)
{
    backend.setRows("ops_doktorlar",
        {QJsonObject {
            {"id", "d1"}, {"tenant_id", "c1"}, {"ad", "Deniz"}, {"soyad", "Ak"}, {"user_id", owner}}});
    QJsonArray patients;
    // Two-digit padding keeps the text filter exact: "name1" finds Name10 to Name16, which is 7,
    // while an unpadded Name1 would make it 8.
    for (int i = 0; i < 17; ++i)
        patients.append(QJsonObject {{"id", QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'))},
            {"tenant_id", "c1"}, {"adi", QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0'))},
            {"soyadi", "Test"}, {"dogum", "2025-01-01"}, {"sorumlu_doktor_kayit_id", i < 3 ? "d1" : ""}});
    patients.append(QJsonObject {{"id", "x"}, {"tenant_id", "c2"}, {"adi", "Name99"}});
    backend.setRows("patients", patients);
    const auto list = [&](const QJsonObject& filter, int page) {
        return rpc("ops_hasta_listesi_v1", {{"p_filtre", filter}, {"p_sayfa", page}, {"p_boyut", 15}})
            .object();
    };
    // Pages count from 0: with 15 rows to a page, 17 patients give 15 and then 2, while "toplam"
    // stays the count over all pages.
    EXPECT_EQ(list({}, 0).value("satirlar").toArray().size(), 15);
    EXPECT_EQ(list({}, 0).value("toplam").toInt(), 17);
    EXPECT_EQ(list({}, 1).value("satirlar").toArray().size(), 2);
    // "benim" reaches the patients through the doctor row whose user_id is the caller, here d1
    // with p00 to p02. The other 14 have an empty doctor, which counts as missing information.
    EXPECT_EQ(list({{"benim", true}}, 0).value("toplam").toInt(), 3);
    EXPECT_EQ(list({{"eksik", true}}, 0).value("toplam").toInt(), 14);
    EXPECT_EQ(list({{"metin", "name1"}}, 0).value("toplam").toInt(), 7) << "Name10 to Name16";
    const QJsonObject row
        = list({{"sorumlu_doktor_kayit_id", "d1"}}, 0).value("satirlar").toArray().first().toObject();
    EXPECT_EQ(row.value("sorumlu_doktor").toObject().value("ad"), "Deniz");

    // A workspace name with capitals and a space is refused; a plain lower-case one is stored and
    // answered with no body.
    EXPECT_EQ(
        rpc("ops_son_calisilanlar_yaz_v1", {{"p_hasta", "p05"}, {"p_workspace", "Head Design"}}).status, 400);
    EXPECT_EQ(rpc("ops_son_calisilanlar_yaz_v1", {{"p_hasta", "p05"}, {"p_workspace", "afo"}}).status, 204);
    // The dates lie far to either side of the present, so the outcome does not depend on when the
    // test runs.
    backend.setRows("ops_kontroller",
        {QJsonObject {{"tenant_id", "c1"}, {"hasta_id", "p02"}, {"tip", "kontrol"},
             {"baslangic", "2999-01-01T09:00:00Z"}},
            QJsonObject {{"tenant_id", "c1"}, {"hasta_id", "p03"}, {"tip", "kontrol"},
                {"baslangic", "2000-01-01T09:00:00Z"}}});
    const QJsonObject board = rpc("ops_pano_v1").object();
    EXPECT_EQ(board.value("son_calisilanlar").toArray().first().toObject().value("hasta_id"), "p05");
    EXPECT_EQ(board.value("son_calisilanlar").toArray().first().toObject().value("workspace"), "afo");
    EXPECT_EQ(board.value("eksik_bilgili_hasta").toInt(), 14);
    EXPECT_EQ(board.value("eksik_bilgili_hekim").toInt(), 1);
    EXPECT_EQ(board.value("yaklasan_kontroller").toArray().size(), 1) << "past appointments are not upcoming";
    // p05 was the sixth patient added, so only the ops_son_calisilanlar_yaz_v1 call above explains
    // its place at the top.
    EXPECT_EQ(list({}, 0).value("satirlar").toArray().first().toObject().value("id"), "p05")
        << "the patient last worked on comes first";
}

} // namespace
