/*
 * Sets up a VTK renderer with its lights and render passes, and keeps the materials of registered
 * actors in line with the render settings. Settings come in through applyViewportSettings() or
 * applyRenderSettings(), which pass them on to lights, clay actors, render path and ambient
 * occlusion radius. Actors enter the list through setActorStyle(), and entries whose pointer has
 * gone null are dropped before the list is used.
 */
#include "viewport/RenderingHandler.h"

#include <algorithm>

#include <vtkActor.h>
#include <vtkLightKit.h>
#include <vtkProperty.h>
#include <vtkRenderStepsPass.h>
#include <vtkRenderer.h>
#include <vtkSSAOPass.h>

namespace {

struct Material {
    double colour[3];
    double ambient, diffuse, specular, specularPower;
};

// Indexed directly by style, so the rows must keep the order of the style constants. Once settings
// have been applied, only the colour of the clay row still counts; applyClaySettings() replaces
// the rest.
constexpr Material kStyles[3] = {
    {{0.78, 0.76, 0.74}, 0.3, 0.7, 0.15, 40.0},  // clay
    {{0.92, 0.82, 0.76}, 0.35, 0.65, 0.1, 30.0}, // skin
    {{0.85, 0.85, 0.88}, 0.2, 0.5, 0.5, 80.0},   // metallic
};

} // namespace

RenderingHandler::RenderingHandler() { initialize(); }

RenderingHandler::~RenderingHandler() = default;

void RenderingHandler::initialize()
{
    renderer_ = vtkSmartPointer<vtkRenderer>::New();

    renderer_->RemoveAllLights();
    lightKit_ = vtkSmartPointer<vtkLightKit>::New();
    lightKit_->SetKeyLightIntensity(0.75);
    lightKit_->SetKeyToFillRatio(2.5);
    lightKit_->SetKeyToHeadRatio(3.0);
    lightKit_->SetKeyToBackRatio(3.0);
    lightKit_->SetKeyLightWarmth(0.55);
    lightKit_->SetFillLightWarmth(0.5);
    lightKit_->SetHeadLightWarmth(0.5);
    lightKit_->SetBackLightWarmth(0.5);
    lightKit_->MaintainLuminanceOn();
    lightKit_->AddLightsToRenderer(renderer_);
    renderer_->TwoSidedLightingOn();

    basicPass_ = vtkSmartPointer<vtkRenderStepsPass>::New();
    ssaoPass_ = vtkSmartPointer<vtkSSAOPass>::New();
    // The occlusion pass draws the scene through the basic pass, so that one must exist first.
    ssaoPass_->SetDelegatePass(basicPass_);
    ssaoPass_->SetRadius(25.0);
    ssaoPass_->SetBias(0.01);
    ssaoPass_->SetKernelSize(32);
    ssaoPass_->BlurOn();

    renderer_->SetPass(basicPass_);
    // Must match the pass just installed, because applyRenderSettings() switches only when this
    // flag differs from the setting.
    ssaoOn_ = false;
    setBackdrop(true);
}

void RenderingHandler::setBackdrop(bool dark)
{
    if (!renderer_)
        return;
    if (dark) {
        // VTK blends from the first colour at the bottom to the second at the top.
        renderer_->SetBackground(0.18, 0.19, 0.22);
        renderer_->SetBackground2(0.32, 0.34, 0.38);
    } else {
        renderer_->SetBackground(0.88, 0.90, 0.93);
        renderer_->SetBackground2(0.96, 0.97, 0.99);
    }
    renderer_->GradientBackgroundOn();
}

void RenderingHandler::updateLights()
{
    if (!lightKit_)
        return;
    // A setting of 75 gives intensity 1.0, or 1.1 with the dark boost; negative settings end at 0.
    lightKit_->SetKeyLightIntensity(std::max(settings_.lightIntensity / 75.0, 0.0) * lightBoost_);
    // A higher setting lowers the key-to-fill ratio and so brightens the fill light: 0 gives 3.3,
    // 40 gives 2.5 and 100 gives 1.3.
    lightKit_->SetKeyToFillRatio((100 - settings_.fillLightRatio) * 0.02 + 1.3);
    // Maps 0 to 100 onto 0.4 to 0.6, with 50 at 0.5, VTK's neutral white. The key light stays
    // slightly warmer than the others.
    const double w = settings_.warmth * 0.2 / 100.0 + 0.4;
    lightKit_->SetKeyLightWarmth(w + 0.05);
    lightKit_->SetFillLightWarmth(w);
    lightKit_->SetBackLightWarmth(w);
    lightKit_->SetHeadLightWarmth(w);
}

