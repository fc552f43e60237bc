#pragma once

#include <string>
#include <vector>

/// The helmet design's head layers as the layer card lists them: layer 1 is
/// the unchanged head model, the others are copies, newest first. Ids are
/// unique and never reused; layer 1 is never removed and always last; the list
/// is never empty and the active id always names a layer. Names are UTF-8.
class HsdLayerList {
public:
    struct Layer {
        int id = 0;
        std::string name;
    };

    /// One layer, id 1, named `defaultName` + " 1" and active. `copySuffix`
    /// names copies ("Layer 1 copy").
    HsdLayerList(std::string defaultName, std::string copySuffix);

    const std::vector<Layer>& layers() const { return layers_; }
    int activeId() const { return activeId_; }
    int nextId() const { return nextId_; }

    /// Copies the active layer to the front under a unique copy name and makes
    /// the copy active; returns its id (-1, nothing changed, when the active
    /// layer is missing).
    int duplicateActive();
    /// `source` + " " + suffix when no layer has that name, else the first of
    /// that followed by " 2", " 3", ... that no layer has (compared bytewise).
    std::string uniqueCopyName(const std::string& source) const;
    /// Removes layer `id`: false for layer 1, when only one layer is left or
    /// when none has the id. A removed active layer hands over to the layer before it in the
    /// list, or to the new first when it was the first.
    bool remove(int id);
    /// Makes `id` active only when a layer has it; returns whether it did.
    bool setActive(int id);
    bool contains(int id) const;

private:
    bool hasName(const std::string& name) const;

    std::vector<Layer> layers_;
    int activeId_ = 1;
    int nextId_ = 2;
    std::string copySuffix_;
};
