/*
 * Checks how patient visits are kept on disk, with one folder per patient key and in it one folder
 * per visit id, holding visit.json and, where a mesh was given, scan.vtp. storeVisit completes the
 * caller's record with id and date before writing, and that id is what loading the scan and
 * removing the visit take afterwards. Keys and ids become parts of paths, so much of the testing
 * concerns names that must be changed or refused. The rest covers damaged folders, a link and a
 * failed write. The tests reuse the same keys and count visits, so each needs storage that earlier
 * tests have not filled.
 */
#include "tools/scoliosis/geometry/VisitStore.h"

#include "core/io/AtomicFileWrite.h"
#include "support/MeshFactory.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkPolyData.h>

#include <gtest/gtest.h>

namespace {

using namespace scoliosis;

// Passed to storeVisit as the current time, which makes the expected id 20240315_101500 and the
// date 2024-03-15T10:15:00 predictable.
const QDateTime kMorning(QDate(2024, 3, 15), QTime(10, 15, 0));

// Puts bytes on disk without going through the store, so tests can plant damaged files. The parent
// folder has to be made before the file can be opened, and a short write counts as failure.
bool writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

// The id and date stay empty for storeVisit to fill in. The three Cobb angles differ, so swapped
// curves would show up.
VisitRecord sampleRecord()
{
    CurveSummary curves;
    curves.mainThoracic.cobb = 32.5;
    // Both convex sides are the opposite of what a visit file without these fields loads as, so a
    // side lost in storage would be noticed.
    curves.mainThoracic.convexRight = false;
    curves.mainThoracic.apexLevel = 8;
    curves.thoracolumbar.cobb = 21.0;
    curves.thoracolumbar.convexRight = true;
    curves.thoracolumbar.apexLevel = 13;
    curves.proximalThoracic.cobb = 11.0;
    curves.radiographMerged = true;
    curves.atr = 7.5;
    curves.ribHump = 9.0;
    curves.coronalOffset = -12.0;
    curves.kyphosis = 28.0;
    curves.lordosis = 41.0;
    ClinicalData clinical;
    clinical.age = 12.5;
    clinical.risser = 1;
    VisitRecord r = makeVisitRecord(curves, clinical, 2.5, -1.5);
    r.note = "first fitting";
    r.templateId = "rigo_cheneau";
    r.hasDesign = true;
    r.maxCompression = 8.0;
    return r;
}

TEST(VisitStoreTest, SanitisesKeysAndChecksIds)
{
    const QString wide = QString::fromUtf8("\xF0\xA0\x80\x80"); // a CJK letter in two UTF-16 units
    // In the first case the outer spaces go, ".." becomes one underscore and each slash another,
    // which gives "__Ab c_d". Three dots leave "_." because only a pair is replaced.
    const struct {
        QString key;
        QString sanitised;
        bool valid;
    } keys[] = {
        {QStringLiteral("  ../Ab c/d  "), QStringLiteral("__Ab c_d"), true},
        {QStringLiteral("..."), QStringLiteral("_."), true},
        {QStringLiteral("...."), QStringLiteral("__"), true},
        {QStringLiteral("Müller-Ş. 7"), QStringLiteral("Müller-Ş. 7"), true},
        {QStringLiteral("a\\b:c*"), QStringLiteral("a_b_c_"), true},
        {QStringLiteral(".."), QStringLiteral("_"), true},
        {QStringLiteral("."), QStringLiteral("."), false},
        {QStringLiteral(" . "), QStringLiteral("."), false},
        {QStringLiteral("   "), QString(), false},
        {QString(81, QLatin1Char('k')), QString(80, QLatin1Char('k')), true},
        {QString(79, QLatin1Char('k')) + wide, QString(79, QLatin1Char('k')), true},
    };
    for (const auto& c : keys) {
        EXPECT_EQ(sanitizePatientKey(c.key), c.sanitised) << c.key.toStdString();
        EXPECT_EQ(!patientVisitDir(c.key).isEmpty(), c.valid) << c.key.toStdString();
    }
    EXPECT_EQ(patientVisitDir(QStringLiteral("P 1")), visitsRootDir() + QStringLiteral("/P 1"));

    // An id is eight digits, an underscore and six digits, with an optional underscore and number.
    // The trailing newline is tested because "$" in a regular expression can also match just
    // before one.
    const struct {
        const char* id;
        bool valid;
    } ids[] = {
        {"20240315_101500", true},
        {"20240315_101500_2", true},
        {"20240315_101500_17", true},
        {"20240315_101500_", false},
        {"2024031_101500", false},
        {"20240315-101500", false},
        {"20240315_101500\n", false},
        {"../20240315_101500", false},
        {"notes", false},
        {"", false},
    };
    for (const auto& c : ids)
        EXPECT_EQ(isValidVisitId(c.id), c.valid) << c.id;
}

TEST(VisitStoreTest, MakeVisitRecordTakesTheAnalysis)
{
    const VisitRecord r = sampleRecord();
    EXPECT_EQ(r.ptCobb, 11.0);
    EXPECT_EQ(r.mtCobb, 32.5);
    EXPECT_EQ(r.tlCobb, 21.0);
    EXPECT_FALSE(r.mtRight);
    EXPECT_TRUE(r.tlRight);
    EXPECT_EQ(r.mtApex, 8);
    EXPECT_EQ(r.tlApex, 13);
    EXPECT_TRUE(r.radiograph);
    EXPECT_EQ(r.coronalShift, -12.0);
    EXPECT_EQ(r.pelvicObliquity, 2.5);
    EXPECT_EQ(r.trunkTilt, -1.5);
    EXPECT_EQ(r.age, 12.5);
    EXPECT_EQ(r.risser, 1);
    // Building a record does not claim a scan; storeVisit sets the flag when it gets a mesh.
    EXPECT_FALSE(makeVisitRecord({}, {}, 0.0, 0.0).hasScan);
}

TEST(VisitStoreTest, StoreListLoadAndRemove)
{
    const QString key = QStringLiteral("Patient 7");
    const auto mesh = testsupport::MeshFactory::openCylinder(20.0, 40.0, 12, 4);
    VisitRecord first = sampleRecord();
    QString error;
    ASSERT_TRUE(storeVisit(key, first, mesh, &error, kMorning)) << error.toStdString();
    EXPECT_EQ(first.id, "20240315_101500");
    EXPECT_EQ(first.date, "2024-03-15T10:15:00");
    EXPECT_TRUE(first.hasScan);

    // Two more in the same second, the last without a scan.
    VisitRecord second = sampleRecord();
    ASSERT_TRUE(storeVisit(key, second, mesh, &error, kMorning));
    // The plain id is taken, so a counter starting at 2 is appended instead of overwriting the
    // first visit.
    EXPECT_EQ(second.id, "20240315_101500_2");
    VisitRecord third = sampleRecord();
    ASSERT_TRUE(storeVisit(key, third, nullptr, &error, kMorning));
    EXPECT_EQ(third.id, "20240315_101500_3");
    EXPECT_FALSE(third.hasScan);

    VisitRecord earlier = sampleRecord();
    // The preset date is kept, but the id still comes from the time passed in, hence the _4 below.
    earlier.date = "2023-12-01T09:00:00";
    earlier.hasScan = true; // the caller's value stands when no scan comes with it
    // A mesh without points is treated like a null one.
    ASSERT_TRUE(storeVisit(key, earlier, vtkSmartPointer<vtkPolyData>::New(), &error, kMorning));
    EXPECT_EQ(earlier.id, "20240315_101500_4");
    EXPECT_TRUE(earlier.hasScan);

    const QString dir = patientVisitDir(key);
    // Reads the raw file to check its encoding. If it cannot be opened, the empty result makes the
    // checks below fail.
    const QByteArray vtp = [&] {
        QFile file(dir + "/20240315_101500/scan.vtp");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_TRUE(vtp.contains("format=\"appended\""));
    EXPECT_TRUE(vtp.contains("vtkZLibDataCompressor"));
    const QJsonObject json = [&] {
        QFile file(dir + "/20240315_101500/visit.json");
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }();
    EXPECT_EQ(json.value("version").toInt(), 1);
    // The record's templateId is stored under the shorter name "template".
    EXPECT_EQ(json.value("template").toString(), QStringLiteral("rigo_cheneau"));

    const std::vector<VisitRecord> visits = loadStoredVisits(key);
    ASSERT_EQ(visits.size(), 4u);
    EXPECT_EQ(visits.front().id, "20240315_101500_4") << "the 2023 visit comes first";
    // Visits are ordered by date, not by id. The other three share one date, and the id without a
    // suffix comes first among them.
    const VisitRecord& back = visits[1];
    EXPECT_EQ(back.id, "20240315_101500");
    EXPECT_EQ(back.note, "first fitting");
    EXPECT_EQ(back.mtCobb, 32.5);
    EXPECT_FALSE(back.mtRight);
    EXPECT_EQ(back.tlApex, 13);
    EXPECT_EQ(back.risser, 1);
    EXPECT_EQ(back.maxCompression, 8.0);
    EXPECT_TRUE(back.hasDesign);
    EXPECT_TRUE(back.hasScan);

    const auto scan = loadVisitScan(key, first.id);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->GetNumberOfPoints(), mesh->GetNumberOfPoints());
    EXPECT_EQ(scan->GetNumberOfPolys(), mesh->GetNumberOfPolys());
    EXPECT_FALSE(loadVisitScan(key, third.id)) << "no scan.vtp";

    EXPECT_TRUE(removeStoredVisit(key, first.id));
    EXPECT_FALSE(QFileInfo::exists(dir + "/20240315_101500"));
    EXPECT_FALSE(removeStoredVisit(key, first.id));
    EXPECT_EQ(loadStoredVisits(key).size(), 3u);
}

TEST(VisitStoreTest, RefusalsCreateNothing)
{
    VisitRecord record = sampleRecord();
    QString error;
    EXPECT_FALSE(storeVisit(QStringLiteral("   "), record, nullptr, &error, kMorning));
    EXPECT_EQ(error, QStringLiteral("patient key"));
    EXPECT_FALSE(storeVisit(QStringLiteral("."), record, nullptr, &error, kMorning));
    EXPECT_EQ(error, QStringLiteral("patient key"));
    EXPECT_TRUE(loadStoredVisits(QStringLiteral(".")).empty());
    // Not even the root folder may appear, so the key has to be checked before any folder is made.
    EXPECT_FALSE(QDir(visitsRootDir()).exists());

    // An id set by the caller is used as given, so it must pass the id check before it joins a
    // path. The last one starts like a valid id but would step back up to the patient folder.
    for (const char* id : {"abc", "..", "../../x", "20240315_101500/.."}) {
        record = sampleRecord();
        record.id = id;
        error.clear();
        EXPECT_FALSE(storeVisit(QStringLiteral("P"), record, nullptr, &error, kMorning)) << id;
        EXPECT_EQ(error, QStringLiteral("visit id")) << id;
        EXPECT_EQ(record.date, "2024-03-15T10:15:00") << "the date is filled in first";
    }
    EXPECT_FALSE(QDir(visitsRootDir()).exists());

    // The patient folder's place is taken by a file.
    ASSERT_TRUE(writeRaw(patientVisitDir(QStringLiteral("P")), "x"));
    // A fresh record is needed, since the loop left a refused id in the old one. The error now
    // names the visit folder that could not be made.
    record = sampleRecord();
    EXPECT_FALSE(storeVisit(QStringLiteral("P"), record, nullptr, &error, kMorning));
    EXPECT_EQ(error, patientVisitDir(QStringLiteral("P")) + QStringLiteral("/20240315_101500"));
}

TEST(VisitStoreTest, ListingSkipsDamagedFoldersAndRemovalStaysInside)
{
    const QString key = QStringLiteral("P");
    const QString dir = patientVisitDir(key);
    ASSERT_TRUE(QDir().mkpath(dir + "/20240101_000000")); // no visit.json
    ASSERT_TRUE(writeRaw(dir + "/20240102_000000/visit.json", "[1, 2]")); // not an object
    // The id "x" in the file is ignored: the visit is listed under its folder name, "notes".
    ASSERT_TRUE(writeRaw(dir + "/notes/visit.json", "{\"id\":\"x\",\"date\":\"2024-01-03T00:00:00\"}"));
    ASSERT_TRUE(writeRaw(dir + "/notes/scan.vtp", "x"));
    ASSERT_TRUE(
        writeRaw(dir + "/20240104_000000/visit.json", "{\"mtApex\":7.5,\"ptCobb\":\"9\",\"note\":3}"));

    const std::vector<VisitRecord> visits = loadStoredVisits(key);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].id, "20240104_000000") << "an empty date sorts first";
    // Absent or mistyped fields load as defaults and do not reject the visit: right for the main
    // thoracic side, left for the thoracolumbar one, and -1 for Risser.
    EXPECT_TRUE(visits[0].mtRight);
    EXPECT_FALSE(visits[0].tlRight);
    EXPECT_EQ(visits[0].risser, -1);
    EXPECT_EQ(visits[0].mtApex, 0) << "a fraction is mistyped";
    EXPECT_EQ(visits[0].ptCobb, 0.0);
    EXPECT_EQ(visits[0].note, "");
    EXPECT_EQ(visits[1].id, "notes");

    EXPECT_FALSE(loadVisitScan(key, "notes"));
    // Listing accepts this folder name, but removal demands a valid id, so a folder the store did
    // not name stays.
    EXPECT_FALSE(removeStoredVisit(key, "notes"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/notes/visit.json"));

    // A visit folder that is a link to a folder elsewhere is not emptied.
    const QString elsewhere = QFileInfo(visitsRootDir()).path() + "/elsewhere";
    ASSERT_TRUE(writeRaw(elsewhere + "/keep.txt", "keep"));
    // The link's name is a valid id, so the id check alone would let the removal through to the
    // files behind it.
    ASSERT_TRUE(QFile::link(elsewhere, dir + "/20240105_000000"));
    EXPECT_FALSE(removeStoredVisit(key, "20240105_000000"));
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.txt"));

    EXPECT_FALSE(removeStoredVisit(QStringLiteral("."), "20240101_000000"));
    // A folder without visit.json is not listed, yet it can still be removed by its id.
    EXPECT_TRUE(removeStoredVisit(key, "20240101_000000"));
}

TEST(VisitStoreTest, FullDiskFailsTheVisitAndDropsTheScan)
{
    const auto mesh = testsupport::MeshFactory::openCylinder(20.0, 40.0, 24, 8);
    VisitRecord record = sampleRecord();
    QString error;
    {
        // The guard lives only in this block, so the checks below run after it has ended.
        ortivex::io::testing::ScopedDiskFull full(16);
        EXPECT_FALSE(storeVisit(QStringLiteral("P"), record, mesh, &error, kMorning));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(record.hasScan);
    // The id is filled in even though storing failed, which lets the test find the folder. Hidden
    // files are listed too, so a leftover temporary file would show, while a folder that does not
    // exist also gives an empty list.
    const QString folder = patientVisitDir(QStringLiteral("P")) + "/" + QString::fromStdString(record.id);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {}) << "no half-written file";
    EXPECT_TRUE(loadStoredVisits(QStringLiteral("P")).empty());
}

} // namespace
