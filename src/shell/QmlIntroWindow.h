#pragma once

// Shows the animated intro (qrc:/qml_ui/windows/IntroScreen.qml) in a
// frameless splash view and blocks its caller in a nested event loop until
// the animation has ended, about four seconds. Timers, events and queued
// calls keep running meanwhile.
//
// Used once: its owner calls showIntro() and then destroys it. A QML load
// error or a missing root object shows nothing and returns at once; the
// caller goes on as if the intro had finished.
//
// Threading: main thread only.

#include <QObject>
#include <QUrl>

class QEventLoop;
class QQuickView;

class QmlIntroWindow : public QObject {
    Q_OBJECT
public:
    explicit QmlIntroWindow(QObject* parent = nullptr);
    /// Shows `screen` instead of the intro screen: an item with an
    /// introFinished() signal (for tests).
    explicit QmlIntroWindow(QUrl screen, QObject* parent = nullptr);
    /// Deletes a view that is still there later (deleteLater).
    ~QmlIntroWindow() override;

    /// Shows the intro centred on the primary screen, with the tagline in the
    /// current language, and returns when it has ended.
    void showIntro();

    /// The splash view: null before showIntro() and again once a shown intro
    /// has finished; an intro that could not be shown leaves it in place.
    QQuickView* view() const { return m_view; }
    /// Whether the nested loop is running.
    bool isWaiting() const { return m_loop != nullptr; }

private slots:
    /// Quits the nested loop when it runs; otherwise does nothing.
    void onIntroFinished();

private:
    QUrl m_screen;
    QQuickView* m_view = nullptr;
    QEventLoop* m_loop = nullptr;
};
