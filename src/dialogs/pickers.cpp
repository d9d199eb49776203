/*
 * Opens, lays out and closes the pop-up windows that edit the pending parameter set, keeping one
 * picker or options window open at a time. Opening stores the selector and origin, lays the window
 * out from a snapshot of the application state and the panel, and then places it on the screen. A
 * click on a value runs the pick rules on a fresh snapshot, stores the result in WorkingParams,
 * refreshes the panel if asked and closes the window. Closing by whatever route runs the same
 * clean-up of the opener buttons. The longevity and threshold windows are reached through the
 * callbacks in dialogs::host().
 */
#include "dialogs/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QCheckBox>
#include <QScreen>

#include "dialogs/dialogs_host.h"
#include "dialogs/options_window.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_window.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/flat_button.h"
#include "platform/twips.h"
#include "platform/user_dialogs.h"

namespace {
constexpr int kBelowClickTwips = 200;

// The QPointer turns null by itself when Qt deletes the window, so no dangling pointer stays
// behind. A closed picker is taken out earlier, by the unloading handler in openPicker.
QPointer<PickerWindow>& openWindow() {
    static QPointer<PickerWindow> window;
    return window;
}

QPointer<OptionsWindow>& openOptionsWindow() {
    static QPointer<OptionsWindow> window;
    return window;
}

// Places a pop-up at `at` and keeps it inside the screen's available area;
// the frame's size is known once the window shows.
void placeAndShow(QWidget* window, QPoint at) {
    window->move(at);
    window->show();
    QRect frame(at, window->frameGeometry().size());
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Right and bottom are limited first, so left and top win when the window is larger than
        // the area and its title bar stays in view. With the area's right edge at 1919, a
        // 300-pixel frame at x 1800 moves to 1620.
        frame.moveRight(std::min(frame.right(), area.right()));
        frame.moveBottom(std::min(frame.bottom(), area.bottom()));
        frame.moveLeft(std::max(frame.left(), area.left()));
        frame.moveTop(std::max(frame.top(), area.top()));
    }
    window->move(frame.topLeft());
    window->raise();
    window->activateWindow();
}

// The main window holds the panel the pickers read and mark.
QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("auto1")) return w;
    }
    return nullptr;
}

template <typename T>
T* panelChild(const char* name) {
    // The search runs afresh on each call, so no widget pointer is kept. The result is null when
    // the main window or the child is absent, or the child is not a T; callers must test it.
    QWidget* main = mainWindow();
    return main ? main->findChild<T*>(QLatin1String(name)) : nullptr;
}

// A caption and a tick as the panel shows them (the panel's record).
std::string panelCaption(const char* name) { return panelDisplay().caption(QLatin1String(name)).toStdString(); }
bool panelTicked(const char* name) { return panelDisplay().checked(QLatin1String(name)); }

Rgb rgbOf(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

// The mode and blanking pickers edit one value each and take no selector.
bool takesSelector(PickerId id) { return id != PickerId::Mode && id != PickerId::Blanking; }

void call(const std::function<void()>& f) {
    // Calling an empty std::function throws, so a host callback that was not set is skipped.
    if (f) f();
}

bool thresholdWindowShown() {
    const auto& shown = dialogs::host().thresholdWindowShown;
    // A callback that was not set counts as a threshold window that is not shown.
    return shown && shown();
}

// A pick's message, in the message box with the single button "OK".
int pickerMessage(const QString& text, const QString& icon) {
    return showMessage(text, QStringLiteral("OK"), QString(), icon);
}

// Pickers that lay themselves out each time they become active, for the
// selectors they lay out themselves.
bool laysOutOnActivation(PickerId id, int selector) {
    // Pickers and selectors that answer false keep the layout from openPicker until they are
    // opened again; the rate picker with selector 3 is one of them.
    switch (id) {
        case PickerId::PulseWidth:
            return true;
        case PickerId::Rate:
            return isAnyOf(selector, {0, 2, 20, 21, 26});
        case PickerId::BasicRate:
            return selector == 0 || selector == 2;
        case PickerId::SingleUpperRate:
            return selector >= 22 && selector <= 25;
        default:
            return false;
    }
}

void setOpenerStates(const char* name, bool pressed, bool held) {
    if (auto* b = panelChild<FlatButton>(name)) {
        b->setState(FlatButton::kPressed, pressed);
        b->setState(FlatButton::kHeld, held);
    }
}

FlatButton* thresholdButton(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The first top-level window named "Fthr" settles the search; without such a window, or
        // without the button in it, the result is null and clearThresholdButton does nothing.
        if (w->objectName() == QLatin1String("Fthr")) return w->findChild<FlatButton*>(QLatin1String(name));
    }
    return nullptr;
}

