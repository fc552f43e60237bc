// The navigation cube's first look at presses and moves.

#include "viewport/CustomInteractorStyle.h"

#include "viewport/NavigationCube.h"

bool CustomInteractorStyle::navigationCubeTakesPress()
{
    return navigationCube->onLeftClick(activeInteractor());
}

bool CustomInteractorStyle::navigationCubeTakesMove()
{
    // An orbit, pan or zoom that crosses the cube keeps going: only a free
    // pointer hovers the cube.
    if (GetState() != VTKIS_NONE)
        return false;
    return navigationCube->onMouseMove(activeInteractor());
}
