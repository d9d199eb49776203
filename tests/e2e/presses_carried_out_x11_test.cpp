// Every press is carried out or said, through real clicks and real key
// presses (XTest) against the wand simulator, one row each: a click on a
// window's Read while a temporary program's end has the pacemaker identified
// is carried out once the end is over; F4 at an interface box once the wand
// is back searches and programs urgently once; and what urgent programming
// cut or could not end is said, while a program the clinician chose to keep
// is neither reported as an error nor ended. A press is carried out for the
// pacemaker and the values it was pressed for, once: kept presses that
// urgent programming of another pacemaker came before are said not to be
// carried out, as is a Write by hand in a window of the pacemaker before;
// a double-click is one press; a kept Write writes what the window showed
// at the press; a program the clinician declined to end is not ended by a
// press for another pacemaker, and that press is said not to be carried out.
// Quick clicks in a row on other controls are acts of their own: a press
// after a value picked or an option chosen carries it; a held key's repeats
// reach nothing once its press went; a kept press goes before a log opened
// after it.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../gui/event_pump.h"
#include "../gui/interface_not_found.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_path.h"
#include "cmdlog/cmdlog_printing.h"
#include "command_log_mark.h"
#include "commands/commands.h"
#include "dialogs/dialogs.h"
#include "dialogs/picker_window.h"
#include "link/link.h"
#include "ecg/ecg.h"
#include "ecg/ecg_state.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "real_keys.h"
#include "services/implant_data_block.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "temporary_record_fixture.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"
#include "x_server.h"

namespace {

using namespace realkeys;
using temporaryrecord::countOf;
using temporaryrecord::logOf;
using temporaryrecord::Pacemaker;

constexpr int kModel = 28;
constexpr int kSerial = 23807;
const Pacemaker kHome{kModel, kSerial};
const Pacemaker kOther{11, 777};
const Pacemaker kSameModel{kModel, 4242};  // another pacemaker of 23807's model
constexpr int kTypeRead = 1;
constexpr int kTypeIdentify = 2;
constexpr int kTypeWrite = 4;
constexpr int kTypeReadStatistics = 7;
constexpr int kTypeResetStatistics = 8;
constexpr int kTypeUrgent = 11;
constexpr int kTypeTempEnd = 26;
constexpr int kTypeThresholdStep = 27;
constexpr int kTypeClockSet = 97;
// The answer the wand holds back: long enough that a press made in its wait
// is handled while the wait still runs, however loaded the machine.
constexpr int kHeldReplyMs = 600;
// A press this long after its wait began (20 to 80 ms after the request).
constexpr int kPressAfterMs = 20;
// Longer than a running program's status gap (3 s): the program's own
// polling of the wand reads nothing while a box stands this long.
constexpr int kLongBoxMs = 4000;
// A box the row does not answer is answered with its least committing answer this long after it showed.
constexpr int kUnansweredBoxMs = 2000;
// The answer held back while several presses are made in its wait.
constexpr int kHeldLongerMs = 1500;
// A command key held down this long: the X server repeats it after 660 ms,
// 25 times a second.
constexpr int kKeyHeldMs = 1600;
// Repeats of a key held kKeyHeldMs at the least, however loaded the machine.
constexpr int kRepeatsAtLeast = 5;
// Clicks in a row this far apart: each after the command the one before
// started is over, all within the double-click interval (400 ms) of the
// one before.
constexpr int kClicksApartMs = 200;

const QString kNeedsInterface = QStringLiteral("Urgent Programming needs the interface, please check connection");
const QString kLinkLost = QStringLiteral("Interface connection lost, please check connection");
const QString kTempOnPrinting = QStringLiteral("Temporary Programming ON: end it before printing");
const QString kTempError = QStringLiteral("Temporary programming Error");
const QString kCutNotice = QStringLiteral("Urgent Programming: ");
const QString kReadNotDone =
    QStringLiteral("the pacemaker was not interrogated after it, interrogate it before anything else");
const QString kOfferOtherEnd = QStringLiteral("Pacemaker 777 under the wand runs a temporary program: end it now?");
const QString kOfferSameModelEnd =
    QStringLiteral("Pacemaker 4242 under the wand runs a temporary program: end it now?");
const QString kConfirmReset = QStringLiteral("Please confirm to reset internal counters!!");
const QString kNotCarriedOut = QStringLiteral(" was not carried out");
const QString kSaveQuestion = QStringLiteral("Do you want to save parameters ?");

// No urgent programming waits or runs, nothing waits for the top of the
// event loop or the link, and no press is kept.
bool allOver() {
    return !telemetry::urgentProgrammingUnderWay() && !telemetry::linkBusy() && topWorkWaiting() == 0 &&
           telemetry::pressesKept() == 0;
}

// One scene: the simulator, the main window on it with the program's own
// message boxes, and presses as a mouse and a keyboard make them.
class Scene {
public:
    Scene() : boxes_([this](MessageBox* box, const QString& text, qint64 stoodMs, int) { act(box, text, stoodMs); }) {}
    ~Scene() {
        setWaitTurnHook(nullptr);
        userDialogs().input = savedInput_;
        pumpUntil([] { return !telemetry::urgentProgrammingUnderWay() && topWorkWaiting() == 0; }, kLoadedMs);
        BusyWindow::unload();
        for (const char* name : {"tfrm", "frmPinfo", "Fstat", "fStat_N"})
            if (QWidget* w = loadedWindow(QString::fromLatin1(name))) unloadWindow(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        closeMainWindowOnSim(window_);
        sim.reset();
        resetProgramState();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::unique_ptr<WandSimProcess> sim;

    // The simulator playing pacemaker 23807 of model 28, with `simArgs`.
    bool startSim(const QStringList& simArgs = {}) {
        resetProgramState();
        sim = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)} + simArgs);
        return sim->started();
    }
    // The main window on it, the pacemaker interrogated.
    bool startInterrogated() {
        if (!startSim() || !startMainWindowOnSim(window_, *sim, kLoadedMs)) return false;
        interrogate();
        return pumpUntil(allOver, kLoadedMs) && appState().PacerSerial == kSerial && hasKeyboard(window_.get());
    }
    // The main window started as startMainWindowOnSim starts it, but
    // without waiting for the wand: its start-up search may fail.
    void startWithoutWaiting() {
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        qputenv("PACER_WAND_PORT", sim->portPath().toUtf8());
        window_ = std::make_unique<MainWindow>();
        window_->setQuitOnExit(false);
        window_->load();
        window_->onActivated();
        window_->show();
    }
    MainWindow* window() const { return window_.get(); }

