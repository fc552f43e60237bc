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

/// Asks the ring handler to attach an object (a ring label) to the visual of
/// ring `ringId`; published by the ring tool when it creates a label.
struct RingAttachmentRequestedEvent {
    int ringId = -1;
    std::shared_ptr<Attachment> attachment;
};

/// The ring panel set a new constriction percentage for the selected ring.
struct RingConstrictionValueChangedEvent {
    double percent = 0.0; ///< constriction in percent
};
