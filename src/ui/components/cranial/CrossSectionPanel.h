#pragma once

#include <QWidget>

class QLabel;

/// The helmet target panel of the head socket design workspace's "Cranial"
/// step, where the helmet target is designed on cross-sections of the head.
///
/// So far a titled card; the cross-section views and target controls come
/// with the helmet design panels. Main thread only.
class CrossSectionPanel : public QWidget {
    Q_OBJECT
public:
    explicit CrossSectionPanel(QWidget* parent = nullptr);

    /// Stores the mode and restyles the panel when it changed.
    void setDarkMode(bool enabled);
    bool darkMode() const { return m_darkMode; }

private:
    void applyStyle();
    void retranslate();

    QLabel* m_title = nullptr;
    bool m_darkMode = false;
};
