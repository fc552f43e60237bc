#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>
#include <vtkWeakPointer.h>

class Mesh;
class vtkFloatArray;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkScalarsToColors;
class vtkUnsignedCharArray;
struct Brush;

/// The point-data array "sculptPaintMask" of `polyData` when it is a float
/// array with n tuples; otherwise a new one-component float array of that
/// name with n zeros, added in place of any array of the same name. Null
/// without a polydata or for n < 0.
vtkFloatArray* ensureMaskArray(vtkPolyData* polyData, vtkIdType n);

/// The scan's vertex colours: the active point scalars when they are an
/// unsigned-char array of 3 or 4 components and n tuples not named
/// "sculptPaintDisplay", else the first point-data array meeting the same
/// conditions, else null (also for no polydata or n <= 0).
vtkUnsignedCharArray* findSourceColours(vtkPolyData* polyData, vtkIdType n);

/// The point-data array "sculptPaintDisplay" when it is an unsigned-char RGB
/// array with n tuples; an array of that name that is not is removed and a new
/// one is added (`created` set). Null without a polydata or for n < 1.
vtkUnsignedCharArray* ensureDisplayArray(vtkPolyData* polyData, vtkIdType n, bool& created);

/// One Jacobi pass over the brush's mask values of `vertexIds`: each value
/// moves by lambda towards the mean mask value of its neighbours through the
/// point-to-cell links (a point shared by two cells counts twice). Values are
/// not clamped; a vertex without neighbours keeps its value. Ids outside the
/// mask are skipped.
void smoothMaskPass(
    const std::vector<vtkIdType>& vertexIds, vtkPolyData* polyData, Brush& brush, double lambda);

/// The Raise/Carve part of the sculpt tool: dabs paint the brush's mask on the
/// target mesh (value 1 within the brush radius of the picked point, by
/// distance in space), Alt strokes soften the mask's edge, the end of a stroke
/// turns the mask into the brush's painted region, and the mask is shown on
/// the mesh in the brush colour: blended into the scan's vertex colours
/// ("sculptPaintDisplay") or through a two-colour lookup table over
/// "sculptPaintMask". The mapper's own colouring is saved first and restored
/// when the display is taken away. Painting changes no geometry.
///
/// Polydata, brushes and mappers are identities, not owned; saved mapper and
/// colour arrays are weak references. Main thread only (a locator built on a
/// worker is only queried after it was installed here).
class SculptPaintService {
public:
    void beginStroke(Brush* brush);
    void endStroke(Brush* brush);

    /// Installs a ready-made locator for `polyData` (which must have points)
    /// and records its points' modification time.
    void setLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticPointLocator> locator);
    /// Whether the installed locator was built for this polydata and its
    /// points' current modification time.
    bool hasLocatorFor(vtkPolyData* polyData) const;
    /// Builds (and installs) a locator and the point-to-cell links unless
    /// hasLocatorFor holds.
    void ensureLocator(vtkPolyData* polyData);

    /// One dab at the picked point: every point within `size` of the dab (and
    /// of the samples filled in along a long move, every 0.25 x size and at
    /// most 4096 of them) gets mask value 1. A dab closer than 0.16 x size to
    /// the previous one of the brush is skipped. Nothing for a null mesh or
    /// brush, no points, a dab sculptDabUsable refuses (size or point not
    /// finite, out of range) or a mesh buildPointLocator refuses.
    void paintDab(Mesh* mesh, Brush* brush, double x, double y, double z);
    /// The same reach as paintDab, but four smoothing passes of the mask
    /// (lambda 0.6, -0.63, 0.6, -0.63) over the points in reach.
    void softenDab(Mesh* mesh, Brush* brush, double x, double y, double z);
    /// Replaces the brush's regions by the region of its mask: the ascending
    /// ids with value >= 0.5 and their centroid; no region when none.
    void rebuildRegions(Mesh* mesh, Brush* brush);

    /// Shows `brush`'s mask on the mesh (saving the mapper's settings first).
    void applyBrushDisplay(Mesh* mesh, Brush* brush);
    /// Shows brush `index` of `brushes`, or takes the display away (mask
    /// zeroed, "sculptPaintDisplay" removed, mapper restored) for any index
    /// outside the list.
    void refreshDisplay(Mesh* mesh, const std::vector<std::shared_ptr<Brush>>& brushes, int index);
    /// Pushes the brush's mask to the display (colour blend or mask array).
    void pushMask(Brush* brush, vtkFloatArray* maskArray, vtkIdType n);
    /// Paints the display colours: brush colour where the mask is >= 0.5,
    /// the source colour elsewhere (everywhere when the mask has not n values).
    void blendDisplayColours(Brush* brush, vtkIdType n);
    void saveMapperState(vtkPolyDataMapper* mapper);
    void restoreMapperState();

    vtkStaticPointLocator* locator() const { return locator_; }

private:
    /// The shared start of paintDab and softenDab: spacing test, mask sizing,
    /// locator, mask array, display, samples along the move. False when the
    /// dab does nothing.
    bool beginDab(Mesh* mesh, Brush* brush, const double p[3], vtkFloatArray*& maskArray,
        std::vector<std::array<double, 3>>& samples);
    void recordDab(Brush* brush, const double p[3]);
    /// Calls f(id) for every point id below n within `radius` of each sample.
    template <typename F>
    void forEachPointInReach(
        const std::vector<std::array<double, 3>>& samples, double radius, vtkIdType n, F&& f);

    vtkSmartPointer<vtkStaticPointLocator> locator_;
    vtkSmartPointer<vtkIdList> idList_;
    vtkPolyData* locatorPolyData_ = nullptr;
    vtkMTimeType locatorPointsTime_ = 0;
    vtkSmartPointer<vtkLookupTable> maskTable_;
    std::array<std::int32_t, 3> maskTableBrushColor_ {-1, -1, -1};
    std::array<double, 3> maskTableBaseColor_ {-1.0, -1.0, -1.0};
    vtkWeakPointer<vtkUnsignedCharArray> sourceColours_;
    vtkWeakPointer<vtkUnsignedCharArray> displayColours_;
    vtkWeakPointer<vtkPolyDataMapper> savedMapper_;
    bool hasSavedState_ = false;
    struct SavedMapperSettings {
        int scalarVisibility = 0;
        int scalarMode = 0;
        int colorMode = 0;
        int interpolateBeforeMapping = 0;
        int useLookupTableScalarRange = 0;
        int arrayAccessMode = 0;
        int arrayId = -1;
        std::string arrayName;
        vtkSmartPointer<vtkScalarsToColors> lookupTable;
        double scalarRange[2] = {0.0, 1.0};
    } saved_;
    std::array<double, 3> lastDab_ {0.0, 0.0, 0.0};
    Brush* lastDabBrush_ = nullptr;
    bool hasLastDab_ = false;
    Brush* currentBrush_ = nullptr;
};
