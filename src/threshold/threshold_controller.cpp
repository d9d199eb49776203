#include "threshold/threshold_controller.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <memory>

#include "cmdlog/cmdlog.h"
#include "cmdlog/journal.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "dialogs/dialogs.h"
#include "ecg/ecg.h"
#include "ecg/ecg_state.h"
#include "ecg/ecg_strip.h"
#include "editing/editing.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "link/link_mode.h"
#include "link/running_statuses.h"
#include "model/app_state.h"
#include "model/command_state.h"
#include "model/model_state.h"
#include "model/param_codec.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "panel/panel_host.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/log_root.h"
#include "platform/text_table.h"
#include "platform/twips.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "threshold/owed_threshold_ends.h"
#include "threshold/threshold_on_ecg.h"
#include "threshold/threshold_strip.h"
#include "threshold/threshold_texts.h"

using namespace threshold;

namespace {

using Kind = Action::Kind;

QPointer<ThresholdController> current;

// Longest wait for the busy window to close before the test goes on.
constexpr int kBusyWaitMs = commands::kBusyWaitMs;

// The presses of the window's buttons, as boxes name them.
constexpr char kStartPress[] = "the threshold test's start";
constexpr char kEndPress[] = "the threshold test's end";
constexpr std::int32_t kNoSerialNumber = 65535;  // the serial while no pacemaker is identified

QString captionOf(const char* name) { return panelDisplay().caption(QLatin1String(name)); }

std::string captionText(const char* name) { return captionOf(name).trimmed().toStdString(); }

QString textOf(const Text& t) { return QString::fromStdString(numberedText(t.id) + t.suffix); }

// What the test about to send its first step to `pacer` puts on record: the
// pacemaker, the test and, for the Dual group, the programmed values its end
// writes back (the pacemaker's own bytes where they cannot be encoded) and
// what its steps may have put in force (`steps`).
OwedThresholdEnd owedEndOf(const StepContext& c, const telemetry::PacerAddress& pacer,
                           std::vector<std::vector<std::uint8_t>> steps) {
    OwedThresholdEnd owed{c.modelCode, pacer, c.tested, c.chamber, {}, {}};
    if (groupOf(c.modelCode) == Group::Dual) {
        const EncodeResult restored = encodeParams(c.encode, cancelEdits(c.programmed), c.image);
        const ParamImage& image = restored.ok ? restored.image : c.image;
        owed.restore.assign(image.begin() + kImageFirstParamByte,
                            image.begin() + kImageFirstParamByte + kDualWriteCount);
        owed.steps = std::move(steps);
    }
    return owed;
}

std::string notRecordedText(const std::string& reason, const char* what) {
    return "The record of the threshold test could not be written in the log folder " + logRoot().string() + " (" +
           reason + "): " + what;
}

QWidget* mainControl(const char* name) {
    const auto& control = panel::host().control;
    return control ? control(QLatin1String(name)) : nullptr;
}

// Captions of the main window's buttons the strip copies.
QMap<QString, QString> stripCaptions() {
    QMap<QString, QString> m;
    for (const char* name :
         {"lrbpm", "lmo", "lp", "lvp", "lv2pw", "lam", "lvm", "Lv2a", "lstt", "lstv", "lavi", "lav2", "lurr"})
        m.insert(QLatin1String(name), captionOf(name));
    return m;
}

std::optional<PickerId> pickerNamed(std::string_view name) {
    if (name == "Fam") return PickerId::Amplitude;
    if (name == "Fp") return PickerId::PulseWidth;
    if (name == "Fsn") return PickerId::Sensitivity;
    if (name == "Frt") return PickerId::Rate;
    if (name == "Frtms") return PickerId::BasicRate;
    if (name == "Fav") return PickerId::AvDelay;
    return std::nullopt;
}

}  // namespace

ThresholdController* thresholdController() { return current.data(); }

