// The photo capture's save-to-server dialog session: uploads start on the bus,
// outcomes reach only the dialog opened last, and closing a dialog from which
// an upload was requested asks the backend to abort it.

#include "infrastructure/cranial/CranialCaptureSaveState.h"
#include "infrastructure/cranial/CranialUiBackendConnector.h"

#include "core/EventBus.h"
#include "scene/StorageEvents.h"
#include "shell/QmlBridge.h"
#include "support/ConnectorServices.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/components/tools/CranialSaveToServerDialog.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using infrastructure::cranial::CranialCaptureSaveState;

QImage sessionPicture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

const CranialSaveToServerDialogShowEvent kSessionShow {{{QStringLiteral("front"), sessionPicture()}}, {}, {}};

struct SessionFixture {
    EventBus bus;
    testsupport::EventRecorder recorder {bus};
    std::unique_ptr<WorkspaceTemplate> workspace = std::make_unique<WorkspaceTemplate>();
    testsupport::ConnectorServices services {bus};
    CranialCaptureSaveState session {workspace.get(), &services.context};

    SessionFixture()
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        recorder.watch<CranialUploadStartRequestedEvent>("start").watch<CranialUploadAbortRequestedEvent>(
            "abort");
    }
    ~SessionFixture() { bus.clearSubscriptions(); }

    std::size_t starts() const { return recorder.count<CranialUploadStartRequestedEvent>(); }
    std::size_t aborts() const { return recorder.count<CranialUploadAbortRequestedEvent>(); }
    QPointer<CranialSaveToServerDialog> open()
    {
        session.showSaveDialog(kSessionShow);
        return session.saveDialog();
    }
};

bool uploadEverStarted(const CranialSaveToServerDialog* dialog)
{
    return dialog->property(CranialCaptureSaveState::kUploadEverStartedProperty).toBool();
}

} // namespace

TEST(CranialSaveDialogSession, OnlyADialogThatUploadedAsksForAnAbortWhenClosed)
{
    SessionFixture f;
    QPointer<CranialSaveToServerDialog> idle = f.open();
    ASSERT_TRUE(idle);
    EXPECT_FALSE(idle->property("ortivex.uploadEverStarted").isValid()) << "absent on a new dialog";
    idle->requestClose();
    EXPECT_EQ(f.aborts(), 0u);

    QPointer<CranialSaveToServerDialog> used = f.open();
    used->requestUpload();
    EXPECT_EQ(f.recorder.labels(), (std::vector<std::string> {"start"}));
    EXPECT_TRUE(uploadEverStarted(used));
    // The first image saved, the second try sends the rest again; the upload then ended.
    used->setCardUploadResult(QStringLiteral("front"), false);
    used->requestUpload();
    used->setCardUploadResult(QStringLiteral("front"), true);
    EXPECT_EQ(f.starts(), 2u);
    used->requestClose();
    EXPECT_EQ(f.recorder.labels(), (std::vector<std::string> {"start", "start", "abort"}))
        << "one abort on close, even after the upload ended";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(used) << "deleted when closed";
}

TEST(CranialSaveDialogSession, ClosingDuringAnUploadAbortsAtOnceAndOutsidePressesDoNotClose)
{
    SessionFixture f;
    QPointer<CranialSaveToServerDialog> dialog = f.open();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->isVisible());
    QWidget elsewhere;
    elsewhere.setGeometry(dialog->geometry().right() + 40, dialog->geometry().top(), 100, 40);
    elsewhere.show();
    const auto pressElsewhere = [&] {
        const QPoint local(10, 10);
        const QPointF global = elsewhere.mapToGlobal(QPointF(local));
        ASSERT_FALSE(QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size()).contains(global.toPoint()));
        QMouseEvent press(
            QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&elsewhere, &press);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };

    dialog->requestUpload();
    ASSERT_EQ(dialog->uploadStatus(), QStringLiteral("uploading"));
    pressElsewhere();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible()) << "a press outside during the upload";
    EXPECT_EQ(f.aborts(), 0u);
    dialog->requestClose(); // the title bar's close control
    EXPECT_EQ(f.aborts(), 1u);

    // Once no upload runs, the same press closes a dialog.
    QPointer<CranialSaveToServerDialog> idle = f.open();
    ASSERT_TRUE(idle);
    ASSERT_TRUE(idle->isVisible());
    dialog = idle;
    pressElsewhere();
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return !idle || !idle->isVisible(); }, 2000));
}

TEST(CranialSaveDialogSession, OutcomesReachOnlyTheDialogOpenedLast)
{
    SessionFixture f;
    f.session.forwardSaveStatus(
        CranialImageSaveStatusEvent {QStringLiteral("front"), true}); // no dialog: ignored

    QPointer<CranialSaveToServerDialog> first = f.open();
    first->requestUpload();
    QPointer<CranialSaveToServerDialog> second = f.open();
    second->requestUpload();
    f.session.forwardSaveStatus(CranialImageSaveStatusEvent {QStringLiteral("front"), true});
    EXPECT_EQ(second->uploadStatus(), QStringLiteral("success"));
    EXPECT_EQ(first->uploadStatus(), QStringLiteral("uploading"));

    // The untracked first dialog still asks for its abort when it closes.
    first->requestClose();
    EXPECT_EQ(f.aborts(), 1u);
    second->requestClose();
    EXPECT_EQ(f.aborts(), 2u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The tracked dialog is gone: outcomes are dropped, even while another dialog is open.
    QPointer<CranialSaveToServerDialog> third = f.open();
    f.session.showSaveDialog(kSessionShow);
    f.session.saveDialog()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    third->requestUpload();
    f.session.forwardSaveStatus(CranialImageSaveStatusEvent {QStringLiteral("front"), true});
    EXPECT_EQ(third->uploadStatus(), QStringLiteral("uploading"));
    third->requestClose();
}

TEST(CranialSaveDialogSession, NoDialogOpensOnceTheWorkspaceIsGone)
{
    SessionFixture f;
    f.workspace.reset();
    f.session.showSaveDialog(kSessionShow);
    EXPECT_EQ(f.session.saveDialog(), nullptr);
}

TEST(CranialSaveDialogSession, TheConnectorWiresTheSessionOnTheBus)
{
    SessionFixture f;
    infrastructure::cranial::CranialUiBackendConnector::wirePhotoCaptureFlow(
        f.workspace.get(), &f.services.context, f.workspace.get());
    f.bus.publish(kSessionShow);
    auto* dialog = f.workspace->findChild<CranialSaveToServerDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->requestUpload();
    f.bus.publish(CranialImageSaveStatusEvent {QStringLiteral("front"), true});
    EXPECT_EQ(dialog->uploadStatus(), QStringLiteral("success"));
    dialog->requestClose();
    EXPECT_EQ(f.aborts(), 1u);
}
