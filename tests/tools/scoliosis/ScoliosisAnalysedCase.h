#pragma once

#include "ScoliosisHandlerFixture.h"

#include "scene/Lang.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"

#include <vtkPoints.h>

#include <string>
#include <vector>

/// The scoliosis handler fixture with the steps before the design: the
/// triplet clicked on the posed torso, the alignment and the analysis, and
/// the recording of the events those steps answer with.
namespace scoliosis_test {

inline std::string trText(const char* key)
{
    return Lang::tr(key).toStdString();
}

inline std::vector<double> coordinatesOf(vtkPolyData* mesh)
{
    std::vector<double> xyz(std::size_t(3 * mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        mesh->GetPoint(i, &xyz[std::size_t(3 * i)]);
    return xyz;
}

class ScoliosisAnalysedCase : public ScoliosisHandlerFixture {
protected:
    void SetUp() override
    {
        ScoliosisHandlerFixture::SetUp();
        events.watch<scoliosis::ScoliosisAlignedEvent>("aligned")
            .watch<scoliosis::ScoliosisAnalysisReadyEvent>("analysis")
            .watch<scoliosis::ScoliosisLandmarkStateEvent>("state")
            .watch<scoliosis::ScoliosisStepStatusEvent>("status")
            .watch<scoliosis::ScoliosisDesignChangedEvent>("design");
    }

    /// C7, ASIS-L and ASIS-R where a clinician clicks them on the posed scan.
    void placeTriplet()
    {
        scoliosis::LandmarkSet set;
        set.place(scoliosis::LandmarkIndex::C7, scanPoint(0));
        set.place(scoliosis::LandmarkIndex::AsisLeft, scanPoint(1));
        set.place(scoliosis::LandmarkIndex::AsisRight, scanPoint(2));
        Access::landmarks(*handler) = set;
    }

    /// The posed torso loaded, the triplet placed, aligned and analysed.
    void alignAndAnalyse()
    {
        loadTorso();
        placeTriplet();
        bus->publish(scoliosis::ScoliosisAlignRequestedEvent {});
        ASSERT_TRUE(Access::landmarksEstimated(*handler));
        bus->publish(scoliosis::ScoliosisAnalyzeRequestedEvent {});
        ASSERT_TRUE(Access::analysisReady(*handler));
        events.clear();
    }

    std::string lastLandmarkState() const
    {
        const auto all = events.all<scoliosis::ScoliosisLandmarkStateEvent>();
        return all.empty() ? std::string() : all.back().message;
    }
    /// The status lines of `page`, in order.
    std::vector<scoliosis::ScoliosisStepStatusEvent> statusOf(int page) const
    {
        std::vector<scoliosis::ScoliosisStepStatusEvent> out;
        for (const auto& e : events.all<scoliosis::ScoliosisStepStatusEvent>())
            if (e.page == page)
                out.push_back(e);
        return out;
    }
};

} // namespace scoliosis_test
