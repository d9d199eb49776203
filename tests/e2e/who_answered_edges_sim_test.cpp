// Who answered, where the stream's order gives least: a running program's
// status in one piece with an identification's answer, and frames that carry
// no address (a temporary or a threshold test's end, the marker switch off,
// urgent programming) taken while the wand slid between 23807 (model 28,
// interrogated), 777 (model 11) and 4242 (a second model-28 pacemaker), with
// the other pacemaker's statuses placed before, behind or apart from the
// answer. Against the wand simulator from the main window:
//  - a status in one piece with the answer of the identification after an
//    end says nothing of who took the end: an end 777 took is unknown (told,
//    23807's record kept), an end 23807 took with its ended status is its End;
//  - every frame without an address is followed by an identification that
//    judges it: another pacemaker named with nothing to order the move leaves
//    it unknown, logged in 23807's log and told with what to do next;
//  - an answer that came in one piece with another program's status is
//    logged and shown.
#include "wand_slides_fixture.h"

namespace {

using namespace wandslides;

const Pacemaker kOwn{kModel, kSerial};

class WhoAnsweredAtTheEdges : public WhoAnsweredSlides, public ::testing::WithParamInterface<WhoRow> {};

TEST_P(WhoAnsweredAtTheEdges, IsReadFromTheStreamInOrderOrSaidToBeUnknown) { checkRow(GetParam()); }

// The identification after the end is answered, and the wand slides right
// behind its answer: the next stream slot goes in the same write.
const QJsonObject kSlotWithTheAnswer{{"when", "after_reply"}, {"slot_behind", true}};

INSTANTIATE_TEST_SUITE_P(
    Edges, WhoAnsweredAtTheEdges,
    ::testing::Values(
        // 23807's program runs, its end identified under the wand; the wand
        // slides over 777 before the lone end byte: 777 acknowledges the end
        // and its own program ends. 777 answers the identification after it,
        // 4242's status in one piece with the answer: nothing orders the
        // move, and who took the end is unknown; 4242's program is offered.
        WhoRow{"EndTakenBy777ItsNamingWith4242sStatusInOnePiece",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.idleRunsToo());
                   ASSERT_NO_FATAL_FAILURE(t.runsItsProgram());
                   QJsonObject then = kSlotWithTheAnswer;
                   then["type"] = codeOf("cmd_identify");
                   then["to"] = QJsonObject{{"model", kIdle.model}, {"serial", kIdle.serial}};
                   t.slideOn(nullptr, kOther, {{"then", then}});
               },
               [](WhoAnsweredSlides& t) { t.cancel(); },
               {kTempUnknown},
               {},
               {kEnd},
               {endUnknown(kOther.serial), offerFor(kIdle.serial), kAwayText},
               true},
        // 23807 acknowledges the end, its ended status alone in its write;
        // its answer to the identification after carries 777's first status
        // in one piece: the end is 23807's, and 777's program is offered.
        WhoRow{"EndTakenBy23807ItsNamingWith777sStatusInOnePiece",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.runsItsProgram());
                   QJsonObject how = kSlotWithTheAnswer;
                   how["skip"] = 1;
                   t.slideOn("cmd_identify", kOther, how);
               },
               [](WhoAnsweredSlides& t) { t.cancel(); },
               {kEnd},
               {kEnd},
               {},
               {kOfferOther},
               false},
        // 23807 accepts urgent programming, and the wand is over idle 4242
        // before its interrogation: who took it is unknown, logged once in
        // 23807's log.
        WhoRow{"UrgentTakenBy23807ThenTheWandOver4242",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   t.slideOn("cmd_urgent", kIdle, {{"when", "after_reply"}});
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {kUrgentUnknown},
               {},
               {kInterrogationOk},
               {QStringLiteral("Urgent Programming Result Unknown: pacemaker 4242 is under the wand, not pacemaker "
                               "23807,\nand either of them may have taken it: pacemaker 23807 may still hold its "
                               "earlier values:\nplace the wand over it and interrogate it")},
               false},
        // 23807 identified, the wand over 777 as the urgent request arrives:
        // 777 answers it 2.1 s late, after a run of its program's statuses
        // (further on than the reply buffer reaches). The answer came after
        // the statuses stood: 777's, the pacemaker named running after it,
        // as for any answer after a running program's statuses.
        WhoRow{"UrgentAnsweredLateAmid777sStatuses",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   t.sim().ask({{"cmd", "fault"},
                                {"kind", "late"},
                                {"code", codeOf("cmd_urgent")},
                                {"delay_ms", 2100},
                                {"times", 1}});
                   t.slideOn("cmd_urgent", kOther);
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {},
               {kUrgentOk, kEnd, kInterrogationOk},
               {},
               {kOfferOther},
               false},
        // A threshold step taken; End: the identification before the end
        // names 23807, and 4242 takes the end frame.
        WhoRow{"ThresholdEndTakenBy4242",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   ASSERT_NO_FATAL_FAILURE(t.firstStepTaken());
                   t.slideOn("cmd_stop", kIdle);
               },
               [](WhoAnsweredSlides&) {
                   auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
                   ASSERT_NE(win, nullptr);
                   win->thrend->click();
               },
               {"Threshold End Result Unknown:"},
               {},
               {},
               {QStringLiteral("Threshold End Result Unknown: pacemaker 4242 is under the wand, not pacemaker 23807,"
                               "\nand either of them may have taken it: pacemaker 23807 may still hold the values of "
                               "its last step:\nplace the wand over it and press Program to program its values "
                               "again")},
               false},
        // Marker telemetry on; the wand over idle 4242, with no
        // identification since: 4242 takes the switch off.
        WhoRow{"MarkerOffTakenBy4242",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   ASSERT_NO_FATAL_FAILURE(t.markerOn());
                   ASSERT_TRUE(t.placeNow(kIdle));
               },
               [](WhoAnsweredSlides& t) { t.marker(); },
               {"Marker Off Result Unknown:"},
               {},
               {},
               {QStringLiteral("Marker Off Result Unknown: pacemaker 4242 is under the wand, not pacemaker 23807,\nand "
                               "either of them may have taken it:\nplace the wand over pacemaker 23807 and interrogate "
                               "it")},
               false},
        // 23807 answers the impedance measurement; 777's status comes right
        // behind the answer, in one piece with it: the measurement is
        // logged and its box shown, then 777's program is offered.
        WhoRow{"ImpedanceAnsweredInOnePieceWith777sStatus",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   t.slideOn("cmd_impedance", kOther, kSlotWithTheAnswer);
                   // The measurement's box: Cancel, once it is shown.
                   t.answerOtherwise([](const QString& text) {
                       return text.startsWith(QStringLiteral("AImpedance")) ? std::optional<int>(2) : std::nullopt;
                   });
               },
               [](WhoAnsweredSlides& t) { impedance(t.window()); },
               {"AImpedance 475ohms"},
               {kEnd},
               {},
               {QStringLiteral("AImpedance is 475 ohms \nVImpedance is 762 ohms "), kOfferOther},
               false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
