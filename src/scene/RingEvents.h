#pragma once

#include <memory>
#include <string>

class Attachment;

/// Asks the ring label overlay to show `text` in the label named `labelId`.
/// Published by the ring handler (label refresh) and the constriction command.
struct LabelTextChangeRequestedEvent {
    std::string labelId; ///< "RingLabel_" followed by the ring id in decimal
    std::string text;    ///< UTF-8, lines separated by "\n"
};

/// Asks the label named `labelId` to draw its text in colour (r, g, b), 0..1.
/// Published by the ring tool when it colours a ring.
struct LabelColorChangeRequestedEvent {
    std::string labelId;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

/// Asks the ring handler to attach an object (a ring label) to the visual of
/// ring `ringId`; published by the ring tool when it creates a label.
struct RingAttachmentRequestedEvent {
    int ringId = -1;
    int attachmentId = -1; ///< the ring tool sets it to the ring number; not read by the handler
    std::shared_ptr<Attachment> attachment;
};

/// The ring panel set a new constriction percentage for the selected ring.
struct RingConstrictionValueChangedEvent {
    double percent = 0.0; ///< constriction in percent
};
