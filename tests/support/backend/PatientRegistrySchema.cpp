/*
 * Answers the clinic registry's remote procedures for the test backend, working on JSON rows kept
 * in the backend's tables. The installer at the end declares the tables and registers the
 * procedures by name; a call builds a Clinic from the caller's identity and arguments, stops at
 * its refusal, and otherwise runs one handler. Handlers keep no state between calls except in the
 * tables: they take copies of rows, change them and store them back whole. Refused forms and
 * version conflicts answer 200 with ok false, while a refused caller or an unknown record id gets
 * an error status.
 */
#include "PatientRegistrySchema.h"

#include "AccessRules.h"
#include "TestBackend.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <utility>

namespace testbackend {

namespace {

// The patients table is declared by installClinicSchema and not by the installer below, as are
// ops_uyelikler, ops_tenants and disease_types, which the handlers read by their literal names.
const QString kPatients = QStringLiteral("patients");
const QString kDoctors = QStringLiteral("ops_doktorlar");
const QString kSettings = QStringLiteral("ops_klinik_ayarlari");
const QString kPhysicians = QStringLiteral("ops_hekimler");
const QString kRecentWork = QStringLiteral("ops_son_calisilanlar");
const QString kAppointments = QStringLiteral("ops_kontroller");
const QString kProfiles = QStringLiteral("ops_profiller");
const QString kSaveKeys = QStringLiteral("ops_kayit_anahtarlari");
const QString kRegionProfiles = QStringLiteral("ops_bolge_profilleri");

/// The clinic settings every clinic must fill before it can work.
const QStringList kRequiredSettings {QStringLiteral("ad"), QStringLiteral("telefon"), QStringLiteral("adres"),
    QStringLiteral("vergi_no"), QStringLiteral("dosya_no_onek"), QStringLiteral("saat_dilimi")};

// The code travels inside the message, so ownError("hasta_bulunamadi", "7") gives
// "kod:hasta_bulunamadi 7". Without a detail, trimmed() drops the blank left at the end. Both
// parts go into one arg() call, so a "%1" inside the detail is not replaced in turn.
Reply ownError(const QString& code, const QString& detail = {})
{
    return Reply::json(400,
        QJsonObject {{QStringLiteral("code"), QStringLiteral("P0001")},
            {QStringLiteral("message"), QStringLiteral("kod:%1 %2").arg(code, detail).trimmed()}});
}

// Serves both a caller outside the clinic and a member who lacks the owner's role.
Reply denied(const QString& detail)
{
    return Reply::json(403,
        QJsonObject {{QStringLiteral("code"), QStringLiteral("42501")}, {QStringLiteral("message"), detail}});
}

// A missing key, a null and a value that is not a string all come back as empty text, and so does
// a string of blanks. The required-field checks rest on this, so a phone number stored as a JSON
// number would count as missing.
QString text(const QJsonObject& object, const QString& key)
{
    return object.value(key).toString().trimmed();
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Taken from the backend's clock and not the machine's. The fixed UTC form, such as
// 2025-03-14T09:00:00Z, sorts as text in time order, which the patient list and the dashboard rely
// on.
QString isoNow(const TestBackend& backend)
{
    return QDateTime::fromSecsSinceEpoch(backend.now(), Qt::UTC).toString(Qt::ISODate);
}

// One entry of the "hatalar" list. The field "_" is used where the trouble belongs to no single
// field, as with a possible duplicate patient.
QJsonObject fieldError(const QString& field, const QString& code)
{
    return {{QStringLiteral("alan"), field}, {QStringLiteral("kod"), code}};
}

// Callers send this with status 200: a form that fails its checks is an ordinary answer, not a
// failed request.
QJsonObject refused(const QJsonArray& errors)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("hatalar"), errors}};
}

/// The procedures' shared view of the backend: the caller's clinic and the
/// rows of the clinic in one table.
class Clinic {
public:
    // Reads the memberships once, at construction, so refusal() and owner() later answer from what
    // was true when the call began. A caller counts as a member only through a row that matches
    // both the user and p_tenant.
    Clinic(TestBackend& backend, const RpcCall& call)
        : backend_(backend)
        , args_(call.args.toObject())
        , userId_(call.userId)
        , email_(call.claims.value(QStringLiteral("email")).toString())
    {
        tenant_ = args_.value(QStringLiteral("p_tenant")).toString();
        for (const QJsonValue& value : backend.rows(QStringLiteral("ops_uyelikler"))) {
            const QJsonObject m = value.toObject();
            // A membership without an "aktif" value counts as active. An explicit false skips the
            // row, which leaves the caller without membership and without roles.
            if (m.value(QStringLiteral("user_id")).toString() == userId_
                && m.value(QStringLiteral("tenant_id")).toString() == tenant_
                && m.value(QStringLiteral("aktif")).toBool(true)) {
                member_ = true;
                for (const QJsonValue& role : m.value(QStringLiteral("roller")).toArray())
                    roles_ << role.toString();
            }
        }
    }

    /// The refusal of a caller who may not use the clinic, or none.
    std::optional<Reply> refusal() const
    {
        // Identity comes before membership, so an anonymous call gets 401 whatever clinic it
        // names, and a signed-in stranger gets 403.
        if (userId_.isEmpty())
            return Reply::json(401,
                QJsonObject {{QStringLiteral("code"), QStringLiteral("PGRST301")},
                    {QStringLiteral("message"), QStringLiteral("JWT required")}});
        // An absent p_tenant reads as empty text and would match a membership row that has no
        // tenant_id, so the empty case is refused on its own.
        if (tenant_.isEmpty() || !member_)
            return denied(QStringLiteral("permission denied for clinic %1").arg(tenant_));
        return std::nullopt;
    }
    bool owner() const
    {
        // Either role is enough. Membership alone lets a caller use the other procedures;
        // writeSettings is the one that asks for this.
        return roles_.contains(QStringLiteral("sahip")) || roles_.contains(QStringLiteral("super_admin"));
    }

    QJsonObject args() const { return args_; }
    // Gives strings only: a number, boolean or object argument reads as empty here. Handlers
    // therefore fetch values such as p_boyut or p_ayrilanlar through args().
    QString arg(const QString& key) const { return args_.value(key).toString(); }
    QString tenant() const { return tenant_; }
    QString userId() const { return userId_; }
    QString email() const { return email_; }
    // Hands out a mutable reference from a const method, because handlers receive a const Clinic
    // and still have to write tables.
    TestBackend& backend() const { return backend_; }

    // The filter that keeps handlers inside the caller's clinic. It returns copies, so a changed
    // row has no effect until it goes through store().
    QList<QJsonObject> rows(const QString& table) const
    {
        QList<QJsonObject> out;
        for (const QJsonValue& value : backend_.rows(table)) {
            if (value.toObject().value(QStringLiteral("tenant_id")).toString() == tenant_)
                out << value.toObject();
        }
        return out;
    }
    // An id of another clinic gives the same empty object as an id that does not exist, so
    // handlers report both as not found.
    QJsonObject row(const QString& table, const QString& id) const
    {
        for (const QJsonObject& r : rows(table)) {
            if (r.value(QStringLiteral("id")).toString() == id)
                return r;
        }
        return {};
    }
    /// Replaces the row with the same id (any clinic's table) or appends it.
    void store(
        const QString& table, const QJsonObject& row, const QString& keyColumn = QStringLiteral("id")) const
    {
        // The match needs the key column and tenant_id to be equal, both taken from the row passed
        // in. A row stored without its tenant_id would be appended as a new one, and rows() would
        // then not find it.
        QJsonArray all = backend_.rows(table);
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QJsonObject old = all.at(i).toObject();
            if (old.value(keyColumn) == row.value(keyColumn)
                && old.value(QStringLiteral("tenant_id")) == row.value(QStringLiteral("tenant_id"))) {
                // The old row is replaced whole, not merged. Callers start from the stored row, or
                // the columns they do not mention would be lost.
                all.replace(i, row);
                backend_.setRows(table, all);
                return;
            }
        }
        all.append(row);
        backend_.setRows(table, all);
    }

    QJsonObject settings() const
    {
        // A clinic that has saved no settings yet gets an empty object, which readers treat as
        // every setting missing.
        const QList<QJsonObject> all = rows(kSettings);
        return all.isEmpty() ? QJsonObject {} : all.first();
    }

