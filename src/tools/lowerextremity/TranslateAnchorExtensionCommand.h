#pragma once

#include "core/ICommand.h"

#include <string>

class AnchorExtensionHandler;

/// Records an arrow drag of the placed anchor: execute and redo move the
/// anchor centre to (toX, toY), undo back to (fromX, fromY); the handler
/// rebuilds the preview each time. Millimetres in model x and y. The handler
/// is not owned; without it nothing happens. Main thread only.
class TranslateAnchorExtensionCommand : public ICommand {
public:
    TranslateAnchorExtensionCommand(AnchorExtensionHandler* handler, double fromX, double fromY, double toX,
                                    double toY);
    ~TranslateAnchorExtensionCommand() override = default;

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "TRANSLATE_ANCHOR_EXTENSION"; }

private:
    AnchorExtensionHandler* handler;
    double fromX, fromY;
    double toX, toY;
};
