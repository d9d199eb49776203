// Urgent programming (F4) pressed in each state of the program, against the
// wand simulator playing model 28: the time from the press to the urgent
// request written to the wand, presses that never brought one (lost), and
// questions (boxes, input boxes, dialogs) that opened between the press and
// the request. F4 is pressed as a key, to the widget that has the focus in
// the window where the state stands: the main window, a message box, the
// input box, the Save As dialog, another window. In the states where an
// answer is awaited the simulator holds that answer back (--late-ms) and F4
// is pressed at the first turn of the wait, so the time includes the rest
// of the running exchange; "after ans." is the time from the end of that
// exchange's wait to the urgent request. The goal is no more than the
// running exchange's own reply deadline plus 100 ms (100 ms where none
// runs, as with a box or a window standing), and no more than 100 ms after
// a held-back answer, no press lost and no question before the request.
//
// Two more tables. The held key: F4 held on the idle main window until its
// urgent programming has ended and half a second more, its repeats coming
// as X11 delivers them (marked presses; release/press pairs, marked, every
// other one unmarked, or unmarked with each press 60 ms late): the time from
// the press to the request, and the holds that sent no request (lost) or
// more than one (extra); the goal is 100 ms, one request per hold. The
// start-up: F4 pressed at each moment before the search for the interface
// (the splash, the Code box, the window loaded, the window shown): the time
// from the end of the search to the request; the goal is 100 ms, nothing
// lost, nothing asked; also with a record of a temporary program on disk
// that the pacemaker under the wand runs, its statuses seen by the search.
// Not part of the test suite.
//
// Usage: urgent_press_sim_bench [--presses N] [--holds N] [--late-ms MS] [--state NAME]
//   --presses N   presses per state (20; 0 leaves the states' table out)
//   --holds N     holds per held-key row and starts per start-up row (5)
//   --late-ms MS  how long the held-back answers take (1500)
//   --state NAME  one state or row only (the names of the tables)
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../gui/command_test_support.h"
#include "../gui/event_pump.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_browser.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "ecg/ecg.h"
#include "ecg/ecg_log_record.h"
#include "ecg/ecg_log_viewer.h"
#include "ecg/ecg_log_viewing.h"
#include "ecg/ecg_state.h"
#include "link/discovery.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "platform/log_root.h"
#include "platform/text_display.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "reports/report_window.h"
#include "services/services.h"
#include "services/temporary_programming.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/splash_window.h"
#include "shell/urgent_key.h"
#include "shell/wiring.h"
#include "threshold/threshold.h"
#include "threshold/threshold_window.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"

namespace {

using commandtest::BoxScript;

constexpr int kModel = 28;
constexpr int kStartUpMs = 15000;
constexpr int kStatusMs = 8000;
constexpr int kStandsWithinMs = 6000;
constexpr std::uint8_t kTypeUrgent = 11;
constexpr int kTypeRead = 1;
constexpr int kTypeWrite = 4;
constexpr int kTypeReset = 9;
constexpr int kTypeTempEnd = 26;
constexpr int kTypePrinterText = 0xF5;

struct Options {
    int presses = 20;
    int holds = 5;
    int lateMs = 1500;
    std::string state;
};

// What the press is timed against.
enum class Awaited : std::uint8_t {
    Nothing,        // no exchange runs at the press (idle, a box or a window standing)
    Reply,          // the reply to `awaitedType` (held back by the simulator)
    PrinterAck,     // a thermal-printer line's acknowledgement
    TemporaryEnd,   // a command's end of a running temporary program
    StandingRunEnd  // the end of a running program or threshold test that urgent programming ends first
};

// How one state is reached and F4 pressed in it.
struct State {
    using Run = std::function<void(const std::function<void()>& press)>;
    State(const char* name, Awaited awaited, int awaitedType, Run run, std::function<QWidget*()> standing = nullptr,
          bool realBoxes = false)
        : name(name),
          awaited(awaited),
          awaitedType(awaitedType),
          run(std::move(run)),
          standing(std::move(standing)),
          realBoxes(realBoxes) {}

