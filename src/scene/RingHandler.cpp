#include "scene/RingHandler.h"

#include <QObject>

RingHandler::~RingHandler()
{
    QObject::disconnect(unitConnection);
}
