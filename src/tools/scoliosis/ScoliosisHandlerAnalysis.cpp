#include "tools/scoliosis/ScoliosisHandler.h"

namespace scoliosis {

// Stand-in until the alignment and analysis land: changes nothing, reports nothing.
void ScoliosisHandler::alignToLandmarks()
{
}

// Stand-in until the alignment and analysis land: changes nothing, reports nothing.
void ScoliosisHandler::estimateLandmarkSet()
{
}

// Stand-in until the alignment and analysis land: changes nothing, reports nothing.
void ScoliosisHandler::onLandmarkEdited(int)
{
}

// Stand-in until the alignment and analysis land: changes nothing, reports nothing.
void ScoliosisHandler::resetDerivedState()
{
}

// Stand-in until the alignment and analysis land: changes nothing, reports nothing.
void ScoliosisHandler::prepareTorso()
{
}

// Stand-in until the alignment and analysis land: changes nothing, reports nothing.
void ScoliosisHandler::runAnalysis()
{
}

// Stand-in until the alignment and analysis land: changes nothing, reports nothing.
void ScoliosisHandler::publishAnalysis()
{
}

// Stand-in until the alignment and analysis land: changes nothing, reports nothing.
void ScoliosisHandler::onClinicalDataChanged(const ClinicalData&)
{
}

} // namespace scoliosis