ThresholdController::ThresholdController(QWidget* owner)
    : QObject(owner), test_(appState().ModelCode), window_(new ThresholdWindow(owner)) {
    current = this;
    AppState& s = appState();
    ThresholdWindow* w = window_.data();

    if (EcgStrip* strip = ecgState().strip) strip->startThresholdLogCounter();
    const ChamberList chambers = chamberListFor(s.ModelCode, s.WorkingParams.lbiv == kTrue);
    w->setChamberList(chambers);
    if (chambers.clearLvOnly) s.WorkingParams.chkLVOnly = 0;

    ThresholdWindow::Captions c;
    auto t = [](std::int16_t id) { return QString::fromStdString(numberedText(id)); };
    c.rate = t(kTextRate);
    c.mode = t(kTextMode);
    c.pulseWidth = t(kTextPw);
    c.amplitude = t(kTextAmp);
    c.sensing = t(kTextSens);
    c.upperRate = t(kTextUpperRate);
    c.start = t(kTextStart);
    c.end = t(kTextEnd);
    c.automatic = t(kTextAutomatic);
    w->setCaptions(c);
    if (QWidget* fpar = mainControl("fpar")) w->placeOverPanel(fpar->x(), fpar->y());

    connect(w, &ThresholdWindow::startClicked, this,
            [this] { pressed(kStartPress, [this] { return test_.press(ctx()); }); });
    connect(w, &ThresholdWindow::endClicked, this,
            [this] { pressed(kEndPress, [this] { return test_.end(EndReason::EndButton, ctx()); }); });
    connect(w, &ThresholdWindow::autoClicked, this, [this](bool checked) { apply(test_.autoChecked(checked)); });
    connect(w, &ThresholdWindow::optionChosen, this, &ThresholdController::optionChosen);
    connect(w, &ThresholdWindow::chamberChosen, this, [this](int) { refreshStrip(); });
    connect(w, &ThresholdWindow::stripButtonClicked, this, &ThresholdController::openStripPicker);
    connect(w, &ThresholdWindow::closeRequested, this, [this] { endTest(EndReason::WindowClosed); });

    refreshStrip();
    w->setHoldClose(true);
    w->show();
}

StepContext ThresholdController::ctx() const {
    const AppState& s = appState();
    StepContext c;
    c.modelCode = s.ModelCode;
    c.pacer = commands::currentAddress();
    c.working = s.WorkingParams;
    c.programmed = s.ProgrammedParams;
    c.image = s.ParaImage;
    c.encode.modelCode = s.ModelCode;
    c.encode.pacerSerial = static_cast<std::uint32_t>(s.PacerSerial);
    c.encode.battCode = s.BattCode;
    c.encode.enatachyChecked = panelDisplay().checked(QStringLiteral("enatachy"));
    c.encode.rateHysOn = s.RateHysOn;
    c.encode.undecoded = &s.Undecoded;
    if (window_) {
        c.tested = window_->testedOption();
        c.chamber = window_->chamberIndex();
    }
    c.serialLabel = captionText("sno");
    c.captions = ValueCaptions{captionText("lam"), captionText("lvm"),   captionText("Lv2a"), captionText("lp"),
                               captionText("lvp"), captionText("lv2pw"), captionText("lstt"), captionText("lstv")};
    c.markerOn = ecgState().MarkerOn;
    return c;
}

void ThresholdController::refreshStrip() {
    ThresholdWindow* w = window_.data();
    if (!w || refreshing_) return;
    refreshing_ = true;
    AppState& s = appState();
    const StripLayout layout =
        updategrid({s.ModelCode, s.WorkingParams.lmo, w->chamberIndex(),
                    static_cast<std::uint8_t>(s.ParaImage[24] & kDualModeMask), w->selectedOption()});
    if (layout.testMode) s.WorkingParams.lmo = *layout.testMode;
    if (layout.refreshPanel) {
        refreshPanel();
        // The family's own encoder, so the newer family's bytes stay in the image.
        encodeFromState(s, static_cast<std::uint32_t>(s.PacerSerial),
                        panelDisplay().checked(QStringLiteral("enatachy")));
    }
    if (layout.chamberIndex) w->setChamberIndex(*layout.chamberIndex);
    w->showStrip(layout, stripCaptions());
    if (layout.clearAuto) test_.autoChecked(false);
    shown_ = layout.shown;
    refreshing_ = false;
}

