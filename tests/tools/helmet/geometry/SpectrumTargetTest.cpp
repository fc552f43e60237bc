/*
 * Exercises the spectral target path from single profiles up to a whole mesh. Rings of radii are
 * analysed into a mean plus cosine and sine coefficients, reshaped towards a desired CI and
 * left-right symmetry, then synthesised back into radii and measured. The early tests feed small
 * hand-made rings and spectra whose results can be worked out on paper. The later ones run a
 * two-slice field and an ellipsoid head through the same steps, ending in either a target mesh or
 * the fallback to the mirror strategy. The reshaping mode is passed by reference and written by
 * the call, so tests preset it to a value that would expose a missing write.
 */
#include "tools/helmet/geometry/SpectrumTarget.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

namespace {

using namespace helmet::spectrum;
using testsupport::MeshFactory;

TEST(SpectrumProfilesTest, HarmonicCountFollowsTheSampleCount)
{
    // The alternating sum 5−6+7−6+5−4+3−4 is 0, so the one component that three harmonics cannot
    // carry is absent here. That is why the odd samples can be held to 1e-9; other sample values
    // would need a zero alternating sum too.
    const std::vector<double> eight {5, 6, 7, 6, 5, 4, 3, 4};
    // Twelve harmonics are requested but eight samples support only three, so the vectors hold
    // indices 0 to 3.
    const HarmonicSpectrum s = analyzeHarmonics(eight.data(), 8, 12);
    EXPECT_EQ(s.cosCoefficients.size(), 4u);
    std::vector<double> back(8);
    synthesizeHarmonics(s, back.data(), 8);
    for (int j = 0; j < 8; ++j) // three harmonics and the mean carry 7 of 8 degrees of freedom
        EXPECT_NEAR(back[static_cast<std::size_t>(j)], eight[static_cast<std::size_t>(j)], 1e-9 + (j % 2 ? 0.0 : 1.0));

    // Two samples leave room for no harmonic: only index 0 remains, and synthesis returns the mean
    // (3 + 5) / 2 = 4 everywhere.
    const std::vector<double> two {3.0, 5.0};
    const HarmonicSpectrum none = analyzeHarmonics(two.data(), 2, 12);
    EXPECT_EQ(none.cosCoefficients.size(), 1u);
    std::vector<double> flat(2);
    synthesizeHarmonics(none, flat.data(), 2);
    EXPECT_EQ(flat, (std::vector<double> {4.0, 4.0}));
    EXPECT_EQ(analyzeHarmonics(nullptr, 8, 3).mean, 0.0);
}

TEST(SpectrumProfilesTest, ConstantProfileIsRoundAndSymmetric)
{
    const double r = 60.0;
    const std::vector<double> ring(64, r);
    EXPECT_NEAR(polarProfileArea(ring.data(), 64), M_PI * r * r, 1e-9);
    const auto [cvai, diagonal] = profileCvai(ring.data(), 64);
    EXPECT_NEAR(cvai, 0.0, 1e-12);
    EXPECT_NEAR(diagonal, 2 * r, 1e-9);
    const auto [ci, width] = profileExtentRatio(ring.data(), 64);
    EXPECT_NEAR(ci, 100.0, 1e-9);
    EXPECT_NEAR(width, 2 * r, 1e-9);
    EXPECT_EQ(formatOneDecimal(12.96), "13.0");
    EXPECT_EQ(formatOneDecimal(0.04), "0.0");
    // 2.25 is exact in binary, so this pins ties rounding up; round-half-to-even would give 2.2.
    EXPECT_EQ(formatOneDecimal(2.25), "2.3");
}

TEST(SpectrumProfilesTest, TrigTablesAreSharedPerSize)
{
    // Comparing addresses shows that one table object is reused, not merely that two tables are
    // equal. The harmonic count is part of the key as well as the sample count.
    EXPECT_EQ(trigTable(64, 12).get(), trigTable(64, 12).get());
    EXPECT_NE(trigTable(64, 12).get(), trigTable(64, 8).get());
}

// The vector index is the harmonic number; the mean is held apart, so callers put 0 at index 0.
// Both vectors should have the same length.
HarmonicSpectrum spectrumWith(double mean, std::vector<double> a, std::vector<double> b)
{
    HarmonicSpectrum s;
    s.mean = mean;
    s.cosCoefficients = std::move(a);
    s.sinCoefficients = std::move(b);
    return s;
}

TEST(SpectrumReshapeTest, ModesFollowTheSecondHarmonicChange)
{
    int mode = 2;
    const HarmonicSpectrum bare = spectrumWith(50.0, {0.0}, {0.0});
    const HarmonicSpectrum same = reshapeSpectrum(bare, {}, mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(same.mean, 50.0);

    SectionReshapeParams p;
    p.symmetryStrength = 1.0;
    mode = 0;
    // Full symmetry strength removes the sine term 3. Polar area is π(mean² + half the sum of
    // squared coefficients), so the mean absorbs 9/2 and rises from 50 to about 50.045.
    const HarmonicSpectrum one = reshapeSpectrum(spectrumWith(50.0, {0.0, 2.0}, {0.0, 3.0}), p, mode);
    EXPECT_EQ(mode, 1); // Δ = 0
    EXPECT_EQ(one.sinCoefficients[1], 0.0);
    EXPECT_NEAR(one.mean, std::sqrt(2500.0 + 9.0 / 2.0), 1e-12); // polar area kept
    p.mode = 2;
    // Forced mode 2 ties the mean to the change in the second harmonic, which is 0 here, so the
    // mean stays 50 and the lost area is not made up.
    EXPECT_EQ(reshapeSpectrum(spectrumWith(50.0, {0.0, 2.0}, {0.0, 3.0}), p, mode).mean, 50.0);

    // desiredCi chosen so that a2* − a2 is exactly the threshold (0.5): auto picks mode 1.
    SectionReshapeParams atThreshold;
    atThreshold.ciWeight = 1.0;
    atThreshold.autoModeThresholdMm = 0.5;
    const double g = 0.9; // a2* = (1 − g)/(1 + g) · 38 = 2.0
    atThreshold.desiredCi = g * 100.0;
    mode = 0;
    const HarmonicSpectrum s = spectrumWith(38.0, {0.0, 0.0, 1.5}, {0.0, 0.0, 0.0});
    // Recomputed in floating point rather than written as 0.5, because the tie must hit the
    // threshold to the last bit.
    const double delta = (1.0 - atThreshold.desiredCi / 100.0) * 38.0 / (1.0 + atThreshold.desiredCi / 100.0) - 1.5;
    atThreshold.autoModeThresholdMm = delta;
    reshapeSpectrum(s, atThreshold, mode);
    EXPECT_EQ(mode, 1);
    // One representable step below delta is enough to switch to mode 2, so the comparison is
    // strict.
    atThreshold.autoModeThresholdMm = std::nextafter(delta, 0.0);
    mode = 0;
    const HarmonicSpectrum grown = reshapeSpectrum(s, atThreshold, mode);
    EXPECT_EQ(mode, 2);
    // A quarter turn from angle 0 the second harmonic counts negatively, so the half width is mean
    // − a2. Raising a2 from 1.5 to 2.0 must raise the mean to 38.5, leaving 36.5.
    EXPECT_DOUBLE_EQ(grown.mean - grown.cosCoefficients[2], 38.0 - 1.5); // width held
}

TEST(SpectrumReshapeTest, SecantSearchReachesTheCiWithinBounds)
{
    const HarmonicSpectrum head = spectrumWith(70.0, {0.0, 0.0, 8.0, 0.5}, {0.0, 0.0, 0.0, 0.0});
    SectionReshapeParams p;
    // For CI 85 a2 should drop from 8 to about 5.68; 60 percent of that way stops near 6.61, a CI
    // of roughly 83.
    p.ciWeight = 0.6; // a single step would undershoot
    p.desiredCi = 85.0;
    p.maxCiIterations = 5;
    int mode = 0, iterations = -1;
    double ci = 0.0;
    reshapeToCi(head, p, mode, &iterations, &ci);
    EXPECT_GT(iterations, 0);
    EXPECT_NEAR(ci, 85.0, p.ciTolerance);

    // The first error exactly at the tolerance starts no iteration.
    int m = 0;
    std::vector<double> first(256);
    synthesizeHarmonics(reshapeSpectrum(head, p, m), first.data(), 256);
    SectionReshapeParams tolerant = p;
    // Takes the first step's own error as the tolerance, so the stop test must include equality.
    // The tie depends on this profile matching the one the search measures, including its 256
    // samples.
    tolerant.ciTolerance = std::abs(profileExtentRatio(first.data(), 256).first - p.desiredCi);
    reshapeToCi(head, tolerant, m, &iterations, nullptr);
    EXPECT_EQ(iterations, 0);
}

TEST(SpectrumTargetTest, TargetFieldNeverPressesIntoTheHead)
{
    RadialField head;
    head.angularSamples = 64;
    head.sliceZ = {0.0, 5.0};
    // Radii are stored slice after slice, so slice s starts at 64 * s. The sine term peaks at j =
    // 16, the +x side.
    for (int s = 0; s < 2; ++s)
        for (int j = 0; j < 64; ++j) // lopsided section: fuller towards +x
            head.radii.push_back(60.0 + 6.0 * std::sin(2.0 * M_PI * j / 64) + 4.0 * std::cos(4.0 * M_PI * j / 64));
    head.spineCenters = {{0, 0}, {0, 0}};
    SectionReshapeParams p;
    p.symmetryStrength = 1.0;
    p.ciWeight = 0.5;
    p.desiredCi = 90.0;
    int mode = -1;
    std::vector<double> lifts;
    const RadialField target = synthesizeTargetField(head, analyzeSlices(head, 12), p, mode, lifts);
    ASSERT_EQ(lifts.size(), 2u);
    // Symmetrising drops the 6 mm sine bulge, which would leave the target inside the head on the
    // +x side; a positive lift makes up for it.
    EXPECT_GT(lifts[0], 0.0);
    EXPECT_TRUE(mode == 1 || mode == 2);
    for (std::size_t s = 0; s < 2; ++s)
        EXPECT_LE(maxCompressionBeyond(head.radii.data() + 64 * s, target.radii.data() + 64 * s, 64, 0.0), 1e-9);
}

TEST(SpectrumTargetTest, GeneratesTargetOrFallsBack)
{
    auto head = MeshFactory::ellipsoidHead({.radiusX = 70.0, .radiusY = 90.0, .radiusZ = 75.0, .targetTriangles = 20000});
    SpectrumOptions options;
    options.radialField = {.angularSamples = 128, .sliceSpacingMm = 4.0, .zStartFraction = 0.15,
        .zEndFraction = 0.85, .lowPercentile = 0.01, .highPercentile = 0.99, .contourSpacingMm = 1.5,
        .minValidSlices = 6, .maskNeighbours = true, .maskHalfWidth = 2, .maxInvalidRayFraction = 0.05,
        .spineDegree = 2};
    options.section.ciWeight = 0.5;
    options.section.desiredCi = 85.0;
    options.section.harmonics = 8;
    const SpectrumTargetResult r = SpectrumStrategy::generate(head, options);
    ASSERT_TRUE(r.ok) << (r.warnings.empty() ? "" : r.warnings.front());
    EXPECT_FALSE(r.fallbackToMirror);
    EXPECT_EQ(r.mesh->GetNumberOfPoints(), head->GetNumberOfPoints());
    // The expected CI is width over length, 70 / 90, about 77.8; the tolerance allows for faceting
    // and slice sampling.
    EXPECT_NEAR(r.headCi, 100.0 * 70.0 / 90.0, 1.5);
    EXPECT_GT(r.targetCi, r.headCi);
    EXPECT_GE(r.minRadialGainMm, -1e-6); // tau 0: nothing inside the head
    EXPECT_GT(r.confidence, 0.9);

    options.minQSec = 1.01; // no field reaches it
    const SpectrumTargetResult low = SpectrumStrategy::generate(head, options);
    EXPECT_FALSE(low.ok);
    EXPECT_TRUE(low.fallbackToMirror);
    // The message is compared verbatim and must be the last warning added.
    EXPECT_EQ(low.warnings.back(),
        "Q_sec esigin altinda — spektral hedef uretilmedi, geometrik yola (MirrorStrategy) dus.");
    EXPECT_TRUE(SpectrumStrategy::generate(nullptr, options).fallbackToMirror);
}

} // namespace
