// The standard dialogs of the dialog seam on a page whose style sheet makes
// its widgets transparent, as many page containers do.

#include "ui/dialogs/DialogProvider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

/// Once the next modal dialog of type T shows, hands it to `inspect` and rejects it.
template <class T> void inspectNextDialog(std::function<void(T&)> inspect, bool* seen)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [inspect, seen, poll] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(10, *poll);
            return;
        }
        *seen = true;
        inspect(*dialog);
        dialog->reject();
    };
    QTimer::singleShot(0, *poll);
}

/// The dialog's own picture away from its controls: light, never the black of a transparent window.
bool paintsALightBackground(QDialog& dialog)
{
    const QImage picture = dialog.grab().toImage();
    const QColor corner = picture.pixelColor(2, picture.height() - 3);
    return corner.alpha() == 255 && corner.lightness() > 200;
}

class DialogProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.setStyleSheet(QStringLiteral("QWidget { background-color: transparent; border: none; }"));
        page.resize(400, 300);
    }

    QWidget page;
    ortivex::ui::DialogProvider provider;
    QTemporaryDir folder;
};

} // namespace

TEST_F(DialogProviderTest, FileDialogsOnATransparentPagePaintTheirOwnBackground)
{
    ASSERT_TRUE(folder.isValid());
    for (const bool save : {false, true}) {
        bool seen = false;
        bool light = false;
        inspectNextDialog<QFileDialog>(
            [&](QFileDialog& dialog) { light = paintsALightBackground(dialog); }, &seen);
        const QString chosen = save ? provider.getSaveFileName(&page, "Save", folder.path(), "PDF (*.pdf)")
                                    : provider.getOpenFileName(&page, "Open", folder.path(), "PLY (*.ply)");
        EXPECT_TRUE(seen) << save;
        EXPECT_TRUE(light) << "black on black otherwise; save " << save;
        EXPECT_TRUE(chosen.isEmpty()) << "a rejected dialog chooses nothing";
    }
}

TEST_F(DialogProviderTest, TheTextPromptOnATransparentPageIsReadableAndReportsCancel)
{
    bool seen = false;
    bool light = false;
    inspectNextDialog<QInputDialog>(
        [&](QInputDialog& dialog) { light = paintsALightBackground(dialog); }, &seen);
    bool ok = true;
    const QString text = provider.getText(&page, "Name", "Photo name", "front", &ok);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(light);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(text.isEmpty());
}