void clearThresholdButton(const char* name) {
    if (FlatButton* b = thresholdButton(name)) {
        b->setState(FlatButton::kPressed, false);
        b->setState(FlatButton::kHeld, false);
    }
}

void layOut(PickerWindow* window) {
    // The layout is computed anew from the current state, so a changed working set shows up here.
    // PickerLayout carries no ticks for the LV boxes, which is why their flags follow separately.
    window->apply(layoutPicker(window->pickerId(), currentPickerInput(*window)));
    const ParamSet& w = appState().WorkingParams;
    window->showLvFlags(w.chkLvFst != 0, w.chkLVOnly != 0);
}

// What closing a picker does, whatever closes it: the opener buttons lose
// their pressed and held states and the threshold window gets its strip.
void unloadPicker(PickerWindow* window) {
    const PickerId id = window->pickerId();
    const bool fromThreshold = window->origin() == PickerOrigin::Threshold;
    AppState& s = appState();
    const bool honoursClosing = id == PickerId::Amplitude || id == PickerId::Rate || id == PickerId::BasicRate;
    // While the application closes, these three pickers skip the whole clean-up, including the
    // opener buttons and the threshold callbacks.
    if (honoursClosing && s.AppClosing) return;
    const PickerProfile& profile = pickerProfile(id);
    // The V-V interval's model keeps the marks of its AV buttons.
    const bool keepsOpenerMarks = id == PickerId::AvDelay && isNewerBiventricular(s.ModelCode);
    for (std::string_view opener : profile.openers) {
        // An empty entry in the opener list stands for no button. The copy into a std::string
        // supplies the terminating zero that a string_view does not promise.
        if (!opener.empty() && !keepsOpenerMarks) setOpenerStates(std::string(opener).c_str(), false, false);
    }
    switch (id) {
        case PickerId::Amplitude:
        case PickerId::PulseWidth:
            if (fromThreshold) {
                clearThresholdButton(id == PickerId::Amplitude ? "thrampl" : "thrpw");
                call(dialogs::host().refreshThresholdStrip);
            }
            break;
        case PickerId::Sensitivity:
        case PickerId::BasicRate:
        case PickerId::ScaleRate:
        case PickerId::AvDelay:
            if (fromThreshold) call(dialogs::host().refreshThresholdStrip);
            break;
        case PickerId::Rate:
            // The rate picker goes by whether the threshold window is shown, not by where it was
            // opened from. The strip is not refreshed here because clickValue does that after a
            // pick that refreshes the panel.
            if (thresholdWindowShown()) clearThresholdButton("thrrate");
            break;
        default:
            break;
    }
}

