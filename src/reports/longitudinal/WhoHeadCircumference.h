#pragma once

// The WHO Child Growth Standards for head circumference by age, months 0 to
// 24: medians and standard deviations in cm, rounded as published (0.1 cm and
// 0.01 cm). One table for every report that needs a growth reference.

#include <array>

namespace cranialreport {

struct WhoHeadCircumferenceMonth {
    double boysMedianCm;
    double girlsMedianCm;
    double boysSdCm;
    double girlsSdCm;
};

/// Index = completed month of age, 0 to 24.
inline constexpr std::array<WhoHeadCircumferenceMonth, 25> kWhoHeadCircumference = {{
    {34.5, 33.9, 1.24, 1.19},
    {37.3, 36.5, 1.26, 1.22},
    {39.1, 38.3, 1.27, 1.25},
    {40.5, 39.5, 1.28, 1.27},
    {41.6, 40.6, 1.29, 1.29},
    {42.6, 41.5, 1.29, 1.30},
    {43.3, 42.2, 1.30, 1.31},
    {44.0, 42.8, 1.30, 1.32},
    {44.5, 43.4, 1.30, 1.33},
    {45.0, 43.8, 1.31, 1.34},
    {45.4, 44.2, 1.31, 1.34},
    {45.8, 44.6, 1.31, 1.35},
    {46.1, 44.9, 1.32, 1.36},
    {46.3, 45.2, 1.32, 1.36},
    {46.6, 45.4, 1.32, 1.37},
    {46.8, 45.7, 1.33, 1.37},
    {47.0, 45.9, 1.33, 1.38},
    {47.2, 46.1, 1.33, 1.38},
    {47.4, 46.2, 1.34, 1.38},
    {47.5, 46.4, 1.34, 1.39},
    {47.7, 46.6, 1.34, 1.39},
    {47.8, 46.7, 1.34, 1.39},
    {48.0, 46.9, 1.35, 1.40},
    {48.1, 47.0, 1.35, 1.40},
    {48.3, 47.2, 1.35, 1.40},
}};

/// Median head circumference in cm at `ageMonths` for a sex code (1 male,
/// 0 female, anything else the mean of both): month 0 below birth, linear
/// between months, extrapolated at 0.2 cm per month beyond 24 months.
double whoMedianHeadCircumference(double ageMonths, int sex);

} // namespace cranialreport