    // F4 tapped now, wherever the keyboard is.
    static bool tapF4() { return xdotool({QStringLiteral("key"), QStringLiteral("F4")}); }
    // A real click of the mouse's left button on the middle of `w`.
    static bool clickThroughX(QWidget* w) {
        const QPoint at = w->mapTo(w->window(), w->rect().center());
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), xWindow(w->window()),
                        QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                        QStringLiteral("1")});
    }
    // `clicks` real clicks 80 ms apart (two: a double-click) on the middle
    // of `w`, its window raised first over the others.
    static bool clickOnTopThroughX(QWidget* w, int clicks = 1) { return xdotool(clicksOnTop(w, clicks, 80)); }
    // `clicks` real clicks kClicksApartMs apart on the middle of `w`, its
    // window raised first, the program's events handled meanwhile: each
    // click comes as the program is at it, not after the last one.
    static bool clickInARowThroughX(QWidget* w, int clicks) {
        QProcess clicking;
        clicking.start(QStringLiteral("xdotool"), clicksOnTop(w, clicks, kClicksApartMs));
        return clicking.waitForStarted(kLoadedMs) &&
               pumpUntil([&clicking] { return clicking.state() == QProcess::NotRunning; }, kLoadedMs) &&
               clicking.exitStatus() == QProcess::NormalExit && clicking.exitCode() == 0;
    }
    // The xdotool arguments of `clicks` clicks `apartMs` apart on the middle
    // of `w`, its window raised first over the others.
    static QStringList clicksOnTop(QWidget* w, int clicks, int apartMs) {
        const QPoint at = w->mapTo(w->window(), w->rect().center());
        const QString window = xWindow(w->window());
        return {QStringLiteral("windowraise"),
                window,
                QStringLiteral("mousemove"),
                QStringLiteral("--window"),
                window,
                QString::number(at.x()),
                QString::number(at.y()),
                QStringLiteral("click"),
                QStringLiteral("--repeat"),
                QString::number(clicks),
                QStringLiteral("--delay"),
                QString::number(apartMs),
                QStringLiteral("1")};
    }
    // `keys` ("ctrl+p") held down `heldMs` through the X server, which
    // repeats them meanwhile, the program's events handled all along.
    static bool holdThroughX(const QString& keys, int heldMs) {
        if (!xdotool({QStringLiteral("keydown"), keys})) return false;
        pumpFor(heldMs);
        return xdotool({QStringLiteral("keyup"), keys});
    }
    // Real keys typed into the line edit `edit`, its window given the
    // keyboard first: its text replaced by `text`.
    static bool retypeThroughX(QLineEdit* edit, const QString& text) {
        return clickOnTopThroughX(edit) &&
               xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), xWindow(edit->window()),
                        QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
               xdotool({QStringLiteral("type"), text});
    }
    // `press` once, from inside the exchange waiting for the answer to a
    // request of `type`, kPressAfterMs after its first turn, once `armed`
    // holds at that first turn (the row decides which request it is).
    void pressInExchange(int type, std::function<bool()> armed, std::function<bool()> press) {
        setWaitTurnHook([this, type, armed = std::move(armed), press = std::move(press)](WaitPoint at, int turn) {
            if (pressed_ || at != WaitPoint::ExchangeReply || wandLink().TxBuf[0] != type) return;
            if (turn == 0) {
                if (!armed()) return;
                pressClock_.start();
            }
            if (!pressClock_.isValid() || pressClock_.elapsed() < kPressAfterMs) return;
            pressed_ = press();
        });
    }
    bool pressed() const { return pressed_; }
    // The box whose text begins so: the clinician answers it with its first
    // (1) or second (2) button after `afterMs`, or taps F4 at it (0) once
    // `when` holds (once: a box shown again after the tap is answered as
    // any other).
    void answer(const QString& text, int button, int afterMs = 0, std::function<bool()> when = {}) {
        answers_.push_back({text, button, afterMs, std::move(when), false, {}});
    }
    // Printer prompts answered "1", the thermal printer.
    void printOnThermalPrinter() {
        userDialogs().input = [](const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("1"));
        };
    }

    // Everything is over, no box stands, and a moment more for a box that
    // would come back.
    bool settle() {
        const bool over = pumpUntil([] { return allOver() && !openMessageBox() && !BusyWindow::isShown(); }, kLoadedMs);
        pumpFor(300);
        return over && !openMessageBox();
    }

    // Requests of `type` the simulator took since record `seq`.
    long received(int type, int seq = 0) {
        long n = 0;
        for (const auto& f : sim->received(seq)) n += f.toObject().value("type").toInt() == type ? 1 : 0;
        return n;
    }
    // The same that reached pacemaker `serial` under the wand.
    long receivedBy(int type, int serial, int seq) {
        long n = 0;
        for (const auto& f : sim->received(seq)) {
            const QJsonObject o = f.toObject();
            n += o.value("type").toInt() == type && o.value("under").toInt() == serial ? 1 : 0;
        }
        return n;
    }
    // The patient's name pacemaker `serial` holds in its implant data.
    std::string patientNameIn(int serial) { return implantDataIn(serial).pname; }
    // The implant data pacemaker `serial` holds.
    services::ImplantFields implantDataIn(int serial) {
        const QJsonObject blocks = sim->ask({{"cmd", "implant_blocks"}, {"serial", serial}}).value("blocks").toObject();
        services::ImplantBlocks held{};
        for (std::size_t k = 0; k < held.size(); ++k) {
            const QByteArray bytes = QByteArray::fromHex(
                blocks.value(QString::number(services::kImplantReadBlock[k])).toString().remove(' ').toLatin1());
            std::copy_n(bytes.begin(), std::min<std::size_t>(held[k].size(), bytes.size()), held[k].begin());
        }
        return services::decodeImplantBlocks(held);
    }
    bool place(const Pacemaker& p) {
        return sim->ask({{"cmd", "place"}, {"model", p.model}, {"serial", p.serial}}).value("ok").toBool(true);
    }
    bool runsProgram(int serial) { return sim->ask({{"cmd", "temp"}, {"serial", serial}}).value("active").toBool(); }
    // The boxes shown, in order, as one line.
    std::string shown() const { return boxes_.shown.join(" | ").toStdString(); }
    int shownCount() const { return static_cast<int>(boxes_.shown.size()); }
    bool wasShown(const QString& begins) const {
        return std::any_of(boxes_.shown.begin(), boxes_.shown.end(),
                           [&](const QString& t) { return t.startsWith(messageBoxText(begins)); });
    }

private:
    struct Answer {
        QString text;
        int button;
        int afterMs;
        std::function<bool()> when;
        bool f4Tapped = false;
        QPointer<MessageBox> tappedAt;  // the box F4 was tapped at
    };
    void act(MessageBox* box, const QString& text, qint64 stoodMs) {
        // F4 tapped at this very box: it is F4's to close (its key event may
        // not have reached the program yet), not a later answer's.
        for (const Answer& a : answers_)
            if (a.f4Tapped && a.tappedAt == box && text.startsWith(messageBoxText(a.text))) {
                if (stoodMs > kUnansweredBoxMs) box->answerLeastCommitting();
                return;
            }
        for (Answer& a : answers_) {
            if (!text.startsWith(messageBoxText(a.text)) || (a.button == 0 && a.f4Tapped)) continue;
            if (stoodMs < a.afterMs) return;  // answered a while later
            if (a.button == 0) {
                if ((!a.when || a.when()) && QApplication::activeWindow() == box) {
                    a.f4Tapped = tapF4();
                    a.tappedAt = box;
                }
                return;
            }
            (a.button == 1 ? box->Cretry : box->Ccncl)->click();
            return;
        }
        if (stoodMs > kUnansweredBoxMs) box->answerLeastCommitting();
    }

    BoxWatch boxes_;
    std::unique_ptr<MainWindow> window_;
    std::vector<Answer> answers_;
    bool pressed_ = false;
    QElapsedTimer pressClock_;
    decltype(UserDialogs::input) savedInput_ = userDialogs().input;
};

struct Row {
    const char* name;
    std::function<void(Scene&)> play;
};
// A row by its name in the test's listing, the same in every build.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// A window to open: how, and its name.
struct Opened {
    std::function<void()> open;
    const char* name;
};

// A temporary program runs in 23807 (its window moved aside) and the
// windows `opened` are open beside it, out of its way; none when one is
// missing.
std::vector<QWidget*> besideARunningProgram(Scene& s, QPointer<FlatButton>& end, const std::vector<Opened>& opened) {
    std::vector<QWidget*> windows;
    for (const Opened& o : opened) {
        o.open();
        if (QWidget* w = loadedWindow(QString::fromLatin1(o.name))) windows.push_back(w);
    }
    if (windows.size() != opened.size() || !programTemporaryFromMenu(*s.window(), end, kLoadedMs) ||
        !s.runsProgram(kSerial))
        return {};
    QWidget* temp = loadedWindow(QStringLiteral("tfrm"));
    if (!temp) return {};
    temp->move(0, 0);
    int left = temp->frameGeometry().right() + 20;
    for (QWidget* w : windows) {
        w->move(left, 0);
        w->raise();
        left += 40;
    }
    pumpFor(200);
    return windows;
}
QWidget* besideARunningProgram(Scene& s, QPointer<FlatButton>& end, const std::function<void()>& open,
                               const char* name) {
    const std::vector<QWidget*> windows = besideARunningProgram(s, end, {{open, name}});
    return windows.empty() ? nullptr : windows.front();
}

