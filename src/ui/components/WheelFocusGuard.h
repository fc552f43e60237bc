#pragma once

#include <QObject>

/// Keeps the mouse wheel from changing values the pointer merely passes over.
///
/// Installed once on the application, it watches every spin box, combo box and
/// slider (scroll bars excepted, the wheel is what they are for):
/// - on polish it lowers a wheel focus policy to strong focus, so the wheel no
///   longer gives such a control the focus it would then act on;
/// - a wheel event over one that does not have the focus never reaches it: it
///   goes to the nearest enclosing scroll area, which scrolls, or, outside any
///   scroll area, on up the parent chain as an ignored event.
/// A focused control takes the wheel as before.
///
/// Main thread only; the guard must outlive nothing but the application.
class WheelFocusGuard : public QObject {
    Q_OBJECT
public:
    /// Installs one guard on the running QApplication (a second call does
    /// nothing) and applies the focus policy to the widgets that already exist.
    /// Nothing without a QApplication.
    static void install();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelFocusGuard(QObject* parent);
};
