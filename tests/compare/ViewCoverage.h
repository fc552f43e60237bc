#pragma once

#include <QImage>

#include <cstdlib>

namespace comparetest {

/// Share of pixels of `picture` (every fourth in each direction) that differ
/// clearly from its corner colour: how much of a 3D view a mesh covers.
inline double coveredShare(const QImage& picture)
{
    const QRgb background = picture.pixel(2, 2);
    int covered = 0;
    int all = 0;
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4, ++all) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                    + std::abs(qBlue(p) - qBlue(background))
                > 30)
                ++covered;
        }
    }
    return all ? double(covered) / all : 0.0;
}

} // namespace comparetest
