#include "shell/urgent_key.h"

#include <QApplication>
#include <QKeyEvent>

#include "commands/commands.h"
#include "shell/main_window.h"

namespace {

// F4 alone (the keypad does not count as a modifier).
bool isUrgentKey(const QKeyEvent& key) {
    return key.key() == Qt::Key_F4 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

UrgentKey::UrgentKey(MainWindow* main) : QObject(main), main_(main) { qApp->installEventFilter(this); }

bool UrgentKey::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!isUrgentKey(*key) || !main_->activatedOnce()) return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Claimed before any shortcut is looked up: the press comes as a key.
        event->accept();
        return true;
    }
    // A key held down repeats: one urgent programming per press.
    if (type == QEvent::KeyPress && !key->isAutoRepeat()) programUrgently();
    return true;
}
