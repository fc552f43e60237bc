#pragma once

#include <QString>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

/// Control group that asks for a smoothing of the whole mesh: a Low/Medium/
/// High/Max level slider (level mode) or fixed iterations and factor, an apply
/// button (busy while the host smooths; the host flashes the success text once
/// the smoothing is in place), and a warning badge the host raises when the
/// mesh is rough. During a flash or a cooldown a warning only changes
/// the tool tip; the badge follows once both are over. Emits only; the work is
/// the host's. Main thread only.
class SmoothingComponent : public QWidget {
    Q_OBJECT
public:
    explicit SmoothingComponent(QWidget* parent = nullptr, int initialIterations = 30, float initialFactor = 0.1f,
                                bool levelMode = true);

    /// Shows or hides the warning badge with `text` as the apply button's tool tip.
    void setWarning(bool show, const QString& text);
    /// Busy: the button is disabled and reads "Smoothing…". Not busy: the
    /// button comes back; `applied` flashes "Smoothing Applied" and holds the
    /// recommendation back for the flash.
    void setBusy(bool busy, bool applied = false);
    bool isBusy() const { return busy; }
    /// Shows `text` on the apply button in the success look for `ms` milliseconds.
    void flashSuccess(const QString& text, int ms = 2500);
    /// For `ms` milliseconds a warning only changes the tool tip and the end of
    /// a flash keeps the button as it is; ignored for ms <= 0.
    void startCooldown(int ms = 2500);
    /// The same as startCooldown: holds a recommendation back while the host
    /// flashes another of its buttons.
    void deferRecommendation(int ms = 2500) { startCooldown(ms); }

    bool isWarningBadgeVisible() const;

signals:
    /// Level mode: (0, 0.0, level 0..3); otherwise (iterations, factor, -1).
    void applySmoothing(int iterations, float factor, int level);

private:
    void onApplyClicked();
    void styleLevelLabels(int level);
    void restoreNormalLook();
    void placeBadge();
    void postBadgePlacement();

    int iterations;
    float factor;
    bool levelMode;
    QLabel* titleLabel = nullptr;
    QSpinBox* iterationsSpin = nullptr;
    QDoubleSpinBox* factorSpin = nullptr;
    QPushButton* applyButton = nullptr;
    QLabel* warningBadge = nullptr;
    QSlider* levelSlider = nullptr;
    QLabel* levelLabels[4] = {nullptr, nullptr, nullptr, nullptr};
    bool warningShown = false;
    QString applyText;
    QString warningText;
    QTimer* flashTimer = nullptr;
    bool flashing = false;
    QTimer* cooldownTimer = nullptr;
    bool coolingDown = false;
    bool applyPending = false;
    bool busy = false;
};

/// Control group that asks for a uniform remesh of the whole mesh: a title, a
/// description and one apply button with busy and success states. Two clicks
/// in one pass of the event loop, or a click while busy, emit once at most.
/// Main thread only.
class UniformRemeshComponent : public QWidget {
    Q_OBJECT
public:
    explicit UniformRemeshComponent(QWidget* parent = nullptr);

    /// Busy: the button is disabled and reads "Uniformizing…".
    void setBusy(bool busy);
    void flashSuccess(const QString& text, int ms = 2500);

signals:
    void applyUniformRemesh();

private:
    QLabel* titleLabel = nullptr;
    QLabel* descriptionLabel = nullptr;
    QPushButton* applyButton = nullptr;
    QString applyText;
    QTimer* flashTimer = nullptr;
    bool flashing = false;
    bool busy = false;
    bool applyPending = false;
};
