#pragma once

#include <array>
#include <memory>
#include <string>

#include <vtkActor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>
#include <vtkWeakPointer.h>

/// What the translation ruler shows.
struct TranslationDistanceDisplayState {
    bool visible = false;                    ///< something is to be shown
    int axis = -1;                           ///< axis 0..2
    double value = 0.0;                      ///< accumulated distance, mm
    std::string label;                       ///< the text to draw, UTF-8 (for example "12.3 mm")
    std::array<double, 3> color{1.0, 1.0, 1.0};
};

/// Turns translation drag events into a display state.
class ITranslationDistanceDisplayStrategy {
public:
    virtual ~ITranslationDistanceDisplayStrategy() = default;
    virtual void onTranslationStarted(int axis) = 0;
    virtual void onTranslationDelta(int axis, double deltaMm) = 0;
    virtual void onTranslationStopped() = 0;
    virtual void onReset() = 0;
    virtual TranslationDistanceDisplayState state() const = 0;
};

/// Shows the distance only while a drag lasts. Deltas add up without
/// wrapping; a delta for another axis restarts the value on that axis; deltas
/// for an axis outside 0..2 are ignored. The label is the distance in the
/// user's length unit with one decimal (two in inches) and the unit suffix
/// ("12.3 mm", "0.48 in"), read when the state is asked for.
class TransientTranslationDistanceStrategy : public ITranslationDistanceDisplayStrategy {
public:
    void onTranslationStarted(int axis) override;
    void onTranslationDelta(int axis, double deltaMm) override;
    void onTranslationStopped() override;
    void onReset() override;
    TranslationDistanceDisplayState state() const override;

    int axis = -1;
    double value = 0.0;
    bool active = false;
};

/// The ruler shown while a translate handle is dragged: a line from the drag
/// origin to the current position with end caps, tick marks (1, 2, 5, 10, 25,
/// 50 or 100 mm apart, at most about 12 of them) and the distance as text
/// beside its middle. Caps and ticks lie across the line and across the line
/// of sight; when the ruler points at the camera the view-up is used instead.
///
/// The owner attaches it to a private overlay renderer on layer 1 of a
/// renderer's window (`attachOverlay`), sets the world frame (origin,
/// direction, length scale of caps and ticks) when a drag begins and feeds
/// started / delta / stopped calls. Callers render after started and delta;
/// `translationStopped` renders the window once itself when the picture changed.
///
/// Without frame, renderer or camera, and for distances below 0.05 mm, the
/// ruler is hidden rather than failing. Main thread only.
class TranslationDistanceIndicator {
public:
    explicit TranslationDistanceIndicator(std::unique_ptr<ITranslationDistanceDisplayStrategy> strategy);
    /// Detaches, then releases the props and the strategy.
    ~TranslationDistanceIndicator();

    TranslationDistanceIndicator(const TranslationDistanceIndicator&) = delete;
    TranslationDistanceIndicator& operator=(const TranslationDistanceIndicator&) = delete;

    /// Puts the props into a private layer-1 renderer of `renderer`'s window
    /// that shares its camera. With an overlay already made, only the camera
    /// is taken over. Null, or a renderer without window, detaches.
    void attachOverlay(vtkRenderer* renderer);
    /// Takes the props out and drops the overlay renderer.
    void detach();

    /// Ruler origin `point`, `axis` direction (normalised here) and the length
    /// scale `size` (mm) of caps and ticks. Ignored for null pointers,
    /// size <= 0 or a zero axis. Draws nothing by itself.
    void setWorldFrame(const double* point, const double* axis, double size);

    void translationStarted(int axis);
    void translationDelta(int axis, double deltaMm);
    void translationStopped();

    /// Redraws when the strategy's state changed; true when it did.
    bool refresh();
    /// Builds the ruler and places its label for `state` (or hides them).
    void rebuildRuler(const TranslationDistanceDisplayState& state);

    // ---- read access ----
    vtkTextActor* textActor() const { return textActor_; }
    vtkActor* rulerActor() const { return rulerActor_; }
    vtkRenderer* renderer() const { return renderer_; }
    vtkRenderer* overlayRenderer() const { return overlay_; }
    const TranslationDistanceDisplayState& lastState() const { return last_; }
    bool frameValid() const { return frameValid_; }
    double length() const { return length_; }

private:
    void hideRuler();
    void placeLabel(const TranslationDistanceDisplayState& s, const double side[3], double capHalf,
                    double tickHalf);

    std::unique_ptr<ITranslationDistanceDisplayStrategy> strategy_;
    bool frameValid_ = false;
    std::array<double, 3> origin_{0.0, 0.0, 0.0};
    std::array<double, 3> direction_{1.0, 0.0, 0.0};
    double length_ = 8.0;
    vtkSmartPointer<vtkTextActor> textActor_;
    vtkSmartPointer<vtkActor> rulerActor_;
    vtkWeakPointer<vtkRenderer> renderer_;
    vtkSmartPointer<vtkRenderer> overlay_;
    TranslationDistanceDisplayState last_;
};
