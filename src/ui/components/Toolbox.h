#pragma once

#include <QStackedWidget>
#include <QStringList>

/// The stacked tool panels of a workspace window: one page per step, in step order.
///
/// Pages are built lazily: setToolIds builds the first page at once and the
/// others one per event-loop turn, so a workspace opens without waiting for
/// every panel. A step shown before its page exists is remembered and shown
/// as soon as the page is there.
///
/// The pages are, for now, cards with the tool's title and description; the
/// tool panels replace them as they are built. Each page has a child named
/// "toolPageCard" whose layout margins follow the docked mode.
///
/// Threading: main thread.
class Toolbox : public QStackedWidget {
    Q_OBJECT
public:
    explicit Toolbox(QWidget* parent = nullptr);

    /// Removes every page and forgets a pending step; then builds the page of
    /// the first id at once and the rest one per event-loop turn (a later call
    /// cancels the builds still pending). The first page becomes current.
    void setToolIds(const QStringList& ids);
    QStringList toolIds() const { return m_toolIds; }

    /// Shows the page of step `index`: nothing for a negative index; an index
    /// whose page is not built yet is shown once it is.
    void showStep(int index);

    /// Docked inside the viewport (margins 0) or in the side column (margins 8).
    /// Nothing when unchanged.
    void setDockedMode(bool docked);
    bool isDockedMode() const { return m_docked; }

    void setDarkMode(bool enabled);
    bool darkMode() const { return m_darkMode; }

    /// Lets the ring tool's panel subscribe its bus handlers again after a
    /// workspace teardown. No panel subscribes yet.
    void resubscribeRingTool();

private:
    void buildNextPage(int generation);
    QWidget* buildPage(const QString& toolId);
    void stylePage(QWidget* page);
    void retranslatePages();

    QStringList m_toolIds;
    int m_generation = 0;
    int m_pendingStep = -1;
    bool m_docked = false;
    bool m_darkMode = false;
};
