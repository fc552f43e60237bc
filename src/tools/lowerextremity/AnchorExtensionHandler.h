#pragma once

#include <string>
#include <vector>

/// The anchor extension tool of the lower-extremity workspace: places a
/// fixation block below the socket, moves it with arrow gizmos and merges it
/// into the model through the anchor extension commands.
///
/// So far only the preview operations that those commands call exist. They
/// keep the anchor centre and the placed state and record their calls in
/// `calls`; the preview geometry (block, connection shell, arrows) comes with
/// the tool panel. Main thread only.
class AnchorExtensionHandler {
public:
    AnchorExtensionHandler() = default;
    virtual ~AnchorExtensionHandler() = default;

    AnchorExtensionHandler(const AnchorExtensionHandler&) = delete;
    AnchorExtensionHandler& operator=(const AnchorExtensionHandler&) = delete;

    /// Ends the placed and dragging state and removes the preview.
    void clearAnchor();
    /// Stores the anchor centre (mm, model x and y) and rebuilds the preview there.
    void moveAnchorTo(double x, double y);
    /// (Re)builds and shows the preview at the stored centre; the anchor is placed afterwards.
    void rebuildAnchor();

    double centreX = 0.0; ///< anchor centre, mm
    double centreY = 0.0;
    bool placed = false;  ///< a preview is shown
    bool dragging = false; ///< an arrow drag runs
    std::vector<std::string> calls; ///< names of the preview operations called, oldest first
};