void ThresholdController::optionChosen(Tested tested) {
    AppState& s = appState();
    if (tested == Tested::Sensing && window_) {
        if (const std::optional<FieldValue> start =
                sensingStart(s.ModelCode, window_->chamberIndex(), s.WorkingParams.lmo)) {
            fieldRef(s.WorkingParams, start->field) = start->value;
            refreshPanel();
        }
    }
    refreshStrip();
}

void ThresholdController::endTest(EndReason reason, std::function<void()> then) {
    if (then) afterEnd_ = std::move(then);
    if (ended()) {
        testEnded();
        return;
    }
    runEnding([this, reason] { return test_.end(reason, ctx()); });
}

ecg::ThresholdStripStep ThresholdController::stripStep(MarkerState& markers, ThrLogRec& record,
                                                       std::span<const std::uint8_t> frame) {
    const AppState& s = appState();
    ThrStripInputs in;
    in.decode.modelCode = s.ModelCode;
    in.decode.biv = s.WorkingParams.lbiv == kTrue;
    in.decode.programmedMode = s.ProgrammedParams.lmo;
    in.decode.modeCaption = captionOf("lmo").toStdString();
    in.decode.rateMsCaption = captionOf("lrms").toStdString();
    in.decode.chamber = window_ ? window_->chamberIndex() : kNoChamber;
    in.counting = test_.counting() && !streamInputWaits_;
    in.workingMode = s.WorkingParams.lmo;
    in.chamberListVisible = window_ && window_->chamberListVisible();
    in.lsttCaption = captionOf("lstt").toStdString();
    in.lstvCaption = captionOf("lstv").toStdString();
    const ThrStripOutcome o = thresholdStripStep(markers, record, test_.share(), in, frame);
    if (!o.ok) return {false, false, false};
    if (o.found) {
        const std::string found = *o.found;
        runFromStream([this, found] { return test_.thresholdFound(found, ctx()); });
        return {false, false, false};
    }
    return {true, o.startVentricle, o.startAtrium};
}

void ThresholdController::afterEcgFrame() {
    if (streamInputWaits_ || !test_.autoStepDue()) return;
    runFromStream([this] { return test_.ecgFrameDrawn(ctx()); });
}

void ThresholdController::runFromStream(std::function<Actions()> input) {
    streamInputWaits_ = true;
    QPointer<ThresholdController> self(this);
    telemetry::runWhenLinkFree([self, input = std::move(input)] {
        if (!self) return;
        self->streamInputWaits_ = false;
        self->runStarting(input);
    });
}

void ThresholdController::pressed(const char* what, std::function<Actions()> input) {
    // A step is for the pacemaker in hand at the press, from the window; the
    // end goes whatever came meanwhile (it is over with the test when the
    // window closed first).
    const bool start = what == kStartPress;
    QObject* from = start ? window_.data() : nullptr;
    // Inside this test's own run the press is the test's (runClaimed), one
    // per deliberate act as every press; otherwise it waits for the link as
    // every press does, never dropped.
    if (ownRun_) {
        if (!telemetry::pressedInThisActAlready(from, what)) runStarting(input);
        return;
    }
    QPointer<ThresholdController> self(this);
    std::optional<telemetry::PacerAddress> pacer;
    if (start && appState().PacerSerial != kNoSerialNumber) pacer = commands::currentAddress();
    telemetry::runPressWhenLinkTakeable(from, telemetry::PressIntent{what, pacer, {}, false},
                                        [self, input = std::move(input)] {
                                            if (self) self->runStarting(input);
                                        });
}

void ThresholdController::retryStep() {
    runStarting([this] { return test_.retryStep(ctx()); });
}

