#pragma once

#include <QString>
#include <QWidget>

#include <array>

/// The head comparison step: two scan slots compared side by side.
///
/// So far a thin panel that records which scan file each slot holds; the
/// comparison views come with the panel's full layout. Main thread only.
class HeadCompareStepTool : public QWidget {
    Q_OBJECT
public:
    explicit HeadCompareStepTool(QWidget* parent = nullptr);

    /// Whether the first slot holds a scan.
    bool hasFirstScan() const { return !slots_[0].isEmpty(); }
    /// Loads the scan file at `path` into slot 0 or 1; other slots are ignored.
    void loadScanFile(int slot, const QString& path);
    /// The file of a slot (empty when none).
    QString scanFile(int slot) const;
    void setDarkMode(bool enabled) { darkMode_ = enabled; }

private:
    std::array<QString, 2> slots_;
    bool darkMode_ = false;
};