private:
    // Held by reference: the backend has to outlive the Clinic, which lives for one procedure
    // call.
    TestBackend& backend_;
    QJsonObject args_;
    QString userId_;
    QString email_;
    QString tenant_;
    bool member_ = false;
    QStringList roles_;
};

// --- doctors -------------------------------------------------------------------------

QJsonObject doctorView(const Clinic& clinic, const QJsonObject& doctor)
{
    // A column the row does not have gives an undefined value, and inserting that adds no key, so
    // the view leaves it out instead of showing null. Internal columns such as tenant_id and the
    // invitation counters are not on the list.
    QJsonObject view;
    for (const char* key : {"id", "unvan", "ad", "soyad", "brans", "telefon", "eposta", "rapor_imza_adi",
             "erisim_kapsami", "durum", "surum", "user_id"})
        view.insert(QLatin1String(key), doctor.value(QLatin1String(key)));
    const QString id = doctor.value(QStringLiteral("id")).toString();
    const QList<QJsonObject> patients = clinic.rows(kPatients);
    // Counted anew for each view from the clinic's patients, so the number needs no upkeep when a
    // patient changes doctor.
    view.insert(QStringLiteral("hasta_sayisi"),
        static_cast<int>(std::count_if(patients.begin(), patients.end(), [&](const QJsonObject& p) {
            return p.value(QStringLiteral("sorumlu_doktor_kayit_id")).toString() == id;
        })));
    return view;
}

QJsonObject doctorSummary(const QJsonObject& doctor)
{
    // An unknown or absent doctor stays an empty object. patientRow passes that on as it is, while
    // patientDetail turns it into null.
    if (doctor.isEmpty())
        return {};
    return {{QStringLiteral("id"), doctor.value(QStringLiteral("id"))},
        {QStringLiteral("unvan"), doctor.value(QStringLiteral("unvan"))},
        {QStringLiteral("ad"), doctor.value(QStringLiteral("ad"))},
        {QStringLiteral("soyad"), doctor.value(QStringLiteral("soyad"))}};
}

// Collects every error, so that a form can mark all its fields at once. A name of blanks counts as
// missing; the address may be empty, and otherwise only needs an "@" somewhere.
QJsonArray doctorErrors(const QJsonObject& p)
{
    QJsonArray errors;
    for (const char* key : {"ad", "soyad"}) {
        if (text(p, QLatin1String(key)).isEmpty())
            errors.append(fieldError(QLatin1String(key), QStringLiteral("zorunlu")));
    }
    const QString email = text(p, QStringLiteral("eposta"));
    if (!email.isEmpty() && !email.contains(QLatin1Char('@')))
        errors.append(fieldError(QStringLiteral("eposta"), QStringLiteral("eposta_gecersiz")));
    return errors;
}

Reply listDoctors(const Clinic& clinic)
{
    // Without the argument this is false, and doctors marked "ayrildi" stay out of the list.
    const bool withLeft = clinic.args().value(QStringLiteral("p_ayrilanlar")).toBool();
    QJsonArray out;
    for (const QJsonObject& d : clinic.rows(kDoctors)) {
        if (withLeft || d.value(QStringLiteral("durum")).toString() != QLatin1String("ayrildi"))
            out.append(doctorView(clinic, d));
    }
    return Reply::json(200, out);
}

Reply saveDoctor(const Clinic& clinic)
{
    const QJsonObject p = clinic.args().value(QStringLiteral("p")).toObject();
    // The form itself is checked and not the merged row, so an edit has to send ad and soyad again
    // even when they did not change.
    const QJsonArray errors = doctorErrors(p);
    if (!errors.isEmpty())
        return Reply::json(200, refused(errors));
    QJsonObject doctor;
    const QString id = p.value(QStringLiteral("id")).toString();
    if (!id.isEmpty()) {
        doctor = clinic.row(kDoctors, id);
        if (doctor.isEmpty())
            return ownError(QStringLiteral("doktor_bulunamadi"), id);
        // Guards against overwriting someone else's edit: with version 3 stored and 2 expected,
        // the answer is "cakisma" and nothing is written. The client has to load the doctor again
        // before saving.
        if (doctor.value(QStringLiteral("surum")).toInt()
            != p.value(QStringLiteral("beklenen_surum")).toInt())
            return Reply::json(
                200, QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("cakisma"), true}});
    } else {
        // A new doctor starts at version 0 because the increment below serves both paths; the
        // first stored version is 1.
        doctor = {{QStringLiteral("id"), newId()}, {QStringLiteral("tenant_id"), clinic.tenant()},
            {QStringLiteral("durum"), QStringLiteral("kayitli")}, {QStringLiteral("surum"), 0},
            {QStringLiteral("erisim_kapsami"), QStringLiteral("klinik")}};
    }
    // Only these columns are taken from the form. Its version, status, user_id or tenant_id are
    // ignored, and a column it leaves out keeps its stored value.
    for (const char* key :
        {"unvan", "ad", "soyad", "brans", "telefon", "eposta", "rapor_imza_adi", "erisim_kapsami"}) {
        if (p.contains(QLatin1String(key)))
            doctor.insert(QLatin1String(key), p.value(QLatin1String(key)));
    }
    doctor.insert(QStringLiteral("surum"), doctor.value(QStringLiteral("surum")).toInt() + 1);
    clinic.store(kDoctors, doctor);
    return Reply::json(200,
        QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("doktor"), doctorView(clinic, doctor)}});
}

Reply addMeAsDoctor(const Clinic& clinic)
{
    // Asking twice adds no second row: a doctor already linked to this user is returned as stored,
    // and the form is not looked at.
    for (const QJsonObject& d : clinic.rows(kDoctors)) {
        if (d.value(QStringLiteral("user_id")).toString() == clinic.userId())
            return Reply::json(200,
                QJsonObject {
                    {QStringLiteral("ok"), true}, {QStringLiteral("doktor"), doctorView(clinic, d)}});
    }
    QJsonObject p = clinic.args().value(QStringLiteral("p")).toObject();
    if (text(p, QStringLiteral("ad")).isEmpty()) {
        // An empty form: the name of the user's profile, split at its last blank.
        QString name;
        for (const QJsonValue& v : clinic.backend().rows(kProfiles)) {
            if (v.toObject().value(QStringLiteral("user_id")).toString() == clinic.userId())
                name = text(v.toObject(), QStringLiteral("ad"));
        }
        // The profile name "A B C" gives ad "A B" and soyad "C". A single word has no blank, so
        // soyad stays empty and the check below refuses it as required.
        const qsizetype blank = name.lastIndexOf(QLatin1Char(' '));
        p.insert(QStringLiteral("ad"), blank > 0 ? name.left(blank) : name);
        p.insert(QStringLiteral("soyad"), blank > 0 ? name.mid(blank + 1) : QString());
    }
    // Runs after the profile name is filled in, so an empty form passes when the profile holds a
    // first and a last name.
    const QJsonArray errors = doctorErrors(p);
    if (!errors.isEmpty())
        return Reply::json(200, refused(errors));
    // Version 1 is written directly, since no increment follows here. The row is active from the
    // start because the user is already signed in, unlike a doctor entered by saveDoctor, who
    // starts as "kayitli".
    QJsonObject doctor {{QStringLiteral("id"), newId()}, {QStringLiteral("tenant_id"), clinic.tenant()},
        {QStringLiteral("durum"), QStringLiteral("aktif")}, {QStringLiteral("user_id"), clinic.userId()},
        {QStringLiteral("eposta"), clinic.email()}, {QStringLiteral("surum"), 1},
        {QStringLiteral("erisim_kapsami"), QStringLiteral("klinik")}};
    // The form is laid over the defaults last, so an eposta it carries replaces the address from
    // the sign-in token.
    for (auto it = p.begin(); it != p.end(); ++it)
        doctor.insert(it.key(), it.value());
    clinic.store(kDoctors, doctor);
    return Reply::json(200,
        QJsonObject {{QStringLiteral("ok"), true}, {QStringLiteral("doktor"), doctorView(clinic, doctor)}});
}

