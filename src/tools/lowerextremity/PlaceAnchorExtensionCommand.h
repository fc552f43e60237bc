#pragma once

#include "core/ICommand.h"

#include <string>

class AnchorExtensionHandler;

/// Shows the anchor preview when the anchor extension is activated on a
/// loaded scan: execute and redo rebuild the preview at the handler's stored
/// centre, size and offset; undo removes it. Holds no geometry, so a redo
/// after the user changed the size shows the new size. The handler is not
/// owned; without it nothing happens. Main thread only.
class PlaceAnchorExtensionCommand : public ICommand {
public:
    explicit PlaceAnchorExtensionCommand(AnchorExtensionHandler* handler);
    ~PlaceAnchorExtensionCommand() override = default;

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "PLACE_ANCHOR_EXTENSION"; }

private:
    AnchorExtensionHandler* handler;
};