// The temporary program's window's Cancel ends it: the end has the
// pacemaker identified first, then the lone byte and the end frame go, and
// once it is acknowledged a second identification tells who took it. That
// one's answer is held back `heldMs`, and `press` runs 20 ms into its wait.
void endWithItsIdentificationHeld(Scene& s, QPointer<FlatButton>& end, int heldMs, std::function<bool()> press) {
    const int seq = s.sim->lastSeq();
    s.sim->ask(
        {{"cmd", "fault"}, {"kind", "late"}, {"code", kTypeIdentify}, {"delay_ms", heldMs}, {"skip", 1}, {"times", 1}});
    s.pressInExchange(
        kTypeIdentify, [&s, seq] { return s.received(kTypeTempEnd, seq) == 1; }, std::move(press));
    ASSERT_TRUE(end);
    end->click();
}

template <typename T = QAbstractButton>
T* child(QWidget* w, const char* name) {
    return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// 1. A temporary program runs in 23807 with the window `name` open beside
// it; its window's Cancel ends it. The identification after the
// acknowledged end has its answer held back, and the window's `button` is
// clicked 20 ms into its wait: the press is carried out once the end is
// over (`done` counts what it sent and logged), and nothing is said.
void pressDuringTheEndsIdentification(Scene& s, const std::function<void()>& open, const char* name, const char* button,
                                      const std::function<bool(Scene&, int seq)>& done) {
    ASSERT_TRUE(s.startInterrogated());
    QPointer<FlatButton> end;
    QWidget* w = besideARunningProgram(s, end, open, name);
    ASSERT_NE(w, nullptr);
    auto* target = w->findChild<QAbstractButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(target && target->isEnabled());
    const int seq = s.sim->lastSeq();
    ASSERT_NO_FATAL_FAILURE(
        endWithItsIdentificationHeld(s, end, kHeldReplyMs, [target] { return Scene::clickThroughX(target); }));
    EXPECT_TRUE(s.settle());
    EXPECT_TRUE(s.pressed());
    EXPECT_FALSE(s.runsProgram(kSerial));
    EXPECT_EQ(s.received(kTypeTempEnd, seq), 1);
    EXPECT_TRUE(done(s, seq)) << "the press was not carried out";
    EXPECT_EQ(s.shown(), "");
}

// 2. No wand: F4 at the interface's box once the wand is back searches for
// it, as Retry does, and one urgent request goes out, read after. `setUp`
// brings the box about with the wand away; `box` is where F4 is tapped.
void f4AtAnInterfaceBoxWithTheWandBack(Scene& s, const std::function<void(Scene&)>& setUp, const QString& box,
                                       const QString& shownBefore) {
    bool back = false;
    s.answer(box, 0, 0, [&] { return back || (back = s.sim->plug()); });
    ASSERT_NO_FATAL_FAILURE(setUp(s));
    EXPECT_TRUE(pumpUntil([&] { return s.received(kTypeUrgent) == 1; }, kLoadedMs / 2)) << s.shown();
    EXPECT_TRUE(s.settle());
    EXPECT_TRUE(back);
    EXPECT_EQ(s.received(kTypeUrgent), 1);
    // Read after it: the pacemaker under the wand is the one shown.
    EXPECT_EQ(appState().PacerSerial, kSerial);
    EXPECT_EQ(s.shown(), (shownBefore + messageBoxText(box)).toStdString());
}

// 5a. An implant data write whose first block's answer the wand holds
// back; F4 in its wait. Urgent programming goes once that block is in, the
// write stops there, and afterwards which blocks went is said.
void implantWriteCutByF4(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    s.window()->openImplantData();
    QWidget* w = loadedWindow(QStringLiteral("frmPinfo"));
    auto* write = w ? w->findChild<QAbstractButton*>(QStringLiteral("cmdWRinfo")) : nullptr;
    ASSERT_TRUE(write && write->isEnabled());
    const CommandLogMark log;
    s.sim->ask({{"cmd", "fault"}, {"kind", "late"}, {"code", kTypeWrite}, {"delay_ms", kHeldReplyMs}, {"times", 1}});
    s.pressInExchange(
        kTypeWrite, [] { return true; }, &Scene::tapF4);
    s.answer(kCutNotice, 1);
    write->click();
    EXPECT_TRUE(s.settle());
    EXPECT_TRUE(s.pressed());
    EXPECT_EQ(s.received(kTypeUrgent), 1);
    EXPECT_EQ(s.received(kTypeWrite), 1);
    EXPECT_EQ(log.count("Writing Info Error:"), 1);
    EXPECT_EQ(log.count("Urgent Programming OK:"), 1);
    EXPECT_EQ(s.shown(), messageBoxText(kCutNotice + "the implant data write stopped after the patient block; the "
                                                     "doctor and hospital blocks were not written to pacemaker "
                                                     "23807, write them again")
                             .toStdString());
}

// 5b. A temporary program runs in 23807, which acknowledges every end and
// goes on with its program; the command log's thermal printout tells
// "Temporary Programming ON: end it before printing"; F4 at it. Urgent
// programming cannot end the program, which stays on record: the notice,
// kept meanwhile, still holds and is shown again.
void anIgnoredEndKeepsThePrinterNotice(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    QPointer<FlatButton> end;
    ASSERT_TRUE(programTemporaryFromMenu(*s.window(), end, kLoadedMs));
    s.sim->ask({{"cmd", "temp_ack_keeps_running"}, {"times", 100}});
    s.printOnThermalPrinter();
    s.answer(kTempOnPrinting, 0);
    s.answer(kTempOnPrinting, 1);
    s.answer(kTempError, 2);
    s.answer(kCutNotice, 1);
    QTimer::singleShot(0, s.window(), [] { printMainCommandLog(); });
    EXPECT_TRUE(pumpUntil(
        [&] {
            return s.received(kTypeUrgent) == 1 && !telemetry::urgentProgrammingUnderWay() && topWorkWaiting() == 0 &&
                   !openMessageBox() && s.wasShown(kCutNotice);
        },
        kLoadedMs));
    pumpFor(300);
    EXPECT_TRUE(s.runsProgram(kSerial));
    EXPECT_TRUE(temporaryProgrammingRunning());
    EXPECT_EQ(s.received(kTypeUrgent), 1);
    // The end that urgent programming's read asked for is not taken either
    // (said, and left running); then the notice, and what was cut.
    EXPECT_EQ(s.shown(), (messageBoxText(kTempOnPrinting) + " | " + messageBoxText(kTempError) + " | " +
                          messageBoxText(kTempOnPrinting) + " | " + messageBoxText(kCutNotice + kReadNotDone))
                             .toStdString());
}

// 5c. 23807 interrogated; the wand slides over 777, which runs a program of
// its own; F4 while that program's pacemaker is identified. The urgent
// request goes, its interrogation finds 777's program running and offers
// its end, which the clinician declines; the notice that the read is not
// done then stands longer than the program's status gap. 777's statuses
// never stopped: no error is logged or told, and its program is not ended.
void aProgramKeptAfterNoIsNeitherAnErrorNorEnded(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    ASSERT_TRUE(
        s.sim->ask({{"cmd", "place"}, {"model", kOther.model}, {"serial", kOther.serial}}).value("ok").toBool(true));
    ASSERT_TRUE(s.sim->ask({{"cmd", "place"}, {"model", kModel}, {"serial", kSerial}}).value("ok").toBool(true));
    s.sim->ask({{"cmd", "temp_begin"}, {"rate_code", 48}, {"serial", kOther.serial}});
    ASSERT_TRUE(s.runsProgram(kOther.serial));
    // The interface streams the ECG on with the status in place of the marker
    // frame: the stream fills the receive event while a box stands.
    s.sim->ask({{"cmd", "temp_stream"}, {"kind", "ecg_status"}});
    const int seq = s.sim->lastSeq();
    s.answer(kOfferOtherEnd, 2);
    // The notice that the read is not done stands longer than the status
    // gap, and is answered right after a receive event has read the stream:
    // the statuses came, but the port holds none of them then.
    s.answer(kCutNotice, 1, kLoadedMs);
    QElapsedTimer noticeStood;
    bool settling = false;
    QTimer answerAfterARead;
    answerAfterARead.setInterval(0);
    QObject::connect(&answerAfterARead, &QTimer::timeout, [&] {
        MessageBox* box = openMessageBox();
        const bool wasSettling = std::exchange(settling, receiveEventSettling());
        if (!box || !box->Label1->text().startsWith(messageBoxText(kCutNotice))) return;
        if (!noticeStood.isValid()) noticeStood.start();
        if (noticeStood.elapsed() >= kLongBoxMs && wasSettling && !settling) box->Cretry->click();
    });
    answerAfterARead.start();
    // The identification's answer is held back long enough for the tap to
    // land inside its wait however slowly the program's turns come; answered
    // at the simulator's pace, a loaded machine's first turn can come after
    // the answer, and the offer would then stand before any F4.
    s.sim->ask({{"cmd", "fault"}, {"kind", "late"}, {"code", kTypeIdentify}, {"delay_ms", 400}, {"times", 1}});
    s.pressInExchange(
        kTypeIdentify, [] { return true; }, &Scene::tapF4);
    s.sim->ask({{"cmd", "place"}, {"model", kOther.model}, {"serial", kOther.serial}});
    EXPECT_TRUE(pumpUntil(
        [&] {
            return s.received(kTypeUrgent, seq) == 1 && !telemetry::urgentProgrammingUnderWay() &&
                   topWorkWaiting() == 0 && !openMessageBox() && s.wasShown(kCutNotice);
        },
        kLoadedMs));
    // Longer than the status gap once more, the program followed as it runs.
    pumpFor(kLongBoxMs);
    EXPECT_TRUE(s.pressed());
    EXPECT_TRUE(s.runsProgram(kOther.serial));
    EXPECT_EQ(s.received(kTypeTempEnd, seq), 0);
    EXPECT_FALSE(s.wasShown(kTempError)) << s.shown();
    EXPECT_EQ(countOf(logOf(kOther), kTempError.toStdString()), 0);
    EXPECT_EQ(s.shown(),
              (messageBoxText(kOfferOtherEnd) + " | " + messageBoxText(kCutNotice + kReadNotDone)).toStdString());
}

// What the box says of a press that was not carried out, up to its reason.
QString notCarriedOut(const char* what, const Pacemaker& meant = kHome) {
    return QStringLiteral("%1 for pacemaker %2").arg(QLatin1String(what)).arg(meant.serial) + kNotCarriedOut;
}
QString urgentWentFirst(const char* what) {
    return QStringLiteral("Urgent programming went first: ") + notCarriedOut(what) +
           QStringLiteral(":\npress again once pacemaker 23807 is under the wand and interrogated");
}
QString programRunsUnder(const Pacemaker& under, const char* what) {
    return QStringLiteral("Pacemaker %1 under the wand runs a temporary program: ").arg(under.serial) +
           notCarriedOut(what) + QStringLiteral(":\nplace the wand over pacemaker 23807 and press again");
}

// 6. 23807 interrogated; its implant data (a patient's name typed), clock
// and statistics windows beside its temporary program, whose end has the
// identification after it held. Write and clock Set are clicked in that
// wait, then F4, and urgent programming reaches 4242, which the wand is
// over by then: urgent programming goes first and reads 4242. Neither
// kept press is carried out, each says so, and nothing of 23807's windows
// reaches 4242; Write clicked by hand afterwards in the window of 23807's
// data is not carried out either, and the statistics Read loads that
// window again for 4242 and says so.
void pressesForAPacemakerUrgentProgrammingLeft(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    QPointer<FlatButton> end;
    const std::vector<QWidget*> w = besideARunningProgram(s, end,
                                                          {{[&s] { s.window()->openImplantData(); }, "frmPinfo"},
                                                           {[&s] { s.window()->openPacemakerClock(); }, "frmDTTM"},
                                                           {[&s] { s.window()->openStatistics(); }, "fStat_N"}});
    ASSERT_EQ(w.size(), 3U);
    auto* name = child<QLineEdit>(w[0], "pname");
    auto* write = child(w[0], "cmdWRinfo");
    auto* set = child(w[1], "btsysDTTM");
    auto* read = child(w[2], "Stat_NRead");
    ASSERT_TRUE(name && write && set && read);
    name->setText(QStringLiteral("ALICE"));
    const int seq = s.sim->lastSeq();
    // The wand is over 4242 as urgent programming's frame arrives.
    s.sim->ask({{"cmd", "slide_on"},
                {"type", kTypeUrgent},
                {"to", QJsonObject{{"model", kSameModel.model}, {"serial", kSameModel.serial}}}});
    const QString writeNotDone = urgentWentFirst("the implant data write");
    const QString setNotDone = urgentWentFirst("the clock set");
    s.answer(writeNotDone, 1);
    s.answer(setNotDone, 1);
    ASSERT_NO_FATAL_FAILURE(endWithItsIdentificationHeld(s, end, kHeldLongerMs, [&] {
        return Scene::clickOnTopThroughX(write) && Scene::clickOnTopThroughX(set) && Scene::tapF4();
    }));
    EXPECT_TRUE(s.settle());
    EXPECT_TRUE(s.pressed());
    EXPECT_EQ(s.received(kTypeUrgent, seq), 1);
    ASSERT_EQ(appState().PacerSerial, kSameModel.serial) << "urgent programming read 4242";
    EXPECT_TRUE(s.wasShown(writeNotDone)) << s.shown();
    EXPECT_TRUE(s.wasShown(setNotDone)) << s.shown();

    // Write by hand in the window of 23807's data.
    const QString byHand = QStringLiteral("Pacemaker 4242 is interrogated now, not pacemaker 23807: ") +
                           notCarriedOut("the implant data write") +
                           QStringLiteral(
                               ":\npress again once pacemaker 23807 is under the wand and interrogated,\n"
                               "or close the window and open it again for pacemaker 4242");
    s.answer(byHand, 1);
    ASSERT_TRUE(write->isEnabled());
    EXPECT_TRUE(Scene::clickOnTopThroughX(write));
    EXPECT_TRUE(pumpUntil([&] { return s.wasShown(byHand); }, kLoadedMs)) << s.shown();
    EXPECT_TRUE(s.settle());
    // The statistics Read by hand, in the window of 23807's readings.
    const QString reloaded = QStringLiteral("Pacemaker 4242 is interrogated now, not pacemaker 23807: ") +
                             notCarriedOut("the statistics read") +
                             QStringLiteral(":\nthe statistics window is loaded again for pacemaker 4242");
    s.answer(reloaded, 1);
    EXPECT_TRUE(Scene::clickOnTopThroughX(read));
    EXPECT_TRUE(pumpUntil([&] { return s.wasShown(reloaded); }, kLoadedMs)) << s.shown();
    EXPECT_TRUE(s.settle());
    EXPECT_EQ(s.receivedBy(kTypeReadStatistics, kSameModel.serial, seq), 0);
    EXPECT_EQ(s.receivedBy(kTypeWrite, kSameModel.serial, seq), 0) << "23807's implant data written to 4242";
    EXPECT_EQ(s.receivedBy(kTypeClockSet, kSameModel.serial, seq), 0) << "the clock set sent to 4242";
    EXPECT_EQ(countOf(logOf(kSameModel), "Writing Info OK:"), 0);
    EXPECT_NE(s.patientNameIn(kSameModel.serial), "ALICE");
}

// 7. A double-click is one press: Write, statistics Reset and threshold
// Start double-clicked in the wait of the identification after a temporary
// program's end write the three blocks once, ask the reset's confirmation
// once and clear the counters once, and make one step.
void aDoubleClickIsOnePress(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    QPointer<FlatButton> end;
    const std::vector<QWidget*> w =
        besideARunningProgram(s, end,
                              {{[&s] { s.window()->openImplantData(); }, "frmPinfo"},
                               {[&s] { s.window()->openStatistics(); }, "fStat_N"},
                               {[&s] {
                                    switchMarkerTelemetry();
                                    pumpUntil([] { return ecgState().MarkerOn && !BusyWindow::isShown(); }, kLoadedMs);
                                    s.window()->openThresholdWindow();
                                },
                                "Fthr"}});
    ASSERT_EQ(w.size(), 3U);
    auto* write = child(w[0], "cmdWRinfo");
    auto* reset = child(w[1], "Stat_NRst");
    auto* start = child(w[2], "thrstart");
    ASSERT_TRUE(write && reset && start);
    const CommandLogMark log;
    const int seq = s.sim->lastSeq();
    s.answer(kConfirmReset, 1);
    ASSERT_NO_FATAL_FAILURE(endWithItsIdentificationHeld(s, end, kHeldLongerMs, [&] {
        return Scene::clickOnTopThroughX(write, 2) && Scene::clickOnTopThroughX(reset, 2) &&
               Scene::clickOnTopThroughX(start, 2);
    }));
    EXPECT_TRUE(s.settle());
    EXPECT_TRUE(s.pressed());
    EXPECT_EQ(s.received(kTypeWrite, seq), 3) << "the three blocks, once";
    EXPECT_EQ(log.count("Writing Info OK:"), 1);
    EXPECT_EQ(s.received(kTypeResetStatistics, seq), 1);
    EXPECT_EQ(s.received(kTypeThresholdStep, seq), 1);
    EXPECT_EQ(s.shown(), messageBoxText(kConfirmReset).toStdString());
}

// 8. A patient's name typed in the implant data window, then in the wait of
// the identification after a temporary program's end: Read clicked, Write
// clicked, and the name typed anew. The Read, kept first, fills the fields
// with the pacemaker's blocks, the edit changes them again: the Write writes
// the name the window showed at its press, and the window shows it.
void aKeptWriteWritesWhatTheWindowShowedAtThePress(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    QPointer<FlatButton> end;
    const std::vector<QWidget*> w =
        besideARunningProgram(s, end, {{[&s] { s.window()->openImplantData(); }, "frmPinfo"}});
    ASSERT_EQ(w.size(), 1U);
    auto* name = child<QLineEdit>(w[0], "pname");
    auto* read = child(w[0], "cmdRDinfo");
    auto* write = child(w[0], "cmdWRinfo");
    ASSERT_TRUE(name && read && write);
    name->setText(QStringLiteral("BRAVO"));
    const CommandLogMark log;
    ASSERT_NO_FATAL_FAILURE(endWithItsIdentificationHeld(s, end, kHeldLongerMs, [&] {
        return Scene::clickOnTopThroughX(read) && Scene::clickOnTopThroughX(write) &&
               Scene::retypeThroughX(name, QStringLiteral("BR"));
    }));
    EXPECT_TRUE(s.settle());
    EXPECT_TRUE(s.pressed());
    EXPECT_EQ(log.count("Reading Info OK"), 1);
    EXPECT_EQ(log.count("Writing Info OK:"), 1);
    EXPECT_EQ(s.patientNameIn(kSerial), "BRAVO");
    EXPECT_EQ(name->text(), QStringLiteral("BRAVO"));
    EXPECT_EQ(s.shown(), "");
}

// 9. 23807 interrogated, its implant data and clock windows open; the wand
// goes over 4242, which runs a temporary program of its own. Write is
// clicked while the identification that settles its statuses is held: that
// identification names 4242, and the kept Write is not carried out, which
// is said. 4242's end is offered, and the clinician declines it: the clock
// Read clicked next is not carried out either, and says so. 4242's program
// is not ended for a press meant for 23807.
void aProgramLeftRunningIsNotEndedForAnotherPacemaker(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    s.window()->openImplantData();
    s.window()->openPacemakerClock();
    QWidget* implant = loadedWindow(QStringLiteral("frmPinfo"));
    QWidget* clock = loadedWindow(QStringLiteral("frmDTTM"));
    auto* write = child(implant, "cmdWRinfo");
    auto* read = child(clock, "btpacerDTTM");
    ASSERT_TRUE(write && read);
    implant->move(0, 0);
    clock->move(implant->frameGeometry().right() + 20, 0);
    const int seq = s.sim->lastSeq();
    const QString writeNotDone = QStringLiteral("Pacemaker 4242 is under the wand, not pacemaker 23807: ") +
                                 notCarriedOut("the implant data write") +
                                 QStringLiteral(":\nplace the wand over pacemaker 23807 and press again");
    const QString readNotDone = programRunsUnder(kSameModel, "the clock read");
    s.answer(kOfferSameModelEnd, 2);
    s.answer(writeNotDone, 1);
    s.answer(readNotDone, 1);
    s.sim->ask({{"cmd", "fault"}, {"kind", "late"}, {"code", kTypeIdentify}, {"delay_ms", kHeldReplyMs}, {"times", 1}});
    s.pressInExchange(
        kTypeIdentify, [] { return true; }, [write] { return Scene::clickOnTopThroughX(write); });
    ASSERT_TRUE(s.place(kSameModel));
    s.sim->ask({{"cmd", "temp_begin"}, {"rate_code", 48}, {"serial", kSameModel.serial}});
    EXPECT_TRUE(pumpUntil(
        [&] { return s.wasShown(writeNotDone) && s.wasShown(kOfferSameModelEnd) && !openMessageBox(); }, kLoadedMs))
        << s.shown();
    EXPECT_TRUE(s.pressed());
    ASSERT_TRUE(s.runsProgram(kSameModel.serial));
    EXPECT_TRUE(Scene::clickOnTopThroughX(read));
    EXPECT_TRUE(pumpUntil([&] { return s.wasShown(readNotDone) && !openMessageBox(); }, kLoadedMs)) << s.shown();
    pumpFor(300);
    EXPECT_TRUE(s.runsProgram(kSameModel.serial));
    EXPECT_EQ(s.received(kTypeTempEnd, seq), 0);
    EXPECT_EQ(countOf(logOf(kSameModel), "Temporary Programming End"), 0);
    EXPECT_EQ(s.receivedBy(kTypeWrite, kSameModel.serial, seq), 0);
    // The kept Write is told as the identification has named 4242, before or
    // after its program's end is offered.
    EXPECT_EQ(s.shownCount(), 3) << s.shown();
}

// The repeats of `key` held down the program was given, as the X server
// sends them (the key going down again, the toolkit marking it a repeat or
// not), for as long as the object lives.
class KeyRepeats : public QObject {
public:
    explicit KeyRepeats(int key) : key_(key) { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return std::max(0, downs_ - 1); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            // One event is offered to several objects: it is counted once.
            const auto* k = static_cast<const QKeyEvent*>(event);
            if (k->key() == key_ && std::exchange(last_, k->timestamp()) != k->timestamp()) ++downs_;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int key_;
    int downs_ = 0;
    quint64 last_ = 0;
};

// 10. One deliberate act, one command, on a free link: a triple click on
// the main window's Program and on its Interrogate, Ctrl+P and Ctrl+I held
// down 1.6 s (the X server repeating the key meanwhile): the pacemaker is
// programmed or read once each time.
void oneDeliberateActIsOneCommand(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    const auto tool = [&s](int position) { return s.window()->Tb1->widgetForAction(s.window()->toolButton(position)); };
    const struct {
        const char* name;
        std::function<bool()> act;
        int repeatedKey;  // the key the act holds down (0: none)
        const char* logged;
    } acts[] = {
        {"Program clicked three times", [&s] { return Scene::clickInARowThroughX(s.window()->tbLvprg, 3); }, 0,
         "Programming OK:"},
        {"Interrogate clicked three times", [&s] { return Scene::clickInARowThroughX(s.window()->tbLvint, 3); }, 0,
         "Interrogation OK:"},
        {"the toolbar's Program clicked three times", [&] { return Scene::clickInARowThroughX(tool(3), 3); }, 0,
         "Programming OK:"},
        {"the toolbar's Interrogate clicked three times", [&] { return Scene::clickInARowThroughX(tool(2), 3); }, 0,
         "Interrogation OK:"},
        {"Ctrl+P held", [] { return Scene::holdThroughX(QStringLiteral("ctrl+p"), kKeyHeldMs); }, Qt::Key_P,
         "Programming OK:"},
        {"Ctrl+I held", [] { return Scene::holdThroughX(QStringLiteral("ctrl+i"), kKeyHeldMs); }, Qt::Key_I,
         "Interrogation OK:"},
    };
    for (const auto& a : acts) {
        SCOPED_TRACE(a.name);
        ASSERT_TRUE(hasKeyboard(s.window()));
        const CommandLogMark log;
        const KeyRepeats repeats(a.repeatedKey);
        EXPECT_TRUE(a.act());
        EXPECT_TRUE(s.settle());
        if (a.repeatedKey) {
            EXPECT_GE(repeats.count(), kRepeatsAtLeast) << "the key was not repeated";
        }
        EXPECT_EQ(log.count(a.logged), 1);
        EXPECT_EQ(log.texts().size(), 1U);
    }
    EXPECT_EQ(s.shown(), "");
}

// 11. The threshold test's Start (Next once the test runs) clicked three
// times in a row on a free link makes one step: the test's first step, and
// the next one.
void aTripleClickOnStartIsOneStep(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    switchMarkerTelemetry();
    ASSERT_TRUE(pumpUntil([] { return ecgState().MarkerOn && !BusyWindow::isShown(); }, kLoadedMs));
    s.window()->openThresholdWindow();
    QWidget* thr = loadedWindow(QStringLiteral("Fthr"));
    auto* start = child(thr, "thrstart");
    auto* end = child(thr, "thrend");
    ASSERT_TRUE(start && end && start->isEnabled());
    for (const char* caption : {"Start", "Next"}) {
        SCOPED_TRACE(caption);
        ASSERT_EQ(start->text(), QLatin1String(caption));
        const CommandLogMark log;
        const int seq = s.sim->lastSeq();
        EXPECT_TRUE(Scene::clickInARowThroughX(start, 3));
        EXPECT_TRUE(s.settle());
        EXPECT_EQ(s.received(kTypeThresholdStep, seq), 1) << "one step";
        EXPECT_EQ(log.count("Threshold  OK:"), 1);
    }
    end->click();
    EXPECT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")); }, kLoadedMs));
    EXPECT_TRUE(s.settle());
    EXPECT_EQ(s.shown(), "");
}

// The implant data window of 23807 showing the patient "Ann Lee", beside a
// temporary program that runs in 23807: its name field and Write button,
// and the program window's Exit/Cancel.
struct ImplantWindowBesideAProgram {
    QPointer<FlatButton> end;
    QLineEdit* name = nullptr;
    QAbstractButton* write = nullptr;
};
void implantDataBesideARunningProgram(Scene& s, ImplantWindowBesideAProgram& w) {
    ASSERT_TRUE(s.startInterrogated());
    const std::vector<QWidget*> opened =
        besideARunningProgram(s, w.end, {{[&s] { s.window()->openImplantData(); }, "frmPinfo"}});
    ASSERT_EQ(opened.size(), 1U);
    w.name = child<QLineEdit>(opened[0], "pname");
    w.write = child(opened[0], "cmdWRinfo");
    ASSERT_TRUE(w.name && w.write);
    w.name->setText(QStringLiteral("Ann Lee"));
}

// 12. The last deliberate press carries the values: Write clicked while the
// link is busy, the name changed to "Anne Lee", Write clicked again. The
// first press, for the name before, is not carried out, and said; the
// second writes "Anne Lee", once, and the field keeps it.
void aWriteAfterAnEditWritesTheEdit(Scene& s) {
    ImplantWindowBesideAProgram w;
    ASSERT_NO_FATAL_FAILURE(implantDataBesideARunningProgram(s, w));
    const CommandLogMark log;
    const int seq = s.sim->lastSeq();
    const QString first = QStringLiteral("The implant data write for pacemaker 23807") + kNotCarriedOut +
                          QStringLiteral(
                              " with the values shown at its press:\nthey were changed, and the press made after the "
                              "change is carried out in its place");
    s.answer(first, 1);
    ASSERT_NO_FATAL_FAILURE(endWithItsIdentificationHeld(s, w.end, kHeldLongerMs, [&w] {
        return Scene::clickOnTopThroughX(w.write) && Scene::retypeThroughX(w.name, QStringLiteral("Anne Lee")) &&
               Scene::clickOnTopThroughX(w.write);
    }));
    EXPECT_TRUE(s.settle());
    EXPECT_TRUE(s.pressed());
    EXPECT_EQ(s.received(kTypeWrite, seq), 3) << "the three blocks, once";
    EXPECT_EQ(log.count("Writing Info OK:"), 1);
    EXPECT_EQ(s.patientNameIn(kSerial), "Anne Lee");
    EXPECT_EQ(w.name->text(), QStringLiteral("Anne Lee"));
    EXPECT_EQ(s.shown(), messageBoxText(first).toStdString());
}

// 13. A kept press at the program's close: Write clicked while the link is
// busy, then the main window closed, "Do you want to save parameters ?"
// answered No. The Write is carried out before the program ends.
void aKeptWriteIsCarriedOutBeforeTheClose(Scene& s) {
    ImplantWindowBesideAProgram w;
    ASSERT_NO_FATAL_FAILURE(implantDataBesideARunningProgram(s, w));
    const CommandLogMark log;
    const int seq = s.sim->lastSeq();
    s.answer(kSaveQuestion, 2);
    ASSERT_NO_FATAL_FAILURE(endWithItsIdentificationHeld(s, w.end, kHeldLongerMs, [&s, &w] {
        if (!Scene::clickOnTopThroughX(w.write)) return false;
        QTimer::singleShot(0, s.window(), [&s] { s.window()->close(); });
        return true;
    }));
    EXPECT_TRUE(pumpUntil([&s] { return s.window()->closed(); }, kLoadedMs)) << s.shown();
    EXPECT_TRUE(s.settle());
    EXPECT_TRUE(s.pressed());
    EXPECT_EQ(s.received(kTypeWrite, seq), 3) << "the kept Write was lost at the close";
    EXPECT_EQ(log.count("Writing Info OK:"), 1);
    EXPECT_EQ(s.patientNameIn(kSerial), "Ann Lee");
    EXPECT_EQ(s.shown(), messageBoxText(kSaveQuestion).toStdString());
}

// 14. A press at a lost link: a temporary program runs in 23807 (its run
// holds the link), the wand is pulled, and Write is clicked. Nothing is
// tried into the lost link: the Write is kept. The lost link's box is
// answered with the wand back: Retry, and once the program the loss left
// running is ended, the Write is carried out, once, for 23807 under the
// wand; Cancel, and a box says the Write was not carried out.
void aWriteAtAPull(Scene& s, bool retry) {
    ImplantWindowBesideAProgram w;
    ASSERT_NO_FATAL_FAILURE(implantDataBesideARunningProgram(s, w));
    const CommandLogMark log;
    const QString notDone = QStringLiteral("The implant data write for pacemaker 23807") + kNotCarriedOut +
                            QStringLiteral(
                                ": the connection to the interface was lost:\npress again once the "
                                "interface is found");
    s.answer(kLinkLost, retry ? 1 : 2, kUnansweredBoxMs / 2);
    s.answer(notDone, 1);
    // The wand back while the lost link's box stands (its own event loop runs).
    int seq = -1;
    QTimer back;
    back.setInterval(10);
    QObject::connect(&back, &QTimer::timeout, [&] {
        MessageBox* box = openMessageBox();
        if (seq >= 0 || !box || !box->Label1->text().startsWith(messageBoxText(kLinkLost))) return;
        seq = s.sim->lastSeq();
        if (!s.sim->plug()) seq = -2;
    });
    back.start();
    ASSERT_TRUE(s.sim->pull());
    EXPECT_TRUE(Scene::clickOnTopThroughX(w.write));
    EXPECT_TRUE(s.settle());
    ASSERT_GE(seq, 0) << "the wand was not back at the lost link's box: " << s.shown();
    if (retry) {
        EXPECT_EQ(s.receivedBy(kTypeWrite, kSerial, seq), 3) << "the Write was not made after Retry";
        EXPECT_EQ(log.count("Writing Info OK:"), 1);
        EXPECT_EQ(s.patientNameIn(kSerial), "Ann Lee");
        EXPECT_FALSE(s.runsProgram(kSerial));
        EXPECT_EQ(s.shown(), messageBoxText(kLinkLost).toStdString());
    } else {
        EXPECT_EQ(s.received(kTypeWrite, seq), 0);
        EXPECT_EQ(log.count("Writing Info OK:"), 0);
        EXPECT_EQ(s.shown(), (messageBoxText(kLinkLost) + " | " + messageBoxText(notDone)).toStdString());
    }
}

// Real clicks through the X server, one on each control `targets` names in
// turn, each `apartMs` after the one before once its control shows (the
// picker a click opened): a timer drives them, so they go on inside the
// waits of the commands the clicks start, as a clinician's would.
class ClicksOnControls {
public:
    using Target = std::function<QWidget*()>;
    ClicksOnControls(std::vector<Target> targets, int apartMs) : targets_(std::move(targets)), apartMs_(apartMs) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { next(); });
    }
    void start() { timer_.start(); }
    // All went in (or one failed).
    bool over() const { return failed_ || clicked_ == targets_.size(); }
    bool allClicked() const { return !failed_ && clicked_ == targets_.size(); }
    // The longest time between two clicks' going out, ms.
    qint64 longestGapMs() const { return longestGap_; }

private:
    void next() {
        if (over()) {
            timer_.stop();
            return;
        }
        QWidget* w = targets_[clicked_]();
        if (!w || !w->isVisible() || (since_.isValid() && since_.elapsed() < apartMs_)) return;
        if (since_.isValid()) longestGap_ = std::max(longestGap_, since_.elapsed());
        since_.start();
        if (!Scene::clickThroughX(w)) failed_ = true;
        ++clicked_;
    }

    std::vector<Target> targets_;
    int apartMs_;
    std::size_t clicked_ = 0;
    bool failed_ = false;
    qint64 longestGap_ = 0;
    QElapsedTimer since_;
    QTimer timer_;
};