void ThresholdController::runStarting(const std::function<Actions()>& input) { runClaimed(input, true); }

void ThresholdController::runEnding(const std::function<Actions()>& input) { runClaimed(input, false); }

void ThresholdController::runClaimed(const std::function<Actions()>& input, bool refusedWhileBusy) {
    // Inside this test's own run (an event while its box is open or its
    // exchange waits): the test's own state decides, as it waits for that box
    // or answer.
    if (ownRun_) {
        apply(input());
        return;
    }
    const telemetry::LinkClaim claim;
    // Another command runs: nothing of the test starts meanwhile. An end
    // asked for by that command (it closes the window) runs inside its hold.
    if (!claim.granted() && refusedWhileBusy) return;
    QPointer<ThresholdController> self(this);
    ownRun_ = claim.granted();
    apply(input());
    if (!self) return;
    ownRun_ = false;
    // The watchdog stays off after a run that stopped it, until the next
    // receive event arms it.
    quietRun_.reset();
    watchWhoIsNamed();
}

void ThresholdController::apply(Actions actions) {
    // Keeps the controller alive while a box or an exchange lets events run.
    QPointer<ThresholdController> self(this);
    while (!actions.empty() && self) {
        Actions next;
        for (const Action& a : actions) {
            Actions follow = carryOut(a);
            if (!self) return;
            next.insert(next.end(), follow.begin(), follow.end());
        }
        actions = std::move(next);
    }
}

