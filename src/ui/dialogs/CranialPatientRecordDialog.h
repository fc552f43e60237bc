#pragma once

#include "ui/components/dialogs/AppDialog.h"
#include "ui/dialogs/CranialPatientDemographics.h"

#include <QString>

class QQuickWidget;

/// The patient record a clinical report prints (cranial, helmet, scoliosis),
/// confirmed or entered in the QML form
/// "qrc:/src/ui/dialogs/CranialPatientRecordDialog.qml" before the report is
/// written. Prefilled from the caller's record, the patient registry's current
/// patient (outside a training session) and the remembered clinic name and
/// logo; the form validates its fields, the dialog only parses what it sends.
/// Accepting remembers the clinic name and logo for the next reports.
/// Created per question and run modally; main thread only.
class CranialPatientRecordDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QString prefillFullName READ prefillFullName CONSTANT)
    Q_PROPERTY(QString prefillBirthDate READ prefillBirthDate CONSTANT)
    Q_PROPERTY(QString prefillGender READ prefillGender CONSTANT)
    Q_PROPERTY(QString prefillDoctorName READ prefillDoctorName CONSTANT)
    Q_PROPERTY(QString prefillDiagnosis READ prefillDiagnosis CONSTANT)
    Q_PROPERTY(QString prefillNotes READ prefillNotes CONSTANT)
    Q_PROPERTY(QString prefillEvalDate READ prefillEvalDate CONSTANT)
    Q_PROPERTY(QString prefillClinicName READ prefillClinicName CONSTANT)
    Q_PROPERTY(QString prefillClinicLogoPath READ prefillClinicLogoPath NOTIFY clinicLogoPathChanged)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(bool cranialFields READ cranialFields CONSTANT)
public:
    /// Which report asks: the cranial and helmet reports also take the
    /// treatment label, the helmet start and hours and the tape circumference;
    /// the scoliosis report prints none of them and its dialog shows none.
    enum class Report { Cranial, Scoliosis };
    /// `prefill` (may be null) is copied; the dialog covers the parent's
    /// window (the page draws its own dimmed backdrop and centred card), or
    /// the primary screen's available area without a parent.
    CranialPatientRecordDialog(
        QWidget* parent, const CranialPatientDemographics* prefill, Report report = Report::Cranial);

    /// The accepted record (defaults until doAccept ran).
    CranialPatientDemographics demographics() const { return record_; }

    /// The record the form starts from: a copy of `prefill` (defaults without
    /// one); outside a training session its empty name, sex, physician and
    /// diagnosis and its invalid birth date are taken from `registry`.
    static CranialPatientDemographics initialRecord(
        const CranialPatientDemographics* prefill, const CranialPatientDemographics& registry, bool training);

    /// Takes the form's texts: dates as DD.MM.YYYY (the birth and helmet start
    /// dates invalid when they do not read, the assessment date today), hours
    /// per day kept from 0 to 24 and the tape circumference from 30 to 60 cm
    /// (a comma read as the decimal point), otherwise -1; clinic name, logo
    /// path and treatment label trimmed. Remembers the clinic name and logo
    /// (empty clears them) and accepts the dialog.
    Q_INVOKABLE void doAccept(const QString& fullName, const QString& birthDate, const QString& gender,
        const QString& doctorName, const QString& diagnosis, const QString& notes, const QString& evalDate,
        const QString& clinicName, const QString& clinicLogoPath, const QString& treatmentLabel = QString(),
        const QString& helmetStartDate = QString(), const QString& helmetDailyHours = QString(),
        bool helmetRulerRequested = false, const QString& tapeOfcCm = QString());
    Q_INVOKABLE void doReject();
    /// Asks for a logo picture (through the dialog provider) in the folder of
    /// the current logo, or the home folder; cancelling changes nothing.
    Q_INVOKABLE void pickClinicLogo();
    Q_INVOKABLE void clearClinicLogo();

    QString prefillFullName() const { return fullName_; }
    QString prefillBirthDate() const { return birthDate_; }
    QString prefillGender() const { return gender_; }
    QString prefillDoctorName() const { return doctorName_; }
    QString prefillDiagnosis() const { return diagnosis_; }
    QString prefillNotes() const { return notes_; }
    QString prefillEvalDate() const { return evalDate_; }
    QString prefillClinicName() const { return clinicName_; }
    QString prefillClinicLogoPath() const { return clinicLogoPath_; }
    QString titleText() const;
    bool cranialFields() const { return report_ == Report::Cranial; }

signals:
    void clinicLogoPathChanged();

private:
    void takePrefill(const CranialPatientDemographics* prefill);
    void coverParentWindow();

    CranialPatientDemographics record_;
    QString fullName_;
    QString birthDate_;
    QString gender_;
    QString doctorName_;
    QString diagnosis_;
    QString notes_;
    QString evalDate_;
    QString clinicName_;
    QString clinicLogoPath_;
    QQuickWidget* quick_ = nullptr;
    Report report_ = Report::Cranial;
};
