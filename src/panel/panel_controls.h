#pragma once
// The main window's controls as the panel finds them: by object name,
// through the panel's host.
#include <QString>

#include <optional>

class FlatButton;
class QAbstractButton;
class QAction;
class QLabel;
class QWidget;

struct PanelControls {
    QWidget* window = nullptr;  // the main window

    QWidget* control(const QString& name) const;
    QAction* menuItem(const QString& name) const;
    FlatButton* flat(const QString& name) const;
    QLabel* label(const QString& name) const;
    QAbstractButton* check(const QString& name) const;
};

// The main window's controls; none while there is no main window.
std::optional<PanelControls> panelControls();
