#pragma once

#include <vtkImplicitFunction.h>

/// Implicit function of a straight prism with a stadium cross-section (a
/// rectangle closed by two half-discs), bounded by two planes: negative
/// inside, zero on the surface, positive outside. The cutting tool of strap
/// slots and helmet vents.
///
/// Frame: `Center` on the mid-plane, unit `Normal` across the two bounding
/// planes, unit `Axis` along the stadium's long direction, `CrossAxis` =
/// Normal × Axis. `Length` is tip to tip along Axis, `Width` across it (also
/// the end discs' diameter), `Depth` the distance between the planes, all mm.
/// Defaults: centre 0, normal (0, 0, 1), axis (1, 0, 0), cross axis (0, 1, 0),
/// length 25, width 4, depth 15. A length not above the width gives a round
/// cylinder of diameter Width.
///
/// Set in the order SetCenter, SetNormal, SetAxis, then the sizes: SetNormal
/// keeps the old Axis (only CrossAxis follows), SetAxis projects onto the
/// plane of the current Normal. Evaluation allocates nothing and may run on
/// several threads at once once the prism is set up.
class vtkStadiumPrism : public vtkImplicitFunction {
public:
    static vtkStadiumPrism* New();
    vtkTypeMacro(vtkStadiumPrism, vtkImplicitFunction)
    void PrintSelf(ostream& os, vtkIndent indent) override;

    using vtkImplicitFunction::EvaluateFunction;
    double EvaluateFunction(double x[3]) override;
    /// Central differences with a step of 0.001 mm on each axis.
    void EvaluateGradient(double x[3], double g[3]) override;

    void SetCenter(double x, double y, double z);
    /// Stored normalised when longer than 1e-12, else as given; CrossAxis is recomputed.
    void SetNormal(double x, double y, double z);
    /// Stored minus its component along Normal, normalised when longer than
    /// 1e-12 (a vector along Normal leaves a zero axis); CrossAxis is recomputed.
    void SetAxis(double x, double y, double z);
    void SetLength(double value);
    void SetWidth(double value);
    void SetDepth(double value);

    const double* GetCenter() const { return Center; }
    const double* GetNormal() const { return Normal; }
    const double* GetAxis() const { return Axis; }
    const double* GetCrossAxis() const { return CrossAxis; }
    double GetLength() const { return Length; }
    double GetWidth() const { return Width; }
    double GetDepth() const { return Depth; }

    vtkStadiumPrism(const vtkStadiumPrism&) = delete;
    vtkStadiumPrism& operator=(const vtkStadiumPrism&) = delete;

protected:
    vtkStadiumPrism() = default;
    ~vtkStadiumPrism() override = default;

private:
    void UpdateCrossAxis();

    double Center[3] = {0.0, 0.0, 0.0};
    double Normal[3] = {0.0, 0.0, 1.0};
    double Axis[3] = {1.0, 0.0, 0.0};
    double CrossAxis[3] = {0.0, 1.0, 0.0};
    double Length = 25.0;
    double Width = 4.0;
    double Depth = 15.0;
};
