#pragma once

#include <QWidget>

/// The page the tool box shows for a tool that has no panel yet: the tool's
/// title above a large red "SOON" badge (in the interface language), always
/// in the light look.
class SoonWidget : public QWidget {
public:
    explicit SoonWidget(const QString& title, QWidget* parent = nullptr);
};
