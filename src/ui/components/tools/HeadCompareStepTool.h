#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vtkSmartPointer.h>

#include <string>

class CompareWorkspaceView;
class EventBus;
class QAction;
class QLabel;
class QMenu;
class QToolButton;
class vtkPolyData;

/// The page of the head analysis workspace's comparison step: a title row
/// with a Report menu (single scan, before/after comparison, follow-up over
/// the series) above the embedded scan comparison workspace.
///
/// The page is built lazily by ensureCompareWorkspace (the binder calls it
/// when it binds the workspace); before that every forwarding call does
/// nothing. The comparison workspace comes from CompareWorkspaceView's
/// factory: without one installed the page has its title row only.
/// Main thread only.
class HeadCompareStepTool : public QWidget {
    Q_OBJECT
public:
    explicit HeadCompareStepTool(QWidget* parent = nullptr);

    /// Builds the title row, the menu and the comparison workspace (with the
    /// bus and `key`, its own top bar hidden) once; later calls do nothing.
    void ensureCompareWorkspace(EventBus* bus, const std::string& key);
    /// Stores the theme and restyles the page; passed on to the comparison
    /// workspace when it exists. Before the build only the flag is kept.
    void setDarkMode(bool dark);
    /// Hands the current head model to the comparison as its first scan.
    void setCurrentModel(
        vtkSmartPointer<vtkPolyData> model, const QString& displayName, const QString& filePath);
    /// Loads a scan file into panel `slot`, adding panels while it does not
    /// exist and fewer than five exist; nothing for an empty path.
    void loadScanFile(int slot, const QString& filePath);
    /// Whether the comparison's first panel holds a loaded scan.
    bool hasFirstScan() const;

    /// The embedded comparison workspace; null until built (or without a factory).
    CompareWorkspaceView* compareWorkspace() const;
    bool isBuilt() const { return titleRow_ != nullptr; }
    QMenu* reportMenu() const { return reportMenu_; }
    QWidget* titleRow() const { return titleRow_; }
    bool darkMode() const { return darkMode_; }

private:
    void buildTitleRow();
    void retranslateTitleRow();
    void refreshReportMenu();
    void applyPageStyles();

    CompareWorkspaceView* compareWorkspace_ = nullptr;
    QPointer<QWidget> compareWidget_; ///< guards compareWorkspace_
    QWidget* titleRow_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QToolButton* reportButton_ = nullptr;
    QMenu* reportMenu_ = nullptr;
    QAction* singleAction_ = nullptr;
    QAction* compareAction_ = nullptr;
    QAction* followUpAction_ = nullptr;
    bool darkMode_ = false;
};