Reply doctorLeft(const Clinic& clinic)
{
    QJsonObject doctor = clinic.row(kDoctors, clinic.arg(QStringLiteral("p_doktor")));
    if (doctor.isEmpty())
        return ownError(QStringLiteral("doktor_bulunamadi"), clinic.arg(QStringLiteral("p_doktor")));
    // The doctor is marked and not deleted, so patients that point to the row still show its name.
    // The version is not raised, and a form opened before this can still be saved without a
    // conflict.
    doctor.insert(QStringLiteral("durum"), QStringLiteral("ayrildi"));
    clinic.store(kDoctors, doctor);
    return Reply::empty(204);
}

Reply sendInvitation(const Clinic& clinic)
{
    QJsonObject doctor = clinic.row(kDoctors, clinic.arg(QStringLiteral("p_doktor")));
    if (doctor.isEmpty())
        return ownError(QStringLiteral("doktor_bulunamadi"), clinic.arg(QStringLiteral("p_doktor")));
    // The address is needed before the status changes; a refusal here leaves the doctor as it was.
    if (!text(doctor, QStringLiteral("eposta")).contains(QLatin1Char('@')))
        return Reply::json(200, refused({fieldError(QStringLiteral("eposta"), QStringLiteral("zorunlu"))}));
    doctor.insert(QStringLiteral("durum"), QStringLiteral("davet_gonderildi"));
    // Sets the poll count back to zero, so a repeated invitation is pending again on its first
    // look instead of showing a result at once.
    doctor.insert(QStringLiteral("davet_yoklama"), 0);
    clinic.store(kDoctors, doctor);
    // A doctor who already signs in somewhere gets a sign-in link, others a sign-up link.
    const bool hasAccount = !doctor.value(QStringLiteral("user_id")).toString().isEmpty();
    return Reply::json(200,
        QJsonObject {{QStringLiteral("ok"), true},
            {QStringLiteral("yontem"), hasAccount ? QStringLiteral("giris") : QStringLiteral("kayit")}});
}

Reply invitationResult(const Clinic& clinic)
{
    QJsonObject doctor = clinic.row(kDoctors, clinic.arg(QStringLiteral("p_doktor")));
    if (doctor.isEmpty())
        return ownError(QStringLiteral("doktor_bulunamadi"), clinic.arg(QStringLiteral("p_doktor")));
    // The mail goes out on the second look: the first answer is always "pending".
    const int polls = doctor.value(QStringLiteral("davet_yoklama")).toInt() + 1;
    // The count is kept in the doctor's row, because nothing else survives from one call to the
    // next.
    doctor.insert(QStringLiteral("davet_yoklama"), polls);
    clinic.store(kDoctors, doctor);
    // A davet_sonucu value in the row decides how the invitation ends, which lets a test choose a
    // failure; without one it ends as sent.
    const QString outcome
        = doctor.value(QStringLiteral("davet_sonucu")).toString(QStringLiteral("gonderildi"));
    // With no outcome set, the first look has polls 1 and answers "bekliyor", and the second has
    // polls 2 and answers "gonderildi". An outcome of "bekliyor" keeps the invitation pending on
    // every look.
    if (polls < 2 || outcome == QLatin1String("bekliyor"))
        return Reply::json(200, QJsonObject {{QStringLiteral("durum"), QStringLiteral("bekliyor")}});
    QJsonObject result {{QStringLiteral("durum"), outcome}};
    if (outcome == QLatin1String("hata")) {
        // The failure details come from the row too. A missing status code is reported as 500.
        result.insert(QStringLiteral("http"), doctor.value(QStringLiteral("davet_http")).toInt(500));
        result.insert(QStringLiteral("kod"), doctor.value(QStringLiteral("davet_kod")));
        result.insert(QStringLiteral("mesaj"), doctor.value(QStringLiteral("davet_mesaj")));
    }
    return Reply::json(200, result);
}

// --- clinic settings -----------------------------------------------------------------

QStringList missingSettings(const QJsonObject& settings, const QJsonObject& regionProfile)
{
    // Returns the keys in the order of kRequiredSettings, with the tax office last.
    QStringList missing;
    for (const QString& key : kRequiredSettings) {
        if (text(settings, key).isEmpty())
            missing << key;
    }
    // The tax office is asked for only where the region's profile says there is one. An unknown
    // region has an empty profile and so does not ask for it.
    if (regionProfile.value(QStringLiteral("vergi_dairesi_var")).toBool()
        && text(settings, QStringLiteral("vergi_dairesi")).isEmpty())
        missing << QStringLiteral("vergi_dairesi");
    return missing;
}

// Region profiles belong to no clinic, so this searches the whole table. An unknown region gives
// an empty object.
QJsonObject regionProfile(const TestBackend& backend, const QString& region)
{
    for (const QJsonValue& v : backend.rows(kRegionProfiles)) {
        if (v.toObject().value(QStringLiteral("bolge")).toString() == region)
            return v.toObject();
    }
    return {};
}

QJsonObject tenantRow(const Clinic& clinic)
{
    // A clinic's own row carries its id in "id" and not in "tenant_id", so Clinic::rows() would
    // not find it.
    for (const QJsonValue& v : clinic.backend().rows(QStringLiteral("ops_tenants"))) {
        if (v.toObject().value(QStringLiteral("id")).toString() == clinic.tenant())
            return v.toObject();
    }
    return {};
}

Reply readSettings(const Clinic& clinic)
{
    // A working copy: what is added or removed below shapes the answer only and is not stored.
    QJsonObject settings = clinic.settings();
    settings.remove(QStringLiteral("tenant_id"));
    const QJsonObject tenant = tenantRow(clinic);
    // The clinic's registered name fills in for a missing setting. setupState looks at the stored
    // settings, so it can still list "ad" as missing while a name shows here.
    if (text(settings, QStringLiteral("ad")).isEmpty())
        settings.insert(QStringLiteral("ad"), tenant.value(QStringLiteral("ad")));
    // Suggestions from the clinic's registration, kept apart from the settings so that a client
    // can tell them from saved values.
    settings.insert(QStringLiteral("oneri"),
        QJsonObject {{QStringLiteral("telefon"), tenant.value(QStringLiteral("telefon"))},
            {QStringLiteral("eposta"), tenant.value(QStringLiteral("eposta"))}});
    QString myName;
    for (const QJsonValue& v : clinic.backend().rows(kProfiles)) {
        if (v.toObject().value(QStringLiteral("user_id")).toString() == clinic.userId())
            myName = text(v.toObject(), QStringLiteral("ad"));
    }
    settings.insert(QStringLiteral("benim"),
        QJsonObject {{QStringLiteral("ad"), myName}, {QStringLiteral("eposta"), clinic.email()}});
    // No stored region means "TR". setupState and missingInformation apply the same default, and
    // the three have to agree or they would judge the settings by different region profiles.
    const QString region = settings.value(QStringLiteral("bolge")).toString(QStringLiteral("TR"));
    settings.insert(QStringLiteral("bolge"), region);
    settings.insert(QStringLiteral("bolge_profili"), regionProfile(clinic.backend(), region));
    return Reply::json(200, settings);
}

