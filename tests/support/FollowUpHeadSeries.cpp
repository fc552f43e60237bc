/*
 * Builds a run of scans in one loop, where the scan index alone drives head size, skew, date, age
 * and cached values, so equal parameters give equal numbers. Scan dates and the patient's birth
 * date both start from one constant, which keeps the recorded ages true to the patient. A scan
 * count of zero or less gives a snapshot without scans.
 */
#include "support/FollowUpHeadSeries.h"

#include "support/SyntheticHead.h"

#include <QColor>
#include <QCryptographicHash>
#include <QImage>

#include <vtkPolyData.h>

#include <algorithm>

namespace testsupport {

namespace {

const QDate kBirth(2025, 1, 2);
constexpr int kFirstScanAgeDays = 122;
constexpr int kIntervalDays = 61;

QImage viewPicture(int scan, int view)
{
    QImage image(48, 36, QImage::Format_RGB32);
    // The modulo keeps the hue below 360. Scan 1, view 2 gives 100; a scan's view 3 shares its hue
    // with the next scan's view 0 (60 for scans 0 and 1).
    image.fill(QColor::fromHsv((scan * 60 + view * 20) % 360, 90, 220));
    return image;
}

} // namespace

CranialLongitudinalReportSnapshot followUpHeadSeries(const FollowUpHeadSeriesParams& params)
{
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < params.scans; ++i) {
        // An infant's head (about 42 cm around at four months) growing by
        // about 0.8 cm of circumference a month.
        SyntheticHeadParams head = SyntheticHead::plagiocephalic();
        head.halfWidthMm = 60.0 + 1.2 * i;
        head.halfLengthMm = 74.0 + 1.2 * i;
        head.halfHeightMm = 60.0 + 1.0 * i;
        // Falls 0.12, 0.09, 0.06, 0.03, then stays at 0.02 from the fifth scan on, so the skew
        // never reaches zero or changes sign.
        head.skew = std::max(0.02, 0.12 - 0.03 * i);
        head.targetTriangles = params.trianglesPerHead;
        const SyntheticHead synthetic(head);

        CranialLongitudinalReportScan scan;
        scan.uuid = QStringLiteral("scan-%1").arg(i + 1);
        scan.fileName = QStringLiteral("head_T%1.ply").arg(i + 1);
        scan.label = QStringLiteral("T%1").arg(i + 1);
        scan.scanDate = kBirth.addDays(kFirstScanAgeDays + kIntervalDays * i);
        scan.dateSource = 0;
        // Days over the mean month length: 122 gives about 4.01, 183 about 6.01.
        scan.ageMonths = (kFirstScanAgeDays + kIntervalDays * i) / 30.4375;
        scan.mesh = vtkSmartPointer<vtkPolyData>::New();
        // A deep copy, as the synthetic head is destroyed at the end of each pass.
        scan.mesh->DeepCopy(synthetic.mesh());
        scan.frankfurtAligned = true;
        scan.alignmentMethod = QStringLiteral("frankfurt-history");
        scan.alignmentVersion = QStringLiteral("3");
        // Hashed from the file name, not the geometry: distinct per scan, but unchanged by the
        // triangle count.
        scan.meshFingerprint = QString::fromLatin1(
            QCryptographicHash::hash(scan.fileName.toUtf8(), QCryptographicHash::Sha256).toHex());
        scan.anthropometry = {true, synthetic.perimeterMm(head.centreHeightMm) + 3.0, 80.0 + i};
        scan.asymmetry = {true, 10.0 - 2.5 * i, 7.0 - 2.0 * i};
        scan.volume = {true, true, 900.0 + 40.0 * i};
        if (params.withViews) {
            const char* names[] = {"front", "right", "left", "back"};
            for (int v = 0; v < 4; ++v)
                scan.views.insert(QLatin1String(names[v]), viewPicture(i, v));
        }
        snapshot.scans << scan;
    }
    return snapshot;
}

CranialPatientDemographics followUpPatient()
{
    CranialPatientDemographics patient;
    // The markup characters show whether the name is escaped where it enters HTML.
    patient.fullName = QStringLiteral("Deniz <Test> & Co");
    patient.birthDate = kBirth;
    patient.gender = QStringLiteral("Erkek");
    patient.doctorName = QStringLiteral("Dr. Example");
    patient.tapeOfcCm = 44.0;
    patient.clinicName = QStringLiteral("Test Clinic");
    return patient;
}

} // namespace testsupport
