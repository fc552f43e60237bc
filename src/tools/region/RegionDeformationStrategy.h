#pragma once

#include <memory>
#include <string>
#include <vector>

#include <vtkType.h>

class vtkPolyData;

/// Receives the cells chosen by the region selection tool.
class IRegionDeformationStrategy {
public:
    virtual ~IRegionDeformationStrategy() = default;
    virtual void apply(vtkPolyData* mesh, const std::vector<vtkIdType>& cells) = 0;
    virtual std::string kind() const = 0;
};

/// Takes the selection and changes nothing.
class NoOpRegionDeformationStrategy : public IRegionDeformationStrategy {
public:
    void apply(vtkPolyData*, const std::vector<vtkIdType>&) override {}
    std::string kind() const override { return "none"; }
};

/// The strategy for `kind`; only the no-op strategy exists, whatever is asked.
inline std::unique_ptr<IRegionDeformationStrategy> createRegionDeformationStrategy(const std::string& = {})
{
    return std::make_unique<NoOpRegionDeformationStrategy>();
}
