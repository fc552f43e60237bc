#include "app/WorkspaceWiring.h"

#include "scene/FileManager.h"

#include <vtkPolyData.h>

#include <gtest/gtest.h>

using infrastructure::connections::wireFileLoaded;

namespace {

TEST(WorkspaceWiring, LoadedFileRecordsItsPathBeforeItIsAdopted)
{
    FileManager files(nullptr);
    QObject context;
    std::vector<std::string> order;
    QString recorded;
    wireFileLoaded(
        &files,
        [&]() -> MeshAdoptionService* {
            order.push_back("adopt");
            return nullptr;
        },
        [&](const QString& path) {
            order.push_back("path");
            recorded = path;
        },
        &context);
    emit files.fileLoaded("/scans/limb \xC3\xBC.ply", vtkSmartPointer<vtkPolyData>::New());
    EXPECT_EQ(order, (std::vector<std::string>{"path", "adopt"}));
    EXPECT_EQ(recorded, QString::fromUtf8("/scans/limb \xC3\xBC.ply"));

    order.clear();
    wireFileLoaded(nullptr, {}, [&](const QString&) { order.push_back("never"); }, &context);
    QObject other;
    wireFileLoaded(&files, {}, [&](const QString&) { order.push_back("path only"); }, &other);
    emit files.fileLoaded("/scans/b.ply", nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"path", "adopt", "path only"}));
}

TEST(WorkspaceWiring, NothingWithoutHubOrWorkspace)
{
    infrastructure::connections::WorkspaceWiring wiring; // all null
    infrastructure::connections::wireWorkspace(wiring);
    SUCCEED();
}

} // namespace
