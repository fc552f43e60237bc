#include "tools/scoliosis/ScoliosisHandler.h"

namespace scoliosis {

// Stand-in until the landmark picking lands: changes nothing, reports nothing.
void ScoliosisHandler::requestLandmark(int, const std::string&)
{
}

// Stand-in until the landmark picking lands: changes nothing, reports nothing.
void ScoliosisHandler::placeLandmark(double, double, double)
{
}

// Stand-in until the landmark picking lands: changes nothing, reports nothing.
void ScoliosisHandler::publishLandmarkState(const std::string&)
{
}

// Stand-in until the landmark picking lands: changes nothing, reports nothing.
void ScoliosisHandler::refreshPrincipalCache()
{
}

// Stand-in until the landmark picking lands: changes nothing, reports nothing.
void ScoliosisHandler::pointCameraAtLandmark(int)
{
}

// Stand-in until the landmark picking lands: changes nothing, reports nothing.
void ScoliosisHandler::updateLandmarkActors()
{
}

// Stand-in until the landmark picking lands: changes nothing, reports nothing.
void ScoliosisHandler::showLandmarkMarker(int, const Vec3&)
{
}

// Stand-in until the landmark picking lands: changes nothing, reports nothing.
void ScoliosisHandler::clearLandmarks()
{
}

} // namespace scoliosis
