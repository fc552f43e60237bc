#include "ui/components/tools/HsdLayersBridge.h"

#include "core/EventBus.h"
#include "core/HelmetLayerPanelEvents.h"
#include "core/ViewportEvents.h"
#include "scene/Lang.h"

#include <QVariantMap>

#include <array>
#include <utility>

namespace {

constexpr std::array<const char*, 8> kLayerPalette {
    "#2563eb", "#ef4444", "#16a34a", "#f59e0b", "#9333ea", "#0d9488", "#db2777", "#65a30d"};
/// The map handlers read "curvatureH" (mean curvature) for this kind.
constexpr int kMeanCurvatureKind = 1;

} // namespace

HsdLayersBridge::HsdLayersBridge(EventBus* bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , layerList_(
          Lang::tr("hsd_layers_default_name").toStdString(), Lang::tr("hsd_layers_copy_suffix").toStdString())
{
    if (!bus_)
        return;
    duplicateSubscription_ = bus_->subscribe<HsdLayerDuplicateActiveRequestedEvent>(
        [this](HsdLayerDuplicateActiveRequestedEvent&) { duplicateActive(); });
    stepSubscription_
        = bus_->subscribe<HsdCranialStepActiveChangedEvent>([this](HsdCranialStepActiveChangedEvent& e) {
              if (e.active == active_)
                  return;
              active_ = e.active;
              Q_EMIT activeChanged();
          });
}

HsdLayersBridge::~HsdLayersBridge()
{
    // The bus may outlive the bridge: no delivery must reach it afterwards.
    if (!bus_)
        return;
    for (std::uint64_t id : {duplicateSubscription_, stepSubscription_}) {
        if (id != 0)
            bus_->unsubscribe(id);
    }
}

template <typename E> void HsdLayersBridge::publish(E event)
{
    if (bus_)
        bus_->publish(std::move(event));
}

QString HsdLayersBridge::layerColor(int id)
{
    const int index = id < 2 ? 0 : (id - 1) % static_cast<int>(kLayerPalette.size());
    return QString::fromLatin1(kLayerPalette[static_cast<std::size_t>(index)]);
}

QVariantList HsdLayersBridge::layers() const
{
    QVariantList list;
    for (const HsdLayerList::Layer& layer : layerList_.layers()) {
        list.append(QVariantMap {{QStringLiteral("id"), layer.id},
            {QStringLiteral("name"), QString::fromStdString(layer.name)},
            {QStringLiteral("color"), layerColor(layer.id)},
            {QStringLiteral("active"), layer.id == layerList_.activeId()},
            {QStringLiteral("deletable"), layer.id != 1}});
    }
    return list;
}

void HsdLayersBridge::duplicateActive()
{
    const int source = layerList_.activeId();
    const int copy = layerList_.duplicateActive();
    if (copy < 0)
        return;
    Q_EMIT layersChanged();
    publish(HsdLayerDuplicatedEvent {source, copy});
}

void HsdLayersBridge::setActive(int id)
{
    // An id that names no layer must not reach the layer manager as active.
    if (id == layerList_.activeId() || !layerList_.setActive(id))
        return;
    Q_EMIT layersChanged();
    publish(HsdLayerActiveChangedEvent {id});
}

void HsdLayersBridge::remove(int id)
{
    const int activeBefore = layerList_.activeId();
    if (id == 1 || !layerList_.remove(id))
        return;
    Q_EMIT layersChanged();
    publish(HsdLayerDeleteRequestedEvent {id});
    if (layerList_.activeId() != activeBefore)
        publish(HsdLayerActiveChangedEvent {layerList_.activeId()});
}

void HsdLayersBridge::mirror(int axis)
{
    publish(HsdLayerMirrorRequestedEvent {layerList_.activeId(), axis});
}

void HsdLayersBridge::rotate(int axisId, double angleDeg)
{
    publish(HsdLayerRotateRequestedEvent {layerList_.activeId(), axisId, angleDeg});
}

void HsdLayersBridge::scale(double factor)
{
    publish(HsdLayerScaleRequestedEvent {layerList_.activeId(), factor});
}

void HsdLayersBridge::switchSymmetry(bool on)
{
    symmetryOn_ = on;
    Q_EMIT symmetryChanged();
    publish(HsdSymmetryToggleRequestedEvent {on});
}

void HsdLayersBridge::switchCurvature(bool on)
{
    curvatureOn_ = on;
    Q_EMIT curvatureChanged();
    publish(HelmetCurvatureToggleRequestedEvent {on, kMeanCurvatureKind});
}

void HsdLayersBridge::setSymmetryMap(bool on)
{
    if (on == symmetryOn_)
        return;
    if (on && curvatureOn_)
        switchCurvature(false);
    switchSymmetry(on);
}

void HsdLayersBridge::setCurvatureMap(bool on)
{
    if (on == curvatureOn_)
        return;
    if (on && symmetryOn_)
        switchSymmetry(false);
    switchCurvature(on);
}
