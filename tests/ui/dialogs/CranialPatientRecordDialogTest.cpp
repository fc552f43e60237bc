/*
 * Checks the patient record dialog at three levels: the static merge of a starting record,
 * doAccept called with raw strings, and the QML form filled in and saved as a user would. What
 * passes doAccept comes back through demographics(), while the clinic name and logo go to the
 * shared settings. Those settings, the language, the unit, the report services and the training
 * flag outlive a dialog, so the fixture sets or restores them around each test. The dialogs are
 * not run modally, so a test can save, look at the result and save again.
 */
#include "ui/dialogs/CranialPatientRecordDialog.h"

#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "support/ScriptedDialogProvider.h"
#include "ui/dialogs/CranialReportServices.h"

#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The settings object that remembers the clinic between dialogs. It is shared by the tests, so a
// name accepted in one would show up in the next if SetUp did not blank it.
QmlSettingsService* recordSettings()
{
    return SettingsStore::instance()->settingsService();
}

/// The form of a record dialog, driven through its QML items.
struct RecordForm {
    // Held by reference, so the form must not outlive its dialog.
    CranialPatientRecordDialog& dialog;

    // Tests assert that this is not null before they use the other helpers, which go through it
    // unchecked.
    QQuickItem* root() const { return dialog.findChild<QQuickWidget*>()->rootObject(); }
    // Finds an item by its objectName and gives null when there is none. type() and text() use the
    // result unchecked, so a renamed QML item crashes the test instead of failing an expectation.
    QObject* item(const char* name) const { return root()->findChild<QObject*>(QLatin1String(name)); }
    // Writes the text property directly, without key events or focus. The test of typing after
    // opening uses real key clicks for that reason.
    void type(const char* field, const QString& text) const { item(field)->setProperty("text", text); }
    QString text(const char* field) const { return item(field)->property("text").toString(); }
    // Runs the QML save function before returning, so the outcome can be read from dialog.result()
    // on the next line.
    void save() const { QMetaObject::invokeMethod(root(), "save"); }
    bool dateShowsError(const QString& text) const
    {
        // The QML function is called with QVariant for both argument and result, and the types
        // named here must match for the call to be found. If it is not found, this stays invalid
        // and the helper returns false.
        QVariant shows;
        QMetaObject::invokeMethod(
            root(), "dateShowsError", Q_RETURN_ARG(QVariant, shows), Q_ARG(QVariant, text));
        return shows.toBool();
    }
};

class CranialPatientRecordDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must come before the first Quick window is created, because the graphics API cannot be
        // changed afterwards. The software renderer needs no GPU on the test machine.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // The QML of the dialog is loaded when a dialog is built, so the singletons are registered
        // once before the first test.
        registerShellQmlSingletons();
    }
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        // With this unit the head circumference field is read as centimetres: typed 43,5 is stored
        // as 43.5. The inch test switches the unit and TearDown puts it back.
        QmlBridge::instance()->setMeasurementUnit(QStringLiteral("mm"));
        // An empty remembered clinic lets a test see the values that come from the prefill or the
        // registry.
        recordSettings()->setClinicName(QString());
        recordSettings()->setClinicLogoPath(QString());
        savedServices = ortivex::ui::cranialReportServices();
    }
    void TearDown() override
    {
        // Tests replace single functions in the shared services. Putting the whole copy back keeps
        // their lambdas from being called in later tests.
        ortivex::ui::cranialReportServices() = savedServices;
        core::session::TrainingSession::setActive(false);
        QmlBridge::instance()->setMeasurementUnit(QStringLiteral("mm"));
    }
    ortivex::ui::CranialReportServices savedServices;
};