Actions ThresholdController::carryOut(const Action& a) {
    AppState& s = appState();
    switch (a.kind) {
        case Kind::SwitchMarkersOff:
            // Inside the test's hold of the link.
            switchMarkerTelemetryInCommand();
            waitUntil(
                WaitPoint::ThresholdMarkersOff, [] { return !busyShown(); }, kBusyWaitMs);
            break;
        case Kind::StopWatchdog:
            if (!quietRun_) quietRun_.emplace(telemetry::kQuietMode);
            break;
        case Kind::ArmWatchdog:
            quietRun_.reset();
            telemetry::armWatchdogAfter(a.watchdogMs);
            break;
        case Kind::Send: {
            // The test's frames go only to the pacemaker it began with: a
            // later step (its stop frame first) and the end carry no address,
            // and go only after an identification names that pacemaker.
            if (!startedWith_) startedWith_ = StartedWith{ctx().pacer, wandLink().identificationsUnderWand};
            if (const std::optional<telemetry::PacerAddress> other = otherPacemakerUnderWand())
                return stopAndTell(telemetry::NamedUnderWand{*other, false});
            using O = telemetry::ExchangeResult::Outcome;
            if (identifiesFirst(a.request)) {
                const commands::Identification id = commands::identifyUnderWand();
                const O o = id.result.outcome;
                if (o == O::Yielded) return {};
                if (o == O::Withheld) return stoppedByStatuses(ReplyInput{}, id.result);
                if (o == O::PortFailed || o == O::Timeout) {
                    // The link went before the frame: it never left.
                    ReplyInput lost;
                    lost.link = o == O::PortFailed ? ReplyInput::Link::PortFailed : ReplyInput::Link::TimedOut;
                    return test_.reply(lost, ctx());
                }
                if (!id.named || id.named->pacer != startedWith_->pacer) return stopAndTell(id.named);
            }
            const bool ending = test_.phase() == ThresholdTest::Phase::Ending;
            // The Dual group's restoring write is one more write the
            // pacemaker may hold once it went: on record before it goes, so
            // that a pacemaker found holding it later is known to hold the
            // test's own end, taken late.
            if (ending && onRecord_ && a.request.command == telemetry::Command::WriteBlock) {
                std::vector<std::vector<std::uint8_t>> steps = test_.stepValuesMayHold();
                const ParamImage& restore = s.ParaImage;
                steps.emplace_back(restore.begin() + kImageFirstParamByte,
                                   restore.begin() + kImageFirstParamByte + kDualWriteCount);
                std::string reason;
                recordOwedSteps(*onRecord_, steps, reason);
            }
            // What the test puts in force is on record before its first step
            // goes; the Dual group's record names each of its writes before it goes.
            if (!ending && a.request.command != telemetry::Command::Stop) {
                std::string reason;
                if (!onRecord_) {
                    if (!recordOwedEnd(owedEndOf(ctx(), startedWith_->pacer, test_.stepValuesMayHold()), reason))
                        return test_.stepNotRecorded(notRecordedText(reason, "the threshold test is not started"));
                    onRecord_ = startedWith_->pacer;
                } else if (const std::vector<std::vector<std::uint8_t>> steps = test_.stepValuesMayHold();
                           !steps.empty() && !recordOwedSteps(*onRecord_, steps, reason)) {
                    return test_.stepNotRecorded(notRecordedText(reason, "the step is not sent"));
                }
            }
            const journal::RequestsOf requests(ending ? journal::CommandKind::ThresholdEnd
                                                      : journal::CommandKind::ThresholdStep);
            const telemetry::ExchangeResult r = telemetry::exchange(a.request);
            // An urgent programming goes first: the test takes no further
            // step, and the urgent programming closes its window.
            if (r.outcome == O::Yielded) return {};
            ReplyInput in;
            in.link = r.outcome == O::PortFailed ? ReplyInput::Link::PortFailed
                      : r.outcome == O::Timeout  ? ReplyInput::Link::TimedOut
                                                 : ReplyInput::Link::Answered;
            in.sent = r.requestSent;
            // Only this exchange's own extracted replies are read.
            const auto extracted = static_cast<std::size_t>(std::clamp(r.extracted, 0, static_cast<int>(r.rx.size())));
            in.replies.assign(r.rx.begin(), r.rx.begin() + static_cast<std::ptrdiff_t>(extracted));
            // The end frame, which carries no address, was accepted (a
            // running program's statuses may have come with it): who took
            // it is told by the identification after it.
            if (a.request.command == telemetry::Command::ThresholdEnd && r.heard == O::Accepted &&
                (r.outcome == O::Accepted || (r.outcome == O::Withheld && !telemetry::namedAtStop())))
                if (std::optional<Actions> judged = judgeEnd(r, in)) return *judged;
            if (r.outcome == O::Withheld) {
                // Refused as not its own: the identification after it named
                // another pacemaker under the wand.
                if (const std::optional<telemetry::NamedUnderWand> named = telemetry::namedAtStop())
                    return stoppedForAnother(*named);
                // A running program's statuses came: nothing more of the test goes out.
                return stoppedByStatuses(in, r);
            }
            return test_.reply(in, ctx());
        }
        case Kind::Ask: {
            if (telemetry::urgentProgrammingWaits()) break;  // it goes first; nothing more is asked
            const bool two = a.buttons != Buttons::Ok;
            const QString first = a.buttons == Buttons::RetryCancel ? QStringLiteral("Retry")
                                  : a.buttons == Buttons::YesNo     ? QStringLiteral("Yes")
                                                                    : QStringLiteral("OK");
            const QString second = a.buttons == Buttons::RetryCancel ? QStringLiteral("Cancel")
                                   : a.buttons == Buttons::YesNo     ? QStringLiteral("No")
                                                                     : QString();
            const int answer = showMessage(textOf(a.text), first, second,
                                           a.icon == Icon::Crit ? QStringLiteral("crit") : QStringLiteral("info"));
            if (two && a.boxId != 0) return test_.answer(answer, a.boxId, ctx());
            break;
        }
        case Kind::ShowBusy:
            showBusy(textOf(a.text), a.timedClose);
            break;
        case Kind::CloseBusySoon:
            closeBusySoon();
            break;
        case Kind::Log: {
            // A stopped test logs nothing after its stop: an entry here is
            // of a step its pacemaker took before.
            const EntriesOfWhatWasDone taken;
            logCommandEvent(textOf(a.text), a.recordType, a.skipHeader);
            break;
        }
        case Kind::SetCommands:
            setCommandState(a.bEna, a.bInt);
            break;
        case Kind::EnableMainWindow:
            if (QWidget* main = mainWindow()) main->setEnabled(true);
            break;
        case Kind::SetButtons:
            if (window_)
                window_->applyButtons(a.windowButtons,
                                      a.windowButtons.startCaption
                                          ? QString::fromStdString(numberedText(*a.windowButtons.startCaption))
                                          : QString());
            break;
        case Kind::DisableChoices:
            if (window_) window_->disableChoices();
            break;
        case Kind::SetWorking:
            s.WorkingParams = a.working;
            refreshPanel();
            refreshStrip();
            break;
        case Kind::SetImage:
            s.ParaImage = a.image;
            break;
        case Kind::CancelEdits:
            if (const auto& cancel = commands::host().cancelEdits) {
                cancel();
            } else {
                cancelEditsState(s);
                refreshPanel();
            }
            break;
        case Kind::SetValueText:
            break;  // the shared strip values hold it already
        case Kind::EnableEcgOff:
            if (const auto& item = panel::host().menuItem)
                if (QAction* off = item(QStringLiteral("ecgoff"))) off->setEnabled(true);
            break;
        case Kind::Interrogate:
            waitUntil(
                WaitPoint::ThresholdInterrogate, [] { return !busyShown(); }, kBusyWaitMs);
            commands::runInterrogation();
            break;
        case Kind::ResetIntervalLabels:
            if (EcgStrip* strip = ecgState().strip) {
                MarkerState& m = strip->markers();
                m.Laprd = m.Lvprd = m.Lavprd = "0";
            }
            for (const char* name : {"Laprd", "Lvprd", "Lavprd"})
                if (auto* label = qobject_cast<QLabel*>(mainControl(name))) label->setText(QStringLiteral("0"));
            break;
        case Kind::TestEnded:
            testEnded();
            break;
    }
    return {};
}

