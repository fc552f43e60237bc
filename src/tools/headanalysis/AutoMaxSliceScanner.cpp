#include "tools/headanalysis/AutoMaxSliceScanner.h"

AutoMaxSliceScanner& AutoMaxSliceScanner::instance()
{
    static AutoMaxSliceScanner scanner;
    return scanner;
}

void AutoMaxSliceScanner::startScan(vtkSmartPointer<vtkPolyData> mesh)
{
    (void)mesh;
}

std::optional<AutoMaxSliceScanner::Result> AutoMaxSliceScanner::waitForResult(
    vtkPolyData* mesh, int timeoutMs)
{
    (void)mesh;
    (void)timeoutMs;
    return std::nullopt;
}

bool AutoMaxSliceScanner::isScanning(vtkPolyData* mesh) const
{
    (void)mesh;
    return false;
}
