// The parameter buttons and switches of the main window: the mouse-down
// that records the click point, the openers that show a picker at the
// button as the one open pop-up, and the switches that write a value at once.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <optional>

#include "dialogs/dialogs.h"
#include "dialogs/picker_models.h"
#include "editing/chooser_layouts.h"
#include "editing/editing.h"
#include "editing/switches.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/flat_button.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {
// Turns clicks on the main window's parameter controls into open pickers or immediate changes to
// the working set. attachParameterEditing connects the widgets; a mouse-down stores the click
// point, and the click that follows finds its handler by widget name and usually opens a picker at
// that point as the one registered pop-up. Some pickers arrive laid out as a Chooser, others lay
// themselves out under a caption and height set here. Switches and check boxes instead pass a
// SwitchOutcome to applySwitch. The openers share the click point in editingState and the origin
// in handlerOrigin, which must be right before a handler runs.
constexpr int kTextRate = 5;
constexpr int kTextNightHours = 46, kTextNightMinutes = 47, kTextDayHours = 44, kTextDayMinutes = 45;
// The basic-rate picker of the older dual-chamber family shows all its rows.
constexpr int kOlderDualRateHeightTwips = 3705;

// Where the picker a handler opens was asked for from (another window calls
// an opener through openParameterPicker).
PickerOrigin handlerOrigin = PickerOrigin::Panel;

// Looks a widget up by object name and type at the time of the call. The result is null when there
// is no main window or no child of that name is a T, so test it before dereferencing.
template <typename T = FlatButton>
T* panel(const char* name) {
    QWidget* main = mainWindow();
    return main ? main->findChild<T*>(QLatin1String(name)) : nullptr;
}

// A caption as the panel shows it (the panel's record).
std::string captionOf(const char* name) { return panelDisplay().caption(QLatin1String(name)).toStdString(); }

// Takes a fresh snapshot for one opening: both parameter sets are copied and the captions are read
// as they stand at that moment. A chooser built from it does not follow later changes to the
// working set.
ChooserInput chooserInput() {
    const AppState& s = appState();
    ChooserInput in;
    in.modelCode = s.ModelCode;
    in.working = s.WorkingParams;
    in.programmed = s.ProgrammedParams;
    PanelCaptions& c = in.captions;
    c.lam = captionOf("lam");
    c.lvm = captionOf("lvm");
    c.Lv2a = captionOf("Lv2a");
    c.lp = captionOf("lp");
    c.lvp = captionOf("lvp");
    c.lv2pw = captionOf("lv2pw");
    c.lurr = captionOf("lurr");
    c.lrpp = captionOf("lrpp");
    c.lrvp = captionOf("lrvp");
    c.lpvarp = captionOf("lpvarp");
    c.lrms = captionOf("lrms");
    c.lbp = captionOf("lbp");
    c.lmo = captionOf("lmo");
    c.sno = captionOf("sno");
    in.lavi = captionOf("lavi");
    in.lav2 = captionOf("lav2");
    in.lur1 = captionOf("lur1");
    // A name the panel record does not manage counts as hidden here, although the field's default
    // is true.
    in.lurrVisible = panelDisplay().manages(QStringLiteral("lurr")) && panelDisplay().visible(QStringLiteral("lurr"));
    return in;
}

SwitchInput switchInput() {
    const AppState& s = appState();
    return {s.ModelCode, s.WorkingParams, s.RateHysOn, s.AvHysOn};
}

// Stores what a switch wrote, shows its texts and refreshes the panel.
void applySwitch(const SwitchOutcome& out) {
    // The whole working set is replaced, so a switch must return the current set with its own
    // changes in it, not a partial one. It is stored before the messages and the refresh, which
    // therefore run with the new values in place.
    appState().WorkingParams = out.working;
    for (int text : out.texts) {
        showMessage(QString::fromStdString(numberedText(static_cast<std::int16_t>(text))), QStringLiteral("OK"),
                    QString(), QStringLiteral("info"));
    }
    if (out.refresh) refreshPanel();
}