Actions ThresholdController::stoppedByStatuses(const ReplyInput& answered, const telemetry::ExchangeResult& r) {
    stoppedByStatuses_ = true;
    telemetry::tellsItsOwnStop();
    // A step answered with the statuses around it was taken by the tested
    // pacemaker or by the one whose program runs: the stream cannot tell.
    const telemetry::Answerer taker =
        telemetry::whoAnswered(telemetry::answerFactsOf(r, telemetry::AnswerCheck::NamedBefore));
    const std::optional<bool> takenByTested =
        taker.known() ? std::optional(taker.pacer == startedWith_->pacer) : std::nullopt;
    Actions actions = test_.stopWithAnswer(answered, takenByTested);
    watchWhoIsNamed();
    return actions;
}

std::optional<Actions> ThresholdController::judgeEnd(const telemetry::ExchangeResult& r, const ReplyInput& in) {
    using O = telemetry::ExchangeResult::Outcome;
    // What the stream told, handed on at once or once the next naming tells.
    struct Verdict {
        bool awaited = false;  // the test waits for it
        bool dropped = false;  // an urgent programming went first: the end closes as taken
        std::optional<Actions> actions;
    };
    const auto verdict = std::make_shared<Verdict>();
    QPointer<ThresholdController> self(this);
    judgingEnd_ = true;
    telemetry::AnswererWatch watch(
        telemetry::answerFactsOf(r, telemetry::AnswerCheck::NamedBeforeAndAfter),
        [self, verdict, in](const telemetry::Answerer& who, const telemetry::AnswerFacts& facts,
                            const std::optional<telemetry::NamedUnderWand>&) {
            if (!self || verdict->dropped) return;
            Actions actions = self->endJudged(who, facts, in);
            if (!verdict->awaited) {
                verdict->actions = std::move(actions);
                return;
            }
            runAtTop([self, actions = std::move(actions)] {
                if (self) self->applyAfterStop(actions);
            });
        });
    if (r.outcome == O::Withheld) {
        // The statuses came with the end's own answer: the test tells its stop.
        telemetry::tellsItsOwnStop();
    } else if (commands::identifyAfterFrame(watch).result.outcome == O::Yielded) {
        // An urgent programming goes first; what follows reads the
        // pacemaker under the wand, and the end closes as taken.
        verdict->dropped = true;
        judgingEnd_ = false;
        return std::nullopt;
    }
    if (verdict->actions && !telemetry::commandStopped()) return verdict->actions;
    if (verdict->actions) {
        // Named, and stopped by the statuses that came with the naming: told
        // once the link is let go of.
        runAtTop([self, actions = *verdict->actions] {
            if (self) self->applyAfterStop(actions);
        });
        return Actions{};
    }
    // A running program's statuses stopped the test before a pacemaker was
    // named: the next identification tells who took the end.
    verdict->awaited = true;
    return Actions{};
}

