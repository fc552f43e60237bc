#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ProductExporter;
class vtkPolyData;
template <class T> class vtkSmartPointer;

struct GlobalContext;

/// Published on the workspace bus after a quick save wrote the scan.
struct MeshQuickSavedEvent {
    QString filePath; ///< the file that was written
};

/// Save and Save As for the workspace's main mesh ("default"): the first Save
/// asks for a file name (ortivex::ui::saveMeshDialog), later Saves write to
/// the same file without asking, Save As always asks. The format follows the
/// file's suffix (saveMeshByExtension). Loading another scan forgets the file,
/// so a new scan never overwrites the previous scan's file.
///
/// A save counts as done only when the writer reported success and the file
/// exists; otherwise a warning is shown (through the dialog provider) and the
/// file is forgotten, so the next Save asks again.
/// The file is written on a worker under the busy sign when the context has
/// a main-thread dispatcher (at once inside the request otherwise); a Save
/// while one is being written is ignored.
/// In a device design workspace (setScanOnly) Save writes the scan the
/// design is built on, never the device: a device leaves the program only
/// through its export gate.
/// Threading: main thread only.
class MeshQuickSaveService : public QObject {
    Q_OBJECT
public:
    /// With a context (not owned, must outlive the service): subscribes to
    /// MeshQuickSaveRequestedEvent on its bus (workspace lifetime) and follows
    /// its FileManager's fileLoaded. With a null context the service is inert.
    MeshQuickSaveService(GlobalContext* context, QObject* parent = nullptr);
    ~MeshQuickSaveService() override;

    /// Saves the "default" mesh; `saveAs` always asks for the file name.
    /// Nothing happens without a context, without a "default" mesh (or its
    /// polydata) or when the dialog is cancelled.
    void handleSaveRequest(bool saveAs);

    /// From now on Save writes what `scan` answers (the scan the design is
    /// built on) instead of the "default" mesh; when it answers null, Save
    /// writes the "default" mesh only while that has no wall, and otherwise
    /// writes nothing and says that the device is exported through its gate.
    void setScanOnly(std::function<vtkSmartPointer<vtkPolyData>()> scan);

    /// The remembered file; empty when the next Save asks.
    QString quickSavePath() const { return m_quickSavePath; }

private:
    GlobalContext* m_context = nullptr;
    QString m_quickSavePath;
    std::unique_ptr<ProductExporter> m_exporter;
    std::function<vtkSmartPointer<vtkPolyData>()> m_scanOnly;
};
