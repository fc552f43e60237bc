#pragma once

#include "ui/components/tools/HsdLayerList.h"

#include <QObject>
#include <QVariantList>

#include <cstdint>

class EventBus;

/// The helmet design's head layers and map switches for the workspace QML
/// (context property `hsdLayers`, shown by LayersPanel.qml): holds the layer
/// list, the active layer, whether the cranial step is current and the two
/// mutually exclusive map switches (cranial symmetry, mean curvature), and
/// publishes the layer and map requests on the bus for the layer manager and
/// the map handlers.
///
/// Every publication needs a bus; without one the bridge still keeps its list
/// and switches and emits its signals. The bus subscriptions (duplicate
/// requests from the viewport, the cranial step's state) end with the bridge.
/// Main thread only.
class HsdLayersBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList layers READ layers NOTIFY layersChanged)
    Q_PROPERTY(int activeId READ activeId NOTIFY layersChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool symmetryOn READ symmetryOn NOTIFY symmetryChanged)
    Q_PROPERTY(bool curvatureOn READ curvatureOn NOTIFY curvatureChanged)
public:
    /// `bus` may be null; it is not owned and must outlive the bridge. Layer
    /// names come from the language current now.
    HsdLayersBridge(EventBus* bus, QObject* parent = nullptr);
    ~HsdLayersBridge() override;

    /// One map per layer in list order: "id", "name", "color" ("#rrggbb"),
    /// "active", "deletable" (every layer but 1).
    QVariantList layers() const;
    int activeId() const { return layerList_.activeId(); }
    bool active() const { return active_; }
    bool symmetryOn() const { return symmetryOn_; }
    bool curvatureOn() const { return curvatureOn_; }
    const HsdLayerList& layerList() const { return layerList_; }

    /// The colour of layer `id`: blue for the head model, then one of eight
    /// by (id - 1) modulo 8.
    static QString layerColor(int id);

    /// Copies the active layer; the copy becomes active.
    Q_INVOKABLE void duplicateActive();
    /// Makes layer `id` active. Nothing when it is active already or when no
    /// layer has that id.
    Q_INVOKABLE void setActive(int id);
    /// Removes layer `id` (never layer 1); a removed active layer hands over.
    Q_INVOKABLE void remove(int id);
    /// Mirrors the active layer: 0 sagittal, 1 coronal, 2 transverse plane.
    Q_INVOKABLE void mirror(int axis);
    /// Rotates the active layer about 0 X, 1 Y, 2 Z by `angleDeg` degrees.
    Q_INVOKABLE void rotate(int axisId, double angleDeg);
    /// Scales the active layer by `factor`.
    Q_INVOKABLE void scale(double factor);
    /// The two maps exclude each other: switching one on switches the other
    /// off first. Nothing when unchanged.
    Q_INVOKABLE void setSymmetryMap(bool on);
    Q_INVOKABLE void setCurvatureMap(bool on);

signals:
    void layersChanged();
    void activeChanged();
    void symmetryChanged();
    void curvatureChanged();

private:
    template <typename E> void publish(E event);
    void switchSymmetry(bool on);
    void switchCurvature(bool on);

    EventBus* bus_ = nullptr;
    HsdLayerList layerList_;
    bool active_ = false;
    bool symmetryOn_ = false;
    bool curvatureOn_ = false;
    std::uint64_t duplicateSubscription_ = 0;
    std::uint64_t stepSubscription_ = 0;
};
