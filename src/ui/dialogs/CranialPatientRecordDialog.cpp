/*
 * Fills the patient form from several sources and turns the texts it sends back into a
 * CranialPatientDemographics. Data flows in once, when the constructor runs takePrefill and stores
 * display strings that the QML page reads through the prefill properties. It flows out through
 * doAccept, which parses the texts into record_, stores the clinic branding in the settings and
 * closes the dialog. The logo path is the one prefill property that changes while the form is
 * open, through pickClinicLogo and clearClinicLogo.
 */
#include "ui/dialogs/CranialPatientRecordDialog.h"

#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"
#include "ui/dialogs/CranialReportServices.h"
#include "ui/dialogs/DialogProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWidget>
#include <QScreen>

namespace {

const QString kRecordDateFormat = QStringLiteral("dd.MM.yyyy");

// Spaces around the text are dropped; text that does not match the format, empty text included,
// gives an invalid date, which the record uses for unknown.
QDate recordDate(const QString& text)
{
    return QDate::fromString(text.trimmed(), kRecordDateFormat);
}

/// The number in `text` (a comma read as the decimal point) when it lies in
/// [low, high], else -1.
double numberInRange(const QString& text, double low, double high)
{
    QString normalised = text.trimmed();
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    // Both bounds are inclusive: with 30 to 60, 60 is kept and 60.5 becomes -1.
    return ok && value >= low && value <= high ? value : -1.0;
}

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

QmlSettingsService* reportSettings()
{
    return SettingsStore::instance()->settingsService();
}

} // namespace

CranialPatientRecordDialog::CranialPatientRecordDialog(
    QWidget* parent, const CranialPatientDemographics* prefill, Report report)
    : AppDialog(parent)
    , report_(report)
{
    setWindowTitle(titleText());
    setModal(true);
    // Must run before the QML page is built: the prefill properties other than the logo path are
    // CONSTANT, so the page would not be told of values set later.
    takePrefill(prefill);
    quick_ = buildQmlCard(QStringLiteral("qrc:/src/ui/dialogs/CranialPatientRecordDialog.qml"), true);
    coverParentWindow();
}

QString CranialPatientRecordDialog::titleText() const
{
    return Lang::tr(report_ == Report::Scoliosis ? "scs_patient_record_title"
                                                 : "cranial_rec_hasta_bilgileri_kranial_rapor");
}

CranialPatientDemographics CranialPatientRecordDialog::initialRecord(
    const CranialPatientDemographics* prefill, const CranialPatientDemographics& registry, bool training)
{
    CranialPatientDemographics record = prefill ? *prefill : CranialPatientDemographics {};
    // Training returns the prefill untouched, so no registry value reaches the patient fields.
    if (training)
        return record;
    // Registry text only fills gaps: a prefill name wins over the registry's, while one made of
    // spaces counts as blank and is replaced.
    const auto fillText = [](QString& field, const QString& fromRegistry) {
        if (blank(field))
            field = fromRegistry;
    };
    fillText(record.fullName, registry.fullName);
    if (!record.birthDate.isValid())
        record.birthDate = registry.birthDate;
    fillText(record.gender, registry.gender);
    fillText(record.doctorName, registry.doctorName);
    fillText(record.diagnosis, registry.diagnosis);
    return record;
}

