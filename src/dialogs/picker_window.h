#pragma once
// One picker window: a fixed tool window with the value buttons of one
// picker profile, rendering whatever layout it is given.
#include <QWidget>
#include <vector>

#include "dialogs/picker_engine.h"

class FlatButton;

// The window a picker was opened from: the panel, or the longevity or
// threshold window, which want to hear of the pick.
enum class PickerOrigin : std::uint8_t { Panel, Longevity, Threshold };

class PickerWindow : public QWidget {
    Q_OBJECT
public:
    PickerWindow(PickerId id, QWidget* owner);

    PickerId pickerId() const { return id_; }
    // What the picker edits (AmpSel, PwSel, SensSel, HysSel, RefSel, AviSel
    // or RateSel of its kind), as its opener said.
    int selector() const { return selector_; }
    void setSelector(int selector) { selector_ = selector; }
    // Where it was opened from.
    PickerOrigin origin() const { return origin_; }
    void setOrigin(PickerOrigin origin) { origin_ = origin; }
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
    int selector_ = 0;
    PickerOrigin origin_ = PickerOrigin::Panel;
    std::vector<FlatButton*> buttons_;
    class QCheckBox* lvFirst_ = nullptr;
    class QCheckBox* lvOnly_ = nullptr;
    bool unloaded_ = false;
};

// The text colour of a caption colour.
QColor captionColour(CaptionColour colour);