Reply writeSettings(const Clinic& clinic)
{
    // The role is checked before the form is read, so a member who is not an owner learns nothing
    // about field errors.
    if (!clinic.owner())
        return denied(QStringLiteral("only the clinic owner may change the clinic"));
    const QJsonObject p = clinic.args().value(QStringLiteral("p")).toObject();
    QJsonObject settings = clinic.settings();
    // The form is laid over the stored settings, so a key it leaves out keeps its value.
    for (auto it = p.begin(); it != p.end(); ++it)
        settings.insert(it.key(), it.value());
    // Set after the form's keys, so a tenant_id in the form has no effect; store() below also
    // finds the row by it.
    settings.insert(QStringLiteral("tenant_id"), clinic.tenant());
    QJsonArray errors;
    // One to four capital letters: "KL" passes, "kl" and "ABCDE" do not. An empty prefix is
    // accepted here and reported by setupState instead. The merged settings are checked, so a bad
    // value already stored blocks the save as well.
    static const QRegularExpression prefix(QStringLiteral("^[A-Z]{1,4}$"));
    const QString filePrefix = text(settings, QStringLiteral("dosya_no_onek"));
    if (!filePrefix.isEmpty() && !prefix.match(filePrefix).hasMatch())
        errors.append(fieldError(QStringLiteral("dosya_no_onek"), QStringLiteral("onek_gecersiz")));
    const QString email = text(settings, QStringLiteral("eposta"));
    if (!email.isEmpty() && !email.contains(QLatin1Char('@')))
        errors.append(fieldError(QStringLiteral("eposta"), QStringLiteral("eposta_gecersiz")));
    if (!errors.isEmpty())
        return Reply::json(200, refused(errors));
    // Settings rows are keyed by tenant_id, which keeps them to one per clinic.
    clinic.store(kSettings, settings, QStringLiteral("tenant_id"));
    // Answers with the settings as read back, so a client handles a save and a read in the same
    // way.
    return readSettings(clinic);
}

Reply setupState(const Clinic& clinic)
{
    const QJsonObject settings = clinic.settings();
    const QStringList missing = missingSettings(settings,
        regionProfile(
            clinic.backend(), settings.value(QStringLiteral("bolge")).toString(QStringLiteral("TR"))));
    // The flag is true exactly when the list of missing keys is empty, since both come from the
    // same result.
    return Reply::json(200,
        QJsonObject {{QStringLiteral("klinik_ayarlari"), missing.isEmpty()},
            {QStringLiteral("klinik_eksik"), QJsonArray::fromStringList(missing)}});
}

// The same rules for every clinic; the parameter is there to fit the Procedure type. The handlers
// do not consult these levels: kimlik_no is "zorunlu" here, yet savePatient accepts a patient
// without one.
Reply fieldRules(const Clinic&)
{
    const auto rule = [](const char* level) {
        return QJsonObject {{QStringLiteral("seviye"), QLatin1String(level)}};
    };
    return Reply::json(200,
        QJsonObject {
            {QStringLiteral("hasta"),
                QJsonObject {{QStringLiteral("adi"), rule("zorunlu")},
                    {QStringLiteral("soyadi"), rule("zorunlu")}, {QStringLiteral("dogum"), rule("zorunlu")},
                    {QStringLiteral("cinsiyet"), rule("onerilen")},
                    {QStringLiteral("sorumlu_doktor"), rule("zorunlu")},
                    {QStringLiteral("iletisim_telefon"), rule("onerilen")},
                    {QStringLiteral("adres"), rule("onerilen")}, {QStringLiteral("tani"), rule("onerilen")},
                    {QStringLiteral("dogum_haftasi"), rule("istege_bagli")},
                    {QStringLiteral("kimlik_no"), rule("zorunlu")}}},
            {QStringLiteral("doktor"),
                QJsonObject {{QStringLiteral("ad"), rule("zorunlu")},
                    {QStringLiteral("soyad"), rule("zorunlu")}, {QStringLiteral("telefon"), rule("onerilen")},
                    {QStringLiteral("eposta"), rule("onerilen")}}}});
}

Reply writeProfile(const Clinic& clinic)
{
    const QString name = clinic.arg(QStringLiteral("p_ad")).trimmed();
    // A name of blanks is refused before the old profile row is taken out.
    if (name.isEmpty())
        return Reply::json(200, refused({fieldError(QStringLiteral("ad"), QStringLiteral("zorunlu"))}));
    QJsonArray all = clinic.backend().rows(kProfiles);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Removing an element moves the next one into its place, so the index steps back to avoid
        // skipping it. Afterwards the user has no row left, and the append below makes it exactly
        // one.
        if (all.at(i).toObject().value(QStringLiteral("user_id")).toString() == clinic.userId())
            all.removeAt(i--);
    }
    // The profile belongs to the user and not to a clinic, so it has no tenant_id and holds in
    // every clinic they work in.
    all.append(QJsonObject {{QStringLiteral("user_id"), clinic.userId()}, {QStringLiteral("ad"), name}});
    clinic.backend().setRows(kProfiles, all);
    return Reply::json(200, QJsonObject {{QStringLiteral("ok"), true}});
}

// --- patients --------------------------------------------------------------------------

/// The missing items of a patient; the identity number is listed as the
/// backend's rules have it (the client never lets it block).
QJsonArray patientMissing(const QJsonObject& patient)
{
    QJsonArray items;
    // The level decides what an item does: "engelleyici" items are the ones blockingCount looks
    // at, while "uyari" items appear in the list without being counted.
    const auto add = [&](const char* field, const char* code, const char* level) {
        items.append(QJsonObject {{QStringLiteral("alan"), QLatin1String(field)},
            {QStringLiteral("kod"), QLatin1String(code)}, {QStringLiteral("seviye"), QLatin1String(level)}});
    };
    if (text(patient, QStringLiteral("sorumlu_doktor_kayit_id")).isEmpty())
        add("sorumlu_doktor", "sorumlu_doktor_yok", "engelleyici");
    if (text(patient, QStringLiteral("dogum")).isEmpty())
        add("dogum", "dogum_eksik", "engelleyici");
    // Either column will do: a number of kind "tc" is kept in tc_no as well, other kinds in
    // kimlik_no alone.
    if (text(patient, QStringLiteral("tc_no")).isEmpty()
        && text(patient, QStringLiteral("kimlik_no")).isEmpty())
        add("kimlik_no", "kimlik_eksik", "engelleyici");
    if (patient.value(QStringLiteral("iletisimler")).toArray().isEmpty())
        add("iletisim_telefon", "telefon_eksik", "uyari");
    if (text(patient, QStringLiteral("adres")).isEmpty())
        add("adres", "adres_eksik", "uyari");
    return items;
}

// Counts the blocking items except the identity number. A patient without doctor, birth date and
// identity has three "engelleyici" items but counts as 2; one who lacks only the identity counts
// as 0 and passes as complete in the list and on the dashboard.
int blockingCount(const QJsonArray& items)
{
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const QJsonValue& item) {
        const QJsonObject i = item.toObject();
        return i.value(QStringLiteral("seviye")).toString() == QLatin1String("engelleyici")
            && i.value(QStringLiteral("alan")).toString() != QLatin1String("kimlik_no");
    }));
}

QString fullName(const QJsonObject& patient)
{
    // A row with just one of the two names has the stray blank trimmed away. With neither, the
    // single "name" column is used, so rows that were written without adi and soyadi still show a
    // name.
    const QString name
        = (text(patient, QStringLiteral("adi")) + QLatin1Char(' ') + text(patient, QStringLiteral("soyadi")))
              .trimmed();
    return name.isEmpty() ? text(patient, QStringLiteral("name")) : name;
}

QJsonObject patientRow(const Clinic& clinic, const QJsonObject& patient)
{
    QJsonObject row;
    for (const char* key : {"id", "dosya_no", "dogum", "dogum_haftasi", "cinsiyet", "son_islem_at"})
        row.insert(QLatin1String(key), patient.value(QLatin1String(key)));
    row.insert(QStringLiteral("ad"), fullName(patient));
    // A patient without a known doctor gets an empty object here.
    row.insert(QStringLiteral("sorumlu_doktor"),
        doctorSummary(
            clinic.row(kDoctors, patient.value(QStringLiteral("sorumlu_doktor_kayit_id")).toString())));
    row.insert(QStringLiteral("eksik_sayisi"), blockingCount(patientMissing(patient)));
    return row;
}

