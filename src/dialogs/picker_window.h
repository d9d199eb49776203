#pragma once
// One picker window: a fixed tool window with the value buttons of one
// picker profile, rendering whatever layout it is given.
#include <QWidget>
#include <vector>

#include "dialogs/picker_engine.h"

class FlatButton;

class PickerWindow : public QWidget {
    Q_OBJECT
public:
    PickerWindow(PickerId id, QWidget* owner);

    PickerId pickerId() const { return id_; }
    // Value button `index`, or nullptr outside the array.
    FlatButton* valueButton(int index) const;
    int buttonCount() const { return static_cast<int>(buttons_.size()); }

    // Shows `layout`: caption, size, captions, colours, marks, visibility.
    void apply(const PickerLayout& layout);

    // The AV-delay picker's "LV First" and "LV Only" boxes show these flags;
    // only a click of the user stores them.
    void showLvFlags(bool lvFirst, bool lvOnly);

signals:
    void valueClicked(int index);
    void activated();
    void unloading();
    void lvCheckClicked(bool lvFirst, bool ticked);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PickerId id_;
    std::vector<FlatButton*> buttons_;
    class QCheckBox* lvFirst_ = nullptr;
    class QCheckBox* lvOnly_ = nullptr;
    bool unloaded_ = false;
};

// The text colour of a caption colour.
QColor captionColour(CaptionColour colour);
