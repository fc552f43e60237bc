#pragma once

// The thin progress bar of the helmet opening panels (hinge, lid): blue while
// a task runs, red and full while the task waits for another operation on the
// mesh. Main thread only; each function does nothing for a null bar.

class QProgressBar;

/// Range 0..100, value 0, no text, the blue running look, hidden.
void initTaskProgressBar(QProgressBar* bar);
/// Shows the bar (with the blue look again and value 0) when `active`, hides it otherwise.
void setTaskProgressActive(QProgressBar* bar, bool active);
/// The red queued look, value 100, shown.
void showTaskProgressQueued(QProgressBar* bar);