void RenderingHandler::installRenderPath()
{
    if (!renderer_)
        return;
    // Ambient occlusion takes precedence over FXAA when both are on.
    if (ssaoOn_ && ssaoPass_)
        renderer_->SetPass(ssaoPass_);
    else if (fxaa_)
        renderer_->SetPass(nullptr); // VTK runs FXAA only on the default path
    else
        renderer_->SetPass(basicPass_);
}

void RenderingHandler::applyViewportSettings(const RenderSettings& settings, bool dark, bool fxaa)
{
    lightBoost_ = dark ? 1.1 : 1.0;
    updateLights();
    if (fxaa != fxaa_) {
        fxaa_ = fxaa;
        if (renderer_)
            renderer_->SetUseFXAA(fxaa);
        // Still uses the old ssaoOn_; if the new settings change it, applyRenderSettings()
        // installs the path again.
        installRenderPath();
    }
    applyRenderSettings(settings);
}

void RenderingHandler::applyRenderSettings(const RenderSettings& settings)
{
    settings_ = settings;
    // Set before updateActorMaterials(), which does nothing without it.
    settingsApplied_ = true;
    updateLights();
    updateActorMaterials();
    if (settings.ssaoEnabled != ssaoOn_) {
        ssaoOn_ = settings.ssaoEnabled;
        installRenderPath();
    }
    updateSsaoRadius();
}

void RenderingHandler::applyClaySettings(vtkActor* actor) const
{
    vtkProperty* property = actor->GetProperty();
    // Settings are percentages, so 30 becomes 0.3; the specular power is used as is but kept at 1
    // or more.
    property->SetAmbient(settings_.ambient / 100.0);
    property->SetDiffuse(settings_.diffuse / 100.0);
    property->SetSpecular(settings_.specular / 100.0);
    property->SetSpecularPower(std::max(settings_.specularPower, 1));
}

void RenderingHandler::dropExpired()
{
    std::erase_if(actors_, [](const auto& entry) { return !entry.first; });
}

void RenderingHandler::updateActorMaterials()
{
    dropExpired();
    if (!settingsApplied_)
        return;
    for (const auto& [actor, style] : actors_) {
        if (style == Clay)
            applyClaySettings(actor);
    }
}

void RenderingHandler::registerActor(vtkActor* actor, int style)
{
    // Removes an older entry for the same actor, so each one is listed once with its latest style.
    std::erase_if(actors_, [actor](const auto& entry) { return !entry.first || entry.first == actor; });
    actors_.emplace_back(actor, style);
}

void RenderingHandler::setActorStyle(vtkActor* actor, int style)
{
    if (!actor)
        return;
    vtkProperty* property = actor->GetProperty();
    property->SetInterpolationToPhong();
    // A style outside the table keeps the actor's colour and material, but the actor is still
    // registered and counts towards the scene size.
    if (style >= Clay && style <= Metallic) {
        const Material& m = kStyles[style];
        property->SetColor(m.colour[0], m.colour[1], m.colour[2]);
        property->SetAmbient(m.ambient);
        property->SetDiffuse(m.diffuse);
        property->SetSpecular(m.specular);
        property->SetSpecularPower(m.specularPower);
    }
    registerActor(actor, style);
    if (style == Clay && settingsApplied_)
        applyClaySettings(actor);
    updateSsaoRadius();
}

double RenderingHandler::sceneSize()
{
    dropExpired();
    double size = 0.0;
    for (const auto& entry : actors_) {
        const double* b = entry.first->GetBounds();
        // VTK marks empty bounds with a minimum above the maximum; such actors are skipped.
        if (!b || b[0] > b[1])
            continue;
        // Takes the longest side of any single actor, not of the whole scene: two 100-wide actors
        // far apart still give 100.
        size = std::max({size, b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    }
    return size;
}

void RenderingHandler::updateSsaoRadius()
{
    if (!ssaoPass_)
        return;
    // An explicit scene radius wins over the estimate. With a size of 200 the base is 30, so a
    // setting of 15 gives radius 30 and a setting of 30 gives 60. With no size known, the current
    // radius stays.
    const double base = ssaoSceneRadius_ > 0.0 ? ssaoSceneRadius_ : 0.15 * sceneSize();
    if (base <= 0.0)
        return;
    const double r = settingsApplied_ ? settings_.ssaoRadius : 15.0;
    ssaoPass_->SetRadius(base * r / 15.0);
}

std::vector<std::pair<vtkActor*, int>> RenderingHandler::registeredActors()
{
    dropExpired();
    std::vector<std::pair<vtkActor*, int>> out;
    out.reserve(actors_.size());
    // Hands out raw pointers that do not keep the actors alive.
    for (const auto& [actor, style] : actors_)
        out.emplace_back(actor.Get(), style);
    return out;
}
