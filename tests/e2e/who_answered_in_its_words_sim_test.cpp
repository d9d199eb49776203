// Who answered, told in the words of the command that asked, against the
// wand simulator from the main window. The wand slides between 23807 (model
// 28, interrogated), 777 (model 11, running a temporary program another
// programmer began, or idle) and 4242 (a second model-28 pacemaker, idle):
//  - the identification after a frame without an address (a threshold
//    test's end, the marker switch off) is part of that command: what it
//    finds is said in the command's words, never as a stopped interrogation;
//    an interrogation a stop's box offered, meeting another pacemaker, is
//    told against the pacemaker it was to read;
//  - a pacemaker's own statuses show no other one (its ended status in one
//    write with another's first status), and a status in one piece behind an
//    identification's answer came after it; where the stream cannot order
//    (another's status right behind the answer), the end is unknown and said;
//  - a write stopped part-way says which blocks went; the reset's check
//    refused as not its own names the pacemaker there, never a Retry loop;
//  - marker telemetry belongs to the pacemaker it was switched on in;
//  - after the wand's return an addressed command identifies first, and a
//    read refused right after an identification identifies again and names;
//  - a frame another pacemaker took after its statuses (a threshold test's
//    end, the marker switch off, urgent programming) is said as taken by it,
//    its entry in its log and what did not happen in 23807's; one 23807 took
//    before the wand moved (the stream's slot after the answer its own, the
//    other's statuses only after it) is 23807's, never a needless "Result
//    Unknown".
//  - the interrogation after an urgent programming another pacemaker took
//    reads that pacemaker: a move of the wand that stops it is told against
//    it, its error entry in its log, never in 23807's.
#include "ecg/ecg.h"
#include "link/link_state.h"
#include "platform/serial_port.h"
#include "wand_slides_fixture.h"

namespace {

using namespace wandslides;

const Pacemaker kOwn{kModel, kSerial};

class WhoAnsweredInItsWords : public WhoAnsweredSlides, public ::testing::WithParamInterface<WhoRow> {};

TEST_P(WhoAnsweredInItsWords, IsToldInTheWordsOfTheCommandThatAsked) { checkRow(GetParam()); }

QJsonObject to(const Pacemaker& p) { return QJsonObject{{"model", p.model}, {"serial", p.serial}}; }

void endPressed(WhoAnsweredSlides&) {
    auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
    ASSERT_NE(win, nullptr);
    win->thrend->click();
}

// A threshold step taken by 23807, 777 running its program away from the wand.
void stepTakenWhile777Runs(WhoAnsweredSlides& t) {
    ASSERT_NO_FATAL_FAILURE(t.otherRuns());
    ASSERT_NO_FATAL_FAILURE(t.firstStepTaken());
}

// The interface refuses the reset's check of a pacemaker not identified, as
// it refuses the read; "Pacemaker Reset Error" is retried twice at most.
void checkNeedsIdentity(WhoAnsweredSlides& t) {
    t.sim().ask({{"cmd", "set"}, {"check_needs_identity", true}});
    auto retries = std::make_shared<int>(0);
    t.answerOtherwise([retries](const QString& text) -> std::optional<int> {
        if (text == QStringLiteral("Pacemaker Reset Error")) return ++*retries > 2 ? 2 : 1;
        return std::nullopt;
    });
}

QString stoppedFor4242(const char* stops) {
    return withInterrogateOffered(
        QStringLiteral("Pacemaker 4242 is under the wand, not pacemaker 23807: %1 stops").arg(QLatin1String(stops)),
        kIdle.serial);
}

// The markers on in 23807; the wand over 777, whose program is offered and
// ended.
void markersOf23807Over777(WhoAnsweredSlides& t) {
    ASSERT_NO_FATAL_FAILURE(t.otherRuns());
    ASSERT_NO_FATAL_FAILURE(t.markerOn());
    t.answerEachFirst();
    ASSERT_TRUE(t.placeNow(kOther));
    ASSERT_TRUE(pumpUntil([&] { return !t.runs(kOther.serial); }, kStatusMs));
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, kStatusMs));
}

