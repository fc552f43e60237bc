#pragma once

#include <QMap>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

/// The arch regions of the insole arch fill; values shared with the tool.
enum class InsolesArchRegion { Medial = 0, Lateral = 1 };

/// One region's fill as the arch fill tool takes it.
struct InsolesArchFillParams {
    double amount = 0.0; ///< mm (unit 0) or % of the medial arch height (unit 1); + fills, − presses
    int unit = 0; ///< 0 millimetres, 1 percent
    double blendWidth = 15.0; ///< edge blend width, mm
};

/// The widgets of one region's amount row.
struct ArchRegionRow {
    QWidget* container = nullptr;
    QSlider* slider = nullptr;
    QDoubleSpinBox* spin = nullptr;
    QLabel* caption = nullptr;
};

/// The insole arch fill panel: region chips (medial, lateral), boundary
/// suggestion and editing, the amount of each region in millimetres or in
/// percent of the medial arch height (percent only while a height is known),
/// the edge blend, the heat-map preview and Apply. It computes nothing; the
/// tool's state comes back through the setters, none of which emits. Main
/// thread only.
class InsolesArchFillTool : public QWidget {
    Q_OBJECT
public:
    explicit InsolesArchFillTool(QWidget* parent = nullptr);

    /// The medial arch height of the foot measurements; absent or ≤ 0 disables
    /// percent and converts back to millimetres (clamped, not rescaled).
    void setArchHeight(std::optional<double> heightMm);
    void setRegionReady(InsolesArchRegion region, bool ready);
    void setSplineEditing(bool editing);
    void setPreviewVisible(bool visible);
    void setRegionMessage(const QString& text);
    void setStatusText(const QString& text);

    bool isRegionEnabled(InsolesArchRegion region) const;
    InsolesArchFillParams fillParams(InsolesArchRegion region) const;

signals:
    void regionEnabledChanged(InsolesArchRegion region, bool enabled);
    void suggestRegionRequested();
    void resetRegionRequested();
    void splineEditToggled(bool editing);
    void fillParamsChanged(InsolesArchRegion region, InsolesArchFillParams params);
    void previewToggled(bool visible);
    void applyRequested();

private:
    ArchRegionRow buildRow(InsolesArchRegion region, const char* titleKey, const char* tutorialId);
    void configureRow(const ArchRegionRow& row, int unit) const;
    void setRowValue(const ArchRegionRow& row, double value) const;
    void updateCaption(InsolesArchRegion region);
    void updateApplyButton();
    void changeUnit(int unit, bool convert);
    void emitForCheckedRegions();
    double unitFactor() const { return unit_ == 0 ? 10.0 : 1.0; }

    int unit_ = 0;
    std::optional<double> archHeight_;
    QMap<InsolesArchRegion, bool> ready_;
    QMap<InsolesArchRegion, QToolButton*> chips_;
    QPushButton* suggestButton_ = nullptr;
    QToolButton* clearRegionButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QLabel* regionMessage_ = nullptr;
    QButtonGroup* unitGroup_ = nullptr;
    QLabel* archHeightLabel_ = nullptr;
    QMap<InsolesArchRegion, ArchRegionRow> rows_;
    QSlider* blendSlider_ = nullptr;
    QDoubleSpinBox* blendSpin_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
};

Q_DECLARE_METATYPE(InsolesArchFillParams)
