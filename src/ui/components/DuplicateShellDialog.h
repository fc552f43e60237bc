#pragma once

#include <QDialog>

#include <vtkActor.h>
#include <vtkSmartPointer.h>

#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class vtkPolyData;

namespace mesh {
struct ShellAnalysis;
}

/// Offers the repair of a scan with several surface shells (duplicate or
/// nested copies, loose fragments): lists every shell with a bar of its share
/// of the faces and offers keeping the largest shell, removing the enclosed
/// shells, or continuing without repair. Stays on top without blocking, so the
/// user can turn the scan (its shells coloured by buildShellPreviewActors)
/// before deciding; deletes itself when closed, so the caller reads choice()
/// in its `finished` handler. Main thread only.
class DuplicateShellDialog : public QDialog {
    Q_OBJECT
public:
    enum Choice { None = 0, Skip = 1, KeepLargest = 2, RemoveEnclosed = 3 };

    explicit DuplicateShellDialog(const mesh::ShellAnalysis& result, QWidget* parent = nullptr);

    Choice choice() const { return chosen; }

    /// The tutorial's demonstration on a sample result: strategies fixed, no
    /// skip button, and "Got it" closes it with choice None (no repair).
    static DuplicateShellDialog* createDemo(QWidget* parent);

    /// One actor per shell that has cells, in the shells' order: the largest
    /// green and slightly transparent, enclosed shells red, others yellow,
    /// darker with each further shell. Empty for a null mesh or no shells.
    static std::vector<vtkSmartPointer<vtkActor>> buildShellPreviewActors(vtkPolyData* mesh,
                                                                          const mesh::ShellAnalysis& result);

private slots:
    void onApplyClicked();
    void onSkipClicked();

private:
    Choice chosen = None;
    QRadioButton* keepLargestButton = nullptr;
    QRadioButton* removeEnclosedButton = nullptr;
    QPushButton* applyButton = nullptr;
    QPushButton* skipButton = nullptr;
    QLabel* descriptionLabel = nullptr;
};