    const char* name;
    Awaited awaited;
    int awaitedType;  // with Reply: the request whose answer is held back
    // Brings the program into the state and presses F4 there (through
    // `press`, unless `standing` says where); returns once the command it
    // started (if any) is over.
    Run run;
    // A box or window the state brings up: F4 goes to it as soon as it
    // stands (none: `run` or the awaited wait presses).
    std::function<QWidget*()> standing;
    bool realBoxes;  // the program's own message box, not the script
};

struct Result {
    std::vector<double> ms;           // press to urgent request
    std::vector<double> afterAnswer;  // end of the awaited exchange to urgent request
    int lost = 0;
    int extra = 0;      // urgent requests beyond one per press or hold
    int questions = 0;  // boxes and dialogs opened between a press and its request
    int deadlineMs = 0;
};

// How a held key's repeats arrive (the X server's: 660 ms delay, then every 40 ms).
enum class Repeats : std::uint8_t { MarkedPresses, MarkedPairs, MixedPairs, LatePairs };

struct HeldRow {
    const char* name;
    Repeats repeats;
};
const HeldRow kHeldRows[] = {
    {"held: marked presses", Repeats::MarkedPresses},
    {"held: marked pairs", Repeats::MarkedPairs},
    {"held: pairs, half unmarked", Repeats::MixedPairs},
    {"held: unmarked pairs, late", Repeats::LatePairs},
};

// The moment of the start-up F4 is pressed at.
enum class StartMoment : std::uint8_t { Splash, CodeBox, LoadedNotShown, ShownNotSearching };
struct StartRow {
    const char* name;
    StartMoment at;
    bool programOnRecord = false;  // a record of the pacemaker's temporary program, which it runs
};
const StartRow kStartRows[] = {
    {"start-up: splash", StartMoment::Splash},
    {"start-up: Code box", StartMoment::CodeBox},
    {"start-up: loaded, not shown", StartMoment::LoadedNotShown},
    {"start-up: shown, no search yet", StartMoment::ShownNotSearching},
    {"start-up: program on record", StartMoment::LoadedNotShown, true},
};

// One F4 event to the widget with the keyboard (`fallback` when none has
// it), with the keyboard's time and Qt's repeat mark.
void sendF4(QEvent::Type type, std::uint64_t keyboardMs, bool marked, QWidget* fallback) {
    QKeyEvent key(type, Qt::Key_F4, Qt::NoModifier, QString(), marked);
    key.setTimestamp(keyboardMs);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    QCoreApplication::sendEvent(target, &key);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[k];
}

// F4 as a key: to the widget that has the focus in `window`.
void pressUrgentKey(QWidget* window) {
    QWidget* target = window->focusWidget();
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window) target = focus;
    QTest::keyClick(target ? target : window, Qt::Key_F4);
}

// The message box being shown with this text, or none.
QWidget* boxShowing(const QString& text) {
    MessageBox* box = openMessageBox();
    return box && box->isVisible() && box->Label1->text() == messageBoxText(text) ? box : nullptr;
}

template <typename Dialog>
QWidget* modalDialogOf() {
    return qobject_cast<Dialog*>(QApplication::activeModalWidget());
}

class Bench {
public:
    explicit Bench(const Options& o) : o_(o), real_(userDialogs()) {
        boxes_.answerFor = [](const QString&) -> std::optional<int> { return 1; };
        userDialogs().input = defaultAnswer;
    }