Actions ThresholdController::endJudged(const telemetry::Answerer& who, const telemetry::AnswerFacts& facts,
                                       const ReplyInput& in) {
    judgingEnd_ = false;
    if (who.pacer == startedWith_->pacer) return test_.reply(in, ctx());
    told_ = true;
    const telemetry::PacerAddress& tested = startedWith_->pacer;
    return test_.endNotKnownTaken(telemetry::answerUnknownText(
        "Threshold End", tested, facts,
        "pacemaker " + telemetry::serialText(tested) + " may still hold the values of its last step",
        "place the wand over it and press Program to program its values again"));
}

void ThresholdController::applyAfterStop(const Actions& actions) {
    // The stop left only Interrogate on, and nothing more of the test
    // reaches the wand: its entries, its box and its close are what remain.
    Actions remain;
    for (const Action& a : actions)
        if (a.kind != Kind::SetCommands && a.kind != Kind::Interrogate && a.kind != Kind::Send) remain.push_back(a);
    apply(std::move(remain));
}

Actions ThresholdController::stopAndTell(const std::optional<telemetry::NamedUnderWand>& under) {
    told_ = true;
    showStop(under);
    return test_.stop();
}

Actions ThresholdController::stoppedForAnother(const telemetry::NamedUnderWand& under) {
    telemetry::tellsItsOwnStop();
    told_ = true;
    // A stopped command asks nothing while it holds the link: told once it
    // has let go.
    QPointer<ThresholdController> self(this);
    runAtTop([self, under] {
        if (self) self->showStop(under);
    });
    return test_.stop();
}