Reply missingInformation(const Clinic& clinic)
{
    // With the scope "hasta" the answer is one patient's items; any other scope, or none, checks
    // the setup of the clinic itself.
    if (clinic.arg(QStringLiteral("p_kapsam")) == QLatin1String("hasta")) {
        const QJsonObject patient = clinic.row(kPatients, clinic.arg(QStringLiteral("p_id")));
        if (patient.isEmpty())
            return ownError(QStringLiteral("hasta_bulunamadi"), clinic.arg(QStringLiteral("p_id")));
        return Reply::json(200, patientMissing(patient));
    }
    QJsonArray items;
    const QJsonObject settings = clinic.settings();
    if (!missingSettings(settings,
            regionProfile(
                clinic.backend(), settings.value(QStringLiteral("bolge")).toString(QStringLiteral("TR"))))
             .isEmpty())
        items.append(QJsonObject {{QStringLiteral("kod"), QStringLiteral("kurulum_klinik_ayarlari")},
            {QStringLiteral("alan"), QStringLiteral("_")},
            {QStringLiteral("seviye"), QStringLiteral("engelleyici")}});
    const QList<QJsonObject> doctors = clinic.rows(kDoctors);
    // none_of is true for an empty list too, so the item appears both for a clinic without doctors
    // and for one whose doctors have all left.
    if (std::none_of(doctors.begin(), doctors.end(), [](const QJsonObject& d) {
            return d.value(QStringLiteral("durum")).toString() != QLatin1String("ayrildi");
        }))
        items.append(QJsonObject {{QStringLiteral("kod"), QStringLiteral("kurulum_doktor_yok")},
            {QStringLiteral("alan"), QStringLiteral("_")},
            {QStringLiteral("seviye"), QStringLiteral("engelleyici")}});
    return Reply::json(200, items);
}

Reply listPatients(const Clinic& clinic)
{
    const QJsonObject filter = clinic.args().value(QStringLiteral("p_filtre")).toObject();
    const QString needle = text(filter, QStringLiteral("metin")).toCaseFolded();
    const QString doctorFilter = text(filter, QStringLiteral("sorumlu_doktor_kayit_id"));
    // The doctor row linked to the caller, used by the "benim" filter. It stays empty when the
    // caller is not a doctor of this clinic.
    QString myDoctor;
    for (const QJsonObject& d : clinic.rows(kDoctors)) {
        if (d.value(QStringLiteral("user_id")).toString() == clinic.userId())
            myDoctor = d.value(QStringLiteral("id")).toString();
    }
    QList<QJsonObject> found;
    for (const QJsonObject& p : clinic.rows(kPatients)) {
        // Name, file number and tc_no are joined into one text, so a single search box covers
        // them. Both sides are case-folded, which makes the search ignore case.
        const QString haystack = (fullName(p) + QLatin1Char(' ') + text(p, QStringLiteral("dosya_no"))
            + QLatin1Char(' ') + text(p, QStringLiteral("tc_no")))
                                     .toCaseFolded();
        const QString doctor = text(p, QStringLiteral("sorumlu_doktor_kayit_id"));
        // All filters must hold together, and one that is not set lets every patient through.
        // "benim" finds nothing for a caller without a doctor row; comparing the two empty ids
        // would otherwise return the patients who have no doctor.
        if ((needle.isEmpty() || haystack.contains(needle))
            && (doctorFilter.isEmpty() || doctor == doctorFilter)
            && (!filter.value(QStringLiteral("benim")).toBool()
                || (!myDoctor.isEmpty() && doctor == myDoctor))
            && (!filter.value(QStringLiteral("eksik")).toBool() || blockingCount(patientMissing(p)) > 0))
            found << p;
    }
    // Latest work first. A patient nobody has worked on has an empty time, which sorts after every
    // date, and equal times fall back to the name in ascending order.
    std::sort(found.begin(), found.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const QString ta = text(a, QStringLiteral("son_islem_at"));
        const QString tb = text(b, QStringLiteral("son_islem_at"));
        return ta != tb ? ta > tb : fullName(a) < fullName(b);
    });
    // At least one row per page, and below no page under zero, so odd arguments still give a valid
    // range.
    const int size = std::max(1, clinic.args().value(QStringLiteral("p_boyut")).toInt(20));
    const int page = std::max(0, clinic.args().value(QStringLiteral("p_sayfa")).toInt(0));
    QJsonArray rows;
    // Page 2 with size 20 starts at index 40 and stops after 20 rows or at the end of the list. A
    // page past the end is empty. The cast widens the product before it is multiplied.
    for (qsizetype i = qsizetype(page) * size; i < found.size() && rows.size() < size; ++i)
        rows.append(patientRow(clinic, found.at(i)));
    // The total counts every match and not just this page, so a client can work out the number of
    // pages.
    return Reply::json(
        200, QJsonObject {{QStringLiteral("satirlar"), rows}, {QStringLiteral("toplam"), found.size()}});
}

QJsonArray diagnoses(const Clinic& clinic, const QJsonObject& patient)
{
    QJsonArray out;
    QJsonArray codes = patient.value(QStringLiteral("tanilar")).toArray();
    // A patient without a diagnosis list falls back to the single disease_type column, shown as a
    // list of one.
    if (codes.isEmpty() && !text(patient, QStringLiteral("disease_type")).isEmpty())
        codes.append(text(patient, QStringLiteral("disease_type")));
    const QJsonArray types = clinic.backend().rows(QStringLiteral("disease_types"));
    for (const QJsonValue& code : codes) {
        QString name;
        for (const QJsonValue& t : types) {
            if (t.toObject().value(QStringLiteral("code")).toString() == code.toString())
                name = t.toObject().value(QStringLiteral("display_name")).toString();
        }
        // A code that is not in the catalogue is kept with an empty name instead of being dropped.
        out.append(QJsonObject {{QStringLiteral("kod"), code}, {QStringLiteral("ad"), name}});
    }
    return out;
}

Reply patientDetail(const Clinic& clinic)
{
    const QJsonObject patient = clinic.row(kPatients, clinic.arg(QStringLiteral("p_hasta")));
    if (patient.isEmpty())
        return ownError(QStringLiteral("hasta_bulunamadi"), clinic.arg(QStringLiteral("p_hasta")));
    QJsonObject row = patient;
    row.insert(QStringLiteral("ad"), fullName(patient));
    // A row written before records carried a version is version 1, as the save checks it.
    row.insert(QStringLiteral("surum"), patient.value(QStringLiteral("surum")).toInt(1));
    // The identity number never leaves the server: only whether one is kept, and of which kind.
    const bool turkish = !text(patient, QStringLiteral("tc_no")).isEmpty();
    const QString kind = text(patient, QStringLiteral("kimlik_turu"));
    // True for a stored tc_no, or for any stated kind other than "yok". With no number and no kind
    // it is false.
    row.insert(QStringLiteral("kimlik_var"), turkish || (!kind.isEmpty() && kind != QLatin1String("yok")));
    if (turkish && kind.isEmpty())
        row.insert(QStringLiteral("kimlik_turu"), QStringLiteral("tc"));
    // The lists move to keys of their own next to "hasta", and the identity numbers are taken out
    // altogether. A new column that must not reach the client has to be added here, because the
    // row starts as a full copy.
    for (const char* key : {"tanilar", "iletisimler", "hekimler", "tenant_id", "name", "tc_no", "kimlik_no"})
        row.remove(QLatin1String(key));
    QJsonArray physicians;
    for (const QJsonValue& link : patient.value(QStringLiteral("hekimler")).toArray()) {
        const QJsonObject l = link.toObject();
        // Links store a physician's id and role; the full physician is looked up for the answer.
        // An id that is not in the clinic gives an empty object, and the role is still shown.
        physicians.append(QJsonObject {{QStringLiteral("rol"), l.value(QStringLiteral("rol"))},
            {QStringLiteral("hekim"),
                clinic.row(kPhysicians, l.value(QStringLiteral("hekim_id")).toString())}});
    }
    const QJsonObject doctor = clinic.row(kDoctors, text(patient, QStringLiteral("sorumlu_doktor_kayit_id")));
    return Reply::json(200,
        QJsonObject {{QStringLiteral("hasta"), row}, {QStringLiteral("tanilar"), diagnoses(clinic, patient)},
            {QStringLiteral("iletisimler"), patient.value(QStringLiteral("iletisimler")).toArray()},
            {QStringLiteral("hekimler"), physicians},
            {QStringLiteral("sorumlu_doktor"),
                doctor.isEmpty() ? QJsonValue() : QJsonValue(doctorSummary(doctor))},
            {QStringLiteral("eksik"), patientMissing(patient)}});
}