    bool start() {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(kModel)});
        if (!sim_->started() || !startMainWindowOnSim(w_, *sim_, kStartUpMs)) return false;
        return interrogated();
    }
    ~Bench() {
        closeWindows();
        BusyWindow::unload();
        closeMainWindowOnSim(w_);
        sim_.reset();
        resetProgramState();
    }

    bool interrogated() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            sim_->ask({{"cmd", "set"}, {"identified", true}});
            interrogate();
            if (appState().ModelCode == kModel && appState().commandState.pacemakerCommands) return settle();
        }
        return false;
    }
    bool settle() {
        return pumpUntil([] { return !telemetry::linkBusy() && !BusyWindow::isShown() && topWorkWaiting() == 0; },
                         kStatusMs);
    }
    static void closeWindows() {
        closeEcgLogViewer();
        for (const char* name : {"tfrm", "Fthr", "fStat_N", "frmPinfo", "Fprin"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::vector<State> states() {
        const auto pressNow = [](const std::function<void()>& press) { press(); };
        const auto openThreshold = [this]() -> ThresholdWindow* {
            w_->openThresholdWindow();
            auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
            if (!win) return nullptr;
            if (win->chamberListVisible() && win->cmbChamber->count() > 1) win->cmbChamber->setCurrentIndex(1);
            win->thropamp->click();
            return win;
        };
        const auto statButton = [this](const char* name) -> QAbstractButton* {
            w_->openStatistics();
            QWidget* stat = loadedWindow(QStringLiteral("fStat_N"));
            return stat ? stat->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
        };
        const auto temporaryRunning = [this]() -> bool {
            FlatButton* program = nullptr;
            FlatButton* end = nullptr;
            if (!openTemporaryProgrammingFromMenu(*w_, program, end) || !program->isEnabled()) return false;
            program->click();
            const bool on = pumpUntil([end] { return end->caption() == QStringLiteral("Cancel"); }, kStatusMs);
            pumpFor(300);
            return on;
        };
        const QString notInterrogated = commands::text(commands::kTextNotInterrogated);
        return {
            {"idle", Awaited::Nothing, 0, pressNow},
            {"ECG recording", Awaited::Nothing, 0,
             [](const std::function<void()>& press) {
                 if (!ecgState().EcgRecOn) switchEcgRecording();
                 pumpFor(150);
                 press();
             }},
            // Boxes and dialogs standing: F4 to the box.
            {"box: not interrogated", Awaited::Nothing, 0,
             [this](const std::function<void()>&) {
                 sim_->ask({{"cmd", "set"}, {"identified", false}});
                 program();
             },
             [notInterrogated] { return boxShowing(notInterrogated); }, true},
            {"box: invalid value", Awaited::Nothing, 0,
             [this](const std::function<void()>&) {
                 QByteArray image =
                     QByteArray::fromHex(sim_->ask({{"cmd", "state"}}).value("image").toString().toLatin1());
                 image[0] = static_cast<char>(0x08);  // a mode byte of no mode
                 sim_->ask({{"cmd", "set"}, {"image", QString::fromLatin1(image.toHex(' '))}});
                 interrogate();
             },
             [] {
                 return boxShowing(QStringLiteral("Pacemaker is programmed with Invalid value, Press Urgent button"));
             },
             true},
            {"box: Retry after a failure", Awaited::Nothing, 0,
             [this](const std::function<void()>&) {
                 sim_->ask({{"cmd", "fault"}, {"kind", "corrupt_crc"}, {"code", kTypeRead}, {"times", 1}});
                 interrogate();
             },
             [] { return boxShowing(QStringLiteral("Interrogation Error")); }, true},
            {"box: threshold question", Awaited::Nothing, 0,
             [this, openThreshold](const std::function<void()>&) {
                 sim_->ask({{"cmd", "set"}, {"identified", false}});
                 if (ThresholdWindow* win = openThreshold()) win->thrstart->click();
             },
             [notInterrogated] { return boxShowing(notInterrogated); }, true},
            {"input box: ECG Recording", Awaited::Nothing, 0,
             [this](const std::function<void()>&) {
                 userDialogs().input = real_.input;
                 if (ecgState().EcgRecOn) switchEcgRecording();
                 switchEcgRecording();
             },
             modalDialogOf<QInputDialog>, true},
            {"dialog: Save As", Awaited::Nothing, 0,
             [this](const std::function<void()>&) {
                 w_->openPatientSheet();
                 if (auto* report = qobject_cast<ReportWindow*>(loadedWindow(QStringLiteral("Fprin"))))
                     report->fprnpdf->trigger();
             },
             modalDialogOf<QFileDialog>, true},
            // Other windows with the keyboard.
            {"window: ECG log viewer", Awaited::Nothing, 0,
             [this](const std::function<void()>&) { openEcgLogViewer(); },
             [] { return static_cast<QWidget*>(shownEcgLogViewer()); }},
            {"window: implant data", Awaited::Nothing, 0,
             [this](const std::function<void()>&) { w_->openImplantData(); },
             [] {
                 QWidget* window = loadedWindow(QStringLiteral("frmPinfo"));
                 if (auto* name = window ? window->findChild<QLineEdit*>(QStringLiteral("pname")) : nullptr)
                     name->setFocus();
                 return window;
             }},
            {"window: statistics", Awaited::Nothing, 0, [this](const std::function<void()>&) { w_->openStatistics(); },
             [] { return loadedWindow(QStringLiteral("fStat_N")); }},
            // Exchanges under way.
            {"threshold test between steps", Awaited::StandingRunEnd, 0,
             [this, openThreshold](const std::function<void()>& press) {
                 if (ThresholdWindow* win = openThreshold()) {
                     win->thrstart->click();
                     settle();
                 }
                 press();
             }},
            {"threshold step waiting", Awaited::Reply, 27,
             [openThreshold](const std::function<void()>&) {
                 if (ThresholdWindow* win = openThreshold()) win->thrstart->click();
             }},
            {"statistics Read waiting", Awaited::Reply, 7,
             [statButton](const std::function<void()>&) {
                 if (QAbstractButton* b = statButton("Stat_NRead")) b->click();
             }},
            {"statistics Reset waiting", Awaited::Reply, 8,
             [statButton](const std::function<void()>&) {
                 if (QAbstractButton* b = statButton("Stat_NRst")) b->click();
             }},
            {"impedance waiting", Awaited::Reply, 100, [](const std::function<void()>&) { measureImpedance(); }},
            {"interrogation waiting", Awaited::Reply, kTypeRead, [](const std::function<void()>&) { interrogate(); }},
            {"programming waiting", Awaited::Reply, kTypeWrite, [](const std::function<void()>&) { program(); }},
            {"reset waiting", Awaited::Reply, kTypeReset, [](const std::function<void()>&) { resetPacemaker(); }},
            {"implant data write waiting", Awaited::Reply, kTypeWrite,
             [this](const std::function<void()>&) {
                 w_->openImplantData();
                 QWidget* window = loadedWindow(QStringLiteral("frmPinfo"));
                 if (auto* write = window ? window->findChild<QAbstractButton*>(QStringLiteral("cmdWRinfo")) : nullptr)
                     write->click();
             }},
            {"thermal printout", Awaited::PrinterAck, 0, [](const std::function<void()>&) { printMainCommandLog(); }},
            {"printout line, silent wand", Awaited::PrinterAck, 0,
             [this](const std::function<void()>&) {
                 sim_->ask({{"cmd", "silent"}, {"on", true}, {"seconds", 1.0}});
                 printMainCommandLog();
             }},
            {"temporary program active", Awaited::StandingRunEnd, 0,
             [temporaryRunning](const std::function<void()>& press) {
                 temporaryRunning();
                 press();
             }},
            {"temporary end unheard", Awaited::TemporaryEnd, 0,
             [this, temporaryRunning](const std::function<void()>&) {
                 if (!temporaryRunning()) return;
                 sim_->ask({{"cmd", "fault"}, {"kind", "ignore"}, {"code", kTypeTempEnd}, {"times", 1}});
                 w_->openImplantData();
                 QWidget* window = loadedWindow(QStringLiteral("frmPinfo"));
                 if (auto* read = window ? window->findChild<QAbstractButton*>(QStringLiteral("cmdRDinfo")) : nullptr)
                     read->click();
             }},
            {"temporary end heard", Awaited::TemporaryEnd, 0,
             [this, temporaryRunning](const std::function<void()>&) {
                 if (!temporaryRunning()) return;
                 w_->openImplantData();
                 QWidget* window = loadedWindow(QStringLiteral("frmPinfo"));
                 if (auto* read = window ? window->findChild<QAbstractButton*>(QStringLiteral("cmdRDinfo")) : nullptr)
                     read->click();
             }},
        };
    }

    Result measure(const State& state) {
        Result r;
        for (int k = 0; k < o_.presses; ++k) {
            if (state.awaited == Awaited::Reply)
                sim_->ask({{"cmd", "fault"},
                           {"kind", "late"},
                           {"code", state.awaitedType},
                           {"delay_ms", o_.lateMs},
                           {"times", 1}});
            std::optional<UserDialogs> savedAsk;
            if (state.realBoxes) {
                savedAsk = userDialogs();
                userDialogs().ask = askWithMessageBox;
                userDialogs().answerOpenBox = answerShownMessageBox;
            }
            QElapsedTimer sincePress;
            bool pressed = false;
            std::optional<double> sent;
            double awaitedEnd = -1;  // last turn of the awaited wait, ms after the press
            QWidget* pressedIn = w_.get();
            const auto press = [&] {
                pressed = true;
                sincePress.start();
                pressUrgentKey(pressedIn);
            };
            // A box or window that stands gets the press; whatever still
            // stands a while later is cancelled, so no press hangs the bench.
            QElapsedTimer watching;
            watching.start();
            QTimer watch;
            watch.setInterval(5);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (!pressed && state.standing) {
                    if (QWidget* where = state.standing()) {
                        pressedIn = where->window();
                        press();
                        return;
                    }
                }
                if (watching.elapsed() < kStandsWithinMs + (pressed ? kStatusMs : 0)) return;
                if (MessageBox* box = openMessageBox(); box && box->isVisible())
                    box->reject();
                else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
            });
            watch.start();
            setWaitTurnHook([&](WaitPoint point, int turn) {
                const std::uint8_t type = wandLink().TxBuf[0];
                if (point == WaitPoint::ExchangeReply && type == kTypeUrgent && pressed && !sent)
                    sent = static_cast<double>(sincePress.nsecsElapsed()) / 1e6;
                const bool question =
                    point == WaitPoint::MessageBox || point == WaitPoint::InputBox || point == WaitPoint::FileDialog;
                if (question && turn == 0 && pressed && !sent) ++r.questions;
                bool awaited = false;
                switch (state.awaited) {
                    case Awaited::Reply:
                        awaited =
                            point == WaitPoint::ExchangeReply && type == static_cast<std::uint8_t>(state.awaitedType);
                        break;
                    case Awaited::PrinterAck:
                        awaited = point == WaitPoint::PrinterAck;
                        break;
                    case Awaited::TemporaryEnd:
                        awaited = point == WaitPoint::TemporaryEnd;
                        break;
                    case Awaited::StandingRunEnd:
                        awaited = pressed && point == WaitPoint::ExchangeReply && type != kTypeUrgent;
                        break;
                    case Awaited::Nothing:
                        break;
                }
                if (!awaited) return;
                if (pressed && !sent) awaitedEnd = static_cast<double>(sincePress.nsecsElapsed()) / 1e6;
                if (!pressed && turn == 0 && state.awaited != Awaited::StandingRunEnd) {
                    pressedIn = QApplication::activeWindow() ? QApplication::activeWindow() : w_.get();
                    press();
                }
            });
            state.run(press);
            pumpUntil([&] { return sent.has_value() || (pressed && watching.elapsed() > kStatusMs); }, kStatusMs);
            settle();
            setWaitTurnHook(nullptr);
            watch.stop();
            if (savedAsk) {
                userDialogs().ask = savedAsk->ask;
                userDialogs().answerOpenBox = savedAsk->answerOpenBox;
            }
            userDialogs().input = defaultAnswer;
            if (!pressed) {
                std::fprintf(stderr, "  %s: press %d not reached\n", state.name, k);
            } else if (!sent) {
                ++r.lost;
            } else {
                r.ms.push_back(*sent);
                if (awaitedEnd >= 0) r.afterAnswer.push_back(*sent - awaitedEnd);
            }
            closeWindows();
            sim_->ask({{"cmd", "clear_faults"}});
            if (ecgState().EcgRecOn) switchEcgRecording();
            if (!settle() || !appState().commandState.pacemakerCommands) interrogated();
            boxes_.clear();
        }
        return r;
    }

    // F4 held `holds` times on the idle main window, its repeats coming as
    // `how` says, each hold until its urgent programming has ended and half
    // a second more (two seconds at least).
    Result measureHeld(Repeats how) {
        Result r;
        for (int k = 0; k < o_.holds; ++k) {
            settle();
            const int seq = sim_->lastSeq();
            // The keyboard's clock goes on from hold to hold and row to row.
            static QElapsedTimer keyboard = [] {
                QElapsedTimer c;
                c.start();
                return c;
            }();
            const std::uint64_t base = 900000 + static_cast<std::uint64_t>(keyboard.elapsed());
            const int period = how == Repeats::LatePairs ? 100 : 40;
            QElapsedTimer clock;
            std::optional<double> sent;
            setWaitTurnHook([&](WaitPoint point, int) {
                if (point == WaitPoint::ExchangeReply && wandLink().TxBuf[0] == kTypeUrgent && !sent)
                    sent = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            });
            qint64 next = 660;
            int repeats = 0;
            qint64 latePress = -1;
            std::uint64_t lateStamp = 0;
            bool ran = false;
            qint64 idleSince = -1;
            bool released = false;
            QTimer player;
            player.setInterval(5);
            QObject::connect(&player, &QTimer::timeout, [&] {
                if (released) return;
                const qint64 now = clock.elapsed();
                if (telemetry::urgentProgrammingUnderWay()) {
                    ran = true;
                    idleSince = -1;
                } else if (idleSince < 0 && (ran || now > kStatusMs)) {
                    idleSince = now;
                }
                if (latePress >= 0) {
                    if (now < latePress) return;
                    latePress = -1;
                    sendF4(QEvent::KeyPress, lateStamp, false, w_.get());
                    return;
                }
                if (idleSince >= 0 && now - idleSince >= 500 && now >= 2000) {
                    released = true;
                    sendF4(QEvent::KeyRelease, base + static_cast<std::uint64_t>(now), false, w_.get());
                    return;
                }
                if (now < next) return;
                const std::uint64_t stamp = base + static_cast<std::uint64_t>(next);
                next += period;
                const int i = repeats++;
                switch (how) {
                    case Repeats::MarkedPresses:
                        sendF4(QEvent::KeyPress, stamp, true, w_.get());
                        break;
                    case Repeats::MarkedPairs:
                    case Repeats::MixedPairs: {
                        const bool marked = how == Repeats::MarkedPairs || i % 2 == 0;
                        sendF4(QEvent::KeyRelease, stamp, marked, w_.get());
                        sendF4(QEvent::KeyPress, stamp, marked, w_.get());
                        break;
                    }
                    case Repeats::LatePairs:
                        latePress = now + 60;
                        lateStamp = stamp;
                        sendF4(QEvent::KeyRelease, stamp, false, w_.get());
                        break;
                }
            });
            clock.start();
            player.start();
            sendF4(QEvent::KeyPress, base, false, w_.get());
            pumpUntil([&] { return released; }, 4 * kStatusMs);
            player.stop();
            settle();
            pumpFor(300);  // a second request would be out by now
            setWaitTurnHook(nullptr);
            tally(r, seq, sent, -1);
        }
        return r;
    }

    // The program started `holds` times with F4 pressed at `at`, against the
    // same simulator; the time counted after the search is from the last turn
    // of the search's last exchange.
    Result measureStartUp(StartMoment at, bool programOnRecord) {
        Result r;
        for (int k = 0; k < o_.holds; ++k) {
            closeWindows();
            BusyWindow::unload();
            closeMainWindowOnSim(w_);
            resetProgramState();
            boxes_.clear();
            if (programOnRecord && !recordTheProgramUnderTheWand()) {
                std::fprintf(stderr, "  no record of a running program could be made\n");
                ++r.lost;
                continue;
            }
            const int seq = sim_->lastSeq();
            QElapsedTimer clock;
            clock.start();
            std::optional<double> sent;
            double found = -1;  // the last turn of the search's last exchange
            int questions = 0;
            setWaitTurnHook([&](WaitPoint point, int turn) {
                const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                if (point == WaitPoint::ExchangeReply && wandLink().TxBuf[0] == kTypeUrgent && !sent) sent = now;
                const bool searchWaits = point == WaitPoint::ExchangeReply || point == WaitPoint::ExchangeTail ||
                                         point == WaitPoint::DiscoveryProof;
                if (!sent && searchWaits && interfaceSearchRunning()) found = now;
                const bool question =
                    point == WaitPoint::MessageBox || point == WaitPoint::InputBox || point == WaitPoint::FileDialog;
                if (question && turn == 0 && !sent) ++questions;
            });
            const auto pressIn = [](QWidget* w) {
                sendF4(QEvent::KeyPress, 0, false, w);
                sendF4(QEvent::KeyRelease, 0, false, w);
            };
            qputenv("PACER_WAND_PORT", sim_->portPath().toUtf8());
            if (at == StartMoment::Splash) {
                UrgentKey::programStarts();
                auto* splash = new SplashWindow(nullptr);
                splash->showMainTimer->stop();
                splash->show();
                pressIn(splash);
            }
            MainWindow::setCodePrompt([this, at, pressIn] {
                if (at == StartMoment::CodeBox) pressIn(w_.get());
                return std::optional<QString>(QStringLiteral("65535"));
            });
            w_ = std::make_unique<MainWindow>();
            w_->setQuitOnExit(false);
            w_->load();
            if (at == StartMoment::LoadedNotShown) pressIn(w_.get());
            w_->onActivated();
            w_->show();
            if (at == StartMoment::ShownNotSearching) pressIn(w_.get());
            pumpUntil([&] { return sent.has_value(); }, 2 * kStatusMs);
            settle();
            pumpFor(300);
            setWaitTurnHook(nullptr);
            if (QWidget* splash = loadedWindow(QStringLiteral("Fautosplash"))) unloadWindow(splash);
            r.questions += questions;
            tally(r, seq, sent, found);
        }
        if (!interrogated()) std::fprintf(stderr, "  the program did not come back after the start-up rows\n");
        return r;
    }

    MainWindow& window() { return *w_; }

private:
    // The pacemaker under the wand runs a temporary program, and a record of
    // it is on disk, as an earlier run that stopped meanwhile left it.
    bool recordTheProgramUnderTheWand() {
        const QJsonObject state = sim_->ask({{"cmd", "state"}});
        const int serial = state.value("serial").toInt(-1);
        const int code = state.value("telemetry_code").toInt(-1);
        if (serial < 0 || code < 0) return false;
        sim_->ask({{"cmd", "temp_begin"}, {"rate_code", 204}});
        const services::StoredTempRecord record{
            kModel,
            {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(serial >> 8),
             static_cast<std::uint8_t>(serial & 0xFF)},
            "150 BPM"};
        std::string reason;
        return services::writeTempRecordFile(services::thisWorkstationsTempRecord(), record, reason);
    }

    // One hold or start counted: its urgent requests, the time to the first.
    void tally(Result& r, int seq, const std::optional<double>& sent, double from) {
        long urgent = 0;
        for (const auto& f : sim_->received(seq)) urgent += f.toObject().value("type").toInt() == kTypeUrgent;
        if (urgent == 0 || !sent) {
            ++r.lost;
            return;
        }
        r.extra += static_cast<int>(urgent - 1);
        r.ms.push_back(*sent);
        if (from >= 0) r.afterAnswer.push_back(*sent - from);
    }

    // An ECG log of a few records, saved where the log browser finds it, and
    // opened in the viewer.
    void openEcgLogViewer() {
        const std::filesystem::path saved = std::filesystem::path(logRoot()) / "urgent_bench.mex";
        if (!std::filesystem::exists(saved)) {
            std::ofstream out(saved, std::ios::binary);
            for (int k = 1; k <= 20; ++k) {
                EcgLogRec rec;
                for (std::size_t i = 0; i < rec.Samples.size(); ++i)
                    rec.Samples[i] = static_cast<std::uint8_t>(100 + (k + static_cast<int>(i)) % 40);
                const auto b = toBytes(rec);
                out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
            }
        }
        userDialogs().openFileName = [saved](const QString&, const QString&, const QString&) {
            return QString::fromStdString(saved.string());
        };
        openEcgLog();
        userDialogs().openFileName = real_.openFileName;
    }

    // Every input box answered with its default: the thermal printer, every record.
    static std::optional<QString> defaultAnswer(const QString&, const QString&, const QString& dflt) { return dflt; }

    Options o_;
    BoxScript boxes_;
    UserDialogs real_;  // the program's own dialogs
    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
};