// Where a picker opened by panel button `name` goes: the last recorded click
// point inside the button and 200 twips further down.
QPoint placeAt(const char* name) {
    // One point serves all buttons and is not tied to `name`. An opener that runs without a
    // mouse-down of its own, as through openParameterPicker, reuses the point of the last press.
    const EditingState& s = editingState();
    return pickerPlacement(panel(name), QPointF(s.ClickX, s.ClickY));
}

// Shows one of the picker dialogs' own pickers, laid out by the picker.
void showPicker(PickerId id, int selector, const char* name) {
    PickerWindow* w = openPicker(id, selector, mainWindow(), placeAt(name), handlerOrigin);
    registerOpenPopup(w);
}

// Shows a chooser that its opener laid out: the picker's own marks, then
// what the opener wrote over them.
void showChooser(const Chooser& c, QPoint at) {
    PickerWindow* w = openPicker(c.window, c.selector, mainWindow(), at, handlerOrigin);
    // A picker can serve both kinds of opener: PickerId::Rate shows the self-laid basic rate and
    // also the chooser for the rate-drop limits. If the flag stayed set, the activation hook from
    // showSelfLaid would lay the picker out afresh and wipe the chooser's marks.
    w->setProperty("openerSelfLaid", false);  // the opener's marks stay as written
    w->apply(c.layout);
    registerOpenPopup(w);
}

// The picker's own layout under the caption (and height) its opener writes.
void applyOpenerFrame(PickerWindow* w, const QString& caption, int outerHeightTwips) {
    // The layout is computed anew from the picker's current input, so a later activation picks up
    // changed values. An empty caption or a height of 0 leaves what the picker chose itself.
    PickerLayout layout = layoutPicker(w->pickerId(), currentPickerInput(*w));
    if (!caption.isEmpty()) layout.caption = caption.toStdString();
    if (outerHeightTwips > 0) layout.outerHeightTwips = outerHeightTwips;
    w->apply(layout);
}

// Shows a picker that lays itself out, under the opener's caption and
// height, which stay when the picker lays itself out again on activation.
void showSelfLaid(PickerId id, int selector, const QString& caption, const char* name, int outerHeightTwips = 0) {
    PickerWindow* w = openPicker(id, selector, mainWindow(), placeAt(name), handlerOrigin);
    w->setProperty("openerSelfLaid", true);
    w->setProperty("openerCaption", caption);
    w->setProperty("openerHeight", outerHeightTwips);
    // The hook is connected once per window, as a second connection would run the layout twice on
    // an activation. It reads caption and height from the properties when it fires instead of
    // capturing them, so a window opened again for another parameter shows the latest frame.
    if (!w->property("openerFrameKept").toBool()) {
        w->setProperty("openerFrameKept", true);
        QObject::connect(w, &PickerWindow::activated, w, [w] {
            if (!w->property("openerSelfLaid").toBool()) return;
            applyOpenerFrame(w, w->property("openerCaption").toString(), w->property("openerHeight").toInt());
        });
    }
    // The frame is written here as well, because an activation during openPicker would come before
    // the properties of this opening were set.
    applyOpenerFrame(w, caption, outerHeightTwips);
    registerOpenPopup(w);
}

using Handler = std::function<void(QWidget* act)>;

// A panel button whose opener shows a chooser it lays out itself.
Handler chooserOpener(const char* name, std::function<std::optional<Chooser>(const ChooserInput&)> make) {
    // The name is kept as a bare pointer, so it must be a literal or otherwise outlive the
    // handler. The mark moves even when `make` has nothing to offer; just the picker is left out.
    return [name, make](QWidget* act) {
        markSelectedControl(act);
        if (const std::optional<Chooser> c = make(chooserInput())) showChooser(*c, placeAt(name));
    };
}

Handler pickerOpener(const char* name, PickerId id, int selector) {
    return [=](QWidget* act) {
        markSelectedControl(act);
        showPicker(id, selector, name);
    };
}

