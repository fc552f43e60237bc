#pragma once

#include <string>
#include <utility>

class vtkProp;

/// An object attached to a scene `Mesh` (for example the text label beside a
/// constriction ring). The mesh owns its attachments through shared pointers
/// (`Mesh::attachments`) and releases them with itself; a copy of a mesh starts
/// without attachments.
///
/// Threading: main thread only, like every scene object.
class Attachment {
public:
    explicit Attachment(std::string name) : name_(std::move(name)) {}
    virtual ~Attachment() = default;

    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    /// Hook for the attachment to follow its mesh; kinds without such work do nothing.
    virtual void update() = 0;

    /// Called right after the attachment was appended to a mesh's attachments;
    /// the place to start listening for the attachment's own bus events.
    virtual void subscribeEvents() {}

    /// The prop drawn for the attachment (not owned by the caller; may be null).
    virtual vtkProp* getProp() const = 0;

    /// The attachment's name as given at construction (ring labels: "RingLabel_<n>").
    virtual std::string getName() const { return name_; }

private:
    std::string name_;
};
