// The selection mark and the one open pop-up.
#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>

#include "editing/editing.h"
#include "model/param_set.h"
#include "platform/flat_button.h"
#include "platform/window_registry.h"

namespace {
QPointer<QWidget>& activeCtrlRef() {
    static QPointer<QWidget> ctrl;
    return ctrl;
}
QPointer<QWidget>& activeFrmRef() {
    static QPointer<QWidget> frm;
    return frm;
}

bool mainMaximised() {
    QWidget* main = mainWindow();
    return main && main->isMaximized();
}

void removeMark(QWidget* ctrl) {
    if (auto* b = qobject_cast<FlatButton*>(ctrl)) {
        b->setOptionButton(false);
        b->setButSel(false);
    }
}

// A picture box, a list box or the grid takes the focus without taking the mark.
bool marksNothing(QWidget* act) {
    return act && (qobject_cast<QAbstractItemView*>(act) || act->objectName() == QLatin1String("Picture1"));
}

// Windows that close the open pop-up but are never remembered as one.
bool neverRegistered(const QWidget* act) {
    static const char* const kNames[] = {"Fbbord", "Fautosplash", "auto1", "fmsg", "Fthr"};
    for (const char* name : kNames) {
        if (act->objectName() == QLatin1String(name)) return true;
    }
    return false;
}
}  // namespace

EditingState& editingState() {
    static EditingState state;
    return state;
}

QWidget* selectedControl() {
    if (!activeCtrlRef()) {
        if (QWidget* main = mainWindow()) activeCtrlRef() = main->findChild<FlatButton*>(QStringLiteral("lmo"));
    }
    return activeCtrlRef().data();
}

QWidget* openPopup() { return activeFrmRef().data(); }

void resetSelection() {
    activeCtrlRef() = nullptr;
    activeFrmRef() = nullptr;
    editingState() = EditingState{};
}

void markSelectedControl(QWidget* act, bool clearSelOnly) {
    EditingState& s = editingState();
    if (clearSelOnly) s.ClearSelOnly = kTrue;
    if (!mainMaximised()) return;
    QWidget* current = selectedControl();
    if (marksNothing(act) || s.ClearSelOnly == kTrue || act != current) removeMark(current);
    if (!marksNothing(act) && s.ClearSelOnly != kTrue) {
        if (auto* b = qobject_cast<FlatButton*>(act)) {
            b->setOptionButton(true);
            b->setButSel(true);
            activeCtrlRef() = b;
        }
    }
    s.ClearSelOnly = 0;
}

void registerOpenPopup(QWidget* act) {
    if (!act || !mainMaximised()) return;
    QWidget* open = activeFrmRef().data();
    if (open && open != act && open->objectName() != act->objectName() && open->isVisible()) unloadWindow(open);
    if (!neverRegistered(act)) activeFrmRef() = act;
}

void closeOpenPopup() {
    if (QWidget* open = activeFrmRef().data()) unloadWindow(open);
}
