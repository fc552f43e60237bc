// The background widest-slice scanner: one scan per mesh state, results
// only for the mesh last started, and the scan cache filled for everyone.

#include "tools/headanalysis/AutoMaxSliceScanner.h"

#include "support/HeadTubes.h"
#include "support/MeshFactory.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <vtkDataArray.h>
#include <vtkPoints.h>

#include <condition_variable>
#include <mutex>

namespace {

using testsupport::MeshFactory;

constexpr int kLongWaitMs = 60000; // only reached when the scan never ends

vtkSmartPointer<vtkPolyData> raisedHead(int triangles)
{
    MeshFactory::EllipsoidParams p;
    p.targetTriangles = triangles;
    return testsupport::movedMesh(MeshFactory::ellipsoidHead(p), 0.0, 0.0, 20.3);
}

/// Every thread of the global pool kept busy while it lives, so a scan
/// started meanwhile waits in the pool's queue: it is running, as the
/// scanner must say, however soon it would end on an idle machine or late
/// the test's thread would look on a loaded one.
class PoolHeld {
public:
    PoolHeld()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([this] {
                std::unique_lock lock(m_mutex);
                ++m_holding;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
                ++m_left;
                m_changed.notify_all(); // under the lock: the holder outlives this call
            });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_holding == m_threads; });
    }
    ~PoolHeld()
    {
        std::unique_lock lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_left == m_threads; });
    }
    PoolHeld(const PoolHeld&) = delete;
    PoolHeld& operator=(const PoolHeld&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_threads = 0;
    int m_holding = 0;
    int m_left = 0;
    bool m_released = false;
};

TEST(AutoMaxSliceScannerTest, ScansEachMeshStateOnceAndFillsTheScanCache)
{
    AutoMaxSliceScanner& scanner = AutoMaxSliceScanner::instance();
    auto head = raisedHead(20000);
    {
        const PoolHeld held;
        scanner.startScan(head);
        EXPECT_TRUE(scanner.isScanning(head));
    }
    const AutoMaxSliceScanner::Result r = scanner.waitForResult(head, kLongWaitMs);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(scanner.isScanning(head));
    const auto direct = headanalysis::scanMaxCircumference(head);
    EXPECT_EQ(r.heightMm, direct.heightMm);
    EXPECT_DOUBLE_EQ(r.perimeterMm, direct.slice.perimeterMm);
    EXPECT_DOUBLE_EQ(r.apLengthMm, direct.slice.apLengthMm);

    // A second start of the unchanged mesh does nothing.
    scanner.startScan(head);
    EXPECT_FALSE(scanner.isScanning(head));
    EXPECT_TRUE(scanner.waitForResult(head, 0).ok);

    // The cache answers for the unchanged mesh without cutting: squash the
    // points behind VTK's back and the stored slice still comes out.
    vtkDataArray* data = head->GetPoints()->GetData();
    for (vtkIdType i = 0; i < data->GetNumberOfTuples(); ++i)
        data->SetComponent(i, 0, 0.5 * data->GetComponent(i, 0));
    EXPECT_DOUBLE_EQ(headanalysis::scanMaxCircumferenceCached(head).slice.perimeterMm, r.perimeterMm);

    // An edit is a new state: the old result no longer matches, a new scan runs.
    head->GetPoints()->Modified();
    EXPECT_FALSE(scanner.waitForResult(head, 0).ok);
    {
        const PoolHeld held;
        scanner.startScan(head);
        EXPECT_TRUE(scanner.isScanning(head));
    }
    const AutoMaxSliceScanner::Result edited = scanner.waitForResult(head, kLongWaitMs);
    ASSERT_TRUE(edited.ok);
    EXPECT_LT(edited.mlWidthMm, r.mlWidthMm - 10.0);
}

TEST(AutoMaxSliceScannerTest, OnlyTheMeshLastStartedHasAResult)
{
    AutoMaxSliceScanner& scanner = AutoMaxSliceScanner::instance();
    auto first = raisedHead(20000);
    scanner.startScan(first);
    ASSERT_TRUE(scanner.waitForResult(first, kLongWaitMs).ok);

    // A scan that finds nothing (a narrow tube, every slice under 100 mm
    // round) leaves no result and can be started again.
    auto low = testsupport::ellipticTube(14.0, 14.0, 100.0);
    scanner.startScan(low);
    EXPECT_FALSE(scanner.waitForResult(low, kLongWaitMs).ok);
    EXPECT_FALSE(scanner.isScanning(low));
    {
        const PoolHeld held;
        scanner.startScan(low);
        EXPECT_TRUE(scanner.isScanning(low));
    }
    EXPECT_FALSE(scanner.waitForResult(low, kLongWaitMs).ok);

    // The first head was scanned, but it is no longer the current mesh.
    EXPECT_FALSE(scanner.waitForResult(first, kLongWaitMs).ok);
    EXPECT_FALSE(scanner.isScanning(first));
    EXPECT_TRUE(headanalysis::cachedMaxCircumferenceScan(first, first->GetMTime()).found);
    EXPECT_FALSE(scanner.waitForResult(nullptr, 0).ok);
    EXPECT_FALSE(scanner.isScanning(nullptr));
}

TEST(AutoMaxSliceScannerTest, WaitingWithoutTimeOutReturnsAtOnce)
{
    AutoMaxSliceScanner& scanner = AutoMaxSliceScanner::instance();
    auto big = raisedHead(300000);
    {
        // The scan waits for a thread meanwhile, so it is still running.
        const PoolHeld held;
        scanner.startScan(big);
        EXPECT_FALSE(scanner.waitForResult(big, 0).ok);
        EXPECT_FALSE(scanner.waitForResult(big, 1).ok);
    }
    EXPECT_TRUE(scanner.waitForResult(big, kLongWaitMs).ok);
}

} // namespace
