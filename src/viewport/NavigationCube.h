#pragma once

#include <array>

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>

#include <vtkSmartPointer.h>

class QTimer;
class vtkActor;
class vtkOrientationMarkerWidget;
class vtkPropPicker;
class vtkRenderWindow;
class vtkRenderWindowInteractor;
class vtkRenderer;
class vtkTexture;

/// The orientation cube in a corner of the viewport.
///
/// A bevelled cube of 26 pickable parts (6 labelled faces, 12 cylindrical
/// edges, 8 spherical corners) drawn by an orientation marker widget in its
/// own small viewport, turning with the scene camera. The part under the
/// pointer lights up; a click swings the scene camera in 0.5 s to look from
/// that face, edge or corner at the same distance. +Y is the front, +X right,
/// +Z top.
///
/// Placement: the slot that the QML chrome reserves (widget pixels, top-left
/// origin), else the default top-left corner. Face texts come from the
/// translation table ("cube_front", ...); dark mode and text changes rebuild
/// the parts. Missing renderer, window, camera or widget make every operation
/// a no-op that reports false. Main thread only; the animation runs on a Qt
/// timer of the main thread.
class NavigationCube : public QObject {
    Q_OBJECT
public:
    static constexpr int kPartCount = 26;
    static constexpr int kFaceCount = 6;

    /// A camera pose: position, focal point and view-up.
    struct View {
        std::array<double, 3> position{0, 0, 0};
        std::array<double, 3> focal{0, 0, 0};
        std::array<double, 3> up{0, 1, 0};
    };
    /// Colours of the face textures.
    struct FacePalette {
        QColor gradientCentre, gradientEdge, border, text, accent, cornerDot;
        bool drawDot = true;
    };

    explicit NavigationCube(QObject* parent = nullptr);
    ~NavigationCube() override;

    /// Builds the parts and the marker widget on the scene renderer and its
    /// window (the window's interactor drives it) and renders. Runs once;
    /// later calls do nothing.
    void setup(vtkRenderer* renderer, vtkRenderWindow* window);
    /// Shown or hidden (enables the widget once set up).
    void setVisible(bool visible);
    /// Colour scheme; before `setup` only stored, after it a change rebuilds the parts.
    void setDarkMode(bool dark);
    /// Looks the face texts up in the current language and rebuilds the parts
    /// when one changed (after `setup` only).
    void refreshLabels();

    /// The slot in widget pixels (origin top left) of a widget of the given
    /// size; a degenerate slot puts the cube back to its default corner.
    /// Draws nothing: true when the shown cube moved (the caller asks for a frame).
    bool setViewportSlot(double x, double y, double w, double h, double widgetWidth, double widgetHeight);
    /// (xmin, ymin, xmax, ymax) normalised, y up, each clamped to 0..1; all
    /// zero when the widget size is not positive.
    static std::array<double, 4> slotToViewport(double x, double y, double w, double h, double widgetWidth,
                                                double widgetHeight);
    /// The viewport the widget uses: the slot's when valid, else the default corner.
    std::array<double, 4> currentViewport() const;

    /// Hover: true when the pointer (the interactor's event position) is over a part.
    bool onMouseMove(vtkRenderWindowInteractor* interactor);
    /// Left click: true when a part was clicked (the click is consumed).
    bool onLeftClick(vtkRenderWindowInteractor* interactor);
    /// Swings the scene camera to canonical view `index` (0..25; others are ignored).
    void animateToView(int index);
    /// One 16 ms step of the camera animation (the timer's timeout).
    void onAnimationTick();
    /// The part at display position (x, y) in device pixels, or -1.
    int pickPart(int x, int y);

    /// The canonical camera of part `index` (0..25) for a camera 5 units away.
    static View canonicalView(int index);
    /// The direction (x, y, z) of part `index` in the part table.
    static std::array<double, 3> partDirection(int index);
    static const FacePalette& facePalette(bool dark);
    /// The face picture (`size` × `size`, premultiplied ARGB) of `text`.
    static QImage paintFaceImage(const QString& text, const FacePalette& palette, int size);
    /// The picture turned into a VTK texture (rows mirrored so that row 0 is the bottom).
    static vtkSmartPointer<vtkTexture> makeFaceTexture(const QString& text, const FacePalette& palette, int size);
    /// The label's font pixel size on a face picture of `size` pixels: 0.55 ×
    /// size, stepped down by 2 while the text is too wide or too tall, never
    /// below the first size not above 12.
    static int faceFontPixelSize(const QString& text, int size);

    bool isSetUp() const { return isSetUp_; }
    bool isVisible() const { return visible_; }
    bool darkMode() const { return darkMode_; }
    bool isAnimating() const { return animating_; }
    int hovered() const { return hovered_; }
    int active() const { return active_; }
    QString label(int face) const { return (face >= 0 && face < kFaceCount) ? labels_[face] : QString(); }
    vtkOrientationMarkerWidget* widget() const;
    vtkRenderer* markerRenderer() const;
    vtkActor* part(int index) const;

private:
    struct Material {
        double r = 1, g = 1, b = 1, ambient = 0, diffuse = 0;
    };

    void lookUpLabels();
    void buildParts();
    void createMarkerWidget();
    void rebuildParts();
    void applyHighlight();
    void applyViewport();
    void render();
    bool pointerInside(vtkRenderWindowInteractor* interactor, int& x, int& y) const;

    vtkSmartPointer<vtkOrientationMarkerWidget> widget_;
    vtkRenderer* markerRenderer_ = nullptr; ///< the widget's own renderer (owned by the widget)
    vtkSmartPointer<vtkActor> markerActor_;
    vtkSmartPointer<vtkRenderer> renderer_;
    vtkSmartPointer<vtkRenderWindow> window_;
    vtkSmartPointer<vtkPropPicker> propPicker_;
    std::array<vtkSmartPointer<vtkActor>, kPartCount> parts_;
    std::array<QString, kFaceCount> labels_;
    std::array<Material, kPartCount> baseMaterial_{};
    QTimer* animTimer_ = nullptr;
    int hovered_ = -1;
    int active_ = -1;
    bool visible_ = true;
    bool isSetUp_ = false;
    bool darkMode_ = false;
    bool slotValid_ = false;
    std::array<double, 4> slotViewport_{0, 0, 0, 0};
    bool animating_ = false;
    double t_ = 0.0;
    double duration_ = 0.5; ///< seconds
    std::array<double, 3> startPos_{}, startFocal_{}, startUp_{};
    std::array<double, 3> targetPos_{}, targetFocal_{}, targetUp_{};
    std::array<View, kPartCount> views_{};
};
