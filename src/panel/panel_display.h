#pragma once
// What the parameter panel shows, kept by the panel: the state of every
// control the refresh manages (captions, colours, check marks, visibility,
// enabled states, places, the Program button's mark, the menu items the panel
// shows or hides, the AV delay picker's two boxes), as it was last put on the
// window. The refresh starts from this record and applies to the widgets only
// what it changes; it never reads the widgets back.
//
// Whoever else changes one of these controls goes through the record: set*()
// changes the widget and the record, note*() records a change already made on
// the window (by the user, by the layout, or by a writer with its own way of
// painting). The record starts from the window as the shell built it
// (learnControls, once per main window).
#include <QRect>
#include <QString>

#include <functional>
#include <string_view>

#include "panel/panel_view.h"

class PanelDisplay {
public:
    const PanelView& view() const { return view_; }
    // A control's recorded state (the default state when it was never recorded).
    ControlState state(const QString& name) const;
    QString caption(const QString& name) const;
    bool checked(const QString& name) const;
    bool visible(const QString& name) const;
    // The control is one the record keeps.
    bool manages(const QString& name) const;

    // Puts `next` on the window: for each control the properties that differ
    // from the record are applied (the AV delay picker's boxes, which come and
    // go with their picker, get all of them), and the record becomes `next`.
    void show(const PanelView& next);

    // One property changed on the window and in the record.
    void setCaption(const QString& name, const QString& caption);
    void setColour(const QString& name, Rgb colour);
    void setChecked(const QString& name, bool checked);
    void setVisible(const QString& name, bool visible);

    // A change already made on the window, recorded.
    void noteCaption(const QString& name, const QString& caption);
    void noteColour(const QString& name, Rgb colour);
    void noteChecked(const QString& name, bool checked);
    void noteVisible(const QString& name, bool visible);
    void noteEnabled(const QString& name, bool enabled);
    void noteGeometry(const QString& name, const QRect& geometry);

    // Starts the record from the main window as the shell built it: every
    // control and menu item the refresh manages, read once.
    void learnControls();
    // Forgets everything; for tests.
    void reset() { view_ = PanelView{}; }

private:
    // Changes one control's state on the window and in the record.
    void setOne(const QString& name, const std::function<void(ControlState&)>& change);

    PanelView view_;
};

// The panel's one record.
PanelDisplay& panelDisplay();
