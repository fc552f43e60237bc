#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <vtkCaptionActor2D.h>
#include <vtkSmartPointer.h>

#include "scene/Attachment.h"

class EventBus;

/// A short text drawn beside a scene object (the number, perimeter and
/// constriction of a ring). The label shows its caption on the viewport's
/// overlay from construction (PropAddRequestedEvent) to destruction
/// (PropRemoveRequestedEvent). Once subscribed it follows
/// LabelColorChangeRequestedEvent and LabelTextChangeRequestedEvent addressed
/// to its whole name (case included); events for other names are ignored.
///
/// Owned by the mesh it is attached to (Mesh::attachments). Main thread only.
class Label : public Attachment {
public:
    /// Builds the caption (text, no border or leader, fixed 15 pt bold centred
    /// text in (0.1, 0.4, 1.0) with a shadow) and asks the viewport to show it.
    Label(std::string text, std::string name);
    ~Label() override;

    /// Subscribes the colour and text requests, with workspace lifetime, on
    /// the process-wide bus; nothing when already subscribed or without a bus.
    void subscribeEvents() override;
    void update() override { }
    vtkProp* getProp() const override;

    /// Where the caption points to, in world millimetres.
    void setAttachmentPoint(const std::array<double, 3>& point);

    const std::string& text() const { return text_; }
    bool subscribed() const { return bus_ != nullptr; }
    vtkCaptionActor2D* caption() const { return caption_; }

private:
    void setText(std::string text);

    vtkSmartPointer<vtkCaptionActor2D> caption_;
    std::string text_;
    std::shared_ptr<EventBus> bus_; ///< set when subscribed
    std::uint64_t colourSubscription_ = 0;
    std::uint64_t textSubscription_ = 0;
};
