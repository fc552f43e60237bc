#pragma once

#include "core/ICommand.h"

#include <array>
#include <string>
#include <vector>

class MarkerHandler;
class RegionLoopSpline;

namespace ortivex {
class ISceneView;
}

/// Undoable edits of a loop tool's markers (defeature, region selection).
/// Each command keeps non-owning pointers to the tool's marker handler, the
/// scene view and the tool's loop spline, and the category string it was
/// created with, so a tool can drop its own marker edits from the history
/// (CommandManager::removeCommandsByCategory). After every change the loop's
/// control points are rebuilt from the marker centres in id order. A null
/// scene view only skips showing and rendering; main thread only.

/// Centres of the markers' actors (bounds centre, actor position included),
/// in id order. Empty for a null handler; null entries are skipped.
std::vector<std::array<double, 3>> regionMarkerCentres(const MarkerHandler* markers);

/// Passes the marker centres to the loop as its control points (fewer than
/// two hide the curve). Nothing for a null handler or loop.
void rebuildRegionLoop(const MarkerHandler* markers, RegionLoopSpline* loop);

/// Inserts a marker (size in mm, 1.5 by default) after id `insertIndex`; it
/// gets id insertIndex + 1 and the later markers move up. Undo removes it
/// again and renumbers; redo inserts a new marker at the same place.
class RegionSelectInsertMarkerCommand : public ICommand {
public:
    RegionSelectInsertMarkerCommand(MarkerHandler* markers, ortivex::ISceneView* view, RegionLoopSpline* loop,
        int insertIndex, const std::array<double, 3>& position, double markerSize, std::string category);

    bool execute() override;
    void undo() override;
    void redo() override { execute(); }
    std::string typeId() const override { return "RegionSelectInsertMarkerCommand"; }
    std::string category() const override { return category_; }

    /// Id of the inserted marker; -1 until executed.
    int newMarkerId() const { return newMarkerId_; }

private:
    void rebuild();

    MarkerHandler* markers_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    RegionLoopSpline* loop_ = nullptr;
    int insertIndex_ = 0;
    std::array<double, 3> position_ {0, 0, 0};
    double markerSize_ = 1.5;
    int newMarkerId_ = -1;
    std::string category_;
};

/// Moves a marker's actor between two positions (actor offsets, mm). A
/// marker that no longer exists is not moved; the loop is rebuilt anyway.
class RegionSelectMoveMarkerCommand : public ICommand {
public:
    RegionSelectMoveMarkerCommand(MarkerHandler* markers, ortivex::ISceneView* view, RegionLoopSpline* loop,
        int markerId, const std::array<double, 3>& oldPosition, const std::array<double, 3>& newPosition,
        std::string category);

    bool execute() override;
    void undo() override;
    void redo() override { execute(); }
    std::string typeId() const override { return "RegionSelectMoveMarkerCommand"; }
    std::string category() const override { return category_; }

private:
    bool moveTo(const std::array<double, 3>& position);

    MarkerHandler* markers_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    RegionLoopSpline* loop_ = nullptr;
    int markerId_ = -1;
    std::array<double, 3> oldPosition_ {0, 0, 0};
    std::array<double, 3> newPosition_ {0, 0, 0};
    std::string category_;
};

/// Closes the loop (execute, redo) or opens it again (undo): sets the
/// owner's loop-closed flag and the spline's closed state, then rebuilds.
class RegionSelectCloseLoopCommand : public ICommand {
public:
    RegionSelectCloseLoopCommand(bool* loopClosed, MarkerHandler* markers, ortivex::ISceneView* view,
        RegionLoopSpline* loop, std::string category);

    bool execute() override;
    void undo() override { setClosed(false); }
    void redo() override { setClosed(true); }
    std::string typeId() const override { return "RegionSelectCloseLoopCommand"; }
    std::string category() const override { return category_; }

private:
    void setClosed(bool closed);

    bool* loopClosed_ = nullptr;
    MarkerHandler* markers_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    RegionLoopSpline* loop_ = nullptr;
    std::string category_;
};
