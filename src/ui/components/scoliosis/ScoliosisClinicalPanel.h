#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace scoliosis::ui {

/// The scoliosis workspace's clinical panel beside the 3D view: one page per
/// scoliosis step.
///
/// So far each page is a titled card; the clinical contents (visit trends,
/// brace map, torso guide, visit list) come with the scoliosis panels.
/// Main thread only.
class ScoliosisClinicalPanel : public QWidget {
    Q_OBJECT
public:
    explicit ScoliosisClinicalPanel(QWidget* parent = nullptr);

    /// Shows the page of `index` when it exists and stores the index.
    void setCurrentStep(int index);
    int currentStep() const { return m_currentStep; }
    /// Stores the mode and restyles the panel.
    void setDarkMode(bool enabled);
    bool darkMode() const { return m_darkMode; }

private:
    void applyStyle();
    void retranslate();

    QStackedWidget* m_pages = nullptr;
    int m_currentStep = 0;
    bool m_darkMode = false;
};

} // namespace scoliosis::ui