// Clicks in a row on other controls, 180 ms apart (within the double-click
// interval of the one before) and 450 ms apart (beyond it).
constexpr int kOtherControlsApartMs = 180;
constexpr int kOtherControlsSlowMs = 450;
constexpr int kPickedRate = 104;  // BPM

// The rate's picker, open: its value button showing `value`.
QWidget* offeredInPicker(int value) {
    PickerWindow* p = openPickerWindow();
    if (!p) return nullptr;
    for (int i = 0; i < p->buttonCount(); ++i) {
        FlatButton* b = p->valueButton(i);
        if (b->isVisibleTo(p) && b->caption().simplified() == QString::number(value)) return b;
    }
    return nullptr;
}

// 15. A change between two presses makes the later press its own: Program,
// the rate, 104 in its picker, Program, `apartMs` apart, on a free link.
// Two programmings: the second programs 104.
void programAfterAPickedRate(Scene& s, int apartMs) {
    ASSERT_TRUE(s.startInterrogated());
    const std::int16_t before = appState().WorkingParams.lrbpm;
    QWidget* program = s.window()->tbLvprg;
    QWidget* rate = s.window()->flat(QStringLiteral("lrbpm"));
    ASSERT_TRUE(program && rate && rate->isVisible());
    const CommandLogMark log;
    // The rate is clicked once the programming is over, within the
    // double-click interval of Program still (the panel is off meanwhile).
    ClicksOnControls clicks({[program] { return program; },
                             [rate] { return allOver() && !BusyWindow::isShown() ? rate : nullptr; },
                             [] { return offeredInPicker(kPickedRate); }, [program] { return program; }},
                            apartMs);
    clicks.start();
    EXPECT_TRUE(pumpUntil([&] { return clicks.over(); }, kLoadedMs));
    EXPECT_TRUE(clicks.allClicked());
    EXPECT_TRUE(s.settle());
    EXPECT_EQ(log.count("Programming OK:"), 2) << "the clicks went " << clicks.longestGapMs() << " ms apart at most";
    EXPECT_NE(appState().WorkingParams.lrbpm, before) << "104 was not picked";
    EXPECT_EQ(appState().ProgrammedParams.lrbpm, appState().WorkingParams.lrbpm) << "104 was not programmed";
    EXPECT_EQ(s.shown(), "");
}

