/*
 * Shows a text caption by way of the event bus rather than a renderer: the constructor publishes a
 * request to add the prop, the destructor one to remove it. In between, subscribeEvents() links
 * the label to colour and text requests, which its handlers accept when the event's label id
 * equals its name.
 */
#include "scene/Label.h"

#include "core/EventBus.h"
#include "scene/RingEvents.h"
#include "scene/SceneEvents.h"

#include <vtkCaptionActor2D.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <utility>

Label::Label(std::string text, std::string name)
    : Attachment(name)
    , caption_(vtkSmartPointer<vtkCaptionActor2D>::New())
    , text_(std::move(text))
{
    caption_->SetCaption(text_.c_str());
    caption_->BorderOff();
    caption_->LeaderOff();
    caption_->SetPadding(0);
    // Keeps the font at the size set below instead of scaling it to the caption's box.
    if (vtkTextActor* actor = caption_->GetTextActor())
        actor->SetTextScaleModeToNone();
    vtkTextProperty* property = caption_->GetCaptionTextProperty();
    property->SetFontSize(15);
    property->SetColor(0.1, 0.4, 1.0);
    property->BoldOn();
    property->ShadowOn();
    property->SetJustificationToCentered();
    if (auto bus = EventBus::GetInstance())
        bus->publish(PropAddRequestedEvent {caption_});
}

Label::~Label()
{
    // The handlers capture this, so they must be gone before the members they use are destroyed.
    if (bus_) {
        bus_->unsubscribe(colourSubscription_);
        bus_->unsubscribe(textSubscription_);
    }
    // The caption leaves the view even when the bus is gone by now.
    if (auto bus = EventBus::GetInstance())
        bus->publish(PropRemoveRequestedEvent {caption_});
}

void Label::subscribeEvents()
{
    // A second subscription would overwrite the stored ids, and the first pair could no longer be
    // unsubscribed.
    if (bus_)
        return;
    auto bus = EventBus::TryGetInstance();
    if (!bus)
        return;
    bus_ = bus;
    colourSubscription_
        = bus->subscribe<LabelColorChangeRequestedEvent>([this](LabelColorChangeRequestedEvent& e) {
              if (e.labelId == getName())
                  caption_->GetCaptionTextProperty()->SetColor(e.r, e.g, e.b);
          });
    textSubscription_
        = bus->subscribe<LabelTextChangeRequestedEvent>([this](LabelTextChangeRequestedEvent& e) {
              if (e.labelId == getName())
                  setText(e.text);
          });
}

vtkProp* Label::getProp() const
{
    return caption_;
}

void Label::setAttachmentPoint(const std::array<double, 3>& point)
{
    caption_->SetAttachmentPoint(point[0], point[1], point[2]);
}

void Label::setText(std::string text)
{
    text_ = std::move(text);
    caption_->SetCaption(text_.c_str());
}
