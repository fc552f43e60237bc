#pragma once

#include "ScoliosisHandlerFixture.h"

#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QCoreApplication>

#include <vtkRenderer.h>

#include <memory>

namespace scoliosis_test {

/// ScoliosisHandlerFixture on a real viewport (gl tests only, on the test's
/// own display): a shown 400 x 400 VtkWidget whose scene view, renderer and
/// body preview layer the handler and its commands use.
class ScoliosisHandlerGlFixture : public ScoliosisHandlerFixture {
protected:
    void SetUp() override
    {
        widget = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        widget->resize(400, 400);
        widget->show();
        context.viewport = widget.get();
        ScoliosisHandlerFixture::SetUp();
    }
    void TearDown() override
    {
        handler.reset();
        bus->clearSubscriptions();
        context.viewport = nullptr;
        widget.reset();
        QCoreApplication::processEvents();
        ScoliosisHandlerFixture::TearDown();
    }

    vtkRenderer* sceneRenderer() { return widget->sceneLayer()->renderer(); }
    bool inScene(vtkProp* prop) { return sceneRenderer()->HasViewProp(prop) != 0; }

    std::unique_ptr<VtkWidget> widget;
};

} // namespace scoliosis_test