QString tookTheEnd(int taker) {
    return QStringLiteral("Pacemaker %1 took the threshold end: pacemaker 23807's test was not ended and it holds its "
                          "last step's values:\nplace the wand over it and press Program to program its values again")
        .arg(taker);
}

// How the read after an urgent programming meets another pacemaker.
enum class ReadMeets : std::uint8_t {
    Taker,          // none: the taker is still under the wand
    StatusesFirst,  // the other answers it late, its program's statuses in the stream meanwhile
    RefusalFirst,   // the other refuses it at once, and is named by the identification that follows
};

// 777 and 4242 run programs of their own, away from the wand. The wand is
// over `taker` as the urgent request arrives, answered 350 ms late after its
// program's statuses: `taker` took it, named running after it, and its
// program is ended. The wand is over `atRead` as the read after it arrives
// (as `meets` says), its status before the answer of the identification that
// names it.
void urgentTakenBy(WhoAnsweredSlides& t, const Pacemaker& taker, const Pacemaker& atRead, ReadMeets meets) {
    ASSERT_NO_FATAL_FAILURE(t.otherRuns());
    ASSERT_NO_FATAL_FAILURE(t.idleRunsToo());
    t.answeredLate("cmd_urgent", 350);
    QJsonObject how;
    if (meets != ReadMeets::Taker) {
        const QJsonObject naming{{"type", codeOf("cmd_identify")}, {"to", to(atRead)}, {"slot_first", true}};
        how["then"] = QJsonObject{{"type", codeOf("cmd_read")}, {"to", to(atRead)}, {"then", naming}};
        if (meets == ReadMeets::StatusesFirst) t.answeredLate("cmd_read", 250);
    }
    t.slideOn("cmd_urgent", taker, how);
}

// The interrogation after the urgent programming `taker` took, stopped by
// `under`'s running program.
QString readOfTakerStopped(const Pacemaker& under, const Pacemaker& taker) {
    return QStringLiteral("Pacemaker %1 is under the wand, not pacemaker %2: the interrogation stops")
        .arg(under.serial)
        .arg(taker.serial);
}

// The Model menu's item of model 12.
constexpr int kMenuItemModel12 = 10;

const QString kMayStillHold = QStringLiteral(
    ": pacemaker 23807 may still hold the values of its last step:\nplace the wand over it and press Program to program "
    "its values again");

