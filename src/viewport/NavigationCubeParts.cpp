// Part geometry, materials and face textures of the navigation cube.

#include "viewport/NavigationCube.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

#include <vtkActor.h>
#include <vtkCylinderSource.h>
#include <vtkImageData.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTexture.h>

#include "scene/Lang.h"

namespace {

using Vec3 = std::array<double, 3>;

// In every row u × v equals n, so the text reads unmirrored from outside and the plane faces
// outwards. v also equals the up vector that canonicalView gives for the face, which leaves its
// text upright after a click.
struct FaceFrame {
    Vec3 n, u, v;
};

// Normal, texture right and texture up of faces 0..5 (front, back, top, bottom, left, right).
constexpr FaceFrame kFaceFrames[NavigationCube::kFaceCount] = {
    {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},  // front
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  // back
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   // top
    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, // bottom
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, // left
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // right
};

struct Rgb {
    int r, g, b;
};
struct Scheme {
    Rgb face, edge, corner;
};
// The face colour multiplies the texture, so white leaves the painted picture's colours to the
// lighting alone, while the dark scheme tints them slightly.
constexpr Scheme kLightScheme{{255, 255, 255}, {150, 168, 196}, {126, 156, 204}};
constexpr Scheme kDarkScheme{{238, 244, 255}, {118, 138, 178}, {168, 196, 240}};

struct Finish {
    double ambient, diffuse, specular, specularPower;
};
Finish faceFinish(bool dark) { return {dark ? 0.55 : 0.4, dark ? 0.55 : 0.65, 0.12, 35.0}; }
Finish edgeFinish(bool dark) { return {dark ? 0.3 : 0.28, 0.6, 0.45, 40.0}; }
Finish cornerFinish(bool dark) { return {dark ? 0.3 : 0.25, 0.6, 0.55, 70.0}; }

// Together with kBevelRadius this must add up to 0.5, the distance of the face planes from the
// centre used in makeFace. Cylinders and spheres centred at 0.37 then just touch those planes.
constexpr double kFaceHalf = 0.37;     ///< half side of a face square
constexpr double kBevelRadius = 0.13;  ///< radius of the edge cylinders and corner spheres
constexpr int kTextureSize = 256;

// Returns a + s × b, so a negative s steps backwards along b.
Vec3 add(const Vec3& a, const Vec3& b, double s) { return {a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s}; }

// The actor holds the mapper and the mapper's connection holds the source, so the callers' local
// pointers may go out of scope.
vtkSmartPointer<vtkActor> actorFor(vtkAlgorithm* source)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(source->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

void style(vtkActor* actor, const Rgb& c, const Finish& f)
{
    vtkProperty* p = actor->GetProperty();
    p->SetColor(c.r / 255.0, c.g / 255.0, c.b / 255.0);
    p->SetAmbient(f.ambient);
    p->SetDiffuse(f.diffuse);
    p->SetSpecular(f.specular);
    p->SetSpecularPower(f.specularPower);
    p->LightingOn();
    actor->PickableOn();
}

vtkSmartPointer<vtkActor> makeFace(int face, const QString& text, bool dark)
{
    const FaceFrame& f = kFaceFrames[face];
    // The origin is the face's lower left corner seen from outside. For the front face it is
    // (0.37, 0.5, -0.37), with p1 at (-0.37, 0.5, -0.37) and p2 at (0.37, 0.5, 0.37). The plane's
    // texture coordinates grow from the origin towards p1 and p2, so u becomes the picture's right
    // and v its up.
    Vec3 origin = add(add(Vec3{f.n[0] * 0.5, f.n[1] * 0.5, f.n[2] * 0.5}, f.u, -kFaceHalf), f.v, -kFaceHalf);
    Vec3 p1 = add(origin, f.u, 2 * kFaceHalf);
    Vec3 p2 = add(origin, f.v, 2 * kFaceHalf);
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    plane->SetOrigin(origin.data());
    plane->SetPoint1(p1.data());
    plane->SetPoint2(p2.data());
    auto actor = actorFor(plane);
    actor->SetTexture(NavigationCube::makeFaceTexture(text, NavigationCube::facePalette(dark), kTextureSize));
    style(actor, dark ? kDarkScheme.face : kLightScheme.face, faceFinish(dark));
    return actor;
}

vtkSmartPointer<vtkActor> makeEdge(const Vec3& d, bool dark)
{
    auto cylinder = vtkSmartPointer<vtkCylinderSource>::New();
    cylinder->SetRadius(kBevelRadius);
    cylinder->SetHeight(2 * kFaceHalf);
    cylinder->SetResolution(48);
    // The open ends lie at the centres of corner spheres of the same radius, which cover them.
    cylinder->CappingOff();
    auto actor = actorFor(cylinder);
    // The zero component of d names the axis the edge runs along: (0, 1, 1) sits at (0, 0.37,
    // 0.37) and runs along x, (1, 1, 0) along z, and (1, 0, 1) keeps the cylinder's y axis.
    // Comparing with 0.0 is exact because the table holds only 0 and ±1.
    actor->SetPosition(kFaceHalf * d[0], kFaceHalf * d[1], kFaceHalf * d[2]);
    // The cylinder's own axis is y: turn it along the edge.
    if (d[0] == 0.0)
        actor->SetOrientation(0, 0, 90); // edge along x
    else if (d[1] != 0.0)
        actor->SetOrientation(90, 0, 0); // edge along z
    style(actor, dark ? kDarkScheme.edge : kLightScheme.edge, edgeFinish(dark));
    return actor;
}

vtkSmartPointer<vtkActor> makeCorner(const Vec3& d, bool dark)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(kBevelRadius);
    sphere->SetCenter(kFaceHalf * d[0], kFaceHalf * d[1], kFaceHalf * d[2]);
    sphere->SetThetaResolution(32);
    sphere->SetPhiResolution(32);
    auto actor = actorFor(sphere);
    style(actor, dark ? kDarkScheme.corner : kLightScheme.corner, cornerFinish(dark));
    return actor;
}

QFont faceFont(int pixelSize)
{
    QFont font(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Black);
    // Pixels rather than points keep the text in proportion to the picture, whatever the screen's
    // resolution.
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

const NavigationCube::FacePalette& NavigationCube::facePalette(bool dark)
{
    // Built on the first call and kept for the rest of the program, so the returned references
    // stay valid.
    static const FacePalette light{QColor(252, 253, 255), QColor(214, 222, 236), QColor(96, 112, 138, 180),
                                   QColor(36, 46, 68),    QColor(70, 130, 220),  QColor(250, 184, 72), true};
    static const FacePalette darkPalette{QColor(68, 78, 100),     QColor(34, 40, 56),   QColor(160, 178, 214, 160),
                                         QColor(238, 244, 255),   QColor(122, 174, 255), QColor(255, 196, 102),
                                         true};
    return dark ? darkPalette : light;
}

int NavigationCube::faceFontPixelSize(const QString& text, int size)
{
    // A 256 pixel picture starts at 140, with limits of about 183.7 for the width and 117.8 for
    // the capital height. Steps of 2 end at 12 from an even start and at 11 from an odd one; a
    // very long text may still be too wide then.
    int pixelSize = static_cast<int>(0.55 * size);
    if (pixelSize <= 12)
        return pixelSize;
    const double widthLimit = 0.78 * 0.92 * size;
    const double heightLimit = 0.5 * 0.92 * size;
    while (pixelSize > 12) {
        const QFontMetricsF metrics(faceFont(pixelSize));
        if (metrics.horizontalAdvance(text) <= widthLimit && metrics.capHeight() <= heightLimit)
            break;
        pixelSize -= 2;
    }
    return pixelSize;
}

QImage NavigationCube::paintFaceImage(const QString& text, const FacePalette& palette, int size)
{
    // Positions and sizes below are fractions of w, so the design scales with the picture; only
    // the border and the accent bar have a minimum thickness in pixels.
    const double w = size;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    QRadialGradient background(QPointF(0.5 * w, 0.42 * w), 0.75 * w);
    background.setColorAt(0.0, palette.gradientCentre);
    background.setColorAt(1.0, palette.gradientEdge);
    painter.fillRect(QRectF(0, 0, w, w), background);

    QPen border(palette.border, std::max(0.006 * w, 1.0), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(0.04 * w, 0.04 * w, 0.92 * w, 0.92 * w), 0.06 * w, 0.06 * w);

    // The accent bar fades out at both ends: its alpha rises from 0 at 0.35 w to full in the
    // middle and falls back to 0 at 0.65 w.
    QColor clearAccent = palette.accent;
    clearAccent.setAlpha(0);
    QLinearGradient accent(QPointF(0.35 * w, 0), QPointF(0.65 * w, 0));
    accent.setColorAt(0.0, clearAccent);
    accent.setColorAt(0.5, palette.accent);
    accent.setColorAt(1.0, clearAccent);
    painter.fillRect(QRectF(0.35 * w, 0.72 * w, 0.3 * w, std::max(0.012 * w, 2.0)), accent);

    if (palette.drawDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.cornerDot);
        painter.drawEllipse(QPointF(0.88 * w, 0.12 * w), 0.018 * w, 0.018 * w);
    }

    painter.setFont(faceFont(faceFontPixelSize(text, size)));
    // The shadow is the same text at 18 % opacity, 0.01 w lower (2.56 pixels at 256). It is drawn
    // first so that the real text covers it.
    QColor shadow = palette.text;
    shadow.setAlphaF(0.18);
    painter.setPen(shadow);
    painter.drawText(QRectF(0, 0.01 * w, w, w), Qt::AlignCenter, text);
    painter.setPen(palette.text);
    painter.drawText(QRectF(0, 0, w, w), Qt::AlignCenter, text);
    // Ended by hand because the painter would otherwise still be active on the image when it is
    // returned.
    painter.end();
    return image;
}

vtkSmartPointer<vtkTexture> NavigationCube::makeFaceTexture(const QString& text, const FacePalette& palette,
                                                             int size)
{
    // RGBA8888 stores the bytes as red, green, blue, alpha on every platform and undoes the
    // premultiplied alpha, which matches the four unsigned char components allocated below.
    const QImage rgba =
        paintFaceImage(text, palette, size).convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetExtent(0, size - 1, 0, size - 1, 0, 0);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 4);
    auto* out = static_cast<unsigned char*>(image->GetScalarPointer());
    // Copied row by row, because each QImage row is reached through its own scan line while the
    // VTK rows are packed: at 256 pixels row 1 starts at byte 1024. Widening to size_t before
    // multiplying keeps the offset from overflowing int.
    for (int row = 0; row < size; ++row)
        std::memcpy(out + static_cast<size_t>(row) * size * 4, rgba.constScanLine(row), static_cast<size_t>(size) * 4);
    auto texture = vtkSmartPointer<vtkTexture>::New();
    texture->SetInputData(image);
    // Smooth sampling keeps the labels legible at the cube's small on-screen size.
    texture->InterpolateOn();
    texture->MipmapOn();
    // Without clamping and with repetition on, smoothing at a border would blend in colour from
    // the opposite side.
    texture->EdgeClampOn();
    texture->RepeatOff();
    return texture;
}

