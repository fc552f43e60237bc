#pragma once

#include <QPoint>
#include <QWidget>

/// The horizontal bar of cranial treatment phases and visits above the head
/// socket design workspace's content.
///
/// So far it only keeps the active phase and repaints; the phase and visit
/// chips, their menus and the activation requests come with the cranial
/// timeline. Main thread only.
class CranialTimelineBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit CranialTimelineBarWidget(QWidget* parent = nullptr);

    /// Nothing when unchanged; otherwise marks that phase active, lays the bar
    /// out again and repaints.
    void setActivePhase(int phaseIndex);
    int activePhase() const { return m_activePhase; }

signals:
    void phaseActivateRequested(int phaseIndex);
    void visitActivateRequested(int phaseIndex, int visitIndex);
    void phaseMenuRequested(int phaseIndex, QPoint globalPos);
    void visitMenuRequested(int phaseIndex, int visitIndex, QPoint globalPos);

private:
    int m_activePhase = -1;
};
