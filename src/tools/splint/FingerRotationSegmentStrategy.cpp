/*
 * Supplies the fixed segment lists for a hand and for a lower leg with foot, and picks one of the
 * two strategies from a workspace name.
 */
#include "tools/splint/FingerRotationSegmentStrategy.h"

#include <cctype>

std::vector<SegmentDefinition> SplintHandSegmentStrategy::segments() const
{
    return {{"finger_rotation_seg_wrist", true}, {"finger_rotation_seg_thumb", false},
        {"finger_rotation_seg_index", false}, {"finger_rotation_seg_middle", false},
        {"finger_rotation_seg_ring", false}, {"finger_rotation_seg_pinky", false}};
}

std::vector<SegmentDefinition> AFOFootSegmentStrategy::segments() const
{
    return {{"finger_rotation_seg_shank", true}, {"finger_rotation_seg_ankle", false},
        {"finger_rotation_seg_heel", false}, {"finger_rotation_seg_toes", false}};
}

std::unique_ptr<IFingerRotationSegmentStrategy> createSegmentStrategy(const std::string& workspaceName)
{
    std::string lower = workspaceName;
    // std::tolower is undefined for negative values other than EOF, so each byte passes through
    // unsigned char first; "AFO" and "Afo" both become "afo".
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "afo")
        return std::make_unique<AFOFootSegmentStrategy>();
    if (lower == "splint")
        return std::make_unique<SplintHandSegmentStrategy>();
    return nullptr;
}
