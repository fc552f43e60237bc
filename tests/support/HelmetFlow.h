#pragma once
// What a user's hands do on the helmet design pages, beyond the shared program
// flow: the surface's signature to tell edits apart, fill holes on the import
// page, undo and redo on the step rail, the boundary loops of a cut surface.
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/SyntheticHead.h"

#include "app/WorkspaceRuntime.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "ui/components/tools/HsdLidTool.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace helmet_e2e {

using testsupport::ProgramHarness;
using testsupport::SyntheticHead;

/// What a surface edit changes, enough to tell two surfaces of a run apart.
struct SurfaceSignature {
    vtkIdType points = -1;
    vtkIdType cells = -1;
    std::array<double, 3> first {0, 0, 0};
    bool operator==(const SurfaceSignature&) const = default;
};

inline SurfaceSignature signatureOf(vtkPolyData* mesh)
{
    SurfaceSignature s;
    if (!mesh)
        return s;
    s.points = mesh->GetNumberOfPoints();
    s.cells = mesh->GetNumberOfCells();
    if (s.points > 0)
        mesh->GetPoint(0, s.first.data());
    return s;
}

/// A digest of the surface bit for bit (its points' coordinates and its
/// faces' corners in their order): two runs on the same input that agree
/// here built the same surface.
inline unsigned long long surfaceDigest(vtkPolyData* mesh)
{
    unsigned long long h = 1469598103934665603ull;
    const auto mix = [&h](const void* data, std::size_t bytes) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    if (!mesh)
        return h;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        mix(p, sizeof p);
    }
    if (vtkCellArray* polys = mesh->GetPolys()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
            const long long count = n;
            mix(&count, sizeof count);
            for (vtkIdType k = 0; k < n; ++k) {
                const long long id = ids[k];
                mix(&id, sizeof id);
            }
        }
    }
    return h;
}

/// The program, the head and what a user's hands need on the helmet pages,
/// beyond the shared program flow.
class HelmetFlow : public testsupport::ProgramFlow {
public:
    HelmetFlow(ProgramHarness& program, const SyntheticHead& head)
        : ProgramFlow(program, QStringLiteral("helmet-e2e-screens"))
        , program_(program)
        , head_(head)
    {
    }

    vtkPolyData* scan() const { return mesh("default"); }

    /// The scene's layers with their sizes, for the log.
    std::string layers() const
    {
        std::string text;
        if (MeshHandler* meshes
            = program_.runtime().meshModule ? program_.runtime().meshModule->getMeshHandler() : nullptr)
            for (const auto& [name, mesh] : meshes->meshes)
                text += name + "("
                    + std::to_string(mesh && mesh->polyData ? mesh->polyData->GetNumberOfPoints() : 0) + ") ";
        return text;
    }

    /// The head in its own frame (aligned), millimetres, binary PLY.
    QString writeAlignedHead(const QString& name) const
    {
        const QString path = QDir::temp().filePath(name);
        vtkNew<vtkPLYWriter> writer;
        writer->SetFileName(path.toUtf8().constData());
        writer->SetInputData(head_.mesh());
        writer->SetFileTypeToBinary();
        return writer->Write() == 1 ? path : QString();
    }

    /// Waits until `label` shows a text that is none of `passing` (the texts
    /// before and during the work); every text it showed meanwhile is added
    /// to `seen` when given.
    bool waitForNewStatus(
        QLabel* label, const QStringList& passing, int timeoutMs = 60000, QStringList* seen = nullptr)
    {
        return program_.waitUntil(
            [&] {
                if (seen && !seen->contains(label->text()))
                    seen->push_back(label->text());
                return !passing.contains(label->text());
            },
            timeoutMs);
    }

    /// Fill holes, then accept the patch, on the import page.
    bool fillHoles()
    {
        if (!click(program_.find<QPushButton>(QStringLiteral("tutorial.import.fillHolesButton"))))
            return false;
        auto* acceptAll
            = program_.find<QPushButton>(QStringLiteral("tutorial.import.fillHolesAcceptAllButton"));
        if (!acceptAll
            || !program_.waitUntil([&] { return acceptAll->isVisible() && acceptAll->isEnabled(); }, 60000))
            return false;
        program_.settle(300);
        QTest::mouseClick(acceptAll, Qt::LeftButton);
        return program_.waitUntil([&] { return scan() && boundaryEdges(scan()) == 0; }, 60000);
    }

    /// Undo on the step rail gives back the surface as it was before the
    /// last edit, redo the edited one again.
    void expectUndoRedo(const SurfaceSignature& before, const char* edit)
    {
        const SurfaceSignature after = signatureOf(scan());
        ASSERT_FALSE(after == before) << edit << " changed nothing";
        ASSERT_TRUE(pressRail(QStringLiteral("undo")));
        EXPECT_TRUE(program_.waitUntil([&] { return signatureOf(scan()) == before; }, 20000))
            << "undo did not give back the surface before " << edit;
        ASSERT_TRUE(pressRail(QStringLiteral("redo")));
        ASSERT_TRUE(program_.waitUntil([&] { return signatureOf(scan()) == after; }, 20000))
            << "redo did not bring back the surface of " << edit;
        program_.settle(300);
    }

    /// Create Locks, and, as the panel asks when a lock does not fit, other
    /// positions typed with the spin boxes' arrow keys until the locks sit
    /// on the band. True when a preview is ready.
    bool createLocks(HsdLidTool* lid)
    {
        for (const auto& [hMm, vMm] :
            {std::pair {0, 0}, std::pair {0, -3}, std::pair {0, 3}, std::pair {10, 0}, std::pair {-10, 0},
                std::pair {10, -3}, std::pair {-10, -3}, std::pair {20, 0}}) {
            stepSpinBox(lid->hPosBox(), hMm);
            stepSpinBox(lid->vPosBox(), vMm);
            if (!click(lid->previewButton())
                || !program_.waitUntil([&] { return !lid->isComputing(); }, 120000))
                return false;
            program_.settle(200);
            std::printf("lid at %d/%d mm: %s\n", hMm, vMm, qPrintable(lid->statusLabel()->text()));
            if (lid->isPreviewReady())
                return true;
        }
        return false;
    }

    /// Closed chains of edges used by one polygon only (each cut hole, each rim).
    static long long boundaryLoops(vtkPolyData* mesh)
    {
        std::map<long long, long long> parent;
        const auto root = [&](long long v) {
            while (parent[v] != v)
                v = parent[v] = parent[parent[v]];
            return v;
        };
        for (const auto& [edge, n] : testsupport::edgeUses(mesh))
            if (n == 1) {
                parent.try_emplace(edge.first, edge.first);
                parent.try_emplace(edge.second, edge.second);
                parent[root(edge.first)] = root(edge.second);
            }
        long long loops = 0;
        for (const auto& [v, p] : parent)
            loops += root(v) == v;
        return loops;
    }

    /// Edges of `mesh` used by one polygon only.
    static long long boundaryEdges(vtkPolyData* mesh) { return testsupport::surfaceTopology(mesh).openEdges; }

private:
    ProgramHarness& program_;
    const SyntheticHead& head_;
};

} // namespace helmet_e2e
