/*
 * Checks that brace designs survive being saved and read back, both as named templates in one
 * per-user folder and as standalone design files with clinical data. The template tests write to
 * the real userTemplateDir(), and two of them first expect that folder to be absent, so they rely
 * on starting with clean user data. Small helpers plant raw bytes or read stored JSON directly,
 * which lets the tests check the file itself as well as the loader's view of it. Failure cases
 * assert the short error code and that outputs and earlier files keep their old content.
 */
#include "tools/scoliosis/geometry/DesignFiles.h"

#include "core/io/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace scoliosis;

// The template id is what tells two samples apart in comparisons; the pad and the wall are filled
// so that a round trip has to carry nested data too.
BraceDesign sampleDesign(const char* templateId)
{
    BraceDesign design;
    design.valid = true;
    design.templateId = templateId;
    design.pads.push_back(BracePad {});
    design.pads.back().name = "thoracic";
    design.shell.wall = 4.0;
    return design;
}

// Replaces whatever the file held. Empty content succeeds, since writing zero bytes returns 0,
// which equals the size. The file closes on return, so the caller can read it back at once.
bool writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Uses EXPECT because a gtest ASSERT cannot appear in a function that returns a value. Content
// that does not parse yields an empty object, so the caller's field checks fail rather than crash.
QJsonObject readObject(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(DesignFilesTest, SanitisesTemplateNames)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    // The limit is 60 UTF-16 units and never splits a pair. 59 x plus the pair makes 61 units, and
    // a cut at 60 would leave half a character, so the whole pair goes. 58 x plus the pair is
    // exactly 60, so only the y is lost.
    const struct {
        QString name;
        QString stored;
    } cases[] = {
        {QStringLiteral("  Clinic: A/B  "), QStringLiteral("Clinic_ A_B")},
        {QStringLiteral("a\\b*c?d\"e<f>g|h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("tab\x01x"), QStringLiteral("tab_x")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {QString(70, QLatin1Char('x')), QString(60, QLatin1Char('x'))},
        {QString(59, QLatin1Char('x')) + pair, QString(59, QLatin1Char('x'))},
        {QString(58, QLatin1Char('x')) + pair + QStringLiteral("y"), QString(58, QLatin1Char('x')) + pair},
        {QStringLiteral("   "), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeTemplateName(c.name), c.stored) << c.name.toStdString();
}

TEST(DesignFilesTest, TemplateRoundTripAndList)
{
    EXPECT_TRUE(listUserTemplates().isEmpty());
    EXPECT_FALSE(QDir(userTemplateDir()).exists()) << "listing creates nothing";

    // A marker text: a successful save must leave the error string as it was.
    QString error = QStringLiteral("untouched");
    ASSERT_TRUE(saveUserTemplate(QStringLiteral("  Clinic: A/B  "), sampleDesign("first"), &error));
    EXPECT_EQ(error, QStringLiteral("untouched"));
    const QString file = userTemplateDir() + QStringLiteral("/Clinic_ A_B.json");
    const QJsonObject stored = readObject(file);
    EXPECT_EQ(stored.value("name").toString(), QStringLiteral("Clinic_ A_B"));
    EXPECT_EQ(stored.value("format").toString(), QStringLiteral("ortivex.scoliosis.brace.template"));

    // Names that sanitise alike share one file; the last design wins.
    ASSERT_TRUE(saveUserTemplate(QStringLiteral("a/b"), sampleDesign("old"), &error));
    // Both a/b and a:b become a_b, so this save overwrites the one before.
    ASSERT_TRUE(saveUserTemplate(QStringLiteral("a:b"), sampleDesign("new"), &error));
    // Listed as x.y: the suffix matches in any case and only the last one is removed. The content
    // has neither a name nor a format, which a template does not need.
    ASSERT_TRUE(
        writeRaw(userTemplateDir() + QStringLiteral("/x.y.JSON"), "{\"design\":{\"template\":\"t\"}}"));
    ASSERT_TRUE(writeRaw(userTemplateDir() + QStringLiteral("/.hidden.json"), "{}"));
    ASSERT_TRUE(writeRaw(userTemplateDir() + QStringLiteral("/notes.txt"), "{}"));
    ASSERT_TRUE(QDir(userTemplateDir()).mkdir(QStringLiteral("folder.json")));
    // The hidden file, the text file and the folder named like a template are left out. The order
    // is case-sensitive, which puts the capital C before a.
    EXPECT_EQ(listUserTemplates(), (QStringList {"Clinic_ A_B", "a_b", "x.y"}));

    BraceDesign loaded;
    ASSERT_TRUE(loadUserTemplate(QStringLiteral("a_b"), &loaded, &error));
    EXPECT_EQ(loaded, sampleDesign("new"));
    // Loading sanitises the requested name as saving does, so the raw name finds the stored file.
    ASSERT_TRUE(loadUserTemplate(QStringLiteral("Clinic: A/B"), &loaded, &error));
    EXPECT_EQ(loaded, sampleDesign("first"));

    // A listed name whose file has its suffix in capitals is that template.
    ASSERT_TRUE(saveUserTemplate(QStringLiteral("x.y"), sampleDesign("caps"), &error));
    // The save must reuse the existing x.y.JSON; a second x.y.json beside it would give two files
    // for one listed name.
    EXPECT_EQ(QDir(userTemplateDir()).entryList({"x.y.*"}, QDir::Files), QStringList {"x.y.JSON"});
    ASSERT_TRUE(loadUserTemplate(QStringLiteral("x.y"), &loaded, &error)) << error.toStdString();
    EXPECT_EQ(loaded, sampleDesign("caps"));

    EXPECT_TRUE(deleteUserTemplate(QStringLiteral("a:b")));
    // The first call removed a_b.json, so there is nothing left to delete and the result is false.
    EXPECT_FALSE(deleteUserTemplate(QStringLiteral("a:b")));
    EXPECT_TRUE(deleteUserTemplate(QStringLiteral("x.y")));
    EXPECT_EQ(listUserTemplates(), QStringList {"Clinic_ A_B"});
}

TEST(DesignFilesTest, TemplateFailuresLeaveOutputsAndFilesAlone)
{
    QString error;
    EXPECT_FALSE(saveUserTemplate(QStringLiteral("   "), sampleDesign("a"), &error));
    EXPECT_EQ(error, QStringLiteral("name"));
    // The name is rejected before the folder is created, so a refused save leaves no trace on
    // disk.
    EXPECT_FALSE(QDir(userTemplateDir()).exists());

    // A leading dot would be a hidden file the list never shows, and "." or
    // ".." would address the folder itself or its parent.
    for (const char* name : {".", "..", "../x", ".secret", " ..\\..\\x"}) {
        error.clear();
        EXPECT_FALSE(saveUserTemplate(QString::fromLatin1(name), sampleDesign("a"), &error)) << name;
        EXPECT_EQ(error, QStringLiteral("name")) << name;
        EXPECT_FALSE(deleteUserTemplate(QString::fromLatin1(name))) << name;
    }
    EXPECT_FALSE(QDir(userTemplateDir()).exists());

    // The folder's place is taken by a file: it cannot be created.
    const QString dataDir = QFileInfo(userTemplateDir()).path();
    // No save has succeeded yet in this test, so the parent may not exist and the blocking file
    // could not be written.
    ASSERT_TRUE(QDir().mkpath(dataDir));
    ASSERT_TRUE(writeRaw(userTemplateDir(), "not a folder"));
    EXPECT_FALSE(saveUserTemplate(QStringLiteral("x"), sampleDesign("a"), &error));
    EXPECT_EQ(error, QStringLiteral("mkdir"));
    // The blocking file has to go before the real folder can be created in its place.
    ASSERT_TRUE(QFile::remove(userTemplateDir()));

    ASSERT_TRUE(QDir().mkpath(userTemplateDir()));
    const BraceDesign before = sampleDesign("before");
    const struct {
        const char* name;
        QByteArray content;
        const char* failure;
    } bad[] = {
        {"array", "[1, 2]", "json"},
        {"blank", "", "json"},
        {"broken", "{\"design\":", "json"},
        {"nodesign", "{\"name\":\"x\"}", "empty"},
        {"emptydesign", "{\"design\":{}}", "empty"},
        {"designarray", "{\"design\":[1]}", "empty"},
    };
    // Content that is not a JSON object reports "json"; an object without a filled design object
    // reports "empty". The design is reset for each row, so a partial write by one row cannot hide
    // behind another.
    for (const auto& c : bad) {
        ASSERT_TRUE(writeRaw(userTemplateDir() + "/" + c.name + ".json", c.content));
        BraceDesign design = before;
        error.clear();
        EXPECT_FALSE(loadUserTemplate(QString::fromLatin1(c.name), &design, &error)) << c.name;
        EXPECT_EQ(error, QString::fromLatin1(c.failure)) << c.name;
        EXPECT_EQ(design, before) << c.name;
    }
    BraceDesign design = before;
    error.clear();
    EXPECT_FALSE(loadUserTemplate(QStringLiteral("missing"), &design, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(design, before);
}

TEST(DesignFilesTest, FullDiskKeepsTheOldTemplate)
{
    QString error;
    ASSERT_TRUE(saveUserTemplate(QStringLiteral("keep"), sampleDesign("old"), &error));
    {
        ortivex::io::testing::ScopedDiskFull full(64);
        EXPECT_FALSE(saveUserTemplate(QStringLiteral("keep"), sampleDesign("new"), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    BraceDesign loaded;
    ASSERT_TRUE(loadUserTemplate(QStringLiteral("keep"), &loaded, &error));
    EXPECT_EQ(loaded, sampleDesign("old"));
    // Hidden files are included so that a temporary file left by the failed save would show up
    // here.
    EXPECT_EQ(QDir(userTemplateDir()).entryList(QDir::Files | QDir::Hidden), QStringList {"keep.json"});
}

TEST(DesignFilesTest, DesignFileRoundTripAndFailures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("case.json"));
    ClinicalData clinical;
    clinical.age = 13.0;
    clinical.risser = 2;
    QString error;
    ASSERT_TRUE(writeDesignFile(path, sampleDesign("saved"), clinical, QStringLiteral("P-17"), &error));
    const QJsonObject stored = readObject(path);
    EXPECT_EQ(stored.value("format").toString(), QStringLiteral("ortivex.scoliosis.brace"));
    EXPECT_EQ(stored.value("formatVersion").toInt(), 2);
    EXPECT_EQ(stored.value("patientRef").toString(), QStringLiteral("P-17"));
    // The trailing Z marks the creation time as UTC.
    EXPECT_TRUE(stored.value("created").toString().endsWith(QLatin1Char('Z')));

    BraceDesign design;
    ClinicalData read;
    ASSERT_TRUE(readDesignFile(path, &design, &read, &error));
    EXPECT_EQ(design, sampleDesign("saved"));
    EXPECT_EQ(read.age, 13.0);
    EXPECT_EQ(read.risser, 2);

    // Without `clinical` the record goes back to its defaults.
    const QString noClinical = dir.filePath(QStringLiteral("noclinical.json"));
    ASSERT_TRUE(
        writeRaw(noClinical, "{\"format\":\"ortivex.scoliosis.brace\",\"design\":{\"template\":\"x\"}}"));
    // Reuses the record that still holds age 13 and risser 2, so the defaults below prove a reset
    // and not merely an untouched record.
    ASSERT_TRUE(readDesignFile(noClinical, &design, &read, &error));
    EXPECT_EQ(read.risser, -1);
    EXPECT_EQ(read.age, 0.0);

    ASSERT_TRUE(saveUserTemplate(QStringLiteral("t"), sampleDesign("t"), &error));
    // The format must match exactly: the template's longer format string, different capitals and a
    // number are all refused. A top-level array also reports "format" here, whereas the template
    // loader calls it "json".
    const struct {
        QString path;
        QByteArray content; // written unless the path is the template
        const char* failure;
    } bad[] = {
        {userTemplateDir() + "/t.json", {}, "format"},
        {dir.filePath("array.json"), "[]", "format"},
        {dir.filePath("upper.json"), "{\"format\":\"Ortivex.Scoliosis.Brace\",\"design\":{\"a\":1}}",
            "format"},
        {dir.filePath("number.json"), "{\"format\":7,\"design\":{\"a\":1}}", "format"},
        {dir.filePath("emptydesign.json"),
            "{\"format\":\"ortivex.scoliosis.brace\",\"design\":{},\"clinical\":{}}", "empty"},
    };
    design = sampleDesign("mine");
    clinical.age = 9.0;
    for (const auto& c : bad) {
        // Null, not empty, marks the template row; writing there would destroy the saved template
        // that the row is meant to read.
        if (!c.content.isNull()) {
            ASSERT_TRUE(writeRaw(c.path, c.content));
        }
        BraceDesign d = design;
        ClinicalData k = clinical;
        error.clear();
        EXPECT_FALSE(readDesignFile(c.path, &d, &k, &error)) << c.path.toStdString();
        EXPECT_EQ(error, QString::fromLatin1(c.failure)) << c.path.toStdString();
        EXPECT_EQ(d, design);
        EXPECT_EQ(k.age, 9.0);
    }
    error.clear();
    EXPECT_FALSE(readDesignFile(dir.filePath("missing.json"), &design, &clinical, &error));
    EXPECT_FALSE(error.isEmpty());

    // A design file copied into the template folder loads as a template.
    ASSERT_TRUE(QFile::copy(path, userTemplateDir() + "/copied.json"));
    // The template loader accepts the design file's format string, which the reverse direction
    // above refuses.
    ASSERT_TRUE(loadUserTemplate(QStringLiteral("copied"), &design, &error));
    EXPECT_EQ(design, sampleDesign("saved"));
}

TEST(DesignFilesTest, FailedDesignWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("case.json"));
    QString error;
    ASSERT_TRUE(writeDesignFile(path, sampleDesign("old"), {}, {}, &error));
    {
        // The failing condition ends with this block, so the read at the end of the test runs
        // normally.
        ortivex::io::testing::ScopedDiskFull full(100);
        EXPECT_FALSE(writeDesignFile(path, sampleDesign("new"), {}, {}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    error.clear();
    // Unlike saving a template, writing a design file does not create the folders on its path.
    EXPECT_FALSE(writeDesignFile(dir.filePath("no/such/folder/x.json"), sampleDesign("new"), {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    BraceDesign design;
    ClinicalData clinical;
    ASSERT_TRUE(readDesignFile(path, &design, &clinical, &error));
    EXPECT_EQ(design, sampleDesign("old"));
}

} // namespace
