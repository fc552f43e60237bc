#pragma once

#include <QWidget>

class QPushButton;
class SmoothingComponent;

/// The small button panels of the alignment, export, VTP export and region
/// selection pages. They announce requests through signals; the binders
/// connect them and call the setters. Main thread only.

/// The alignment page's panel: activate the align tool, flip the model end
/// for end, apply the alignment.
class AlignTool : public QWidget {
    Q_OBJECT
public:
    explicit AlignTool(QWidget* parent = nullptr);

    /// "Align Tool Active" on the activate button while the align tool is the active tool.
    void setAlignActive(bool active);

    QPushButton* activateButton = nullptr;
    QPushButton* flipButton = nullptr;
    QPushButton* applyButton = nullptr;

signals:
    void alignActivateRequested();
    void applyAlignRequested();
    void alignFlipRequested();

private:
    void setupUi();
    void setupConnections();
};

/// The export page's panel: smoothing before export, the model file and (for
/// the head socket analyses, shown by the binder) the PDF report.
class ExportTool : public QWidget {
    Q_OBJECT
public:
    explicit ExportTool(QWidget* parent = nullptr);

    SmoothingComponent* smoothing = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* pdfButton = nullptr; ///< hidden until the binder shows it

signals:
    void exportFileRequested();
    void exportPdfRequested(bool includeComparison);

private:
    void setupUi();
    void setupConnections();
};

/// The selection workspace's VTP export page.
class ExportVTPTool : public QWidget {
    Q_OBJECT
public:
    explicit ExportVTPTool(QWidget* parent = nullptr);

    QPushButton* exportButton = nullptr;

signals:
    void exportFileRequested();

private:
    void setupUi();
    void setupConnections();
};

/// The region selection page. Its button starts nothing yet: what it should
/// start (the region selection of the region cutting tools) is still open.
class RegionSelectionTool : public QWidget {
    Q_OBJECT
public:
    explicit RegionSelectionTool(QWidget* parent = nullptr);

    QPushButton* enableButton = nullptr;

signals:
    /// Declared for the export binders' common shape; nothing emits it.
    void exportFileRequested();

private:
    void setupUi();
};
