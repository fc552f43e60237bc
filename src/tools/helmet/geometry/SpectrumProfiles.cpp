/*
 * Converts closed profiles between sampled radii and Fourier coefficients, and measures sampled
 * profiles. Analysis, synthesis and the extent ratio read their sines and cosines from one shared
 * table cache, so repeated calls with the same sizes skip the trigonometry. Area and diagonal
 * asymmetry work on the radii directly. Angle 0 points along +y and grows towards +x, which the
 * code that feeds in the radii has to follow.
 */
#include "tools/helmet/geometry/SpectrumProfiles.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

// The table is built while the lock is held, so a second caller asking for the same sizes waits
// and then gets the finished one. Negative sizes are treated as 0 when allocating, and row 0, the
// constant term, is always there.
std::shared_ptr<const TrigTable> trigTable(int samples, int harmonics)
{
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::shared_ptr<const TrigTable>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[{samples, harmonics}];
    if (!slot) {
        auto table = std::make_shared<TrigTable>();
        table->samples = samples;
        table->harmonics = harmonics;
        const auto n = static_cast<std::size_t>(std::max(samples, 0));
        const auto rows = static_cast<std::size_t>(std::max(harmonics, 0)) + 1;
        table->cosines.resize(rows * n);
        table->sines.resize(rows * n);
        for (std::size_t k = 0; k < rows; ++k)
            for (std::size_t j = 0; j < n; ++j) {
                // Row k starts at k·n. With n = 8, row 1 and column 2 sit at index 10 and hold the
                // angle π/2.
                const double angle = static_cast<double>(k) * (static_cast<double>(j) * 2.0 * M_PI / static_cast<double>(n));
                table->cosines[k * n + j] = std::cos(angle);
                table->sines[k * n + j] = std::sin(angle);
            }
        // The slot is filled only with a complete table; if an allocation throws, it stays null
        // and the next call builds again.
        slot = table;
    }
    return slot;
}

// Works on whole tenths: 12.34 becomes 123, which splits into 12 and 3. Joining integers keeps the
// separator a point in any locale.
std::string formatOneDecimal(double x)
{
    const long long a = std::llround(x * 10.0);
    const long long whole = a / 10;
    const long long digit = std::llabs(a % 10);
    return std::to_string(whole) + "." + std::to_string(digit);
}

namespace helmet::spectrum {

HarmonicSpectrum analyzeHarmonics(const double* samples, int n, int harmonics)
{
    HarmonicSpectrum s;
    if (!samples || n <= 0)
        return s;
    // The cap stays below n/2, where the sine is zero at every sample and the 2/n factor would
    // double the cosine. With n = 8 at most 3 harmonics are kept.
    const int k = std::max(0, std::min(harmonics, (n - 1) / 2));
    s.cosCoefficients.assign(static_cast<std::size_t>(k) + 1, 0.0);
    s.sinCoefficients.assign(static_cast<std::size_t>(k) + 1, 0.0);
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        sum += samples[j];
    s.mean = sum / n;
    if (k == 0)
        return s;
    const auto table = trigTable(n, k);
    const auto un = static_cast<std::size_t>(n);
    for (std::size_t h = 1; h <= static_cast<std::size_t>(k); ++h) {
        double a = 0.0, b = 0.0;
        for (std::size_t j = 0; j < un; ++j) {
            a += samples[j] * table->cosines[h * un + j];
            b += samples[j] * table->sines[h * un + j];
        }
        // Over a full turn the squares of a cosine sum to n/2, hence the factor 2/n. For 10 +
        // 3·cos θ at 8 samples the sum is 12, and 2/8 · 12 gives back 3.
        s.cosCoefficients[h] = 2.0 / n * a;
        s.sinCoefficients[h] = 2.0 / n * b;
    }
    return s;
}

void synthesizeHarmonics(const HarmonicSpectrum& spectrum, double* samples, int n)
{
    if (!samples || n <= 0)
        return;
    const int k = spectrum.cosCoefficients.empty() ? 0 : static_cast<int>(spectrum.cosCoefficients.size()) - 1;
    std::fill(samples, samples + n, spectrum.mean);
    if (k <= 0)
        return;
    // The table follows the output count, so a spectrum can be rebuilt with a different number of
    // samples than it was analysed from.
    const auto table = trigTable(n, k);
    const auto un = static_cast<std::size_t>(n);
    for (std::size_t h = 1; h <= static_cast<std::size_t>(k); ++h) {
        const double a = spectrum.cosCoefficients[h];
        // A sine list shorter than the cosine list counts as padded with zeros.
        const double b = h < spectrum.sinCoefficients.size() ? spectrum.sinCoefficients[h] : 0.0;
        for (std::size_t j = 0; j < un; ++j)
            samples[j] += a * table->cosines[h * un + j] + b * table->sines[h * un + j];
    }
}

std::pair<double, double> profileExtentRatio(const double* samples, int n)
{
    if (!samples || n <= 0)
        return {0.0, 0.0};
    // Row 1 holds the plain sine and cosine of each sample angle and starts at index n. Four radii
    // 70, 50, 70, 50 give a length of 140, a width of 100 and a ratio of 71.4.
    const auto table = trigTable(n, 1);
    const auto un = static_cast<std::size_t>(n);
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (std::size_t j = 0; j < un; ++j) {
        const double x = samples[j] * table->sines[un + j];
        const double y = samples[j] * table->cosines[un + j];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const double width = maxX - minX, length = maxY - minY;
    if (length <= 1e-9)
        return {0.0, 0.0};
    return {100.0 * width / length, width};
}

double polarProfileArea(const double* samples, int n)
{
    if (!samples || n <= 0)
        return 0.0;
    // Each sample stands for a sector of area r²/2 times the angle step. A constant radius of 50
    // gives 2π · 1250, about 7854, the area of the circle.
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        sum += samples[j] * samples[j] / 2.0;
    return 2.0 * M_PI / n * sum;
}

std::pair<double, double> profileCvai(const double* samples, int n)
{
    if (!samples || n <= 0)
        return {0.0, 0.0};
    // Radius at any angle, interpolated linearly between the two neighbouring samples. floor and
    // the double modulo make negative angles wrap: with n = 360, −30° reads sample 330.
    auto at = [&](double degrees) {
        const double u = n * (degrees * M_PI / 180.0) / (2.0 * M_PI);
        const double fl = std::floor(u);
        const double f = u - fl;
        const int i0 = ((static_cast<int>(fl) % n) + n) % n;
        const int i1 = (i0 + 1) % n;
        return (1.0 - f) * samples[i0] + f * samples[i1];
    };
    // Each diagonal adds two opposite radii. The difference is taken relative to the shorter one:
    // 150 against 144 gives 6 / 144, about 4.2 %.
    const double d1 = at(30.0) + at(210.0);
    const double d2 = at(-30.0) + at(150.0);
    const double lo = std::min(d1, d2);
    if (lo <= 1e-9)
        return {0.0, 0.0};
    return {std::abs(d1 - d2) / lo * 100.0, std::abs(d1)};
}

} // namespace helmet::spectrum