// 16. The same for the implant data: Write, Female, Write, `apartMs` apart,
// in the wait of the identification after a temporary program's end. The
// Write kept for Male is said not to be carried out; Female is written,
// once, and the window keeps it.
void writeAfterFemale(Scene& s, int apartMs) {
    ImplantWindowBesideAProgram w;
    ASSERT_NO_FATAL_FAILURE(implantDataBesideARunningProgram(s, w));
    QWidget* implant = w.write->window();
    auto* write = w.write;
    auto* male = child<QRadioButton>(implant, "opMale");
    auto* female = child<QRadioButton>(implant, "opFemale");
    ASSERT_TRUE(male && female);
    male->setChecked(true);
    const CommandLogMark log;
    const int seq = s.sim->lastSeq();
    const QString maleNotDone = QStringLiteral("The implant data write for pacemaker 23807") + kNotCarriedOut +
                                QStringLiteral(
                                    " with the values shown at its press:\nthey were changed, and the press made "
                                    "after the change is carried out in its place");
    s.answer(maleNotDone, 1);
    ClicksOnControls clicks({[write] { return write; }, [female] { return female; }, [write] { return write; }},
                            apartMs);
    ASSERT_NO_FATAL_FAILURE(endWithItsIdentificationHeld(s, w.end, kHeldLongerMs, [&clicks] {
        clicks.start();
        return true;
    }));
    EXPECT_TRUE(pumpUntil([&] { return clicks.over(); }, kLoadedMs));
    EXPECT_TRUE(clicks.allClicked());
    EXPECT_TRUE(s.settle());
    EXPECT_FALSE(s.implantDataIn(kSerial).opMale) << "the clicks went " << clicks.longestGapMs() << " ms apart at most";
    EXPECT_TRUE(female->isChecked());
    EXPECT_EQ(s.received(kTypeWrite, seq), 3) << "Female's three blocks, once";
    EXPECT_EQ(log.count("Writing Info OK:"), 1);
    EXPECT_EQ(s.shown(), messageBoxText(maleNotDone).toStdString());
}