// Just enough to recognise the other record in a duplicate warning; the identity number is left
// out.
QJsonObject briefOf(const QJsonObject& patient)
{
    return {{QStringLiteral("id"), patient.value(QStringLiteral("id"))},
        {QStringLiteral("ad"), fullName(patient)},
        {QStringLiteral("dosya_no"), patient.value(QStringLiteral("dosya_no"))},
        {QStringLiteral("dogum"), patient.value(QStringLiteral("dogum"))}};
}

/// The record with the same identity number, and those with the same name and birth date.
std::pair<QJsonObject, QJsonArray> duplicates(const Clinic& clinic, const QString& name, const QString& birth,
    const QString& idNumber, const QString& except)
{
    QJsonObject certain;
    QJsonArray possible;
    for (const QJsonObject& p : clinic.rows(kPatients)) {
        // Skips the record being edited, which would otherwise be reported as its own duplicate.
        if (p.value(QStringLiteral("id")).toString() == except)
            continue;
        // kimlik_no comes first, with tc_no for rows that hold only that.
        const QString number = text(p, QStringLiteral("kimlik_no")).isEmpty()
            ? text(p, QStringLiteral("tc_no"))
            : text(p, QStringLiteral("kimlik_no"));
        // The first record with the same number is the certain one, and a further one can still
        // count as possible by name. The name test needs a birth date, and left(10) cuts a stored
        // time off, so "2000-01-02T00:00:00" matches "2000-01-02".
        if (!idNumber.isEmpty() && number == idNumber && certain.isEmpty())
            certain = briefOf(p);
        else if (!birth.isEmpty() && text(p, QStringLiteral("dogum")).left(10) == birth
            && fullName(p).compare(name, Qt::CaseInsensitive) == 0)
            possible.append(briefOf(p));
    }
    return {certain, possible};
}

QString identityError(const QString& kind, const QString& number)
{
    // Checks the shape and not the check digits: eleven digits that do not start with 0, or
    // sixteen letters and digits. "01234567890" is refused as "tc". An empty number and any other
    // kind pass.
    static const QRegularExpression tc(QStringLiteral("^[1-9][0-9]{10}$"));
    static const QRegularExpression cf(QStringLiteral("^[A-Z0-9]{16}$"));
    if (number.isEmpty())
        return {};
    if (kind == QLatin1String("tc") && !tc.match(number).hasMatch())
        return QStringLiteral("tc_gecersiz");
    // Upper case is used for the comparison only; the number itself is not changed.
    if (kind == QLatin1String("codice_fiscale") && !cf.match(number.toUpper()).hasMatch())
        return QStringLiteral("cf_gecersiz");
    return {};
}

Reply duplicateCheck(const Clinic& clinic)
{
    const QString kindError = identityError(
        clinic.arg(QStringLiteral("p_kimlik_turu")), clinic.arg(QStringLiteral("p_kimlik_no")).trimmed());
    // A malformed number is passed on as empty, so no certain match is looked for, while name and
    // birth date are still compared.
    const auto [certain, possible] = duplicates(clinic, clinic.arg(QStringLiteral("p_ad")).trimmed(),
        clinic.arg(QStringLiteral("p_dogum")),
        kindError.isEmpty() ? clinic.arg(QStringLiteral("p_kimlik_no")).trimmed() : QString(),
        clinic.arg(QStringLiteral("p_haric")));
    // This only informs. savePatient runs the same checks again, so a client that skips this call
    // is still stopped.
    return Reply::json(200,
        QJsonObject {
            {QStringLiteral("kimlik_hatasi"), kindError.isEmpty() ? QJsonValue() : QJsonValue(kindError)},
            {QStringLiteral("kesin"), certain.isEmpty() ? QJsonValue() : QJsonValue(certain)},
            {QStringLiteral("olasi"), possible}});
}

/// The next file number of the clinic: prefix, year and month (yyMM), week of
/// the month, and the sequence within the month.
QString nextFileNumber(const Clinic& clinic)
{
    const QDate today = QDateTime::fromSecsSinceEpoch(clinic.backend().now(), Qt::UTC).date();
    const QString prefix = text(clinic.settings(), QStringLiteral("dosya_no_onek")).toUpper();
    // A clinic without a prefix uses "H". In March 2025 the prefix KL gives "KL-2503".
    const QString month = (prefix.isEmpty() ? QStringLiteral("H") : prefix) + QLatin1Char('-')
        + today.toString(QStringLiteral("yyMM"));
    int used = 0;
    // Counts the clinic's files of this month in all weeks, so the sequence runs on when the week
    // changes. A changed prefix starts again at 1, since older files no longer match.
    for (const QJsonObject& p : clinic.rows(kPatients)) {
        if (text(p, QStringLiteral("dosya_no")).startsWith(month + QLatin1Char('-')))
            ++used;
    }
    // On 14 March with two files already there, the week is (14 - 1) / 7 + 1 = 2 and the number
    // "KL-2503-2-003". Days 29 to 31 fall in week 5. Three digits are the minimum width, so the
    // thousandth file simply gets four.
    return QStringLiteral("%1-%2-%3")
        .arg(month)
        .arg((today.day() - 1) / 7 + 1)
        .arg(used + 1, 3, 10, QLatin1Char('0'));
}