// A click on value button `index` of the open picker.
void clickValue(PickerWindow* window, int index) {
    AppState& s = appState();
    const PickerId id = window->pickerId();
    // The snapshot is taken before anything is written, so the pick rules and the opener choice
    // further down work with the state at the time of the click.
    const PickerInput input = currentPickerInput(*window);
    const PickOutcome out = pickValue(id, input, index);
    // The clicked button looks pressed before a notice can appear, so the choice is visible while
    // the message is open.
    if (id == PickerId::BasicRate) window->valueButton(index)->setState(FlatButton::kPressed, true);

    ParamSet working = out.working;
    if (out.notice) {
        const int answer =
            pickerMessage(QString::fromStdString(out.notice->text), QString::fromStdString(out.notice->icon));
        // Answer 1 is the first button. Another answer swaps in the refused set if the pick
        // supplied one; the panel writes and the other results below apply either way.
        if (answer != 1 && out.refusedWorking) working = *out.refusedWorking;
    }
    for (const PickOutcome::PanelWrite& write : out.panelWrites) {
        auto* b = panelChild<FlatButton>(write.button.c_str());
        // A button missing from the panel is skipped altogether, so the panel's record is not
        // changed for it either.
        if (!b) continue;
        const QString name = QString::fromStdString(write.button);
        if (write.caption) {
            b->setCaption(QString::fromStdString(*write.caption));
            // The record has to follow the widget, because currentPickerInput reads captions from
            // the record and later picks would otherwise see the old text.
            panelDisplay().noteCaption(name, b->caption());
        }
        if (write.colour) {
            b->setForeColor(captionColour(*write.colour));
            panelDisplay().noteColour(name, rgbOf(captionColour(*write.colour)));
        }
        if (write.clearPressed) b->setState(FlatButton::kPressed, false);
    }
    // The set is stored before refreshPanel and the host callbacks run, so that they find the new
    // values in the application state.
    s.WorkingParams = working;
    if (out.rateHysOn) s.RateHysOn = *out.rateHysOn;
    if (out.rateSel) window->setSelector(*out.rateSel);
    if (out.holdOpener) {
        const PickerProfile& profile = pickerProfile(id);
        if (id == PickerId::Amplitude) {
            for (const char* name : {"lam", "lvm"}) {
                auto* b = panelChild<FlatButton>(name);
                // Two buttons can open this picker; the pressed state tells which of them is to be
                // held.
                if (b && b->pressedState()) b->setState(FlatButton::kHeld, true);
            }
        } else if (id == PickerId::PulseWidth) {
            static constexpr const char* kOpeners[] = {"lp", "lvp", "lv2pw"};
            // The selector comes from the snapshot, since the window's own may have been replaced
            // just above. It indexes the openers, so selector 1 holds "lvp", and the range check
            // keeps other values out of the array.
            if (input.selector >= 0 && input.selector <= 2) {
                if (auto* b = panelChild<FlatButton>(kOpeners[input.selector])) b->setState(FlatButton::kHeld, true);
            }
        } else if (id == PickerId::Refractory) {
            if (input.selector >= 0 && input.selector <= 2) {
                const std::string name(profile.openers[static_cast<std::size_t>(input.selector)]);
                if (auto* b = panelChild<FlatButton>(name.c_str())) b->setState(FlatButton::kHeld, true);
            }
        } else if (auto* b = panelChild<FlatButton>(std::string(profile.openers[0]).c_str())) {
            b->setState(FlatButton::kHeld, true);
            if (id == PickerId::Hysteresis) {
                b->setForeColor(captionColour(CaptionColour::Blue));
                panelDisplay().noteColour(b->objectName(), rgbOf(captionColour(CaptionColour::Blue)));
            }
        }
    }
    // The index decides whether this is a temporary-rate pick; a missing rate is then stored as 0.
    if (out.tempRateIdx) {
        s.TempRate = out.tempRate.value_or(0);
        s.TempRateIdx = static_cast<std::uint8_t>(*out.tempRateIdx);
        QString caption = QString::fromStdString(out.tempRateCaption);
        // Without a caption from the pick, the clicked button supplies it: " 70" becomes " 70
        // BPM".
        if (caption.isEmpty()) caption = window->valueButton(index)->caption() + QStringLiteral(" BPM");
        if (QWidget* owner = window->parentWidget()) {
            if (auto* temprt = owner->findChild<QAbstractButton*>(QStringLiteral("temprt"))) temprt->setText(caption);
        }
        window->setSelector(0);
    }
    if (out.refresh) {
        refreshPanel();
        const bool honoursLong = id == PickerId::Amplitude || id == PickerId::PulseWidth || id == PickerId::Rate ||
                                 id == PickerId::BasicRate;
        if (honoursLong && window->origin() == PickerOrigin::Longevity) {
            // The origin is reset before the callback, so the request from the longevity window is
            // used up by the time it recomputes.
            window->setOrigin(PickerOrigin::Panel);
            call(dialogs::host().recomputeLongevity);
        }
        if (id == PickerId::Rate && thresholdWindowShown()) call(dialogs::host().refreshThresholdStrip);
    }
    // Closing emits unloading, which runs unloadPicker and clears the opener states, including a
    // held state set above, unless that function leaves the marks alone. Qt defers the deletion to
    // the event loop, so the window outlives this handler.
    window->close();
}
}  // namespace