// The basic-rate picker of the model's family, in bpm or in ms.
Handler basicRateOpener(const char* name, bool inMs) {
    return [=](QWidget* act) {
        const std::int16_t m = appState().ModelCode;
        markSelectedControl(act);
        const QString caption = QString::fromStdString(numberedText(kTextRate)) +
                                (inMs ? QStringLiteral(" (ms)") : QStringLiteral(" (BPM)"));
        // These three families use the BasicRate picker, with selector 2 for ms and 0 for bpm. The
        // rest share the Rate picker, where the newer family has 26 and 20 instead, so a newer
        // model asked for ms opens Rate with 26.
        if (isOlderDual(m) || isDualRate(m) || isSingleRate(m)) {
            showSelfLaid(PickerId::BasicRate, inMs ? 2 : 0, caption, name,
                         isOlderDual(m) ? kOlderDualRateHeightTwips : 0);
        } else {
            showSelfLaid(PickerId::Rate, isNewerFamily(m) ? (inMs ? 26 : 20) : (inMs ? 2 : 0), caption, name);
        }
    };
}

Handler toggleHandler(const char* name) {
    return [name](QWidget*) { applySwitch(toggleClicked(name, switchInput())); };
}

// The clock-time buttons of the night rate open the hours-and-minutes picker.
Handler clockOpener(const char* name, int rateSel, int text) {
    return [=](QWidget* act) {
        markSelectedControl(act);
        showSelfLaid(PickerId::SingleUpperRate, rateSel,
                     QString::fromStdString(numberedText(static_cast<std::int16_t>(text))), name);
    };
}

// The AV-delay picker laid out by its own layout routine.
Handler avDelayOpener(const char* name, int aviSel) {
    return [=](QWidget* act) {
        markSelectedControl(act);
        showSelfLaid(PickerId::AvDelay, aviSel, QString(), name);
    };
}

// The options dialog (lead monitor or automatic measurement) is not a
// registered pop-up: it neither closes the open picker nor is closed by it.
void showOptions(int optionsSel, const char* name) { openOptions(optionsSel, mainWindow(), placeAt(name)); }

void btAMClick(QWidget*) {
    const std::int16_t m = appState().ModelCode;
    // Models with an options dialog choose there; for the rest the same button is a plain switch.
    if (hasAutoMeasureOptions(m)) {
        showOptions(1, "btAM");
        return;
    }
    applySwitch(toggleClicked("btAM", switchInput()));
}

void ldyaviClick(QWidget* act) {
    if (isNewerBiventricular(appState().ModelCode)) {
        markSelectedControl(act);
        showSelfLaid(PickerId::AvDelay, 8, QString(), "ldyavi");
    } else {
        // The outcome is worked out first so that the button's pressed state can follow the new
        // field value. The mark is taken by the call after both branches, since this one has not
        // asked for it yet.
        const SwitchOutcome out = toggleClicked("ldyavi", switchInput());
        if (FlatButton* b = panel("ldyavi")) b->setState(FlatButton::kPressed, out.working.ldyavi != 0);
        applySwitch(out);
    }
    markSelectedControl(act);
}

void lur1Click(QWidget* act) {
    const std::optional<Chooser> c = upperModeChooser(chooserInput());
    // Tested before the mark moves, so on a model without this choice the click changes nothing.
    // chooserOpener, by contrast, marks first and would take the mark even then.
    if (!c) return;
    markSelectedControl(act);
    showChooser(*c, placeAt("lur1"));
}

void lv2pwClick(QWidget* act) {
    markSelectedControl(act);
    if (FlatButton* b = panel("lv2pw")) {
        // The mouse-down has cleared this button's held state, so it is set again here, after the
        // mark has moved and before the picker opens.
        b->setState(FlatButton::kHeld, true);
        b->setState(FlatButton::kPressed, true);
    }
    showPicker(PickerId::PulseWidth, 2, "lv2pw");
}

void Lv2aClick(QWidget* act) {
    if (!isNewerBiventricular(appState().ModelCode)) return;
    markSelectedControl(act);
    showPicker(PickerId::Amplitude, 2, "Lv2a");
}

// Ties a widget to its click handler. attachParameterEditing finds the button by the name and
// runHandler finds the entry by it, so it must match the widget's object name exactly, including
// case and an index such as "(1)".
struct ButtonHandler {
    const char* name;
    Handler click;
};

