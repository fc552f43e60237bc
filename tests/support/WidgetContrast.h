#pragma once

// Legibility checks on what a widget tree actually paints: the text of a
// label read against the pixels around it, and how much of an area is near
// white. Both read a grab of the top-level widget, so backgrounds drawn by
// parents (style sheets, page frames) count as they do on screen.
// Main thread only; the widgets must be laid out (shown, or resized and
// polished).

#include <QImage>
#include <QRect>

class QWidget;

namespace testsupport {

/// WCAG relative-luminance contrast ratio of two colours, 1 to 21.
double contrastRatio(QRgb a, QRgb b);

/// The contrast of `widget`'s text as painted inside `window`: the most
/// frequent colour of its rectangle is taken as the background, the colour
/// farthest from it in luminance as the text. 1 when the area is uniform.
double paintedTextContrast(const QImage& windowGrab, QWidget* window, QWidget* widget);

/// The share (0..1) of pixels of `widget`'s rectangle, as painted inside
/// `window`, whose lightness is 230 or more.
double nearWhiteShare(const QImage& windowGrab, QWidget* window, QWidget* widget);

} // namespace testsupport
