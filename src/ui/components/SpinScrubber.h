#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QAbstractSpinBox;
class QWidget;

/// Lets the user change a spin box by dragging horizontally across its text:
/// one step every 6 pixels, a tenth of the step with Shift, ten steps with Ctrl
/// (Ctrl wins when both are held). A drag starts only after 4 pixels of mostly
/// horizontal movement, so a plain click still places the caret.
///
/// Attached afterwards to existing QSpinBox and QDoubleSpinBox widgets; the
/// scrubber is a child of its spin box and dies with it. Main thread only.
class SpinScrubber : public QObject {
    Q_OBJECT
public:
    /// Attaches a scrubber to `box` (once: the box then carries the property
    /// "spinScrubber"); nothing for a null box or one without a line edit.
    /// A non-empty `hint` is appended to the box's tool tip on its own line.
    static void attach(QAbstractSpinBox* box, const QString& hint);

    /// attach() for every QSpinBox and QDoubleSpinBox below `root`.
    static void attachAll(QWidget* root, const QString& hint);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SpinScrubber(QAbstractSpinBox* box);
    void applyOffset(int dx, Qt::KeyboardModifiers modifiers);

    QAbstractSpinBox* target = nullptr;
    QPoint pressPos;
    double startValue = 0.0;
    bool pressed = false;
    bool dragging = false;
};
