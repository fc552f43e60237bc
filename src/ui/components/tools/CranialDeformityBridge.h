#pragma once

#include <QObject>

#include <cstdint>

class EventBus;

/// The backend object of the helmet design's deformity type step, exposed to
/// the workspace chrome's QML as `cranialDeformity`: asks for a measurement of
/// the head, holds the measured CVAI and cephalic index (percent) with the
/// suggested deformity group, and records the group the clinician picks.
///
/// Groups: 0 within normal range (nothing suggested), 1 asymmetric,
/// 2 symmetric ratio, 3 combined, 4 local (never suggested, only picked).
/// Without a bus it publishes nothing and never receives a measurement. The
/// subscription ends with the bridge. Main thread only.
class CranialDeformityBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(double cvai READ cvai NOTIFY predictionChanged)
    Q_PROPERTY(double ci READ ci NOTIFY predictionChanged)
    Q_PROPERTY(int predictedGroup READ predictedGroup NOTIFY predictionChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY predictionChanged)
    Q_PROPERTY(int selectedGroup READ selectedGroup NOTIFY selectedGroupChanged)
public:
    /// `bus` may be null; it is not owned and must outlive the bridge.
    CranialDeformityBridge(EventBus* bus, QObject* parent = nullptr);
    ~CranialDeformityBridge() override;

    double cvai() const { return cvai_; }
    double ci() const { return ci_; }
    int predictedGroup() const { return predictedGroup_; }
    bool valid() const { return valid_; }
    /// -1 before any pick.
    int selectedGroup() const { return selectedGroup_; }

    /// Asks the deformity logic to measure the head (every call publishes).
    Q_INVOKABLE void refresh();
    /// Records `group` (not range-checked), says so, publishes it, then
    /// emits groupSelected.
    Q_INVOKABLE void select(int group);

signals:
    void predictionChanged();
    void selectedGroupChanged();
    void groupSelected(int group);

private:
    EventBus* bus_ = nullptr;
    std::uint64_t predictionSubscription_ = 0;
    double cvai_ = 0.0;
    double ci_ = 0.0;
    int predictedGroup_ = 0;
    bool valid_ = false;
    int selectedGroup_ = -1;
};
