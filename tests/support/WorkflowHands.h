#pragma once

#include "support/ProgramHarness.h"

#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace testsupport {

/// The longest pause of the main thread's event loop per step of a workflow,
/// seen by a 5 ms heartbeat. Printed and recorded, never asserted (speed
/// goals live in benchmarks).
class StallWatch : public QObject {
public:
    StallWatch()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 gap = clock_.restart();
            longest_[step_] = std::max(longest_[step_], gap);
        });
        clock_.start();
        timer_.start();
    }
    void step(const std::string& name)
    {
        step_ = name;
        clock_.restart();
    }
    void report() const
    {
        std::string worst;
        qint64 worstMs = -1;
        for (const auto& [name, ms] : longest_) {
            std::printf("[stall] %-28s longest main-thread pause %lld ms\n", name.c_str(),
                static_cast<long long>(ms));
            if (ms > worstMs) {
                worstMs = ms;
                worst = name;
            }
        }
        std::printf("[stall] longest of the run: %lld ms during \"%s\"\n", static_cast<long long>(worstMs),
            worst.c_str());
        ::testing::Test::RecordProperty("longest_stall_ms", std::to_string(worstMs));
        ::testing::Test::RecordProperty("longest_stall_step", worst);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    std::string step_ = "start";
    std::map<std::string, qint64> longest_;
};

/// What a user's hands do in the running program: press the step rail, click
/// buttons once they are shown and enabled, step spin boxes with the arrow
/// keys, and take a screenshot of each step into `<binary dir>/<folder>`.
class WorkflowHands {
public:
    WorkflowHands(ProgramHarness& program, StallWatch& stalls, QString folder)
        : program_(program)
        , stalls_(stalls)
        , folder_(std::move(folder))
    {
        since_.start();
    }

    void step(const std::string& name)
    {
        stalls_.step(name);
        current_ = name;
        std::printf("[step] %s at %.1f s\n", name.c_str(), since_.elapsed() / 1000.0);
        std::fflush(stdout);
    }

    /// Saves the screen as <binary dir>/<folder>/<test>-<n>-<step>.png.
    void screenshot()
    {
        program_.settle(300);
        const QString dir = QCoreApplication::applicationDirPath() + QLatin1Char('/') + folder_;
        QDir().mkpath(dir);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString name = QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(dir, QString::fromUtf8(info->name()))
                                 .arg(++shots_, 2, 10, QLatin1Char('0'))
                                 .arg(QString::fromStdString(current_));
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(name);
    }

    /// Presses the step rail's button `action` ("next", "prev", "undo", "redo").
    bool pressRail(const QString& action)
    {
        QQuickWidget* chrome = nullptr;
        QQuickItem* button = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (auto* quick : top->findChildren<QQuickWidget*>())
                if (quick->isVisible() && quick->rootObject() && !button)
                    if (QQuickItem* item
                        = itemNamed(quick->rootObject(), QStringLiteral("stepRail_") + action);
                        item && item->isVisible()) {
                        chrome = quick;
                        button = item;
                    }
        if (!button)
            return false;
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        return program_.clickOn(chrome, centre.toPoint());
    }

    WorkspaceModel* model() const { return program_.workspace()->workspaceModel(); }
    QString stepKey() const { return model()->currentStepKey(); }

    /// Next (or Back) on the step rail until the step `key` shows.
    bool goToStep(const QString& key)
    {
        const int target = static_cast<int>(program_.workspace()->toolIds().indexOf(key));
        if (target < 0)
            return false;
        for (int guard = 0; guard < 20 && stepKey() != key; ++guard) {
            const int before = model()->currentStep();
            const bool forward = before < target;
            if (!pressRail(forward ? QStringLiteral("next") : QStringLiteral("prev"))) {
                std::printf("the step rail's %s is not there\n", forward ? "Next" : "Back");
                return false;
            }
            if (!program_.waitUntil([&] { return model()->currentStep() != before; }, 5000)) {
                std::printf("the rail did not leave step %s\n", qPrintable(stepKey()));
                return false;
            }
        }
        program_.settle(300);
        return stepKey() == key;
    }

    /// Clicks a button as a user does, once it is shown and enabled.
    bool click(QAbstractButton* button, int timeoutMs = 10000)
    {
        if (!button
            || !program_.waitUntil([&] { return button->isVisible() && button->isEnabled(); }, timeoutMs))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    /// Steps a spin box with the arrow keys until it shows `value`.
    void stepSpinBox(QAbstractSpinBox* box, double value)
    {
        auto* number = qobject_cast<QDoubleSpinBox*>(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        for (int guard = 0; number && guard < 200 && std::abs(number->value() - value) > 1e-6; ++guard) {
            const double before = number->value();
            QTest::keyClick(box, number->value() < value ? Qt::Key_Up : Qt::Key_Down);
            if (number->value() == before)
                break;
        }
    }

    /// The shown widget of type T whose "tutorialId" property is `id` (the
    /// first such widget when none is shown); null when there is none.
    template <typename T> T* byTutorialId(const QString& id) const
    {
        T* any = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (T* widget : top->findChildren<T*>())
                if (widget->property("tutorialId").toString() == id) {
                    if (widget->isVisible())
                        return widget;
                    any = any ? any : widget;
                }
        return any;
    }

private:
    static QQuickItem* itemNamed(QQuickItem* item, const QString& name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = itemNamed(child, name))
                return found;
        return nullptr;
    }

    ProgramHarness& program_;
    StallWatch& stalls_;
    QString folder_;
    std::string current_ = "start";
    int shots_ = 0;
    QElapsedTimer since_;
};

} // namespace testsupport