Reply savePatient(const Clinic& clinic)
{
    // The order is replay, version, fields, duplicates, then writing. Nothing is stored before the
    // last check has passed, so a refused save leaves no trace.
    const QJsonObject p = clinic.args().value(QStringLiteral("p")).toObject();
    const QString key = p.value(QStringLiteral("idempotency_key")).toString();
    // A repeated key returns the first answer without saving again. This comes before the version
    // check because a retry still carries the old version, which the first save has already
    // raised, and would be reported as a conflict.
    for (const QJsonValue& v : clinic.backend().rows(kSaveKeys)) {
        if (!key.isEmpty() && v.toObject().value(QStringLiteral("anahtar")).toString() == key
            && v.toObject().value(QStringLiteral("tenant_id")).toString() == clinic.tenant())
            return Reply::json(200, v.toObject().value(QStringLiteral("sonuc")));
    }
    const QJsonObject fields = p.value(QStringLiteral("hasta")).toObject();
    const QString id = p.value(QStringLiteral("id")).toString();
    QJsonObject patient;
    if (!id.isEmpty()) {
        patient = clinic.row(kPatients, id);
        if (patient.isEmpty())
            return ownError(QStringLiteral("hasta_bulunamadi"), id);
        // A record without a version counts as 1, the value patientDetail reports for it.
        if (patient.value(QStringLiteral("surum")).toInt(1)
            != p.value(QStringLiteral("beklenen_surum")).toInt())
            return Reply::json(
                200, QJsonObject {{QStringLiteral("ok"), false}, {QStringLiteral("cakisma"), true}});
    }
    QJsonArray errors;
    // The form is checked and not the stored record, so an edit has to send both names again.
    for (const char* field : {"adi", "soyadi"}) {
        if (text(fields, QLatin1String(field)).isEmpty())
            errors.append(fieldError(QLatin1String(field), QStringLiteral("zorunlu")));
    }
    const QString kind = text(fields, QStringLiteral("kimlik_turu"));
    const QString number = text(fields, QStringLiteral("kimlik_no"));
    if (const QString bad = identityError(kind, number); !bad.isEmpty())
        errors.append(fieldError(QStringLiteral("kimlik_no"), bad));
    if (!errors.isEmpty())
        return Reply::json(200, refused(errors));
    const QString name
        = (text(fields, QStringLiteral("adi")) + QLatin1Char(' ') + text(fields, QStringLiteral("soyadi")))
              .trimmed();
    // The id is passed as the exception, so an edit does not find itself; for a new patient it is
    // empty.
    const auto [certain, possible]
        = duplicates(clinic, name, text(fields, QStringLiteral("dogum")), number, id);
    // The same identity number stops new records and edits alike, and the client cannot confirm it
    // away. The existing record goes along in "mevcut".
    if (!certain.isEmpty()) {
        QJsonObject e = fieldError(QStringLiteral("kimlik_no"), QStringLiteral("mukerrer_kimlik"));
        e.insert(QStringLiteral("mevcut"), certain);
        return Reply::json(200, refused({e}));
    }
    // The same name and birth date may be two people, so this only asks: with mukerrer_onay set,
    // the same form goes through. Edits are not asked.
    if (id.isEmpty() && !possible.isEmpty() && !p.value(QStringLiteral("mukerrer_onay")).toBool()) {
        QJsonObject e = fieldError(QStringLiteral("_"), QStringLiteral("olasi_mukerrer"));
        e.insert(QStringLiteral("adaylar"), possible);
        return Reply::json(200, refused({e}));
    }
    if (id.isEmpty()) {
        // The file number is drawn once, when the record is created, and only after the checks
        // above. The version starts at 0 and becomes 1 below.
        patient = {{QStringLiteral("id"), newId()}, {QStringLiteral("tenant_id"), clinic.tenant()},
            {QStringLiteral("doctor_id"), clinic.userId()},
            {QStringLiteral("dosya_no"), nextFileNumber(clinic)},
            {QStringLiteral("created_at"), isoNow(clinic.backend())}, {QStringLiteral("surum"), 0}};
    }
    // Fields the form leaves out keep their stored values.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        patient.insert(it.key(), it.value());
    // Kept in tc_no as well, the column the list's search and patientDetail read.
    if (kind == QLatin1String("tc"))
        patient.insert(QStringLiteral("tc_no"), number);
    if (kind == QLatin1String("yok")) { // "no identity" forgets a stored one
        // Has to follow the copying of the fields, which may have just put a kimlik_no into the
        // record.
        patient.remove(QStringLiteral("tc_no"));
        patient.remove(QStringLiteral("kimlik_no"));
    }
    // Rebuilt on every save so that the single name column stays in step with adi and soyadi.
    patient.insert(QStringLiteral("name"), name);
    // The codes are replaced on each save, so a form without "tanilar" leaves the patient with
    // none. Contacts and physicians differ: they change only when the form has their key.
    QJsonArray codes;
    for (const QJsonValue& d : p.value(QStringLiteral("tanilar")).toArray())
        codes.append(d.toObject().value(QStringLiteral("kod")));
    patient.insert(QStringLiteral("tanilar"), codes);
    if (p.contains(QStringLiteral("iletisimler")))
        patient.insert(QStringLiteral("iletisimler"), p.value(QStringLiteral("iletisimler")));
    if (p.contains(QStringLiteral("hekimler"))) {
        QJsonArray links;
        for (const QJsonValue& v : p.value(QStringLiteral("hekimler")).toArray()) {
            QJsonObject link = v.toObject();
            // A physician typed in on the form gets a row of their own, and the patient keeps just
            // the id and the role, like a link to a known physician.
            if (link.contains(QStringLiteral("yeni_hekim"))) {
                QJsonObject physician = link.value(QStringLiteral("yeni_hekim")).toObject();
                physician.insert(QStringLiteral("id"), newId());
                physician.insert(QStringLiteral("tenant_id"), clinic.tenant());
                clinic.store(kPhysicians, physician);
                // The right side is built in full before the assignment, so the role is still read
                // from the old link.
                link = {{QStringLiteral("hekim_id"), physician.value(QStringLiteral("id"))},
                    {QStringLiteral("rol"), link.value(QStringLiteral("rol"))}};
            }
            links.append(link);
        }
        patient.insert(QStringLiteral("hekimler"), links);
    }
    // Raised on every save: version 4 becomes 5, and another form that still expects 4 gets a
    // conflict.
    patient.insert(QStringLiteral("surum"), patient.value(QStringLiteral("surum")).toInt() + 1);
    patient.insert(QStringLiteral("updated_at"), isoNow(clinic.backend()));
    clinic.store(kPatients, patient);
    const QJsonObject result {{QStringLiteral("ok"), true},
        {QStringLiteral("id"), patient.value(QStringLiteral("id"))},
        {QStringLiteral("dosya_no"), patient.value(QStringLiteral("dosya_no"))},
        {QStringLiteral("surum"), patient.value(QStringLiteral("surum"))},
        {QStringLiteral("eksik"), patientMissing(patient)}};
    // Only a completed save is remembered. After a refusal the client can correct the form and
    // send it again under the same key.
    if (!key.isEmpty()) {
        QJsonArray keys = clinic.backend().rows(kSaveKeys);
        keys.append(QJsonObject {{QStringLiteral("tenant_id"), clinic.tenant()},
            {QStringLiteral("anahtar"), key}, {QStringLiteral("sonuc"), result}});
        clinic.backend().setRows(kSaveKeys, keys);
    }
    return Reply::json(200, result);
}

Reply searchPhysicians(const Clinic& clinic)
{
    const QString needle = clinic.arg(QStringLiteral("p_metin")).trimmed().toCaseFolded();
    // Six results unless asked otherwise, and at least one.
    const int limit = std::max(1, clinic.args().value(QStringLiteral("p_limit")).toInt(6));
    QJsonArray out;
    for (const QJsonObject& h : clinic.rows(kPhysicians)) {
        const QString haystack = (text(h, QStringLiteral("ad")) + QLatin1Char(' ')
            + text(h, QStringLiteral("soyad")) + QLatin1Char(' ') + text(h, QStringLiteral("kurum")))
                                     .toCaseFolded();
        // An empty search text matches everyone, so it gives the first physicians in table order
        // up to the limit.
        if (out.size() < limit && (needle.isEmpty() || haystack.contains(needle))) {
            QJsonObject row = h;
            row.remove(QStringLiteral("tenant_id"));
            out.append(row);
        }
    }
    return Reply::json(200, out);
}

Reply rememberWork(const Clinic& clinic)
{
    // Lower-case letters, digits and underscores, 1 to 32 of them: "scan_2" passes, "Scan" and an
    // empty text do not.
    static const QRegularExpression code(QStringLiteral("^[a-z0-9_]{1,32}$"));
    const QString workspace = clinic.arg(QStringLiteral("p_workspace"));
    if (!code.match(workspace).hasMatch())
        return ownError(QStringLiteral("workspace_gecersiz"), workspace);
    QJsonObject patient = clinic.row(kPatients, clinic.arg(QStringLiteral("p_hasta")));
    if (patient.isEmpty())
        return ownError(QStringLiteral("hasta_bulunamadi"), clinic.arg(QStringLiteral("p_hasta")));
    const QString now = isoNow(clinic.backend());
    QJsonArray all = clinic.backend().rows(kRecentWork);
    // Each call adds an entry, also for a patient already listed; earlier ones stay as history.
    all.append(QJsonObject {{QStringLiteral("tenant_id"), clinic.tenant()},
        {QStringLiteral("user_id"), clinic.userId()},
        {QStringLiteral("hasta_id"), patient.value(QStringLiteral("id"))},
        {QStringLiteral("workspace"), workspace},
        {QStringLiteral("tarama"), clinic.args().value(QStringLiteral("p_tarama"))},
        {QStringLiteral("zaman"), now}});
    clinic.backend().setRows(kRecentWork, all);
    // This time moves the patient to the top of listPatients. The version stays as it is, so
    // opening a patient's work does not put a form someone is editing into conflict.
    patient.insert(QStringLiteral("son_islem_at"), now);
    clinic.store(kPatients, patient);
    return Reply::empty(204);
}