// Calls doAccept without the form, so this covers the parsing in C++ and not the checks that the
// QML save makes first.
TEST_F(CranialPatientRecordDialogTest, AcceptParsesDatesAndNumbersAndRemembersTheClinic)
{
    // The two numbers as typed and as stored. A stored -1 means that no usable number was given.
    struct Case {
        const char* hours;
        const char* ofc;
        double expectedHours;
        double expectedOfc;
    };
    // A comma works as the decimal sign, so "7,5" gives 7.5. The limits belong to the range: 0 and
    // 24 hours and 30 and 60 cm are kept, while 25 hours, 29.9 cm and 60.01 cm become -1. The word
    // "nan" must also end as -1 and not as a not-a-number value.
    const Case cases[] = {
        {"7,5", "43,18", 7.5, 43.18},
        {"24", "60", 24.0, 60.0},
        {"0", "30", 0.0, 30.0},
        {"25", "29.9", -1.0, -1.0},
        {"abc", "60.01", -1.0, -1.0},
        {"", "", -1.0, -1.0},
        {"-1", "nan", -1.0, -1.0},
    };
    for (const Case& c : cases) {
        // A new dialog for each row starts with a result that is not Accepted, so the check below
        // cannot pass on the row before.
        CranialPatientRecordDialog dialog(nullptr, nullptr);
        // Nearly all arguments are strings, so two swapped ones would still compile. The distinct
        // dates and texts let the checks below notice a swap.
        dialog.doAccept(QStringLiteral("Ada"), QStringLiteral("01.02.2024"), QStringLiteral("Kadın"),
            QStringLiteral("Dr. B"), QStringLiteral("Plagio"), QStringLiteral(" notes "),
            QStringLiteral("05.06.2025"), QStringLiteral("  Clinic  "), QStringLiteral(" /l/logo.png "),
            QStringLiteral(" helmet "), QStringLiteral("03.04.2024"), QString::fromUtf8(c.hours), true,
            QString::fromUtf8(c.ofc));
        // Rows with unusable numbers are accepted too: doAccept stores -1 and does not refuse.
        // Refusing a record is the job of the form's save.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const CranialPatientDemographics record = dialog.demographics();
        EXPECT_DOUBLE_EQ(record.helmetDailyHours, c.expectedHours) << c.hours;
        EXPECT_DOUBLE_EQ(record.tapeOfcCm, c.expectedOfc) << c.ofc;
        // Day comes first: 01.02.2024 is 1 February, not 2 January.
        EXPECT_EQ(record.birthDate, QDate(2024, 2, 1));
        EXPECT_EQ(record.evalDate, QDate(2025, 6, 5));
        EXPECT_EQ(record.helmetStartDate, QDate(2024, 4, 3));
        EXPECT_EQ(record.notes, QStringLiteral(" notes ")) << "notes as typed";
        // The treatment label loses its outer spaces, unlike the notes above.
        EXPECT_EQ(record.treatmentLabel, QStringLiteral("helmet"));
        EXPECT_TRUE(record.helmetRulerRequested);
        EXPECT_FALSE(record.anonymised);
    }
    // Accepting writes the trimmed clinic name and logo path to the settings, where the next
    // dialog finds them.
    EXPECT_EQ(recordSettings()->clinicName(), QStringLiteral("Clinic"));
    EXPECT_EQ(recordSettings()->clinicLogoPath(), QStringLiteral("/l/logo.png"));

    // Unreadable dates: the birth and helmet start dates are unknown, the
    // assessment date is today; an empty clinic clears the remembered one.
    CranialPatientRecordDialog dialog(nullptr, nullptr);
    // 31 February has the right form but does not exist, and 2024-01-01 puts the year first, which
    // is not read. The arguments after the logo path are left to their defaults, so helmet start
    // and head circumference count as not given.
    dialog.doAccept(QStringLiteral("Ada"), QStringLiteral("31.02.2024"), QString(), QString(), QString(),
        QString(), QStringLiteral("2024-01-01"), QString(), QString());
    const CranialPatientDemographics record = dialog.demographics();
    EXPECT_FALSE(record.birthDate.isValid());
    EXPECT_FALSE(record.helmetStartDate.isValid());
    EXPECT_EQ(record.evalDate, QDate::currentDate());
    EXPECT_DOUBLE_EQ(record.tapeOfcCm, -1.0);
    EXPECT_TRUE(recordSettings()->clinicName().isEmpty());
    EXPECT_TRUE(recordSettings()->clinicLogoPath().isEmpty());
}