// The reply deadline of the exchange under way at the press (the frame's own
// line time left out: a few milliseconds at most); 0 when none runs. Beside a
// temporary program and a threshold test between steps, the exchange of
// their end, which goes first; a command's unheard end of a temporary
// program, that end's exchange: the pause after the lone end byte and the
// wait for the end frame's acknowledgement.
int deadlineOf(const State& s) {
    if (s.awaited == Awaited::TemporaryEnd) return services::kTempEndPauseMs + services::kTempEndAckMs;
    using telemetry::Command;
    std::optional<Command> c;
    switch (s.awaited) {
        case Awaited::Reply: {
            // The request each held-back reply answers, by its type code.
            const bool implant = std::strstr(s.name, "implant") != nullptr;
            const std::pair<int, Command> byType[] = {
                {27, Command::ThresholdStep},    {7, Command::ReadStatistics},
                {8, Command::ResetStatistics},   {100, Command::Impedance},
                {kTypeRead, Command::ReadImage}, {kTypeWrite, implant ? Command::WriteBlock : Command::WriteParameters},
                {kTypeReset, Command::Reset},
            };
            for (const auto& [type, command] : byType)
                if (type == s.awaitedType) c = command;
            break;
        }
        case Awaited::PrinterAck:
            c = Command::PrinterText;
            break;
        case Awaited::StandingRunEnd:
            c = std::strstr(s.name, "threshold") ? Command::ThresholdEnd : Command::TempEnd;
            break;
        case Awaited::TemporaryEnd:
        case Awaited::Nothing:
            break;
    }
    return c ? telemetry::replyDeadlineMs(telemetry::fixedRequest(*c)) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--presses" && i + 1 < argc)
            o.presses = std::atoi(argv[++i]);
        else if (a == "--holds" && i + 1 < argc)
            o.holds = std::atoi(argv[++i]);
        else if (a == "--late-ms" && i + 1 < argc)
            o.lateMs = std::atoi(argv[++i]);
        else if (a == "--state" && i + 1 < argc)
            o.state = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--presses N] [--holds N] [--late-ms MS] [--state NAME]\n", argv[0]);
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir logRoot;
    qputenv("PACER_LOG_ROOT", logRoot.path().toUtf8());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    useDesignFaceMetrics();
    wireProgram();

    Bench bench(o);
    if (!bench.start()) {
        std::fprintf(stderr, "the program did not come up on the simulator\n");
        return 1;
    }
    std::printf("model %d, %d presses per state, held-back answers %d ms after the request\n\n", kModel, o.presses,
                o.lateMs);
    std::printf("%-30s %8s %8s %8s %10s %8s %6s %9s\n", "state", "median", "p95", "max", "after ans.", "goal", "lost",
                "questions");
    int failures = 0;
    for (const State& s : bench.states()) {
        if (o.presses == 0 || (!o.state.empty() && o.state != s.name)) continue;
        Result r = bench.measure(s);
        // The goal: the running exchange's own reply deadline plus 100 ms.
        const int goal = deadlineOf(s) + 100;
        const double worst = r.ms.empty() ? 0 : *std::max_element(r.ms.begin(), r.ms.end());
        const double worstAfterAnswer =
            r.afterAnswer.empty() ? 0 : *std::max_element(r.afterAnswer.begin(), r.afterAnswer.end());
        const bool met = r.lost == 0 && r.questions == 0 && static_cast<int>(r.ms.size()) == o.presses &&
                         worst <= goal && (s.awaited != Awaited::Reply || worstAfterAnswer <= 100);
        if (!met) ++failures;
        std::printf("%-30s %8.0f %8.0f %8.0f %10.0f %8d %6d %9d%s\n", s.name, percentile(r.ms, 0.5),
                    percentile(r.ms, 0.95), worst, r.afterAnswer.empty() ? 0.0 : percentile(r.afterAnswer, 1.0), goal,
                    r.lost, r.questions, met ? "" : "  (goal missed)");
        std::fflush(stdout);
    }

    // The held key and the start-up: the goal is 100 ms (from the press for a
    // held key, from the end of the search for a start), one request each.
    std::printf("\n%d holds or starts per row; \"after search\": from the search's last exchange to the request\n\n",
                o.holds);
    std::printf("%-30s %8s %8s %8s %12s %6s %6s %6s %9s\n", "row", "median", "p95", "max", "after search", "goal",
                "lost", "extra", "questions");
    const auto report = [&](const char* name, const Result& r, bool fromSearch) {
        const std::vector<double>& timed = fromSearch ? r.afterAnswer : r.ms;
        const double worst = timed.empty() ? 0 : *std::max_element(timed.begin(), timed.end());
        const bool met = r.lost == 0 && r.extra == 0 && r.questions == 0 && static_cast<int>(timed.size()) == o.holds &&
                         worst <= 100;
        if (!met) ++failures;
        std::printf("%-30s %8.0f %8.0f %8.0f %12.0f %6d %6d %6d %9d%s\n", name, percentile(r.ms, 0.5),
                    percentile(r.ms, 0.95), r.ms.empty() ? 0.0 : *std::max_element(r.ms.begin(), r.ms.end()),
                    r.afterAnswer.empty() ? 0.0 : percentile(r.afterAnswer, 1.0), 100, r.lost, r.extra, r.questions,
                    met ? "" : "  (goal missed)");
        std::fflush(stdout);
    };
    for (const HeldRow& row : kHeldRows)
        if (o.state.empty() || o.state == row.name) report(row.name, bench.measureHeld(row.repeats), false);
    for (const StartRow& row : kStartRows)
        if (o.state.empty() || o.state == row.name)
            report(row.name, bench.measureStartUp(row.at, row.programOnRecord), true);
    return failures == 0 ? 0 : 1;
}
