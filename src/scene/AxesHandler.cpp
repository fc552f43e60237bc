#include "scene/AxesHandler.h"

AxesHandler::AxesHandler() : axes(std::make_shared<Axes>()) {}

AxesHandler::~AxesHandler() = default;