INSTANTIATE_TEST_SUITE_P(
    Commands, WhoAnsweredInItsWords,
    ::testing::Values(
        // 1. 23807 takes the threshold test's end; the wand is over 777 as
        // the identification after it goes, 777's status before its answer:
        // the end was 23807's, and 777's program is offered.
        WhoRow{"ThresholdEndThenTheSlideTo777",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(stepTakenWhile777Runs(t));
                   t.slideOn("cmd_identify", kOther, {{"skip", 1}, {"slot_first", true}});
               },
               endPressed,
               {},
               {kEnd},
               {},
               {kOfferOther},
               false},
        // The same for the marker switch off, which 23807 takes.
        WhoRow{"MarkerOffThenTheSlideTo777",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.markerOn());
                   t.slideOn("cmd_identify", kOther, {{"slot_first", true}});
               },
               [](WhoAnsweredSlides& t) { t.marker(); },
               {"Marker Off OK:"},
               {kEnd},
               {},
               {kOfferOther},
               false},
        // 4242 refuses the impedance measurement and is named; the box's
        // Interrogate meets 777, whose statuses stop it: told against 4242,
        // the pacemaker it was to read, with its error entry there.
        WhoRow{"TheBoxsInterrogateMeets777",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   const QJsonObject naming{{"type", codeOf("cmd_identify")}, {"to", to(kOther)}, {"slot_first", true}};
                   const QJsonObject read{{"type", codeOf("cmd_read")}, {"to", to(kOther)}, {"then", naming}};
                   t.slideOn("cmd_impedance", kIdle, {{"then", read}});
               },
               [](WhoAnsweredSlides& t) { impedance(t.window()); },
               {"Impedance Error"},
               {kEnd},
               {"Interrogation Error"},
               {stoppedFor4242("the impedance measurement"),
                QStringLiteral("Pacemaker 777 is under the wand, not pacemaker 4242: the interrogation stops"),
                kOfferOther},
               false},
        // 2. The marker switch off answered; 23807 answers the
        // identification after it, 777's status behind that answer in one
        // piece: the switch off was 23807's.
        WhoRow{"MarkerOffNamedBy23807With777sStatusBehind",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.markerOn());
                   t.slideOn("cmd_identify", kOther, {{"when", "after_reply"}, {"slot_behind", true}});
               },
               [](WhoAnsweredSlides& t) { t.marker(); },
               {"Marker Off OK:"},
               {kEnd},
               {},
               {kOfferOther},
               false},
        // 23807 acknowledges its program's end at once, its ended status and
        // 777's first status behind it in the same write; 777 answers the
        // identification after it at once, its status in one piece with the
        // answer: the end was 23807's.
        WhoRow{"EndAcknowledgedWithItsEndedStatusAnd777sInOneWrite",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.runsItsProgram());
                   const QJsonObject naming{
                       {"type", codeOf("cmd_identify")}, {"to", to(kOther)}, {"at_once", true}, {"slot_behind", true}};
                   t.slideOn("cmd_temp_end", kOther,
                             {{"when", "after_reply"},
                              {"own_slot_behind", true},
                              {"slot_behind", true},
                              {"at_once", true},
                              {"then", naming}});
               },
               [](WhoAnsweredSlides& t) { t.cancel(); },
               {kEnd},
               {kEnd},
               {},
               {kOfferOther},
               false},
        // 3. 23807 takes the threshold end; 777 answers the identification
        // after it at once, its status behind the answer in one piece:
        // nothing orders the move, and the end is unknown.
        WhoRow{"ThresholdEndThen777AtOnceWithItsStatusBehind",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(stepTakenWhile777Runs(t));
                   t.slideOn("cmd_identify", kOther, {{"skip", 1}, {"at_once", true}, {"slot_behind", true}});
               },
               endPressed,
               {"Threshold End Result Unknown:"},
               {kEnd},
               {},
               {QStringLiteral("Threshold End Result Unknown: pacemaker 777 is under the wand, not pacemaker 23807,\n"
                               "and either of them may have taken it") +
                    kMayStillHold,
                kOfferOther},
               false},
        // Idle 777 takes the end as it begins its own program, its first
        // status right behind its answer: unknown.
        WhoRow{"ThresholdEndTakenByIdle777AsItBeginsItsProgram",
               [](WhoAnsweredSlides& t) {
                   ASSERT_TRUE(t.placeNow(kOther));
                   ASSERT_TRUE(t.placeNow(kOwn));
                   ASSERT_NO_FATAL_FAILURE(t.firstStepTaken());
                   t.sim().ask({{"cmd", "temp_begin_on"}, {"type", codeOf("cmd_stop")}, {"serial", kOther.serial}});
                   t.slideOn("cmd_stop", kOther);
               },
               endPressed,
               {"Threshold End Result Unknown:"},
               {kEnd},
               {},
               {QStringLiteral("Threshold End Result Unknown: a temporary program's statuses came with the answer,\nso "
                               "pacemaker 23807 or pacemaker 777 may have taken it") +
                    kMayStillHold,
                kOfferOther},
               false},
        // 4. The patient block written, 4242 refuses the doctor block, and
        // the wand is back over 23807 as the identification after the
        // refusal goes: which blocks went is said, and Yes interrogates.
        WhoRow{"ImplantWriteStoppedPartWayByARefusal",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   const QJsonObject back{{"type", codeOf("cmd_identify")}, {"to", to(kOwn)}};
                   t.slideOn("cmd_write", kIdle, {{"when", "after_reply"}, {"then", back}});
               },
               [](WhoAnsweredSlides& t) { t.implantWrite(); },
               {"Writing Info Error:", kInterrogationOk},
               {},
               {},
               {QStringLiteral("The implant data write stops after the patient block; the doctor and hospital blocks "
                               "were not written to pacemaker 23807:\nPacemaker is not Interrogated, Interrogate?:")},
               false},
        // 5. 4242, not identified, refuses the reset's check (addressed by
        // model only) as not its own: named, and its interrogation offered.
        WhoRow{"ResetCheckRefusedBy4242",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   checkNeedsIdentity(t);
                   t.slideOn("cmd_reset_check", kIdle);
               },
               [](WhoAnsweredSlides& t) { reset(t.window()); },
               {"Pacemaker Reset Error"},
               {},
               {kInterrogationOk},
               {stoppedFor4242("the pacemaker reset")},
               false},
        // 23807 itself refuses its check as not interrogated (the wand went
        // to 4242 and back): identified, the refusal is its own, and Retry
        // goes on to the reset.
        WhoRow{"ResetCheckRefusedBy23807Itself",
               [](WhoAnsweredSlides& t) {
                   checkNeedsIdentity(t);
                   t.sim().ask({{"cmd", "set"}, {"identified", false}});
               },
               [](WhoAnsweredSlides& t) { reset(t.window()); },
               {"Pacemaker Reset Error", "pacemaker reset OK:", kInterrogationOk},
               {},
               {},
               {QStringLiteral("Pacemaker Reset Error"), kConfirmReset},
               false},
        // 6. The marker switch on, refused by 4242 and told as stopped; the
        // box's Interrogate reads 4242: nothing of the markers reaches it.
        WhoRow{"MarkerOnRefusedBy4242ThenItsInterrogation",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   t.slideOn("cmd_marker_on", kIdle);
               },
               [](WhoAnsweredSlides& t) { t.marker(); },
               {"Marker Mode Error"},
               {},
               {kInterrogationOk},
               {stoppedFor4242("the marker switch")},
               false},
        // The markers on in 23807; the wand over 777, whose program is
        // offered and ended; Interrogate then reads 777: no marker frame to
        // it, no marker entry in either log.
        WhoRow{"MarkersOf23807ThenInterrogateOver777",
               markersOf23807Over777,
               [](WhoAnsweredSlides& t) { interrogateFromWindow(t.window()); },
               {},
               {kInterrogationOk},
               {},
               {},
               false},
        // The same, another model then chosen: the markers were 23807's,
        // so no marker frame goes to 777 and no marker entry is written.
        WhoRow{"MarkersOf23807ThenAModelChosenOver777",
               markersOf23807Over777,
               [](WhoAnsweredSlides& t) {
                   const int seq = t.sim().lastSeq();
                   t.window().selectModel(kMenuItemModel12);
                   pumpFor(500);
                   EXPECT_EQ(indexOf(receivedSince(t.sim(), seq), QStringLiteral("cmd_marker_off")), -1);
                   EXPECT_FALSE(markerTelemetryOn());
               },
               {},
               {},
               {},
               {},
               false},
        // The same, the marker switch then pressed: off on the screen, and
        // nothing of it goes to 777.
        WhoRow{"MarkersOf23807ThenSwitchedOffOver777",
               markersOf23807Over777,
               [](WhoAnsweredSlides& t) {
                   const int seq = t.sim().lastSeq();
                   t.marker();
                   pumpFor(500);
                   EXPECT_EQ(indexOf(receivedSince(t.sim(), seq), QStringLiteral("cmd_marker_off")), -1);
                   EXPECT_FALSE(markerTelemetryOn());
               },
               {},
               {},
               {},
               {},
               false},
        // The same, the window then closed.
        WhoRow{"MarkersOf23807ThenTheWindowClosedOver777",
               markersOf23807Over777,
               [](WhoAnsweredSlides& t) {
                   const int seq = t.sim().lastSeq();
                   t.window().close();
                   pumpFor(500);
                   EXPECT_EQ(indexOf(receivedSince(t.sim(), seq), QStringLiteral("cmd_marker_off")), -1);
                   EXPECT_FALSE(markerTelemetryOn());
               },
               {},
               {},
               {},
               {QStringLiteral("Do you want to save parameters ?")},
               false},
        // 7. The wand pulled and plugged back; 23807 no longer identified:
        // the impedance measurement identifies first, and is answered.
        WhoRow{"ImpedanceAfterTheWandsReturn",
               [](WhoAnsweredSlides& t) {
                   t.answerEachFirst();
                   // The loss told: the wand plugged back, and Retry finds it.
                   const auto plugged = std::make_shared<bool>(false);
                   t.answerOtherwise([&t, plugged](const QString& text) -> std::optional<int> {
                       if (text == kLinkLostText) *plugged = t.sim().plug();
                       return std::nullopt;
                   });
                   ASSERT_TRUE(t.sim().pull());
                   ASSERT_TRUE(pumpUntil(
                       [plugged] {
                           const SerialPort* port = wandLink().port;
                           return *plugged && port && port->isOpen() && !telemetry::linkBusy() &&
                                  topWorkWaiting() == 0;
                       },
                       4 * kStatusMs));
                   t.sim().ask({{"cmd", "set"}, {"identified", false}});
                   // The measurement's box: Cancel.
                   t.answerOtherwise([](const QString& text) {
                       return text.startsWith(QStringLiteral("AImpedance")) ? std::optional<int>(2) : std::nullopt;
                   });
               },
               [](WhoAnsweredSlides& t) { impedance(t.window()); },
               {"AImpedance 475ohms"},
               {},
               {},
               {QStringLiteral("AImpedance is 475 ohms \nVImpedance is 762 ohms ")},
               false},
        // 23807 not identified: its interrogation identifies it, and the
        // wand slides over 4242 at the stop frame; 4242 refuses the read:
        // identified again and named, its interrogation offered.
        WhoRow{"ReadRefusedAfterTheIdentification",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   t.sim().ask({{"cmd", "set"}, {"identified", false}});
                   t.slideOn("cmd_stop", kIdle);
               },
               [](WhoAnsweredSlides& t) { interrogateFromWindow(t.window()); },
               {"Interrogation Error"},
               {},
               {kInterrogationOk},
               {stoppedFor4242("the interrogation")},
               false},
        // The threshold end reaches 777, whose program runs: it accepts late,
        // after its statuses, and is named running after it. 777 took the
        // end: 23807's test was not ended, its stop in 23807's log, the end
        // in 777's.
        WhoRow{"ThresholdEndTakenLateBy777AfterItsStatuses",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(stepTakenWhile777Runs(t));
                   t.answeredLate("cmd_stop", 350);
                   t.slideOn("cmd_stop", kOther);
               },
               endPressed,
               {"Threshold Error"},
               {"Threshold End OK:", kEnd},
               {},
               {tookTheEnd(kOther.serial), kOfferOther},
               false},
        // The same with 4242 running a program of its own.
        WhoRow{"ThresholdEndTakenLateBy4242AfterItsStatuses",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleRunsToo());
                   ASSERT_NO_FATAL_FAILURE(t.firstStepTaken());
                   t.answeredLate("cmd_stop", 350);
                   t.slideOn("cmd_stop", kIdle);
               },
               endPressed,
               {"Threshold Error"},
               {},
               {"Threshold End OK:", kEnd},
               {tookTheEnd(kIdle.serial), offerFor(kIdle.serial)},
               false},
        // The marker switch off reaches 777 the same way: its entry in 777's
        // log, 23807's markers said not switched off.
        WhoRow{"MarkerOffTakenLateBy777AfterItsStatuses",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.markerOn());
                   t.answeredLate("cmd_marker_off", 350);
                   t.slideOn("cmd_marker_off", kOther);
               },
               [](WhoAnsweredSlides& t) { t.marker(); },
               {"Marker Mode Error"},
               {"Marker Off OK:", kEnd},
               {},
               {QStringLiteral("Pacemaker 777 took the marker switch off: pacemaker 23807's marker telemetry was not "
                               "switched off:\nplace the wand over it and interrogate it"),
                kOfferOther},
               false},
        // 23807 acknowledges its program's end; the wand leaves it right
        // after and is over 777 300 ms later: the stream's slots after the
        // acknowledgement run nothing, then 777's statuses come. The end was
        // 23807's: its End logged, its record cleared, 777's program offered.
        WhoRow{"EndAcknowledgedThenTheWandOver777AfterAGap",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.runsItsProgram());
                   t.slideOn("cmd_temp_end", kOther, {{"when", "after_reply"}, {"gap_ms", 300}});
               },
               [](WhoAnsweredSlides& t) { t.cancel(); },
               {kEnd},
               {kEnd},
               {},
               {kOfferOther},
               false},
        // 23807 accepts urgent programming; the wand leaves it right after
        // and is over 777 300 ms later: 777's statuses come only after the
        // answer, once slots that run nothing came. 23807 took it.
        WhoRow{"UrgentTakenBy23807ThenTheWandOver777AfterAGap",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   t.slideOn("cmd_urgent", kOther, {{"when", "after_reply"}, {"gap_ms", 300}});
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {kUrgentOk},
               {kEnd, kInterrogationOk},
               {},
               {kOfferOther},
               false},
        // F4 while 23807's program runs: its end goes first and is
        // acknowledged; 23807 answers the identification after it at once,
        // 777's first status right behind in the same read; the urgent
        // request then reaches 777, named running after it. 777's statuses
        // stood as the request went: 777 took it.
        WhoRow{"UrgentTakenBy777AfterItsStatusesStoodAtTheRequest",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.runsItsProgram());
                   t.slideOn("cmd_identify", kOther,
                             {{"skip", 1}, {"when", "after_reply"}, {"slot_behind", true}, {"at_once", true}});
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {kEnd},
               {kUrgentOk, kEnd, kInterrogationOk},
               {},
               {kOfferOther},
               false},
        // 4242 takes the urgent programming meant for 23807, its program
        // ended; the read after it meets 777, whose statuses stop it: told
        // against 4242, the pacemaker it was to read, with its error entry
        // in 4242's log.
        WhoRow{"UrgentTakenBy4242ItsReadMeets777",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(urgentTakenBy(t, kIdle, kOther, ReadMeets::StatusesFirst));
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {},
               {kEnd},
               {kUrgentOk, kEnd, "Interrogation Error"},
               {offerFor(kIdle.serial), readOfTakerStopped(kOther, kIdle), kOfferOther},
               false},
        // The same with 777 refusing the read at once: named by the
        // interrogation's own identification, its statuses then stop it.
        WhoRow{"UrgentTakenBy4242ItsReadRefusedBy777",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(urgentTakenBy(t, kIdle, kOther, ReadMeets::RefusalFirst));
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {},
               {kEnd},
               {kUrgentOk, kEnd, "Interrogation Error"},
               {offerFor(kIdle.serial), readOfTakerStopped(kOther, kIdle), kOfferOther},
               false},
        // The other way round: 777 takes it, and its read meets 4242.
        WhoRow{"UrgentTakenBy777ItsReadMeets4242",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(urgentTakenBy(t, kOther, kIdle, ReadMeets::StatusesFirst));
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {},
               {kUrgentOk, kEnd, "Interrogation Error"},
               {kEnd},
               {kOfferOther, readOfTakerStopped(kIdle, kOther), offerFor(kIdle.serial)},
               false},
        // 4242 takes it and is still under the wand at the read: 4242 is read.
        WhoRow{"UrgentTakenBy4242ItsReadThere",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(urgentTakenBy(t, kIdle, kIdle, ReadMeets::Taker));
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {},
               {},
               {kUrgentOk, kEnd, kInterrogationOk},
               {offerFor(kIdle.serial)},
               false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
