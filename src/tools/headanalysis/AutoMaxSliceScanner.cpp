/*
 * Keeps one head scan as the current one, runs it in a pool thread and lets callers poll or wait
 * for its slice. startScan records the mesh's pointer and modification time under the lock, copies
 * the mesh and queues the work; the worker stores its result in the cache and then reports through
 * finish. waitForResult and isScanning answer for the recorded mesh state only, so a mesh modified
 * after the start no longer matches.
 */
#include "tools/headanalysis/AutoMaxSliceScanner.h"

#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <exception>

AutoMaxSliceScanner& AutoMaxSliceScanner::instance()
{
    static AutoMaxSliceScanner scanner;
    return scanner;
}

void AutoMaxSliceScanner::startScan(vtkSmartPointer<vtkPolyData> mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return;
    // Taken from the source, because the copy made below has a modification time of its own.
    const std::uint64_t mtime = mesh->GetMTime();
    const vtkPolyData* identity = mesh.GetPointer();
    std::uint64_t taskGeneration = 0;
    {
        std::lock_guard lock(mutex);
        if (!enabled)
            return;
        // A finished scan that found nothing leaves both flags false, so the same mesh can be
        // scanned again.
        if (identity == currentMesh && mtime == currentMTime && (running || done))
            return;
        currentMesh = identity;
        currentMTime = mtime;
        running = true;
        done = false;
        taskGeneration = ++generation;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    // The copy goes with the worker: no holder of it is left on this thread.
    auto measure = [this, copy = std::move(copy), taskGeneration, identity, mtime]() {
        headanalysis::MaxCircumferenceScanResult scan;
        try {
            scan = headanalysis::scanMaxCircumference(copy);
        } catch (const std::exception&) {
            scan = {};
        }
        headanalysis::storeMaxCircumferenceScan(identity, mtime, scan);
        Result r;
        if (scan.found) {
            r.heightMm = scan.heightMm;
            r.cutZ = scan.slice.cutZ;
            r.apLengthMm = scan.slice.apLengthMm;
            r.mlWidthMm = scan.slice.mlWidthMm;
            r.diagonal1Mm = scan.slice.diagonal1Mm;
            r.diagonal2Mm = scan.slice.diagonal2Mm;
            r.perimeterMm = scan.slice.perimeterMm;
        }
        finish(taskGeneration, scan.found, r);
    };
    (void)QtConcurrent::run(QThreadPool::globalInstance(), std::move(measure));
}

void AutoMaxSliceScanner::finish(std::uint64_t taskGeneration, bool found, const Result& foundResult)
{
    std::lock_guard lock(mutex);
    // A newer startScan owns the flags by now; a late task must not clear its running state.
    if (taskGeneration != generation)
        return;
    running = false;
    done = found;
    if (found)
        result = foundResult;
    condition.notify_all();
}

AutoMaxSliceScanner::Result AutoMaxSliceScanner::waitForResult(vtkPolyData* mesh, int timeoutMs)
{
    if (!mesh)
        return {};
    const std::uint64_t mtime = mesh->GetMTime();
    const vtkPolyData* identity = mesh;
    // Fixed before locking, so time spent waiting for the mutex counts towards the timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex);
    auto matches = [&] { return currentMesh == identity && currentMTime == mtime; };
    if (!matches())
        return {};
    if (timeoutMs >= 1 && running)
        condition.wait_until(lock, deadline, [&] { return !matches() || !running; });
    // Checked again because the wait also ends on timeout or when another mesh has taken over.
    if (!matches() || running || !done)
        return {};
    Result r = result;
    r.ok = true;
    return r;
}

bool AutoMaxSliceScanner::isScanning(vtkPolyData* mesh) const
{
    if (!mesh)
        return false;
    const std::uint64_t mtime = mesh->GetMTime();
    std::lock_guard lock(mutex);
    return running && currentMesh == mesh && currentMTime == mtime;
}
