#pragma once

#include <QWidget>

/// The Toolbox page of the helmet design's cranial step. It is empty and takes
/// no height: the step's controls live in the cross-section panel that the
/// workspace places under the Toolbox. Marked compact, so its page has no
/// margins. Main thread only.
class HsdCranialTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdCranialTool(QWidget* parent = nullptr);
};
