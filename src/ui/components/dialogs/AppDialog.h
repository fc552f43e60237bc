#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QQuickWidget;

/// Base of the program's small modal dialogs whose visible card is drawn in
/// QML: a frameless, translucent QDialog that paints its background through
/// the style (so a style sheet can colour it) and rejects itself when a mouse
/// button is pressed anywhere outside it.
///
/// While an instance exists it filters every event of the application (to see
/// outside presses); the press is never lost. A dialog made a popup (which
/// sees presses beside it even while it runs modally) takes the press, closes
/// and then hands the press, and a release that came meanwhile, to the widget
/// under the pointer, once its caller went on. Main thread only.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    explicit AppDialog(QWidget* parent = nullptr);
    ~AppDialog() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    /// Whether a press outside the dialog rejects it; true by default.
    virtual bool closesOnOutsideClick() const;

protected:
    void paintEvent(QPaintEvent* event) override;

    /// Builds the card: modal, a margin-free layout holding a QQuickWidget
    /// prepared for `source` (see prepareQmlCard) and added to the layout.
    /// `beforeLoad`, when given, runs on the prepared widget before the scene
    /// loads (to register image providers the scene reads at once).
    /// Returns the widget; the caller sizes and places the dialog.
    QQuickWidget* buildQmlCard(const QString& source, bool withTranslations,
                               const std::function<void(QQuickWidget*)>& beforeLoad = {});

    /// Sizes the dialog to the card of `quick` and keeps its height on the card's
    /// (the scene root's implicit height), re-centring it when that changes:
    /// a card's column settles only when the scene is first laid out.
    void fitToCard(QQuickWidget* quick);

    /// Moves the dialog so that its centre lies on the centre of the parent's
    /// window, or of the primary screen's available area without a parent;
    /// without either it stays where Qt put it.
    void centreOnParentOrScreen();

private:
    struct PressReplay;
    /// The press that closed this popup, until it is handed on.
    std::shared_ptr<PressReplay> replay_;
};
