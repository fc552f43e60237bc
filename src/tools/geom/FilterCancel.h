#pragma once

#include <atomic>

class vtkAlgorithm;

/// Cancel support for kernels that run VTK filters on a worker.
namespace geom {

/// True when `cancel` is set (false for null).
inline bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

/// Makes `filter` give up when `cancel` is set: an observer of its progress
/// events sets the filter's AbortExecute flag, which the VTK filters that
/// report progress check inside their loops. An aborted filter leaves a
/// partial or empty output, so the caller tests `cancelled` after Update and
/// drops that output. Nothing happens for a null filter or a null flag. The
/// observer lives as long as the filter; call it on the thread that runs
/// the filter, before Update.
void abortWhenCancelled(vtkAlgorithm* filter, const std::atomic<bool>* cancel);

} // namespace geom
