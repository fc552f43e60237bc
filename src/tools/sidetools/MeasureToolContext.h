#pragma once

class CommandManager;
class CustomInteractorStyle;
class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class VtkWidget;
class vtkPolyData;
class vtkRenderWindow;
class vtkRenderer;

/// Services of the measurement side tools; not owned, any may be null. Built
/// by the tool container and outliving the tools. Each tool uses the ones it
/// needs (the angle and volume tools no commands, only the perimeter ring tool
/// the dispatcher).
struct MeasureToolContext {
    VtkWidget* viewport = nullptr;
    IMeshModule* meshModule = nullptr;
    EventBus* eventBus = nullptr;
    CommandManager* commandManager = nullptr;
    IMainThreadDispatcher* dispatcher = nullptr;
    /// Used in place of the viewport's when set (hosts without a viewport
    /// widget); normally null.
    vtkRenderer* renderer = nullptr;
    vtkRenderWindow* renderWindow = nullptr;
    CustomInteractorStyle* interactorStyle = nullptr;

    /// The scene renderer, or null.
    vtkRenderer* sceneRenderer() const;
    /// The viewport's render window, or null.
    vtkRenderWindow* window() const;
    /// The viewport's interactor style, or null.
    CustomInteractorStyle* style() const;
    /// The polydata of the scene mesh "default", or null.
    vtkPolyData* defaultPolyData() const;
};
