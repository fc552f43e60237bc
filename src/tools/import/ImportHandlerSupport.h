#pragma once

// Small helpers shared by the import handler's translation units; not part of
// any public interface.

#include "core/EventBus.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

class RenderingHandler;
class vtkPolyData;

namespace import_handler_detail {

/// Publishes on the process-wide bus; nothing without one.
template <typename E> void publishEvent(E event)
{
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(std::move(event));
}

/// Queues `call` on the application object (the main thread); dropped when
/// there is no application. Any thread.
inline void postToMainThread(std::function<void()> call)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

/// Whether the owner is alive and `generation` still holds `token`. Any thread.
template <typename Sentinel>
bool isCurrent(const Sentinel& sentinel, const std::atomic<std::uint64_t>& generation, std::uint64_t token)
{
    return sentinel.alive.load(std::memory_order_acquire)
        && generation.load(std::memory_order_acquire) == token;
}

/// Largest bounding-box extent (mm); 0 for null or a mesh without points.
double longestExtent(vtkPolyData* polyData);

/// Ambient-occlusion radius for a scan of this size: base = 0.15 x its
/// largest extent (else 0.15 x the layer's scene size); with a positive base
/// the SSAO pass's radius becomes base x radius setting / 15 (15 without
/// applied settings). Nothing for a null layer.
void updateAmbientOcclusion(RenderingHandler* layer, vtkPolyData* polyData);

} // namespace import_handler_detail