// Collects what the layout and pick rules read into one value, so those rules need no access to
// widgets or global state. The mode and blanking pickers get selector 0 whatever the window holds.
PickerInput currentPickerInput(const PickerWindow& window) {
    const AppState& s = appState();
    PickerInput in;
    in.modelCode = s.ModelCode;
    in.working = s.WorkingParams;
    in.programmed = s.ProgrammedParams;
    if (takesSelector(window.pickerId())) in.selector = window.selector();
    in.rateHysOn = s.RateHysOn;
    in.avHysOn = s.AvHysOn;
    // A negative serial becomes 0; a direct cast would turn -1 into 4294967295.
    in.pacerSerial = s.PacerSerial >= 0 ? static_cast<std::uint32_t>(s.PacerSerial) : 0;
    in.chkNite = panelTicked("chkNite");
    in.enatachy = panelTicked("enatachy");
    PanelCaptions& c = in.captions;
    c.lam = panelCaption("lam");
    c.lvm = panelCaption("lvm");
    c.Lv2a = panelCaption("Lv2a");
    c.lp = panelCaption("lp");
    c.lvp = panelCaption("lvp");
    c.lv2pw = panelCaption("lv2pw");
    c.lurr = panelCaption("lurr");
    c.lrpp = panelCaption("lrpp");
    c.lrvp = panelCaption("lrvp");
    c.lpvarp = panelCaption("lpvarp");
    c.lrms = panelCaption("lrms");
    c.lbp = panelCaption("lbp");
    c.lmo = panelCaption("lmo");
    c.sno = panelCaption("sno");
    c.lur1 = panelCaption("lur1");
    c.avi0 = panelCaption("avi(0)");
    return in;
}

QPoint pickerPlacement(QWidget* button, QPointF clickTwips) {
    if (!button) return {};
    // The click position is relative to the button, so the offset is added before mapping to
    // screen coordinates.
    const QPoint click(twipsToPixelsX(clickTwips.x()), twipsToPixelsY(clickTwips.y() + kBelowClickTwips));
    return button->mapToGlobal(click);
}

PickerWindow* openPickerWindow() { return openWindow().data(); }

void closePicker() {
    if (PickerWindow* w = openWindow().data()) w->close();
    if (OptionsWindow* w = openOptionsWindow().data()) w->close();
}

