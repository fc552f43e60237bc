#pragma once

#include <utility>
#include <vector>

#include <vtkActor.h>
#include <vtkLightKit.h>
#include <vtkRenderStepsPass.h>
#include <vtkRenderer.h>
#include <vtkSSAOPass.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

/// The user's lighting and material preferences, applied by `RenderingHandler`.
struct RenderSettings {
    int lightIntensity = 75;  ///< percent of the nominal key light (75 = 1.0)
    int fillLightRatio = 40;  ///< 0..100, more means a brighter fill
    int warmth = 50;          ///< 0..100
    int ambient = 30;         ///< percent, clay material
    int diffuse = 70;         ///< percent, clay material
    int specular = 15;        ///< percent, clay material
    int specularPower = 40;   ///< clay material, applied as at least 1
    bool ssaoEnabled = false;
    int ssaoRadius = 15;      ///< percent of the largest mesh extent
};

/// One render layer of a viewport: a renderer with its key/fill/head/back light
/// kit, its two render paths (plain render steps, or screen-space ambient
/// occlusion over them), the current settings and the list of mesh actors
/// whose material it manages.
///
/// Material styles: 0 clay (default of every imported mesh; the only style the
/// material sliders act on), 1 skin, 2 metallic. The handler does not own the
/// actors: an entry whose actor was destroyed is dropped the next time the list
/// is walked. Nothing here renders; callers render. Main thread only.
class RenderingHandler {
public:
    enum Style : int { Clay = 0, Skin = 1, Metallic = 2 };

    /// Runs initialize().
    RenderingHandler();
    ~RenderingHandler();
    RenderingHandler(const RenderingHandler&) = delete;
    RenderingHandler& operator=(const RenderingHandler&) = delete;

    /// Creates the renderer, the light kit (key 0.75, key/fill 2.5, key/head
    /// and key/back 3.0, warmth 0.55 key and 0.5 others, luminance kept,
    /// two-sided lighting), the render-steps pass and the SSAO pass (radius 25,
    /// bias 0.01, kernel 32, blur), installs the render-steps pass and the dark
    /// backdrop.
    void initialize();

    vtkRenderer* renderer() const { return renderer_; }

    /// Applies the style's colour and material (Phong) to `actor` and registers
    /// it (once, at the end of the list). Clay also takes the applied slider
    /// values. A style other than 0..2 only registers. Null does nothing.
    void setActorStyle(vtkActor* actor, int style);
    /// Stores `settings`, updates lights and clay materials, switches the SSAO
    /// pass on or off and rescales its radius.
    void applyRenderSettings(const RenderSettings& settings);
    /// The desktop-settings entry: light boost 1.1 on the dark plane, FXAA on
    /// or off (the default render path is the one VTK runs FXAA on), then
    /// `applyRenderSettings`.
    void applyViewportSettings(const RenderSettings& settings, bool dark, bool fxaa);
    /// Vertical gradient backdrop for the dark or light viewport plane.
    void setBackdrop(bool dark);
    /// Largest extent (mm) of any registered live actor with valid bounds; 0 without.
    double sceneSize();
    /// SSAO radius = base * ssaoRadius / 15 with base = 0.15 * sceneSize()
    /// (left unchanged when the base is 0).
    void updateSsaoRadius();

    // Read access for the viewport and tests.
    vtkLightKit* lightKit() const { return lightKit_; }
    vtkSSAOPass* ssaoPass() const { return ssaoPass_; }
    vtkRenderStepsPass* basicPass() const { return basicPass_; }
    bool ssaoOn() const { return ssaoOn_; }
    bool fxaa() const { return fxaa_; }
    double lightBoost() const { return lightBoost_; }
    const RenderSettings& settings() const { return settings_; }
    bool settingsApplied() const { return settingsApplied_; }
    /// Live registered actors with their styles, in list order (drops expired entries).
    std::vector<std::pair<vtkActor*, int>> registeredActors();

private:
    void updateLights();
    void updateActorMaterials();
    void registerActor(vtkActor* actor, int style);
    void dropExpired();
    void applyClaySettings(vtkActor* actor) const;
    void installRenderPath();

    vtkSmartPointer<vtkRenderer> renderer_;
    vtkSmartPointer<vtkLightKit> lightKit_;
    vtkSmartPointer<vtkSSAOPass> ssaoPass_;
    vtkSmartPointer<vtkRenderStepsPass> basicPass_;
    bool ssaoOn_ = false;
    RenderSettings settings_;
    bool settingsApplied_ = false;
    double lightBoost_ = 1.0;
    double ssaoSceneRadius_ = 0.0; ///< 0: derive from the scene size
    bool fxaa_ = false;
    std::vector<std::pair<vtkWeakPointer<vtkActor>, int>> actors_;
};
