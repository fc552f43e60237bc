#pragma once

#include <QObject>

class EventBus;

/// The region push step's QML panel state (context property `regionPush`):
/// the three steps (1 draw a closed region, 2 place a push line inside it,
/// 3 live preview with depth and profile) and the two parameters, turning the
/// panel's calls into region push requests on the bus.
///
/// Without a bus the calls that publish do nothing (parameter setters still
/// keep their value). `bus` is not owned and must outlive the bridge. Main
/// thread only.
class RegionPushBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int step READ step NOTIFY stepChanged FINAL)
    Q_PROPERTY(double depth READ depth NOTIFY paramsChanged FINAL)
    Q_PROPERTY(double profile READ profile NOTIFY paramsChanged FINAL)
public:
    explicit RegionPushBridge(EventBus* bus, QObject* parent = nullptr);

    int step() const { return step_; }
    double depth() const { return depth_; } ///< mm; positive pushes in, negative pulls out
    double profile() const { return profile_; } ///< falloff exponent; low is wide and soft

    /// Makes the region push tool active, editing the region (step 1) or the line.
    Q_INVOKABLE void activate();
    /// Returns to the helmet slice tool.
    Q_INVOKABLE void deactivate();
    /// Step 1 → 2: the region is closed; clicks now place the push line.
    Q_INVOKABLE void confirmRegion();
    /// Step 2 → 3: the line is placed; the preview starts.
    Q_INVOKABLE void confirmLine();
    /// A changed value in step 3 previews again at once.
    Q_INVOKABLE void setDepth(double mm);
    Q_INVOKABLE void setProfile(double profile);
    /// Step 3 only: makes the preview permanent and starts over at step 1.
    Q_INVOKABLE void commit();
    /// Restores the mesh as before the push and starts over at step 1.
    Q_INVOKABLE void clear();

signals:
    void stepChanged();
    void paramsChanged();

private:
    void setStep(int step);
    void publishPreview();

    EventBus* bus_ = nullptr;
    int step_ = 1;
    double depth_ = 3.0;
    double profile_ = 1.0;
};
