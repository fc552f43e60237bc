#pragma once

#include <QWidget>

class LengthSpinBox;
class QLabel;
class QPushButton;

/// The LE workspace's anchor extension panel: the anchor block's X and Y size
/// and Z offset (millimetres, shown in the user's unit), Enable, Position
/// (checkable: arrow handles in the viewport) and Apply, and one status line.
/// Every button stays enabled; the tool answers an action that cannot run yet
/// with a status. Main thread only.
class AnchorExtensionTool : public QWidget {
    Q_OBJECT
public:
    explicit AnchorExtensionTool(QWidget* parent = nullptr);

    /// Shows the block size the tool chose, emitting nothing.
    void setInitialSize(double xSizeMm, double ySizeMm);
    /// The block size shown, millimetres (20 × 20 until changed).
    double xSizeMm() const;
    double ySizeMm() const;
    /// Shows the tool's translated status in the amber (warning) or blue
    /// callout; an empty text hides the line.
    void setStatus(const QString& text, bool warning);

signals:
    void anchorExtensionActivateRequested();
    void applyAnchorExtensionRequested();
    void translateAnchorExtensionRequested(bool enabled);
    void xSizeChanged(double value);
    void ySizeChanged(double value);
    void offsetZChanged(double value);

private:
    QPushButton* enableButton_ = nullptr;
    QPushButton* positionButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    LengthSpinBox* xSize_ = nullptr;
    LengthSpinBox* ySize_ = nullptr;
    LengthSpinBox* zOffset_ = nullptr;
    QLabel* statusLabel_ = nullptr;
};
