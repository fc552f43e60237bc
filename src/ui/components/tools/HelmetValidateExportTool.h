#pragma once

#include <QString>
#include <QWidget>

#include <memory>

struct HelmetGateState;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// The last page of the helmet design: the manufacturing gate.
///
/// Shows the measured quality of the shell and of its fit on the head, the
/// synostosis screening warning, the physician's suture confirmation, the
/// orthotist checklist and approval, a readiness badge with every item that
/// still blocks manufacturing, and the four outputs (helmet STL, clinical PDF
/// report, the lid locks as separate STL files, the patient scan).
///
/// The page holds no design data: everything shown comes from the last
/// HelmetGateState handed to applySessionState, which never emits. Requests
/// leave as signals; the helmet connector stores ticks and approvals in the
/// session, runs the measurement, refuses a blocked export and reports
/// through setStatusText. The outputs are never disabled here. Lengths and
/// areas follow the measurement unit: a unit change renders the last state
/// again. Main thread only.
class HelmetValidateExportTool : public QWidget {
    Q_OBJECT
public:
    explicit HelmetValidateExportTool(QWidget* parent = nullptr);
    ~HelmetValidateExportTool() override;

    /// Shows `state` (and keeps a copy of it) without emitting any signal.
    void applySessionState(const HelmetGateState& state);
    void setStatusText(const QString& text);
    /// Restyles the measurement card and the result values for the theme and
    /// shows the last state again (the Toolbox's theme pass replaces every
    /// label's sheet before calling this).
    void setDarkMode(bool dark);

    /// The content's own size: the page scrolls inside, but whoever frames it
    /// (the tool dock, the page host) sizes it by what it holds.
    QSize sizeHint() const override;
    /// As wide as the content's narrowest (its checklist texts do not wrap),
    /// so that the tool dock widens to it instead of cutting the texts;
    /// as low as the inner scroll area.
    QSize minimumSizeHint() const override;

    QLabel* readinessBadge() const { return readinessBadge_; }
    QLabel* integrityValue() const { return integrityValue_; }
    QLabel* partsValue() const { return partsValue_; }
    QLabel* wallValue() const { return wallValue_; }
    QLabel* minClearanceValue() const { return minClearanceValue_; }
    QLabel* medianClearanceValue() const { return medianClearanceValue_; }
    QLabel* pressureAreaValue() const { return pressureAreaValue_; }
    QLabel* deepestPressureValue() const { return deepestPressureValue_; }
    QLabel* donningValue() const { return donningValue_; }
    QLabel* railSummaryLabel() const { return railSummaryLabel_; }
    QLabel* fitWarningsLabel() const { return fitWarningsLabel_; }
    QLabel* synostosisWarningLabel() const { return synostosisWarningLabel_; }
    QLabel* approvedByLabel() const { return approvedByLabel_; }
    QLabel* blockersLabel() const { return blockersLabel_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QPushButton* measureButton() const { return measureButton_; }
    QPushButton* exportHelmetButton() const { return exportHelmetButton_; }
    QPushButton* reportButton() const { return reportButton_; }
    QPushButton* exportLocksButton() const { return exportLocksButton_; }
    QPushButton* exportScanButton() const { return exportScanButton_; }
    QCheckBox* sutureCheck() const { return sutureCheck_; }
    QCheckBox* alignCheck() const { return alignCheck_; }
    QCheckBox* metricsCheck() const { return metricsCheck_; }
    QCheckBox* targetCheck() const { return targetCheck_; }
    QCheckBox* trimZonesCheck() const { return trimZonesCheck_; }
    QCheckBox* parentInfoCheck() const { return parentInfoCheck_; }
    QCheckBox* fitCheck() const { return fitCheck_; }
    QCheckBox* approvalCheck() const { return approvalCheck_; }
    QLineEdit* approvalNoteEdit() const { return approvalNoteEdit_; }

signals:
    void fitRequested();
    /// The six checklist ticks; `zones` is the trim and relief zones tick.
    void checklistChanged(bool align, bool metrics, bool target, bool zones, bool fit, bool parentInfo);
    void sutureConfirmChanged(bool confirmed);
    void approvalChanged(bool approved, QString note);
    void reportRequested();
    void exportHelmetRequested();
    void exportScanRequested();
    void exportLocksRequested();

protected:
    /// A click released on the text of a check row toggles its box when the
    /// box is enabled; the click is consumed either way.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUi();
    void setupConnections();
    QLabel* addResultRow(const char* captionKey, QWidget* card);
    QWidget* makeWrapCheckRow(QCheckBox* box, const QString& text, QWidget* parent);
    void emitApproval();
    void emitChecklist();
    void showFitResults(const HelmetGateState& state);
    void refreshReadiness(const HelmetGateState& state);
    void rememberState(const HelmetGateState& state);

    std::unique_ptr<HelmetGateState> lastState_;
    bool dark_ = false;
    QWidget* fitCard_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* readinessBadge_ = nullptr;
    QLabel* integrityValue_ = nullptr;
    QLabel* partsValue_ = nullptr;
    QLabel* wallValue_ = nullptr;
    QLabel* minClearanceValue_ = nullptr;
    QLabel* medianClearanceValue_ = nullptr;
    QLabel* pressureAreaValue_ = nullptr;
    QLabel* deepestPressureValue_ = nullptr;
    QLabel* donningValue_ = nullptr;
    QLabel* railSummaryLabel_ = nullptr;
    QLabel* fitWarningsLabel_ = nullptr;
    QPushButton* measureButton_ = nullptr;
    QLabel* synostosisWarningLabel_ = nullptr;
    QCheckBox* sutureCheck_ = nullptr;
    QCheckBox* alignCheck_ = nullptr;
    QCheckBox* metricsCheck_ = nullptr;
    QCheckBox* targetCheck_ = nullptr;
    QCheckBox* trimZonesCheck_ = nullptr;
    QCheckBox* parentInfoCheck_ = nullptr;
    QCheckBox* fitCheck_ = nullptr;
    QCheckBox* approvalCheck_ = nullptr;
    QLabel* approvedByLabel_ = nullptr;
    QLineEdit* approvalNoteEdit_ = nullptr;
    QPushButton* exportHelmetButton_ = nullptr;
    QPushButton* reportButton_ = nullptr;
    QPushButton* exportLocksButton_ = nullptr;
    QPushButton* exportScanButton_ = nullptr;
    QLabel* blockersLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
};