Reply dashboard(const Clinic& clinic)
{
    QList<QJsonObject> work;
    for (const QJsonObject& w : clinic.rows(kRecentWork)) {
        if (w.value(QStringLiteral("user_id")).toString() == clinic.userId())
            work << w;
    }
    // Newest first. Times have a resolution of one second, and the stable sort keeps entries of
    // the same second in the order they were added.
    std::stable_sort(work.begin(), work.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return text(a, QStringLiteral("zaman")) > text(b, QStringLiteral("zaman"));
    });
    QJsonArray recent;
    for (const QJsonObject& w : work) {
        const QJsonObject p = clinic.row(kPatients, w.value(QStringLiteral("hasta_id")).toString());
        // Entries whose patient is no longer found are passed over without using up one of the
        // five places. A patient worked on twice can appear twice.
        if (p.isEmpty() || recent.size() >= 5)
            continue;
        recent.append(QJsonObject {{QStringLiteral("hasta_id"), p.value(QStringLiteral("id"))},
            {QStringLiteral("ad"), fullName(p)},
            {QStringLiteral("dosya_no"), p.value(QStringLiteral("dosya_no"))},
            {QStringLiteral("workspace"), w.value(QStringLiteral("workspace"))},
            {QStringLiteral("zaman"), w.value(QStringLiteral("zaman"))}});
    }
    const QList<QJsonObject> patients = clinic.rows(kPatients);
    const int patientsMissing = static_cast<int>(std::count_if(patients.begin(), patients.end(),
        [](const QJsonObject& p) { return blockingCount(patientMissing(p)) > 0; }));
    const QList<QJsonObject> doctors = clinic.rows(kDoctors);
    // A doctor counts as incomplete when both phone and address are missing; one of them is
    // enough. Doctors who have left are not counted.
    const int doctorsMissing
        = static_cast<int>(std::count_if(doctors.begin(), doctors.end(), [](const QJsonObject& d) {
              return d.value(QStringLiteral("durum")).toString() != QLatin1String("ayrildi")
                  && text(d, QStringLiteral("telefon")).isEmpty()
                  && text(d, QStringLiteral("eposta")).isEmpty();
          }));
    const QString now = isoNow(clinic.backend());
    QList<QJsonObject> upcoming;
    for (const QJsonObject& a : clinic.rows(kAppointments)) {
        // Compared as text, which holds as long as the start is written in the same UTC form as
        // isoNow(). An appointment starting this very second is still included, and one without a
        // start is dropped.
        if (text(a, QStringLiteral("baslangic")) >= now)
            upcoming << a;
    }
    std::sort(upcoming.begin(), upcoming.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return text(a, QStringLiteral("baslangic")) < text(b, QStringLiteral("baslangic"));
    });
    QJsonArray checkups;
    for (const QJsonObject& a : upcoming) {
        const QJsonObject p = clinic.row(kPatients, a.value(QStringLiteral("hasta_id")).toString());
        // Appointments of unknown patients are left out. Unlike the recent work, this list has no
        // limit.
        if (!p.isEmpty())
            checkups.append(QJsonObject {{QStringLiteral("hasta_id"), p.value(QStringLiteral("id"))},
                {QStringLiteral("ad"), fullName(p)},
                {QStringLiteral("dosya_no"), p.value(QStringLiteral("dosya_no"))},
                {QStringLiteral("tip"), a.value(QStringLiteral("tip"))},
                {QStringLiteral("baslangic"), a.value(QStringLiteral("baslangic"))}});
    }
    return Reply::json(200,
        QJsonObject {{QStringLiteral("son_calisilanlar"), recent},
            {QStringLiteral("eksik_bilgili_hasta"), patientsMissing},
            {QStringLiteral("eksik_bilgili_hekim"), doctorsMissing},
            {QStringLiteral("yaklasan_kontroller"), checkups}});
}

} // namespace

// Needs the ops_tenants table that the rows refer to, which installClinicSchema adds before it
// calls this.
void installPatientRegistrySchema(TestBackend& backend)
{
    // The clinic's registry: "clinic member" of the row's clinic, which a
    // change cannot move to another clinic.
    for (const QString& table : {kDoctors, kSettings, kPhysicians, kRecentWork, kAppointments}) {
        TableSpec spec {table, {}, {{QStringLiteral("tenant_id"), QStringLiteral("ops_tenants")}},
            rules::clinicMember(backend, QStringLiteral("tenant_id"))};
        spec.fixedColumns = {QStringLiteral("tenant_id")};
        backend.addTable(spec);
    }
    // Behind the procedures only: "nobody through the API".
    backend.addTable(TableSpec {kProfiles, {QStringLiteral("user_id")}, {}, rules::nobody(), false});
    backend.addTable(TableSpec {kSaveKeys, {}, {}, rules::nobody(), false});
    // The regions' address forms: read by every signed-in user, kept by the platform administrators.
    TableSpec regions {kRegionProfiles, {QStringLiteral("bolge")}, {}, rules::signedIn(), false};
    regions.writer = rules::platformAdmin(backend);
    backend.addTable(regions);

    using Procedure = Reply (*)(const Clinic&);
    // A new procedure needs a handler of this type and one line here; the checks on the caller
    // come with the registration below.
    const std::pair<const char*, Procedure> procedures[] = {
        {"ops_eksik_bilgi_v1", &missingInformation},
        {"ops_pano_v1", &dashboard},
        {"ops_hasta_listesi_v1", &listPatients},
        {"ops_hasta_detay_v1", &patientDetail},
        {"ops_hasta_tekrar_kontrol_v1", &duplicateCheck},
        {"ops_hasta_kaydet_v1", &savePatient},
        {"ops_hekim_ara_v1", &searchPhysicians},
        {"ops_klinik_ayarlari_v1", &readSettings},
        {"ops_klinik_ayarlari_yaz_v1", &writeSettings},
        {"ops_klinik_kurulum_durumu_v1", &setupState},
        {"ops_alan_kurallari_v1", &fieldRules},
        {"ops_doktor_listesi_v1", &listDoctors},
        {"ops_doktor_kaydet_v1", &saveDoctor},
        {"ops_doktor_beni_ekle_v1", &addMeAsDoctor},
        {"ops_doktor_ayrildi_v1", &doctorLeft},
        {"ops_doktor_davet_gonder_v1", &sendInvitation},
        {"ops_doktor_davet_sonucu_v1", &invitationResult},
        {"ops_profil_yaz_v1", &writeProfile},
        {"ops_son_calisilanlar_yaz_v1", &rememberWork},
    };
    TestBackend* server = &backend;
    for (const auto& [name, procedure] : procedures) {
        // The function pointer is copied into the lambda under its own name, because a structured
        // binding cannot be captured directly in C++17. The backend is held by pointer, so it must
        // stay at its address while procedures can be called.
        backend.addRpc(QLatin1String(name), [server, procedure = procedure](const RpcCall& call) {
            // Built for each call, so a membership or role changed in the tables takes effect with
            // the next request.
            const Clinic clinic(*server, call);
            // The one place where membership is checked. The handlers rely on it and would answer
            // for any clinic named in p_tenant if they were called without it.
            if (const std::optional<Reply> refusal = clinic.refusal())
                return *refusal;
            return procedure(clinic);
        });
    }
}

} // namespace testbackend