// Built once, on the first call, and shared by the connections and runHandler. The entries keep
// just names, ids and selectors; model and parameters are read when a click runs, so the table
// stays valid when the model changes.
const std::vector<ButtonHandler>& buttonHandlers() {
    static const std::vector<ButtonHandler> handlers = {
        {"lmo", pickerOpener("lmo", PickerId::Mode, 0)},
        {"lhy", pickerOpener("lhy", PickerId::Hysteresis, 0)},
        {"lam", pickerOpener("lam", PickerId::Amplitude, 0)},
        {"lvm", pickerOpener("lvm", PickerId::Amplitude, 1)},
        {"Lv2a", Lv2aClick},
        {"lp", pickerOpener("lp", PickerId::PulseWidth, 0)},
        {"lvp", pickerOpener("lvp", PickerId::PulseWidth, 1)},
        {"lv2pw", lv2pwClick},
        {"lstt", pickerOpener("lstt", PickerId::Sensitivity, 0)},
        {"lstv", pickerOpener("lstv", PickerId::Sensitivity, 1)},
        {"lrbpm", basicRateOpener("lrbpm", false)},
        {"lrms", basicRateOpener("lrms", true)},
        {"butNiteRT", pickerOpener("butNiteRT", PickerId::Rate, 21)},
        {"lrpp", chooserOpener("lrpp", [](const ChooserInput& in) { return refractoryChooser(in, 0); })},
        {"lrvp", chooserOpener("lrvp", [](const ChooserInput& in) { return refractoryChooser(in, 1); })},
        {"lpvarp", chooserOpener("lpvarp", [](const ChooserInput& in) { return pvarpChooser(in); })},
        {"lurr", chooserOpener("lurr", [](const ChooserInput& in) { return upperRateChooser(in); })},
        {"lur1", lur1Click},
        {"RRupr", chooserOpener("RRupr", [](const ChooserInput& in) { return sensorRateChooser(in); })},
        {"RRslp", chooserOpener("RRslp", [](const ChooserInput& in) { return rateResponseChooser(in, 14); })},
        {"RRdntm", chooserOpener("RRdntm", [](const ChooserInput& in) { return rateResponseChooser(in, 15); })},
        {"RRuptm", chooserOpener("RRuptm", [](const ChooserInput& in) { return rateResponseChooser(in, 16); })},
        {"btlvPol", chooserOpener("btlvPol", [](const ChooserInput& in) { return lvPolarityChooser(in); })},
        {"avi(0)", chooserOpener("avi(0)", [](const ChooserInput& in) { return dynamicAvDelayChooser(in, 0); })},
        {"avi(1)", chooserOpener("avi(1)", [](const ChooserInput& in) { return dynamicAvDelayChooser(in, 1); })},
        {"avi(2)", chooserOpener("avi(2)", [](const ChooserInput& in) { return dynamicAvDelayChooser(in, 2); })},
        {"dyrt1", chooserOpener("dyrt1", [](const ChooserInput& in) { return dynamicRateChooser(in, 1); })},
        {"dyrt2", chooserOpener("dyrt2", [](const ChooserInput& in) { return dynamicRateChooser(in, 2); })},
        {"btrtdrate", chooserOpener("btrtdrate", [](const ChooserInput& in) { return rateDropChooser(in, 8); })},
        {"btrtdup", chooserOpener("btrtdup", [](const ChooserInput& in) { return rateDropChooser(in, 9); })},
        {"btrtdlo", chooserOpener("btrtdlo", [](const ChooserInput& in) { return rateDropChooser(in, 10); })},
        {"btrtddt1", chooserOpener("btrtddt1", [](const ChooserInput& in) { return rateDropChooser(in, 11); })},
        {"btrtddt2", chooserOpener("btrtddt2", [](const ChooserInput& in) { return rateDropChooser(in, 12); })},
        {"btrtdprd", chooserOpener("btrtdprd", [](const ChooserInput& in) { return rateDropChooser(in, 13); })},
        {"atrigrt", chooserOpener("atrigrt", [](const ChooserInput& in) { return atrialTachyChooser(in, 17); })},
        {"entrycnt", chooserOpener("entrycnt", [](const ChooserInput& in) { return atrialTachyChooser(in, 18); })},
        {"exitcnt", chooserOpener("exitcnt", [](const ChooserInput& in) { return atrialTachyChooser(in, 19); })},
        {"lavi", avDelayOpener("lavi", 0)},
        {"lav2", avDelayOpener("lav2", 1)},
        {"lalvi", avDelayOpener("lalvi", 2)},
        {"ldyavi", ldyaviClick},
        {"butNitehrs", clockOpener("butNitehrs", 22, kTextNightHours)},
        {"butNitemin", clockOpener("butNitemin", 23, kTextNightMinutes)},
        {"butDayhrs", clockOpener("butDayhrs", 24, kTextDayHours)},
        {"butDaymin", clockOpener("butDaymin", 25, kTextDayMinutes)},
        {"butLdMon", [](QWidget*) { showOptions(0, "butLdMon"); }},
        {"btAM", btAMClick},
        {"lbiv", toggleHandler("lbiv")},
        {"btrtdrp", toggleHandler("btrtdrp")},
        {"fpol(1)", toggleHandler("fpol(1)")},
        {"fpol(2)", toggleHandler("fpol(2)")},
        {"fpol(3)", toggleHandler("fpol(3)")},
    };
    return handlers;
}

