#pragma once

#include "ui/components/tools/CompareWorkspaceView.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace testsupport {

/// A comparison workspace that records what the head comparison step asks
/// of it; its scan count is set by the test.
class FakeCompareWorkspace : public QWidget, public CompareWorkspaceView {
public:
    using QWidget::QWidget;

    int scans = 0;
    bool dark = false;
    bool toolbar = true;
    std::vector<std::pair<int, QString>> loads;
    std::vector<QString> exports; ///< "single", "compare", "followup"
    CranialImagesProvider photosProvider;
    MeshAdoptionHook adopter;
    ToolSessionHandler toolSessionHandler;

    QWidget* widget() override { return this; }
    void setDarkMode(bool d) override { dark = d; }
    void setHeaderVisible(bool visible) override { toolbar = visible; }
    int loadedScanCount() const override { return scans; }
    void adoptMainFlowScan(vtkSmartPointer<vtkPolyData>, const QString& name, const QString&) override
    {
        loads.push_back({0, name});
    }
    void loadScanFile(int slot, const QString& path) override { loads.push_back({slot, path}); }
    bool hasFirstScan() const override
    {
        for (const auto& load : loads)
            if (load.first == 0)
                return true;
        return false;
    }
    void onExportSinglePdf() override { exports.push_back(QStringLiteral("single")); }
    void onExportComparePdf() override { exports.push_back(QStringLiteral("compare")); }
    void onExportLongitudinalPdf() override { exports.push_back(QStringLiteral("followup")); }
    void setCranialImagesProvider(CranialImagesProvider p) override { photosProvider = std::move(p); }
    void setMeshAdoptionHook(MeshAdoptionHook a) override { adopter = std::move(a); }
    void setToolSessionHandler(ToolSessionHandler h) override { toolSessionHandler = std::move(h); }
    bool hasWaitingSlot() const override { return false; }
    void attachMainFlowMesh(vtkSmartPointer<vtkPolyData>) override { }
    bool isShowingMesh(vtkPolyData*) const override { return false; }
};

/// Installs a factory of FakeCompareWorkspace for the guard's lifetime and
/// keeps the workspaces it made.
class ScopedFakeCompareFactory {
public:
    ScopedFakeCompareFactory()
        : previous_(
            CompareWorkspaceView::setFactory([this](EventBus*, const std::string& key, QWidget* parent) {
                keys.push_back(key);
                made.push_back(new FakeCompareWorkspace(parent));
                return made.back();
            }))
    {
    }
    ~ScopedFakeCompareFactory() { CompareWorkspaceView::setFactory(std::move(previous_)); }
    ScopedFakeCompareFactory(const ScopedFakeCompareFactory&) = delete;
    ScopedFakeCompareFactory& operator=(const ScopedFakeCompareFactory&) = delete;

    std::vector<FakeCompareWorkspace*> made;
    std::vector<std::string> keys;

private:
    CompareWorkspaceView::Factory previous_;
};

} // namespace testsupport
