#pragma once

#include <memory>
#include <string>
#include <vector>

/// One standard segment of a body part: a translation key for its name and
/// whether it is the fixed base (the wrist of a hand, the shank of a leg).
struct SegmentDefinition {
    std::string key;
    bool base = false;
};

/// Which standard segments the segment selection creates for a workspace.
/// Stateless; `segments` returns a fresh list in display order.
class IFingerRotationSegmentStrategy {
public:
    virtual ~IFingerRotationSegmentStrategy() = default;
    virtual std::vector<SegmentDefinition> segments() const = 0;
    /// True when rotating a segment carries the segments after it along.
    virtual bool chainsSegments() const = 0;
};

/// Hand: Wrist (base), Thumb, Index, Middle, Ring, Pinky; each moves alone.
class SplintHandSegmentStrategy : public IFingerRotationSegmentStrategy {
public:
    std::vector<SegmentDefinition> segments() const override;
    bool chainsSegments() const override { return false; }
};

/// Lower leg and foot: Shank (base), Ankle, Heel, Toes, chained.
class AFOFootSegmentStrategy : public IFingerRotationSegmentStrategy {
public:
    std::vector<SegmentDefinition> segments() const override;
    bool chainsSegments() const override { return true; }
};

/// The strategy of a workspace name, compared case-insensitively (ASCII):
/// "afo" the foot, "splint" the hand, any other name none (null).
std::unique_ptr<IFingerRotationSegmentStrategy> createSegmentStrategy(const std::string& workspaceName);