// 17. A held key's repeats reach nothing else: Space held 1.6 s on the
// implant data window's Write (the X server repeating it). One write of the
// name shown; the repeats type nothing into the field the focus goes to.
void spaceHeldOnWrite(Scene& s) {
    ASSERT_TRUE(s.startInterrogated());
    s.window()->openImplantData();
    QWidget* implant = loadedWindow(QStringLiteral("frmPinfo"));
    auto* write = child(implant, "cmdWRinfo");
    auto* name = child<QLineEdit>(implant, "pname");
    ASSERT_TRUE(write && name && write->isEnabled());
    name->setText(QStringLiteral("ANNA 23807"));
    ASSERT_TRUE(hasKeyboard(implant));
    write->setFocus();
    ASSERT_TRUE(pumpUntil([write] { return write->hasFocus(); }, kLoadedMs));
    const CommandLogMark log;
    const int seq = s.sim->lastSeq();
    const KeyRepeats repeats(Qt::Key_Space);
    EXPECT_TRUE(Scene::holdThroughX(QStringLiteral("space"), kKeyHeldMs));
    EXPECT_TRUE(s.settle());
    EXPECT_GE(repeats.count(), kRepeatsAtLeast) << "the key was not repeated";
    EXPECT_EQ(name->text(), QStringLiteral("ANNA 23807"));
    EXPECT_EQ(s.patientNameIn(kSerial), "ANNA 23807");
    EXPECT_EQ(s.received(kTypeWrite, seq), 3) << "the three blocks, once";
    EXPECT_EQ(log.count("Writing Info OK:"), 1);
    EXPECT_EQ(openPickerWindow(), nullptr);
    EXPECT_EQ(s.shown(), "");
}

