#include "support/FollowUpHeadSeries.h"

#include "support/SyntheticHead.h"

#include <QColor>
#include <QImage>

#include <vtkPolyData.h>

namespace testsupport {

namespace {

const QDate kBirth(2025, 1, 2);
constexpr int kFirstScanAgeDays = 122;
constexpr int kIntervalDays = 61;

QImage viewPicture(int scan, int view)
{
    QImage image(48, 36, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((scan * 60 + view * 20) % 360, 90, 220));
    return image;
}

} // namespace

CranialLongitudinalReportSnapshot followUpHeadSeries(const FollowUpHeadSeriesParams& params)
{
    CranialLongitudinalReportSnapshot snapshot;
    for (int i = 0; i < params.scans; ++i) {
        SyntheticHeadParams head = SyntheticHead::plagiocephalic();
        head.halfWidthMm += 1.5 * i;
        head.halfLengthMm += 1.5 * i;
        head.halfHeightMm += 1.0 * i;
        head.skew = std::max(0.02, 0.12 - 0.03 * i);
        head.targetTriangles = params.trianglesPerHead;
        const SyntheticHead synthetic(head);

        CranialLongitudinalReportScan scan;
        scan.uuid = QStringLiteral("scan-%1").arg(i + 1);
        scan.fileName = QStringLiteral("head_T%1.ply").arg(i + 1);
        scan.label = QStringLiteral("T%1").arg(i + 1);
        scan.scanDate = kBirth.addDays(kFirstScanAgeDays + kIntervalDays * i);
        scan.dateSource = 0;
        scan.ageMonths = (kFirstScanAgeDays + kIntervalDays * i) / 30.4375;
        scan.mesh = vtkSmartPointer<vtkPolyData>::New();
        scan.mesh->DeepCopy(synthetic.mesh());
        scan.frankfurtAligned = true;
        scan.alignmentMethod = QStringLiteral("frankfurt-history");
        scan.alignmentVersion = QStringLiteral("3");
        scan.meshFingerprint
            = QStringLiteral("%1").arg(0x9f86d081884c7d65ULL + i, 16, 16, QLatin1Char('0')).repeated(4);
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
    patient.fullName = QStringLiteral("Deniz <Test> & Co");
    patient.birthDate = kBirth;
    patient.gender = QStringLiteral("Erkek");
    patient.doctorName = QStringLiteral("Dr. Example");
    patient.tapeOfcCm = 44.0;
    patient.clinicName = QStringLiteral("Test Clinic");
    return patient;
}

} // namespace testsupport