void ThresholdController::showStop(const std::optional<telemetry::NamedUnderWand>& under) const {
    const std::string text = stopText(under).toStdString();
    // A step that may hold in its pacemaker comes first: the text says how
    // to bring its values back.
    if (test_.mayHoldTestValues()) {
        showMessage(QString::fromStdString(text), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
        return;
    }
    commands::showMovedUnderWand(text, under, startedWith_->pacer);
}

QString ThresholdController::stopText(const std::optional<telemetry::NamedUnderWand>& under) const {
    const std::optional<telemetry::PacerAddress> pacer =
        under ? std::optional(under->pacer) : std::optional<telemetry::PacerAddress>();
    return QString::fromStdString(
        stoppedText(pacer, under && under->runsProgram, startedWith_->pacer, test_.mayHoldTestValues()));
}

void ThresholdController::watchWhoIsNamed() {
    // A test stopped by a running program's statuses is told whatever it
    // left; one that goes on is watched while a step may hold.
    if (watchingNames_ || told_ || !startedWith_ || (!test_.mayHoldTestValues() && !stoppedByStatuses_)) return;
    watchingNames_ = true;
    QPointer<ThresholdController> self(this);
    telemetry::whenNextNamedUnderWand([self](const telemetry::NamedUnderWand& under) {
        if (!self) return;
        self->watchingNames_ = false;
        // A test that ended otherwise restored its pacemaker, or said why
        // not; the end's own identification tells what its end came to.
        if ((self->ended() && !self->stoppedByStatuses_) || self->judgingEnd_) return;
        // Its own pacemaker under the wand: the test goes on, unless a
        // running program's statuses stopped it.
        if (under.pacer == self->startedWith_->pacer && !self->stoppedByStatuses_) {
            self->watchWhoIsNamed();
            return;
        }
        runAtTop([self, under] {
            if (self) self->tellStopped(under);
        });
    });
}

void ThresholdController::tellStopped(const telemetry::NamedUnderWand& under) {
    if (told_ || !startedWith_ || (ended() && !stoppedByStatuses_)) return;
    told_ = true;
    showStop(under);
    if (!ended()) apply(test_.stop());
}

bool ThresholdController::identifiesFirst(const telemetry::Request& request) {
    using C = telemetry::Command;
    return !request.addressed() && (request.command == C::Stop || request.command == C::ThresholdEnd);
}

std::optional<telemetry::PacerAddress> ThresholdController::otherPacemakerUnderWand() const {
    const WandLink& link = wandLink();
    if (!startedWith_ || link.identificationsUnderWand == startedWith_->identifications || !link.identifiedUnderWand ||
        *link.identifiedUnderWand == startedWith_->pacer)
        return std::nullopt;
    return link.identifiedUnderWand;
}

void ThresholdController::testEnded() {
    // Nothing of the test is left in force: its record goes. One whose
    // pacemaker may still hold a step's values stays for the next start.
    if (onRecord_ && !test_.mayHoldTestValues()) clearOwedEnd(*std::exchange(onRecord_, std::nullopt));
    if (ThresholdWindow* w = window_.data()) {
        w->setHoldClose(false);
        unloadWindow(w);
    }
    if (afterEnd_) {
        // Runs from the top of the event loop, once the actions of this end
        // are done (a box may follow).
        runAtTop(std::exchange(afterEnd_, {}));
    }
}

void ThresholdController::openStripPicker(StripButton button, double clickX, double clickY) {
    ThresholdWindow* w = window_.data();
    if (!w) return;
    const AppState& s = appState();
    const std::optional<PickerChoice> p =
        pickerForStripButton(button, s.ModelCode, w->chamberIndex(), s.WorkingParams.lmo, captionText("lmo"), shown_);
    if (!p) return;
    editingState().ClickX = clickX;
    editingState().ClickY = clickY;
    if (p->picker == "lurr") {
        openParameterPicker("lurr", PickerOrigin::Threshold);
        return;
    }
    const std::optional<PickerId> id = pickerNamed(p->picker);
    if (!id) return;
    int selector = 0;
    for (const std::optional<std::int16_t>& sel : {p->AmpSel, p->PwSel, p->SensSel, p->AviSel, p->RateSel})
        if (sel) selector = *sel;

    PickerPlacement place;
    place.windowLeft = pixelsToTwipsX(w->x());
    place.windowTop = pixelsToTwipsY(w->y());
    if (QWidget* fpar = mainControl("fpar")) {
        place.panelLeft = fpar->x();
        place.panelTop = fpar->y();
    }
    if (QWidget* bar = mainControl("Tb1")) place.toolbarHeight = bar->height();
    const QRect g = w->stripButtonGeometry(button);
    place.buttonLeft = g.x();
    place.buttonTop = g.y();
    place.clickX = clickX;
    place.clickY = clickY;
    place.twipsPerPixelX = twipsPerPixelX();
    const PickerPosition at = stripPickerPosition(place);

    QWidget* owner = p->ownedByMainWindow ? mainWindow() : static_cast<QWidget*>(w);
    PickerWindow* picker = openPicker(*id, selector, owner, QPoint(twipsToPixelsX(at.left), twipsToPixelsY(at.top)),
                                      PickerOrigin::Threshold);
    if (!picker) return;
    if (p->heightTwips) picker->resize(picker->width(), twipsToPixelsY(*p->heightTwips));
    if (p->rateCaptionBpm) picker->setWindowTitle(QStringLiteral("Rate (BPM)"));
    if (p->bringToFront) picker->raise();
}
