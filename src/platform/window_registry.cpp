/*
 * Finds windows in Qt's own top-level list and marks unloaded ones with a dynamic property, so
 * lookups skip them while deletion is pending.
 */
#include "platform/window_registry.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {
constexpr const char* kUnloadedProperty = "pacerUnloaded";
// Turns null by itself once the window is destroyed.
QPointer<QWidget> mainWindowPointer;
}  // namespace

QWidget* mainWindow() { return mainWindowPointer.data(); }

void setMainWindow(QWidget* window) { mainWindowPointer = window; }

QWidget* loadedWindow(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && !w->property(kUnloadedProperty).toBool()) return w;
    }
    return nullptr;
}

bool isWindowLoaded(const QString& name) { return loadedWindow(name) != nullptr; }

void unloadWindow(QWidget* window) {
    if (!window || window->property(kUnloadedProperty).toBool()) return;
    // Set before close(), so close handling that calls unloadWindow again for this window returns
    // at once.
    window->setProperty(kUnloadedProperty, true);
    window->close();
    // Takes the window off the screen even where its close event was ignored.
    window->hide();
    window->deleteLater();
}

bool windowUnloaded(const QObject* object) {
    const auto* w = qobject_cast<const QWidget*>(object);
    return w && w->property(kUnloadedProperty).toBool();
}

bool bringLoadedWindowToFront(const QString& name) {
    QWidget* open = loadedWindow(name);
    if (!open) return false;
    // The lookup also finds hidden windows, so show() comes first.
    open->show();
    open->raise();
    open->activateWindow();
    return true;
}