// 18. A kept press goes before a later act that would close its window:
// Write clicked in the wait of the identification after a temporary
// program's end, then Log Browser / Open Command Log, 4242's log chosen.
// The Write is carried out for 23807, then the log opens.
void aKeptWriteGoesBeforeALogOpened(Scene& s) {
    ImplantWindowBesideAProgram w;
    ASSERT_NO_FATAL_FAILURE(implantDataBesideARunningProgram(s, w));
    // 4242's log: 23807's under 4242's serial.
    const std::filesystem::path home = currentLogPath(kExtCmdLog);
    QFile in(QString::fromStdString(home.string()));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    in.close();
    ASSERT_GT(bytes.size(), 3);
    bytes[1] = static_cast<char>(kSameModel.serial >> 8);
    bytes[2] = static_cast<char>(kSameModel.serial & 0xFF);
    const std::filesystem::path other = home.parent_path() / "chosen-4242.iex";
    QFile out(QString::fromStdString(other.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    int writesWhenChosen = -1;
    const int seq = s.sim->lastSeq();
    const auto saved = userDialogs().openFileName;
    userDialogs().openFileName = [&](const QString&, const QString&, const QString&) {
        writesWhenChosen = static_cast<int>(s.received(kTypeWrite, seq));
        return QString::fromStdString(other.string());
    };
    const int writtenBefore = countOf(logOf(kHome), "Writing Info OK:");
    ASSERT_NO_FATAL_FAILURE(endWithItsIdentificationHeld(s, w.end, kHeldLongerMs, [&s, &w] {
        if (!Scene::clickOnTopThroughX(w.write)) return false;
        QTimer::singleShot(0, s.window(), [&s] { s.window()->menuItem(QStringLiteral("openlog"))->trigger(); });
        return true;
    }));
    EXPECT_TRUE(pumpUntil([&] { return writesWhenChosen >= 0; }, kLoadedMs)) << s.shown();
    EXPECT_TRUE(s.settle());
    userDialogs().openFileName = saved;
    EXPECT_TRUE(s.pressed());
    EXPECT_EQ(writesWhenChosen, 3) << "the log opened before the kept Write";
    EXPECT_EQ(s.received(kTypeWrite, seq), 3);
    // Written into 23807's log: the one in use at the write.
    EXPECT_EQ(countOf(logOf(kHome), "Writing Info OK:"), writtenBefore + 1);
    EXPECT_EQ(s.patientNameIn(kSerial), "Ann Lee");
    EXPECT_EQ(appState().PacerSerial, kSameModel.serial);
    EXPECT_EQ(s.shown(), "");
}

const Row kRows[] = {
    {"ImplantDataReadDuringTheEndsIdentification",
     [](Scene& s) {
         pressDuringTheEndsIdentification(
             s, [&s] { s.window()->openImplantData(); }, "frmPinfo", "cmdRDinfo",
             [](Scene&, int) { return countOf(logOf(kHome), "Reading Info OK") == 1; });
     }},
    {"StatisticsReadDuringTheEndsIdentification",
     [](Scene& s) {
         pressDuringTheEndsIdentification(
             s, [&s] { s.window()->openStatistics(); }, "fStat_N", "Stat_NRead",
             [](Scene& scene, int seq) { return scene.received(kTypeReadStatistics, seq) > 0; });
     }},
    {"F4AtNeedsTheInterfaceWithTheWandBack",
     [](Scene& s) {
         f4AtAnInterfaceBoxWithTheWandBack(
             s,
             [](Scene& scene) {
                 ASSERT_TRUE(scene.startInterrogated());
                 // The wand pulled: F4 at the lost link's box, with the wand still away.
                 scene.answer(kLinkLost, 0);
                 ASSERT_TRUE(scene.sim->pull());
             },
             kNeedsInterface, messageBoxText(kLinkLost) + " | ");
     }},
    {"F4AtInterfaceNotFoundWithTheWandBack",
     [](Scene& s) {
         // The box names the simulator's device, which went with the wand.
         ASSERT_TRUE(s.startSim());
         ASSERT_TRUE(s.sim->pull());
         f4AtAnInterfaceBoxWithTheWandBack(
             s, [](Scene& scene) { scene.startWithoutWaiting(); },
             interfaceNotFoundAt(s.sim->portPath(), QStringLiteral("which is not there")), QString());
     }},
    {"ImplantWriteCutByF4IsSaid", implantWriteCutByF4},
    {"AnIgnoredEndKeepsThePrinterNotice", anIgnoredEndKeepsThePrinterNotice},
    {"AProgramKeptAfterNoIsNeitherAnErrorNorEnded", aProgramKeptAfterNoIsNeitherAnErrorNorEnded},
    {"PressesForAPacemakerUrgentProgrammingLeftAreSaidNotCarriedOut", pressesForAPacemakerUrgentProgrammingLeft},
    {"ADoubleClickIsOnePress", aDoubleClickIsOnePress},
    {"AKeptWriteWritesWhatTheWindowShowedAtThePress", aKeptWriteWritesWhatTheWindowShowedAtThePress},
    {"AProgramLeftRunningIsNotEndedForAnotherPacemaker", aProgramLeftRunningIsNotEndedForAnotherPacemaker},
    {"OneDeliberateActIsOneCommand", oneDeliberateActIsOneCommand},
    {"ATripleClickOnStartIsOneStep", aTripleClickOnStartIsOneStep},
    {"AWriteAfterAnEditWritesTheEdit", aWriteAfterAnEditWritesTheEdit},
    {"AKeptWriteIsCarriedOutBeforeTheClose", aKeptWriteIsCarriedOutBeforeTheClose},
    {"AWriteAtAPullIsCarriedOutAfterRetry", [](Scene& s) { aWriteAtAPull(s, true); }},
    {"AWriteAtAPullIsSaidWhenTheInterfaceIsNotFound", [](Scene& s) { aWriteAtAPull(s, false); }},
    {"ProgramAfterAPickedRateQuickly", [](Scene& s) { programAfterAPickedRate(s, kOtherControlsApartMs); }},
    {"ProgramAfterAPickedRateSlowly", [](Scene& s) { programAfterAPickedRate(s, kOtherControlsSlowMs); }},
    {"WriteAfterFemaleQuickly", [](Scene& s) { writeAfterFemale(s, kOtherControlsApartMs); }},
    {"WriteAfterFemaleSlowly", [](Scene& s) { writeAfterFemale(s, kOtherControlsSlowMs); }},
    {"SpaceHeldOnWriteWritesOnceAndTypesNothing", spaceHeldOnWrite},
    {"AKeptWriteGoesBeforeALogOpened", aKeptWriteGoesBeforeALogOpened},
};

class PressesCarriedOut : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool";
    }
};

TEST_P(PressesCarriedOut, OrWhatWasCutIsSaid) {
    Scene scene;
    GetParam().play(scene);
}

INSTANTIATE_TEST_SUITE_P(RealPresses, PressesCarriedOut, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
