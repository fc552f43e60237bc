#pragma once

#include "core/ICommand.h"
#include "tools/rings/ConstrictionCommand.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class IMeshModule;
class Mesh;
namespace ortivex {
class ISceneView;
}

/// Places constriction rings as one undoable step: a ring at the clicked
/// point and, for a group, four more at the model points closest to 30, 60,
/// 100 and 120 mm below it. Each new ring gets the next free number, its tube
/// is shown and a label is announced (RingAttachmentRequestedEvent).
///
/// Undo and redo replace the ring table by the snapshot taken before or after
/// execute (the numbers as execute left them), with fresh labels, and ask the
/// ring tool to republish its ring list (RingUiStateRequestedEvent).
///
/// The view and the scene module are not owned and must outlive the command.
/// Main thread only.
class RingCommand : public ICommand {
public:
    RingCommand(ortivex::ISceneView* sceneView, IMeshModule* meshModule,
        std::optional<std::array<double, 3>> clickPoint, double tubeRadius, bool placeGroup);
    ~RingCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;

    ConstrictionCommand::RingStateSnapshot captureRingSnapshot() const;

    /// The point of `mesh` closest to `point` shifted down by `offset` mm;
    /// empty without a mesh with cells.
    static std::optional<std::array<double, 3>> closestSurfacePoint(
        Mesh* mesh, const std::array<double, 3>& point, double offset);

    ortivex::ISceneView* sceneView;
    IMeshModule* meshModule;
    std::optional<std::array<double, 3>> clickPoint;
    double tubeRadius = 2.0;
    bool placeGroup = false;
    std::vector<double> groupOffsets {30.0, 60.0, 100.0, 120.0};
    ConstrictionCommand::RingStateSnapshot before;
    ConstrictionCommand::RingStateSnapshot after;
    bool executed = false;

private:
    void addRingAt(const std::array<double, 3>& point);
    void restoreSnapshot(const ConstrictionCommand::RingStateSnapshot& snapshot);
};

namespace rings {

/// Creates a ring label ("RingLabel_<number>") showing `text`, pointing at
/// `anchor`, and announces it for ring `number` (RingAttachmentRequestedEvent).
/// The ring handler keeps it with the ring's tube; a label nobody takes is
/// released here and its caption leaves the view.
void announceRingLabel(int number, const std::string& text, const std::array<double, 3>& anchor);

/// Centre of the ring's tube actor; the mean of its points when it has none.
std::array<double, 3> ringCentre(const Ring& ring);

} // namespace rings