void CranialPatientRecordDialog::takePrefill(const CranialPatientDemographics* prefill)
{
    const CranialPatientDemographics registry = ortivex::ui::registryPrefillRecord();
    const bool training = core::session::TrainingSession::isActive();
    const CranialPatientDemographics start = initialRecord(prefill, registry, training);
    // A registry record counts only with a name: without a prefill, one holding just a diagnosis
    // leaves the patient fields empty, and only today's date and the branding are set.
    const bool hasSource = prefill || (!training && !blank(registry.fullName));

    QmlSettingsService* settings = reportSettings();
    clinicName_ = settings->clinicName();
    // Order of preference for the clinic name: prefill, then settings, then registry. The
    // prefill's own name is applied at the end of the method.
    if (blank(clinicName_))
        clinicName_ = registry.clinicName;
    clinicLogoPath_ = settings->clinicLogoPath();

    const QString dateFormat = Lang::tr("ui_date_format");
    const QDate today = QDate::currentDate();
    if (!hasSource) {
        evalDate_ = today.toString(dateFormat);
        return;
    }
    fullName_ = start.fullName;
    gender_ = start.gender;
    doctorName_ = start.doctorName;
    diagnosis_ = start.diagnosis;
    notes_ = start.notes;
    birthDate_ = start.birthDate.isValid() ? start.birthDate.toString(dateFormat) : QString();
    evalDate_ = (start.evalDate.isValid() ? start.evalDate : today).toString(dateFormat);
    if (!start.clinicName.isEmpty())
        clinicName_ = start.clinicName;
    if (!start.clinicLogoPath.isEmpty())
        clinicLogoPath_ = start.clinicLogoPath;
}

void CranialPatientRecordDialog::coverParentWindow()
{
    if (QWidget* owner = parentWidget())
        setGeometry(owner->window()->geometry());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}

void CranialPatientRecordDialog::doAccept(const QString& fullName, const QString& birthDate,
    const QString& gender, const QString& doctorName, const QString& diagnosis, const QString& notes,
    const QString& evalDate, const QString& clinicName, const QString& clinicLogoPath,
    const QString& treatmentLabel, const QString& helmetStartDate, const QString& helmetDailyHours,
    bool helmetRulerRequested, const QString& tapeOfcCm)
{
    // Built from defaults rather than from the prefill, so anonymised stays false and
    // pseudonymCode empty here.
    CranialPatientDemographics record;
    record.fullName = fullName;
    record.gender = gender;
    record.doctorName = doctorName;
    record.diagnosis = diagnosis;
    record.notes = notes;
    record.birthDate = recordDate(birthDate);
    record.evalDate = recordDate(evalDate);
    if (!record.evalDate.isValid())
        record.evalDate = QDate::currentDate();
    record.clinicName = clinicName.trimmed();
    record.clinicLogoPath = clinicLogoPath.trimmed();
    record.treatmentLabel = treatmentLabel.trimmed();
    record.helmetStartDate = recordDate(helmetStartDate);
    record.helmetDailyHours = numberInRange(helmetDailyHours, 0.0, 24.0);
    record.helmetRulerRequested = helmetRulerRequested;
    record.tapeOfcCm = numberInRange(tapeOfcCm, 30.0, 60.0);
    // Stored before accept() ends the modal run, so the caller finds the finished record in
    // demographics().
    record_ = record;

    QmlSettingsService* settings = reportSettings();
    settings->setClinicName(record.clinicName);
    settings->setClinicLogoPath(record.clinicLogoPath);
    accept();
}

void CranialPatientRecordDialog::doReject()
{
    reject();
}

void CranialPatientRecordDialog::pickClinicLogo()
{
    const QString folder
        = clinicLogoPath_.isEmpty() ? QDir::homePath() : QFileInfo(clinicLogoPath_).absolutePath();
    const QString chosen = ortivex::ui::DialogProvider::instance().getOpenFileName(
        this, Lang::tr("hel_clinic_logo_pick_title"), folder, Lang::tr("hel_clinic_logo_pick_filter"));
    if (chosen.isEmpty())
        return;
    // Only the displayed path changes here; the settings keep the old logo until doAccept, so
    // rejecting the form leaves them as they were.
    clinicLogoPath_ = chosen;
    Q_EMIT clinicLogoPathChanged();
}

void CranialPatientRecordDialog::clearClinicLogo()
{
    if (clinicLogoPath_.isEmpty())
        return;
    clinicLogoPath_.clear();
    Q_EMIT clinicLogoPathChanged();
}
