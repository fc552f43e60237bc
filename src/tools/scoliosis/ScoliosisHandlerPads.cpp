#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/DesignFiles.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <QString>

namespace scoliosis {

namespace {

// The panel page of the maps and trim lines, where pads are placed.
constexpr int kPadPlacementPage = 4;
// The panel page of the design and its templates.
constexpr int kTemplateSavePage = 3;

} // namespace

void ScoliosisHandler::requestPadPlacement(int padIndex)
{
    if (padIndex < 0 || padIndex >= static_cast<int>(design_.pads.size()))
        return;
    if (!rectifiedReady()) {
        publishStatus(kPadPlacementPage, false, trStd("scs_design_first"));
        return;
    }
    activeLandmark_ = -1;
    activePad_ = padIndex;
    publishStatus(kPadPlacementPage, true, trStd("scs_pad_place_prompt"));
}

void ScoliosisHandler::placePad(const Vec3& point)
{
    // One click per request, whatever it leads to.
    const int index = activePad_;
    activePad_ = -1;
    if (index < 0 || index >= static_cast<int>(design_.pads.size())
        || index >= static_cast<int>(padHeights_.size()))
        return;
    BraceDesign edited = design_;
    BracePad& pad = edited.pads[static_cast<std::size_t>(index)];
    pad.angle = wrapAngleDeg(profileAngleAt(rectified_.profile, point));
    // Keeps the anchor and level: only the offset moves the computed height
    // of the last mould job onto the clicked one.
    pad.offsetZ += point[2] - padHeights_[static_cast<std::size_t>(index)];
    // A refused edit has said why in its own status; no success after it.
    if (!editDesign(edited, true))
        return;
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisPadSelectedEvent {index});
    publishStatus(kPadPlacementPage, true, trStd("scs_pad_placed"));
}

void ScoliosisHandler::saveTemplate(const std::string& name)
{
    if (!design_.valid || !analysisReady_) {
        publishStatus(kTemplateSavePage, false, trStd("scs_template_needs_design"));
        return;
    }
    // Stored as for curves convex to the right (the mirroring is its own
    // inverse); the automatic design mirrors it again for the patient it
    // loads the template for, so the pads keep their sides to the curves.
    const BraceDesign stored = adaptDesignToCurves(design_, curves_);
    const QString templateName = QString::fromStdString(name);
    QString error;
    if (!saveUserTemplate(templateName, stored, &error)) {
        publishStatus(
            kTemplateSavePage, false, Lang::tr("scs_template_save_failed").arg(error).toStdString());
        return;
    }
    publishTemplateList();
    publishStatus(kTemplateSavePage, true,
        Lang::tr("scs_template_saved").arg(sanitizeTemplateName(templateName)).toStdString());
}

void ScoliosisHandler::deleteTemplate(const std::string& name)
{
    deleteUserTemplate(QString::fromStdString(name));
    publishTemplateList();
}

} // namespace scoliosis