void NavigationCube::lookUpLabels()
{
    // The order is that of faces 0..5 in the direction table and in kFaceFrames; a swapped key
    // would put a text on the wrong face.
    static const char* const kKeys[kFaceCount] = {"cube_front", "cube_back", "cube_top",
                                                  "cube_bot",   "cube_left", "cube_right"};
    for (int i = 0; i < kFaceCount; ++i)
        labels_[i] = Lang::tr(kKeys[i]);
}

void NavigationCube::buildParts()
{
    // The limit 18 is 6 faces plus 12 edges. This only fills parts_; adding the actors to the
    // renderer is left to setup and rebuildParts.
    for (int i = 0; i < kPartCount; ++i) {
        const Vec3 d = partDirection(i);
        if (i < kFaceCount)
            parts_[i] = makeFace(i, labels_[i], darkMode_);
        else if (i < 18)
            parts_[i] = makeEdge(d, darkMode_);
        else
            parts_[i] = makeCorner(d, darkMode_);
        vtkProperty* p = parts_[i]->GetProperty();
        const double* c = p->GetColor();
        // Recorded while the actor is fresh and unlit, as applyHighlight needs these values to mix
        // from and to return to.
        baseMaterial_[i] = {c[0], c[1], c[2], p->GetAmbient(), p->GetDiffuse()};
    }
}

void NavigationCube::rebuildParts()
{
    // The old actors must go before buildParts overwrites parts_; afterwards nothing here could
    // name them, and the renderer would go on drawing them. The new actors carry no highlight, so
    // the callers apply it and render.
    if (markerRenderer_) {
        for (auto& part : parts_) {
            if (part)
                markerRenderer_->RemoveActor(part);
        }
    }
    lookUpLabels();
    buildParts();
    if (markerRenderer_) {
        for (auto& part : parts_)
            markerRenderer_->AddActor(part);
    }
}
