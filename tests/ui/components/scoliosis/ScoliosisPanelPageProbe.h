#pragma once

#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "ScoliosisPanelLookup.h"

#include "scene/Lang.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <vector>

/// Helpers for the tests of the clinical panel's design pages: a panel that
/// exposes its edit state, and lookups of a page's widgets the way the user
/// finds them (by their row label or button text; by tutorial id through
/// ScoliosisPanelLookup.h).
namespace scoliosis_panel_test {

/// A clinical panel whose working design and edit timers a test can read.
class PageProbe : public scoliosis::ui::ScoliosisClinicalPanel {
public:
    using ScoliosisClinicalPanel::commitTimer_;
    using ScoliosisClinicalPanel::design_;
    using ScoliosisClinicalPanel::previewTimer_;
    using ScoliosisClinicalPanel::syncing_;

    /// A design the workflow would deliver: the defaults, marked valid.
    static scoliosis::BraceDesign validDesign()
    {
        scoliosis::BraceDesign design;
        design.valid = true;
        return design;
    }

    /// Delivers `design` as the workflow does.
    void deliver(const scoliosis::BraceDesign& design)
    {
        setDesign(design, {}, {}, 0, 0, 0.0, 0.0, 0.0, true, false);
    }
};

/// Page `index` of `panel`. Lookups stay on one page, since pages reuse
/// some texts ("Delete", "Slot length").
inline QWidget& pageOf(scoliosis::ui::ScoliosisClinicalPanel& panel, int index)
{
    return *panel.pages()->widget(index);
}

/// The field of the form row labelled with the text of `key`; null if none.
template <typename T> T* fieldOf(QWidget& root, const char* key)
{
    const QString text = Lang::tr(key);
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text() == text && label->buddy())
            return qobject_cast<T*>(label->buddy());
    }
    return nullptr;
}

/// The button (push button, check box) showing the text of `key`; null if none.
template <typename T> T* buttonOf(QWidget& root, const char* key)
{
    const QString text = Lang::tr(key);
    for (T* button : root.findChildren<T*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

/// The designs and commit flags of the `designEdited` emissions a spy recorded.
inline std::vector<std::pair<scoliosis::BraceDesign, bool>> designEdits(const QSignalSpy& spy)
{
    std::vector<std::pair<scoliosis::BraceDesign, bool>> out;
    for (const auto& args : spy)
        out.emplace_back(args.at(0).value<scoliosis::BraceDesign>(), args.at(1).toBool());
    return out;
}

/// Lets the pending commit of `panel` run out: waits for the commit timer's
/// own timeout rather than for a fixed time.
inline bool waitForCommit(PageProbe& panel)
{
    if (!panel.commitTimer_.isActive())
        return false;
    QSignalSpy timeout(&panel.commitTimer_, &QTimer::timeout);
    return timeout.wait(5000);
}

} // namespace scoliosis_panel_test
