/*
 * Looks up the main window and its controls by name through callbacks in one shared Host, giving
 * null or no value when a callback is unset or a control has another type.
 */
#include "panel/panel_controls.h"

#include <QAbstractButton>
#include <QLabel>

#include "panel/panel_host.h"
#include "platform/flat_button.h"

namespace panel {

// Built on the first call and kept, so callbacks stored through the returned reference serve the
// lookups that follow.
Host& host() {
    static Host h;
    return h;
}

}  // namespace panel

QWidget* PanelControls::control(const QString& name) const {
    const auto& find = panel::host().control;
    return find ? find(name) : nullptr;
}

QAction* PanelControls::menuItem(const QString& name) const {
    const auto& find = panel::host().menuItem;
    return find ? find(name) : nullptr;
}

FlatButton* PanelControls::flat(const QString& name) const { return qobject_cast<FlatButton*>(control(name)); }
QLabel* PanelControls::label(const QString& name) const { return qobject_cast<QLabel*>(control(name)); }
QAbstractButton* PanelControls::check(const QString& name) const {
    return qobject_cast<QAbstractButton*>(control(name));
}

std::optional<PanelControls> panelControls() {
    const auto& window = panel::host().window;
    QWidget* w = window ? window() : nullptr;
    if (!w) return std::nullopt;
    return PanelControls{w};
}