// Runs the first entry with exactly this name and does nothing for an unknown one. lbp is not in
// the table, so the blanking picker cannot be opened this way and depends on the second click.
void runHandler(const char* name, QWidget* act) {
    for (const ButtonHandler& h : buttonHandlers()) {
        if (qstrcmp(h.name, name) == 0) {
            h.click(act);
            return;
        }
    }
}

// The buttons whose mouse-down records the click point; those marked also
// clear their own held state before their click runs.
struct MouseDownButton {
    const char* name;
    bool clearsHeld;
};
// This list is separate from the handler table. lbiv has a handler but records no point, as it
// places no picker. A button that opens one needs an entry here, or its picker goes to the point
// of an earlier press.
constexpr MouseDownButton kMouseDownButtons[] = {
    {"butDayhrs", true}, {"butDaymin", true}, {"butNitehrs", true}, {"butNitemin", true}, {"butNiteRT", true},
    {"lam", true},       {"lav2", true},      {"lavi", true},       {"lhy", true},        {"lmo", true},
    {"lp", true},        {"lrbpm", true},     {"lrms", true},       {"lrpp", true},       {"lrvp", true},
    {"lsii", true},      {"lstt", true},      {"lur1", true},       {"lurr", true},       {"lv2pw", true},
    {"lvm", true},       {"lvp", true},       {"atrigrt", false},   {"avi(0)", false},    {"avi(1)", false},
    {"avi(2)", false},   {"btAM", false},     {"btlvPol", false},   {"btrtddt1", false},  {"btrtddt2", false},
    {"btrtdlo", false},  {"btrtdprd", false}, {"btrtdrate", false}, {"btrtdup", false},   {"butLdMon", false},
    {"dyrt1", false},    {"dyrt2", false},    {"entrycnt", false},  {"exitcnt", false},   {"lalvi", false},
    {"ldyavi", false},   {"lpvarp", false},   {"lstv", false},      {"Lv2a", false},      {"RRdntm", false},
    {"RRslp", false},    {"RRupr", false},    {"RRuptm", false},
};

// The check boxes that write their field on a click of the user; the
// refresh sets their state from the fields without a click.
constexpr const char* kCheckBoxes[] = {"chkVSP",     "chkPVC", "chkNCAP",  "chkAF",    "chkBiv",  "chkarc",
                                       "chkAutoPol", "Hsrch",  "chkRtDrp", "enatachy", "chkNite", "chkSwdayrt"};

// A toggle that shows a detail frame while pressed in.
void showDetailFrame(const char* toggle, const char* frame) {
    auto* button = panel<QAbstractButton>(toggle);
    if (!button) return;
    // The state is read from the button and not passed in, so a caller can also use this without a
    // toggle, to bring caption and frame in line. The changes are noted in the panel record too,
    // which is where captionOf reads its texts.
    const bool on = button->isChecked();
    PanelDisplay& display = panelDisplay();
    display.noteChecked(QLatin1String(toggle), on);
    button->setText(on ? QStringLiteral("Hide") : QStringLiteral("Show"));
    display.noteCaption(QLatin1String(toggle), button->text());
    if (auto* box = panel<QWidget>(frame)) {
        box->setVisible(on);
        display.noteVisible(QLatin1String(frame), on);
    }
}

