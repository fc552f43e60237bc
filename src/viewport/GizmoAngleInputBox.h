#pragma once

#include <optional>

#include <QString>
#include <QWidget>

class IGizmoAngleTarget;
class QLabel;
class QLineEdit;
class QTimer;
struct GizmoAxisInfo;

/// The small floating field next to a rotation gizmo in which the angle of
/// the active axis can be typed.
///
/// Serves the active target of `GizmoAngleTargetRegistry`: every 60 ms it asks
/// the target for its axes and anchor, shows the axis caption and angle and
/// follows the gizmo on screen (hidden while there is no target, no axis or no
/// anchor). Focus in the field starts typing; 80 ms after the last keystroke
/// the parsed value is previewed through `setAngle`; Return or focus out
/// commits (text that does not parse commits the start angle again); Escape
/// cancels back to the start angle. Typed values are clamped to the axis range.
///
/// A child of the viewport widget; the target is not owned. Main thread only.
class GizmoAngleInputBox : public QWidget {
    Q_OBJECT
public:
    explicit GizmoAngleInputBox(QWidget* parent = nullptr);
    ~GizmoAngleInputBox() override;

    /// Colour scheme (dark at construction); restyles when the flag changes.
    void setDarkMode(bool dark);
    bool darkMode() const { return darkMode_; }

    /// The field's text parsed as an angle: "," is read as ".", C locale,
    /// clamped to [min, max]; empty for empty text, "-", "." or non-numbers.
    static std::optional<double> parseAngle(const QString& text, double min, double max);
    /// The caption colour of an axis colour: factor 1.0 in dark mode and 0.62
    /// in light mode, each channel clamped and rounded to 0..255 (#rrggbb).
    static QString axisColorName(const double rgb[3], bool dark);

    IGizmoAngleTarget* target() const { return target_; }
    int axis() const { return axis_; }
    bool editing() const { return editing_; }
    QLineEdit* edit() const { return edit_; }
    QLabel* axisLabel() const { return axisLabel_; }
    /// One poll as the 60 ms timer runs it.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyStyles();
    void onTargetChanged(IGizmoAngleTarget* target);
    void updateFromEntry(const GizmoAxisInfo& entry);
    bool place();
    void hideIfVisible();
    void beginEditing();
    void preview();
    void commit();
    void cancel();
    void showValue(double degrees);

    IGizmoAngleTarget* target_ = nullptr;
    int listenerId_ = 0;
    QLabel* axisLabel_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* unitLabel_ = nullptr;
    bool darkMode_ = true;
    QString cachedColor_;
    int axis_ = -1;
    double startValue_ = 0.0;
    double min_ = -360.0;
    double max_ = 360.0;
    bool editing_ = false;
    QTimer* pollTimer_ = nullptr;
    QTimer* previewTimer_ = nullptr;
};