PickerWindow* openPicker(PickerId id, int selector, QWidget* owner, QPoint at, PickerOrigin origin) {
    if (OptionsWindow* options = openOptionsWindow().data()) options->close();
    PickerWindow* window = openWindow().data();
    // A window is built for one picker and one owner, so a change in either needs a new one. The
    // same picker with another selector reuses the open window.
    if (window && (window->pickerId() != id || window->parentWidget() != owner)) {
        window->close();
        window = nullptr;
    }
    if (!window) {
        window = new PickerWindow(id, owner);
        // The signals are connected at creation alone; connecting again on reuse would make one
        // click run the pick twice.
        QObject::connect(window, &PickerWindow::valueClicked, window,
                         [window](int index) { clickValue(window, index); });
        QObject::connect(window, &PickerWindow::unloading, window, [window] {
            // Deletion comes later than closing, so the slot is emptied now, or openPickerWindow
            // would still return the closing window. The comparison protects a different window
            // that may already be in the slot.
            if (openWindow().data() == window) openWindow() = nullptr;
            unloadPicker(window);
        });
        QObject::connect(window, &PickerWindow::lvCheckClicked, window, [](bool lvFirst, bool ticked) {
            // A tick goes straight into the working set without the pick rules, and the picker
            // stays open.
            ParamSet& w = appState().WorkingParams;
            (lvFirst ? w.chkLvFst : w.chkLVOnly) = ticked ? 1 : 0;
            refreshPanel();
        });
        QObject::connect(window, &PickerWindow::activated, window, [window] {
            window->showLvFlags(appState().WorkingParams.chkLvFst != 0, appState().WorkingParams.chkLVOnly != 0);
            const int sel = takesSelector(window->pickerId()) ? window->selector() : 0;
            if (laysOutOnActivation(window->pickerId(), sel)) layOut(window);
        });
        openWindow() = window;
    }
    // Selector and origin must be set before the layout, which reads the selector, and before
    // showing, because activation can trigger another layout.
    window->setSelector(selector);
    window->setOrigin(origin);
    layOut(window);
    placeAndShow(window, at);
    return window;
}

OptionsWindow* openOptions(int selector, QWidget* owner, QPoint at) {
    if (PickerWindow* picker = openWindow().data()) picker->close();
    OptionsWindow* window = openOptionsWindow().data();
    // A hidden window may still be in the pointer after it was closed, so it is replaced rather
    // than shown again.
    if (window && (!window->isVisible() || window->parentWidget() != owner)) {
        window->close();
        window = nullptr;
    }
    auto layOutOptions = [](OptionsWindow* w) {
        const AppState& s = appState();
        w->apply(layoutOptions(w->selector(), s.ModelCode, s.WorkingParams));
    };
    if (!window) {
        window = new OptionsWindow(owner);
        openOptionsWindow() = window;
        // Coming back to the dialog lays it out for the pending set again
        // but keeps the ticks the user has not confirmed or cancelled yet.
        QObject::connect(window, &OptionsWindow::activated, window, [window, layOutOptions] {
            const bool chk1 = window->Chk1->isChecked(), chk2 = window->Chk2->isChecked();
            layOutOptions(window);
            window->Chk1->setChecked(chk1);
            window->Chk2->setChecked(chk2);
        });
        // Cancel closes without writing, so the pending set stays as it was.
        QObject::connect(window->cmdCancel, &QPushButton::clicked, window, [window] { window->close(); });
        QObject::connect(window->cmdOK, &QPushButton::clicked, window, [window] {
            AppState& s = appState();
            const OptionsOutcome out = confirmOptions(window->selector(), s.ModelCode, s.WorkingParams,
                                                      window->Chk1->isChecked(), window->Chk2->isChecked());
            // The confirmed set is stored before the notice appears, and the answer to the notice
            // is not used, unlike in clickValue.
            s.WorkingParams = out.working;
            if (out.notice) {
                pickerMessage(QString::fromStdString(out.notice->text), QString::fromStdString(out.notice->icon));
            }
            refreshPanel();
            window->close();
        });
    }
    // The selector goes in first because layOutOptions reads it back from the window.
    window->setSelector(selector);
    layOutOptions(window);
    placeAndShow(window, at);
    return window;
}

namespace dialogs {

Host& host() {
    // One shared instance, built on the first call. Callers get a reference, so callbacks set
    // through it are seen by the pickers from then on.
    static Host h;
    return h;
}

}  // namespace dialogs