// Uses the point of the second click itself and leaves the one in editingState alone. The mark is
// asked for even on a model without a blanking choice, where no picker opens.
void blankingOpener(double x, double y) {
    FlatButton* lbp = panel("lbp");
    markSelectedControl(lbp);
    if (const std::optional<Chooser> c = blankingChooser(chooserInput()))
        showChooser(*c, pickerPlacement(lbp, QPointF(x, y)));
}
}  // namespace

// Run this once per window: a second run would add a second set of connections, and a single click
// would then run its handler twice. A name without a matching widget is skipped.
void attachParameterEditing(QWidget* window) {
    for (const MouseDownButton& m : kMouseDownButtons) {
        FlatButton* b = window->findChild<FlatButton*>(QLatin1String(m.name));
        if (!b) continue;
        const bool clearsHeld = m.clearsHeld;
        // The point has to be stored before the click handler runs, as placeAt reads it then. The
        // button is also the context object, so the connection ends with it.
        QObject::connect(b, &FlatButton::mouseDown, b, [b, clearsHeld](int, int, double x, double y) {
            editingState().ClickX = x;
            editingState().ClickY = y;
            if (clearsHeld) b->setState(FlatButton::kHeld, false);
        });
    }
    for (const ButtonHandler& h : buttonHandlers()) {
        FlatButton* b = window->findChild<FlatButton*>(QLatin1String(h.name));
        if (!b) continue;
        const char* name = h.name;
        QObject::connect(b, &FlatButton::clicked, b, [b, name] { runHandler(name, b); });
    }
    if (FlatButton* lbp = window->findChild<FlatButton*>(QStringLiteral("lbp"))) {
        QObject::connect(lbp, &FlatButton::secondClick, lbp,
                         [](int, int, double x, double y) { blankingOpener(x, y); });
    }
    for (const char* name : kCheckBoxes) {
        auto* box = window->findChild<QAbstractButton*>(QLatin1String(name));
        if (!box) continue;
        // With toggled instead of clicked, a refresh that changes a box would run this handler and
        // write the field again.
        QObject::connect(box, &QAbstractButton::clicked, box, [name](bool ticked) {
            panelDisplay().noteChecked(QLatin1String(name), ticked);
            applySwitch(checkBoxClicked(name, ticked, switchInput()));
        });
    }
    struct Toggle {
        const char* name;
        void (*change)();
    };
    for (const Toggle& t : {Toggle{"butRR", showRateResponseDetails}, Toggle{"butAT", showAtrialTachyDetails},
                            Toggle{"butNight", showNightRateDetails}}) {
        if (auto* b = window->findChild<QAbstractButton*>(QLatin1String(t.name))) {
            // toggled also fires when code changes the button's state, so the frame follows in
            // both cases. The function pointer is copied into the capture because `t` is gone once
            // the loop ends.
            QObject::connect(b, &QAbstractButton::toggled, b, [change = t.change](bool) { change(); });
        }
    }
}

void toggleAfCounts() {
    QWidget* main = mainWindow();
    QAction* entry = main ? main->findChild<QAction*>(QStringLiteral("AFCNT")) : nullptr;
    if (!entry) return;
    // The checkable entry has inverted its mark by the time it triggers.
    panelDisplay().noteChecked(QStringLiteral("AFCNT"), entry->isChecked());
    applySwitch(checkBoxClicked("AFCNT", entry->isChecked(), switchInput()));
}

void showRateResponseDetails() { showDetailFrame("butRR", "fRRPARA"); }
void showAtrialTachyDetails() { showDetailFrame("butAT", "frmatachy"); }
void showNightRateDetails() { showDetailFrame("butNight", "frmNitePara"); }

void openParameterPicker(const char* control, PickerOrigin origin) {
    // The handler runs to its end inside runHandler, so the origin has to hold just for this call.
    // Resetting it keeps later clicks on the panel from opening pickers under another window's
    // origin. The focused widget passed on is null when nothing in the application has the focus.
    handlerOrigin = origin;
    runHandler(control, QApplication::focusWidget());
    handlerOrigin = PickerOrigin::Panel;
}
