#pragma once
// The program's windows as one collection: which main window is in charge,
// whether a window of a given name is loaded, and unloading a window so that
// it no longer counts as loaded even before Qt has deleted it.
#include <QString>

class QObject;
class QWidget;

// The main window `MainWindow`; nullptr before it exists.
QWidget* mainWindow();
void setMainWindow(QWidget* window);

// True when one of the loaded top-level windows has exactly this object name
// (case-sensitive).
bool isWindowLoaded(const QString& name);

// The loaded top-level window of this name, or nullptr.
QWidget* loadedWindow(const QString& name);
// Shows the loaded window of this name in front and activates it; false when
// none is loaded. A window opened once is brought forward, not opened again.
bool bringLoadedWindowToFront(const QString& name);

// Unloads a window: its close handling runs, it disappears and it is deleted
// later; from now on isWindowLoaded no longer sees it.
void unloadWindow(QWidget* window);
// The object is a window unloaded and not deleted yet.
bool windowUnloaded(const QObject* object);
