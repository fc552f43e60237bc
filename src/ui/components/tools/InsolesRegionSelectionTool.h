#pragma once

#include <QWidget>

#include <string>

class QPushButton;
class QRadioButton;

/// The insole region selection panel: one of three plantar regions (first
/// metatarsal, fifth metatarsal, heel) and Apply Selection / Invert. Nothing is
/// shown back to it. Main thread only.
class InsolesRegionSelectionTool : public QWidget {
    Q_OBJECT
public:
    explicit InsolesRegionSelectionTool(QWidget* parent = nullptr);

signals:
    /// A region became checked: "firstMetatarsal", "fifthMetatarsal" or "heel".
    void regionSelected(std::string regionId);
    void applySelectionRequested();
    void reverseSelectionRequested();

private:
    void setupUi();
    void setupConnections();

    QRadioButton* firstMetatarsal_ = nullptr;
    QRadioButton* fifthMetatarsal_ = nullptr;
    QRadioButton* heel_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* invertButton_ = nullptr;
};