// Covers initialRecord on its own first, then the prefill that a dialog shows, which also draws on
// the settings.
TEST_F(CranialPatientRecordDialogTest, StartingRecordTakesTheRegistryOnlyOutsideTraining)
{
    CranialPatientDemographics registry;
    registry.fullName = QStringLiteral("Registry Name");
    registry.birthDate = QDate(2024, 5, 6);
    registry.gender = QStringLiteral("Erkek");
    registry.doctorName = QStringLiteral("Dr. R");
    registry.diagnosis = QStringLiteral("Brachy");
    // Set so that the check on the merged clinic name has something to catch.
    registry.clinicName = QStringLiteral("Signed-in Clinic");

    CranialPatientDemographics prefill;
    // Three spaces instead of an empty string, to show that the merge looks at the trimmed name.
    prefill.fullName = QStringLiteral("   ");
    prefill.doctorName = QStringLiteral("Dr. Own");
    prefill.notes = QStringLiteral("kept");

    // The merge goes field by field: the prefill keeps its own doctor and notes, and the registry
    // fills the name, birth date, sex and diagnosis that it lacks.
    const CranialPatientDemographics merged
        = CranialPatientRecordDialog::initialRecord(&prefill, registry, false);
    EXPECT_EQ(merged.fullName, registry.fullName) << "a blank name counts as empty";
    EXPECT_EQ(merged.birthDate, registry.birthDate);
    EXPECT_EQ(merged.gender, registry.gender);
    EXPECT_EQ(merged.doctorName, QStringLiteral("Dr. Own"));
    EXPECT_EQ(merged.diagnosis, registry.diagnosis);
    EXPECT_EQ(merged.notes, QStringLiteral("kept"));
    EXPECT_TRUE(merged.clinicName.isEmpty()) << "the clinic comes from the settings, not the starting record";

    const CranialPatientDemographics training
        = CranialPatientRecordDialog::initialRecord(&prefill, registry, true);
    // In training the prefill comes back untouched, so the name is still the three spaces and the
    // birth date stays unset.
    EXPECT_EQ(training.fullName, prefill.fullName);
    EXPECT_FALSE(training.birthDate.isValid());
    EXPECT_TRUE(CranialPatientRecordDialog::initialRecord(nullptr, registry, true).fullName.isEmpty());

    // Without a prefill the registry's patient is shown outside training only.
    ortivex::ui::cranialReportServices().registryPrefill = [registry] { return registry; };
    {
        // Built while training is off, so the registry function installed above supplies the
        // patient.
        CranialPatientRecordDialog dialog(nullptr, nullptr);
        EXPECT_EQ(dialog.prefillFullName(), registry.fullName);
        // QDate(2024, 5, 6) is 6 May and is shown day first with leading zeros.
        EXPECT_EQ(dialog.prefillBirthDate(), QStringLiteral("06/05/2024"));
        // initialRecord leaves the clinic empty, yet the dialog falls back to the registry's
        // clinic because SetUp blanked the remembered one.
        EXPECT_EQ(dialog.prefillClinicName(), registry.clinicName) << "no remembered clinic name";
    }
    // The registry function stays installed, so the empty name and birth date below show that
    // training keeps its patient out.
    core::session::TrainingSession::setActive(true);
    recordSettings()->setClinicName(QStringLiteral("Remembered"));
    {
        CranialPatientRecordDialog dialog(nullptr, nullptr);
        EXPECT_TRUE(dialog.prefillFullName().isEmpty());
        EXPECT_TRUE(dialog.prefillBirthDate().isEmpty());
        // The assessment date does not come from the registry and starts as today, also in
        // training.
        EXPECT_EQ(dialog.prefillEvalDate(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        EXPECT_EQ(dialog.prefillClinicName(), QStringLiteral("Remembered"));
    }
}

// Goes through the form itself: prefilled fields, a refused save, then a corrected save on the
// same dialog.
TEST_F(CranialPatientRecordDialogTest, FormRewritesDatesAndSendsOnlyValidRecords)
{
    CranialPatientDemographics prefill;
    prefill.fullName = QStringLiteral("Ada Lovelace");
    prefill.gender = QStringLiteral("Kadın");
    prefill.birthDate = QDate(2023, 12, 24);
    CranialPatientRecordDialog dialog(nullptr, &prefill);
    RecordForm form {dialog};
    ASSERT_NE(form.root(), nullptr);
    EXPECT_EQ(form.text("birthDateInput"), QStringLiteral("24/12/2023"));
    // Index 1 stands for "Kadın" and index 0 for "Erkek"; the inch test relies on the other one.
    EXPECT_EQ(form.item("sexInput")->property("currentIndex").toInt(), 1);

    EXPECT_TRUE(form.dateShowsError(QStringLiteral("1.2/2024"))) << "a complete date with mixed separators";
    EXPECT_FALSE(form.dateShowsError(QStringLiteral("1.2"))) << "not complete yet, not yet saved";

    // The date is complete but the day does not exist, so save must refuse and name the field in
    // the summary.
    form.type("birthDateInput", QStringLiteral("31/02/2024"));
    form.save();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(form.text("missingSummary").contains(Lang::tr("cranial_rec_dogum_tarihi")));

    // Slash, dash and dot are accepted as separators, and leading zeros may be missing: 1/2/2024
    // is 1 February 2024.
    form.type("birthDateInput", QStringLiteral("1/2/2024"));
    form.type("helmetStartInput", QStringLiteral("3-4-2024"));
    form.type("hoursInput", QStringLiteral("7,5"));
    // Outer spaces and a decimal comma in one value, stored as 43.5.
    form.type("tapeOfcInput", QStringLiteral(" 43,5 "));
    form.type("evalDateInput", QStringLiteral("5.6.2025"));
    // The refused save left the dialog open for correction, so the second save on it can still
    // succeed.
    form.save();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const CranialPatientDemographics record = dialog.demographics();
    EXPECT_EQ(record.fullName, prefill.fullName);
    EXPECT_EQ(record.birthDate, QDate(2024, 2, 1));
    EXPECT_EQ(record.helmetStartDate, QDate(2024, 4, 3));
    EXPECT_EQ(record.evalDate, QDate(2025, 6, 5));
    EXPECT_EQ(record.gender, QStringLiteral("Kadın"));
    EXPECT_DOUBLE_EQ(record.helmetDailyHours, 7.5);
    EXPECT_DOUBLE_EQ(record.tapeOfcCm, 43.5);
}

// Sends key events instead of setting properties, so it fails if the name field does not have the
// focus when the dialog opens.
TEST_F(CranialPatientRecordDialogTest, TypingRightAfterTheDialogOpensFillsTheNameField)
{
    QWidget page;
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    CranialPatientRecordDialog dialog(&page, nullptr);
    RecordForm form {dialog};
    ASSERT_NE(form.root(), nullptr);
    // show() returns at once, unlike exec(), so the test can go on and send keys.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Where the keys go once the window system makes the dialog active.
    QWidget* typedInto = dialog.focusWidget();
    ASSERT_NE(typedInto, nullptr) << "nothing in the dialog takes the keys";
    // Keys go straight to the widget that holds the dialog's focus, so the test does not need the
    // window system to activate the dialog.
    QTest::keyClicks(typedInto, QStringLiteral("Ada Demir"));
    EXPECT_EQ(form.text("tutorial.cranialReport.patientNameInput"), QStringLiteral("Ada Demir"));
    dialog.reject();
}

// Two ways to get a wrong record: a sex value the form does not know, and a number typed in inches
// but taken as centimetres.
TEST_F(CranialPatientRecordDialogTest, SexStartsUnselectedAndInchesAreSentAsCentimetres)
{
    QmlBridge::instance()->setMeasurementUnit(QStringLiteral("in"));
    CranialPatientDemographics prefill;
    prefill.fullName = QStringLiteral("Ada");
    // Not one of the stored values "Erkek" and "Kadın", so the box selects nothing and the user
    // has to choose.
    prefill.gender = QStringLiteral("female");
    CranialPatientRecordDialog dialog(nullptr, &prefill);
    RecordForm form {dialog};
    ASSERT_NE(form.root(), nullptr);
    EXPECT_EQ(form.item("sexInput")->property("currentIndex").toInt(), -1) << "never the male table silently";

    // 10 × 2.54 = 25.4 cm, which is below the lower limit of 30. Read as centimetres it would be
    // too small as well, so the conversion itself is proved by the 17 below.
    form.type("tapeOfcInput", QStringLiteral("10"));
    form.save();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // One refused save lists both problems together.
    const QString summary = form.text("missingSummary");
    EXPECT_TRUE(summary.contains(Lang::tr("cranial_rec_cinsiyet"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(Lang::tr("cranial_rec_ofc_kisa"))) << "10 in is 25.4 cm";

    form.item("sexInput")->setProperty("currentIndex", 0);
    // 17 × 2.54 = 43.18 cm, inside the range of 30 to 60. Unconverted, 17 would have been refused.
    form.type("tapeOfcInput", QStringLiteral("17"));
    form.save();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.demographics().gender, QStringLiteral("Erkek"));
    EXPECT_DOUBLE_EQ(dialog.demographics().tapeOfcCm, 43.18);
}

// Follows the logo path through a cancelled pick, a real pick and two clears, counting the change
// signals.
TEST_F(CranialPatientRecordDialogTest, LogoIsPickedThroughTheProviderAndCanBeCleared)
{
    // Takes the place of the file dialog: it records what was asked and returns scripted answers.
    // With no answer queued the pick counts as cancelled.
    testsupport::ScopedDialogProvider dialogs;
    CranialPatientDemographics prefill;
    prefill.clinicLogoPath = QStringLiteral("/logos/old.png");
    CranialPatientRecordDialog dialog(nullptr, &prefill);
    QSignalSpy changed(&dialog, &CranialPatientRecordDialog::clinicLogoPathChanged);

    dialog.pickClinicLogo(); // cancelled
    // Asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(dialogs->asked.size(), 1u);
    // The file dialog opens in the folder of the current logo, /logos for /logos/old.png.
    EXPECT_EQ(dialogs->asked[0].folder, QStringLiteral("/logos"));
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("hel_clinic_logo_pick_title"));
    EXPECT_EQ(changed.count(), 0);

    dialogs->fileAnswers = {QStringLiteral("/logos/new.svg")};
    dialog.pickClinicLogo();
    EXPECT_EQ(dialog.prefillClinicLogoPath(), QStringLiteral("/logos/new.svg"));
    dialog.clearClinicLogo();
    dialog.clearClinicLogo();
    // One signal for the new logo and one for the first clear. The second clear changes nothing
    // and stays silent.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(dialog.prefillClinicLogoPath().isEmpty());
}

} // namespace

namespace {

// The same dialog serves two reports. Fields that the scoliosis report does not use are hidden,
// and hiding them must not block the save.
TEST_F(CranialPatientRecordDialogTest, ScoliosisReportAsksOnlyForWhatItPrints)
{
    CranialPatientDemographics prefill;
    prefill.fullName = QStringLiteral("Ada Lovelace");
    prefill.gender = QStringLiteral("Kadın");
    prefill.birthDate = QDate(2012, 3, 4);
    CranialPatientRecordDialog dialog(nullptr, &prefill, CranialPatientRecordDialog::Report::Scoliosis);
    RecordForm form {dialog};
    ASSERT_NE(form.root(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), Lang::tr("scs_patient_record_title"));
    EXPECT_NE(dialog.windowTitle(), Lang::tr("cranial_rec_hasta_bilgileri_kranial_rapor"));
    // No helmet start, hours, ruler, treatment label or head circumference.
    for (const char* name :
        {"helmetStartInput", "hoursInput", "helmetRulerInput", "treatmentInput", "tapeOfcInput"})
        EXPECT_FALSE(form.item(name)->property("visible").toBool()) << name;
    // An item of this name is optional, but if there is one it must be visible.
    EXPECT_TRUE(form.item("nameInput") == nullptr || form.item("nameInput")->property("visible").toBool());
    form.type("evalDateInput", QStringLiteral("5.6.2025"));
    form.save();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const CranialPatientDemographics record = dialog.demographics();
    EXPECT_EQ(record.fullName, prefill.fullName);
    EXPECT_EQ(record.birthDate, QDate(2012, 3, 4));
    // Hidden fields end up as not given: an invalid date here and -1 for the head circumference
    // below.
    EXPECT_FALSE(record.helmetStartDate.isValid());
    EXPECT_EQ(record.tapeOfcCm, -1.0);

    // Same prefill with the report argument left out gives the cranial form. This shows that the
    // report kind hides the fields, not the patient's data.
    CranialPatientRecordDialog cranial(nullptr, &prefill);
    RecordForm cranialForm {cranial};
    EXPECT_EQ(cranial.windowTitle(), Lang::tr("cranial_rec_hasta_bilgileri_kranial_rapor"));
    EXPECT_TRUE(cranialForm.item("tapeOfcInput")->property("visible").toBool());
}

} // namespace
