/*
 * Writes the built shell to an STL file and turns shell and mould results into text and events for
 * the user. An export passes its checks first, then runs in the background and ends in a callback
 * that reports the outcome. Metrics are computed from the working mesh and kept in the handler
 * before they are published. The manufacturing plan only formats: it combines a mould result with
 * the handler's current design and changes no state.
 */
#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/ProductMeshSave.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/BraceShellPipeline.h"
#include "tools/scoliosis/ScoliosisJobBodies.h"

#include <QString>
#include <QStringList>

#include <vtkPolyData.h>

namespace scoliosis {

namespace {

constexpr int kExportShellPage = 7;

QString planLength(double mm)
{
    return ortivex::measure::lengthValue(mm, 1);
}

} // namespace

// An empty path returns without a status message, while a shell that is not current or a design
// with validation errors is refused with one. Both checks come before the request is built, so a
// refused export starts no write.
void ScoliosisHandler::exportBraceStl(const std::string& path)
{
    if (path.empty())
        return;
    if (!shellCurrent()) {
        publishStatus(kExportShellPage, false, trStd("scs_export_needs_shell"));
        return;
    }
    if (hasValidationErrors(validateCurrentDesign())) {
        publishStatus(kExportShellPage, false, trStd("scs_export_blocked"));
        return;
    }
    // Binary STL of the triangulated working mesh (vertices and lines are not
    // written), judged on the bytes read back before they replace the file;
    // written on a worker while the busy sign covers the window.
    ProductExportRequest request {
        path, currentMesh(), MeshFileFormat::Stl, braceProductCheck(shellDesign_.shell.wall, currentMesh())};
    // The callback holds its own copy of the path because it can run after this call has returned,
    // when the caller's string may be gone.
    const bool started = braceExport_.start(context_ ? context_->fileManager : nullptr, std::move(request),
        [this, path](const ProductExportResult& written) { finishBraceExport(path, written); });
    if (!started)
        qWarning("Brace export not started: another one is still being written");
}

// A cancelled export ends silently, with neither status nor event. Success and failure both
// publish the event, so listeners must read its written flag.
void ScoliosisHandler::finishBraceExport(const std::string& path, const ProductExportResult& written)
{
    if (written.cancelled)
        return;
    const QString shown = QString::fromStdString(path);
    QString message;
    if (written.written)
        message = Lang::tr("scs_stl_written").arg(shown);
    else if (written.refusedByCheck())
        message = Lang::tr("scs_stl_write_failed").arg(shown) + QLatin1Char('\n') + written.failure;
    else
        message = withWriteFailureReason(Lang::tr("scs_stl_write_failed").arg(shown), written.writeReason);
    publishStatus(kExportShellPage, written.written, message.toStdString());
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisExportedEvent {written.written, path, "shell"});
}

// Wall and material come from the current design, not from the mesh. finishShellJob calls this
// only after it has found the built design equal to the current one and installed the shell.
// Without a mesh the text is not published either.
void ScoliosisHandler::publishShellMetrics(const std::string& text)
{
    vtkPolyData* mesh = currentMesh();
    if (!mesh)
        return;
    shellMetrics_
        = computeBraceMetrics(mesh, design_.shell.wall, shellMaterialDensity(design_.shell.material));
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisBraceMetricsReadyEvent {shellMetrics_, text});
    publishStatus(kExportShellPage, true, text);
}

std::string ScoliosisHandler::manufacturingPlanText(const MouldResult& m) const
{
    const MouldBlock& block = design_.mouldBlock;
    // A block that does not fit wins over the rotated flag, which counts only when the mould fits.
    const char* fitKey = !m.fits ? "scs_mfg_not_fit"
        : m.fitsRotated          ? "scs_mfg_fits_rotated"
                                 : "scs_mfg_fits";
    QStringList lines;
    // The first call fills the nine lowest placeholders, the second the remaining five, so the
    // argument order must match the translated text.
    lines << Lang::tr("scs_mfg_plan_text")
                 .arg(planLength(m.sizeX), planLength(m.sizeY), planLength(m.sizeZ), planLength(m.stockX),
                     planLength(m.stockY), planLength(m.stockZ), planLength(block.width),
                     planLength(block.depth), planLength(block.height))
                 .arg(Lang::tr(fitKey), QString::number(m.layers),
                     Lang::tr(block.foam ? "scs_mfg_foam_eps" : "scs_mfg_foam_pu"), planLength(block.margin),
                     planLength(block.allowance));
    // Volumes are divided by 1000 to turn cubic centimetres into litres: 42500 becomes 42.5.
    if (m.mould)
        lines << Lang::tr("scs_mfg_plan_volume")
                     .arg(QString::fromStdString(formatFixed1(m.mouldVolumeCm3 / 1000.0)),
                         QString::fromStdString(formatFixed1(m.stockVolumeCm3 / 1000.0)),
                         QString::fromStdString(formatFixed1(m.wastePercent)),
                         QString::fromStdString(formatFixed1(m.foamMassKg)),
                         Lang::tr(m.watertight ? "scs_mfg_watertight" : "scs_mfg_not_watertight"));
    if (m.thermoformable)
        lines << Lang::tr("scs_mfg_plan_sheet")
                     .arg(planLength(m.sheetThickness), planLength(m.sheetWidth), planLength(m.sheetLength),
                         QString::number(m.ovenMinC), QString::number(m.ovenMaxC),
                         QString::number(m.heatMinutes), planLength(design_.shell.wall));
    else
        lines << Lang::tr("scs_mfg_not_thermoformable");
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace scoliosis
