/*
 * Pins the storage name derived from an uploaded file's name and the MD5 digest of a file's
 * content.
 */
#include "scene/UploadFileName.h"

#include "scene/FileManager.h"
#include "scene/MeshFileTestHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(UploadFileNameTest, NamesBecomeStorageSafe)
{
    // A run of replaced characters becomes one underscore, and none is left at the end of the
    // stem: "Müller Kopf (1)" gives Muller_Kopf_1. A stem with nothing left becomes "file", while
    // the extension keeps its letter case.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Müller Kopf (1).vtp", "Muller_Kopf_1.vtp"},
        {"ŞÜKRÜ Ağaoğlu.vtp", "SUKRU_Agaoglu.vtp"},
        {"Ærø.vtp", "AEro.vtp"},
        {"ılık İzmir.ply", "ilik_Izmir.ply"},
        {"Łódź Straße œuvre þing.vtp", "Lodz_Strasse_oeuvre_thing.vtp"},
        {"ﬁle２.vtp", "file2.vtp"}, // ligature and full-width digit decompose
        {"___.vtp", "file.vtp"},
        {"头部扫描.vtp", "file.vtp"},
        {".vtp", "file.vtp"},
        {"scan", "scan"},
        {"SCAN.PLY", "SCAN.PLY"},
        {"a\tb\u00A0c.vtp", "a_b_c.vtp"},
        {"", "file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uploadFileName(c.in), c.out) << c.in;
}

TEST(UploadFileNameTest, Md5IsTheStandardDigestOfTheWholeFile)
{
    const QString dir = meshfiletest::scratchDir(QStringLiteral("md5"));
    EXPECT_EQ(FileManager::calculateMD5(meshfiletest::writeFile(dir + "/empty", "")),
              "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(FileManager::calculateMD5(meshfiletest::writeFile(dir + "/abc", "abc")),
              "900150983cd24fb0d6963f7d28e17f72");
    // A missing file gives an empty string, which tells it apart from an existing empty file,
    // whose digest is not empty.
    EXPECT_EQ(FileManager::calculateMD5((dir + "/missing").toStdString()), "");
}

} // namespace
