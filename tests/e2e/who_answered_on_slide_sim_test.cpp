// Who answered a command is read from the stream in order, or said to be
// unknown. The wand slides from 23807 (model 28, interrogated) to 777 (model
// 11, running a temporary program another programmer began) or to 4242 (a
// second model-28 pacemaker, idle), before or after an answer, with and
// without a gap in the stream, and over and back again (the double slide),
// against the wand simulator from the main window:
//  - an end 23807 acknowledged, its ended status in, belongs to 23807 when
//    777's statuses then show another program under the wand; with 4242 (or
//    nobody) under the wand by the identification after it, who took the end
//    is unknown: said, and 23807's record kept;
//  - urgent programming is logged once its own interrogation names who took
//    it; one naming another pacemaker than the one identified before leaves
//    it unknown, logged once, and so does an acceptance read in one piece
//    with 777's statuses (told once urgent programming is over);
//  - a start whose first status was followed by the slide may or may not
//    have reached 23807: said, and kept on record; a Yes to end 777's program
//    never ends 23807's unsaid; a start 777 refused leaves no record;
//  - a threshold step frame, which carries no address, goes only after an
//    identification names 23807; a write whose next block 4242 refuses stops
//    and says which blocks went;
//  - a command stopped by a move of the wand is told and its error entry
//    written; a marker switch taken in one piece with 777's statuses is
//    logged as unknown.
#include "wand_slides_fixture.h"

namespace {

// 23807's temporary start refused by 777, which runs a program of its own.
const QString kStartRefusedBy777 = QStringLiteral(
    "Pacemaker 777 is under the wand, not pacemaker 23807, and refused the start as not its own: temporary "
    "programming stops:\nplace the wand over pacemaker 23807 and start it again");

using namespace wandslides;

const QString kRunningUnidentified = QStringLiteral(
    "A temporary program runs in the pacemaker under the wand, which did not answer its identification: place the "
    "wand over the pacemaker and press Retry to identify it again");
const QString kStartUnknown = QStringLiteral(
    "Temporary Programming Result Unknown: pacemaker 777 is under the wand, not pacemaker 23807,\nwhich may have taken "
    "the start: pacemaker 23807 may still run its temporary program:\nplace the wand over it and press Cancel to end "
    "it");

class WhoAnsweredOnSim : public WhoAnsweredSlides, public ::testing::WithParamInterface<WhoRow> {};

// Every box is answered with its first button (Yes to end 777's program,
// Retry, OK); once the boxes of the row have come and the link is free, the
// logs, the boxes and the record are what the stream's order tells.
TEST_P(WhoAnsweredOnSim, IsReadFromTheStreamInOrderOrSaidToBeUnknown) { checkRow(GetParam()); }

const QJsonObject kSecondIdentification{{"skip", 1}};

INSTANTIATE_TEST_SUITE_P(
    Slides, WhoAnsweredOnSim,
    ::testing::Values(
        // 23807 acknowledges the end and sends its ended status; the wand
        // slides as the identification after it goes out, over 777, whose
        // statuses show a program running after 23807's ended.
        WhoRow{"EndTakenThenTheSlideTo777",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.runsItsProgram());
                   t.slideOn("cmd_identify", kOther, kSecondIdentification);
               },
               [](WhoAnsweredSlides& t) { t.cancel(); },
               {kEnd},
               {kEnd},
               {},
               {kOfferOther},
               false},
        // The same over 4242, which runs nothing: whether 23807 or 4242 took
        // the end, the stream cannot tell.
        WhoRow{"EndTakenThenTheSlideTo4242",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   ASSERT_NO_FATAL_FAILURE(t.runsItsProgram());
                   t.slideOn("cmd_identify", kIdle, kSecondIdentification);
               },
               [](WhoAnsweredSlides& t) { t.cancel(); },
               {kTempUnknown},
               {},
               {},
               {endUnknown(kIdle.serial)},
               true},
        // With a gap: the identification after the end goes unanswered; Retry
        // finds 4242.
        WhoRow{"EndTakenThenTheSlideTo4242WithAGap",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   ASSERT_NO_FATAL_FAILURE(t.runsItsProgram());
                   t.slideOn("cmd_identify", kIdle, {{"skip", 1}, {"gap_ms", 300}});
               },
               [](WhoAnsweredSlides& t) { t.cancel(); },
               {kTempUnknown},
               {},
               {},
               {QStringLiteral("The end of pacemaker 23807's temporary program was acknowledged,\nbut the pacemaker "
                               "under the wand did not answer its identification:\nplace the wand over pacemaker "
                               "23807 and press Retry to identify it again"),
                endUnknown(kIdle.serial)},
               true},
        // 23807 accepts urgent programming; 777's status comes right behind
        // the acceptance, in one piece with it.
        WhoRow{"UrgentAcceptedInOnePieceWith777sStatus",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   t.slideOn("cmd_urgent", kOther, {{"when", "after_reply"}, {"slot_behind", true}});
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {kUrgentUnknown},
               {kEnd, kInterrogationOk},
               {},
               {kOfferOther,
                QStringLiteral("Urgent Programming Result Unknown: a temporary program's statuses came with the "
                               "answer,\nso pacemaker 23807 or pacemaker 777 may have taken it: pacemaker 23807 may "
                               "still hold its earlier values:\nplace the wand over it and interrogate it")},
               false},
        // The wand is over 4242 before urgent programming, with no
        // identification since 23807's: 4242 takes it, and its
        // interrogation names 4242. Whether 23807 or 4242 took it, nothing in
        // the stream tells: one entry, unknown, in 23807's log.
        WhoRow{"UrgentOver4242",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   ASSERT_TRUE(t.placeNow(kIdle));
               },
               [](WhoAnsweredSlides& t) { urgent(t.window()); },
               {kUrgentUnknown},
               {},
               {kInterrogationOk},
               {QStringLiteral("Urgent Programming Result Unknown: pacemaker 4242 is under the wand, not pacemaker "
                               "23807,\nand either of them may have taken it: pacemaker 23807 may still hold its "
                               "earlier values:\nplace the wand over it and interrogate it")},
               false},
        // 23807's first status (the start's reply), then the slide to 777:
        // 23807 may run the program, 777's is offered; 23807 is named again
        // once 777's ended.
        WhoRow{"StartTakenThenTheSlideTo777",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   t.slideOn("cmd_temp_start", kOther, {{"when", "after_reply"}, {"at_once", true}});
               },
               [](WhoAnsweredSlides& t) { t.temporaryWindowStart(); },
               {kTempUnknown},
               {kEnd},
               {},
               {kStartUnknown, kOfferOther, kAwayText},
               true},
        // The same, with a status of 23807's program before the start's
        // reply: the identification it leads to reaches 23807, which is gone
        // before it answers. The program under the wand is unidentified until
        // Retry names 777.
        WhoRow{"StartTakenThenTheSlideTo777BeforeTheIdentificationsAnswer",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   t.slideOn("cmd_temp_start", kOther, {{"when", "after_reply"}, {"slot_first", true}});
               },
               [](WhoAnsweredSlides& t) { t.temporaryWindowStart(); },
               {kTempUnknown},
               {kEnd},
               {},
               {kRunningUnidentified, kStartUnknown, kOfferOther, kAwayText},
               true},
        // The same, and the wand back over 23807 right after 777's
        // identification: the Yes to end 777's program ends nothing of
        // 23807's unsaid.
        WhoRow{"StartTakenThenTheDoubleSlide",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   const QJsonObject back{{"type", codeOf("cmd_identify")},
                                          {"to", QJsonObject{{"model", kModel}, {"serial", kSerial}}},
                                          {"when", "after_reply"}};
                   t.slideOn("cmd_temp_start", kOther, {{"when", "after_reply"}, {"at_once", true}, {"then", back}});
               },
               [](WhoAnsweredSlides& t) { t.temporaryWindowStart(); },
               {kTempUnknown, kEnd},
               {},
               {},
               {kStartUnknown, kOfferOther,
                QStringLiteral("Pacemaker 23807 is under the wand, not pacemaker 777:\npacemaker 777's temporary "
                               "program is not ended, and pacemaker 23807's, on record, is ended now"),
                QStringLiteral("Pacemaker 777 may still run its temporary program: place the wand over it and press "
                               "Cancel to end it")},
               true},
        // 777 refuses the start, its statuses behind the refusal: nothing
        // started, no record; the refusal is 23807's start's error, logged
        // and told; only then is 777's program offered.
        WhoRow{"StartRefusedBy777",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   t.slideOn("cmd_temp_start", kOther, {{"at_once", true}});
               },
               [](WhoAnsweredSlides& t) { t.temporaryWindowStart(); },
               {"Temporary programming Error"},
               {kEnd},
               {},
               {kStartRefusedBy777, kOfferOther},
               false},
        // The same with one of 777's statuses before the refusal: the
        // refusal comes while the identification that status led to waits.
        WhoRow{"StartRefusedBy777AfterItsStatus",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   t.slideOn("cmd_temp_start", kOther, {{"slot_first", true}});
               },
               [](WhoAnsweredSlides& t) { t.temporaryWindowStart(); },
               {"Temporary programming Error"},
               {kEnd},
               {},
               {kStartRefusedBy777, kOfferOther},
               false},
        // A threshold step taken, the wand over 4242: Next identifies first,
        // and no step frame goes.
        WhoRow{"ThresholdNextOver4242",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   ASSERT_NO_FATAL_FAILURE(t.firstStepTaken());
                   ASSERT_TRUE(t.placeNow(kIdle));
               },
               [](WhoAnsweredSlides&) { WhoAnsweredSlides::next(); },
               {"Threshold Error"},
               {},
               {},
               {QStringLiteral("Pacemaker 4242 is under the wand, not pacemaker 23807: the threshold test stops, and "
                               "pacemaker 23807 may still hold the values of its last step:\nplace the wand over "
                               "pacemaker 23807, interrogate it and program the values it is to keep")},
               false},
        // The patient block written, the wand slides over 4242, which refuses
        // the doctor block as not its own.
        WhoRow{"ImplantWriteTheNextBlockRefusedBy4242",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                   t.slideOn("cmd_write", kIdle, {{"when", "after_reply"}});
               },
               [](WhoAnsweredSlides& t) { t.implantWrite(); },
               {"Writing Info Error:"},
               {},
               {},
               {QStringLiteral("Pacemaker 4242 is under the wand, not pacemaker 23807: the implant data write stops "
                               "after the patient block; the doctor and hospital blocks were not written to pacemaker "
                               "23807")},
               false},
        // The reset's check answered, the wand over 777 while the
        // confirmation stands, and back over 23807 as the identification the
        // statuses lead to goes out: the reset stops, and it is said.
        WhoRow{"ResetStoppedByTheDoubleSlide",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   const QJsonObject back{{"type", codeOf("cmd_identify")},
                                          {"to", QJsonObject{{"model", kModel}, {"serial", kSerial}}}};
                   t.slideOn("cmd_reset_check", kOther, {{"when", "after_reply"}, {"then", back}});
                   t.confirmOnceStatusesStand();
               },
               [](WhoAnsweredSlides& t) { reset(t.window()); },
               {"Pacemaker Reset Error"},
               {},
               {},
               {kConfirmReset, QStringLiteral("A temporary program ran under the wand, and pacemaker 23807 is under "
                                              "it again: the pacemaker reset stops")},
               false},
        // Marker telemetry on; 23807 takes the marker switch off, 777's status
        // right behind the acceptance, in one piece with it.
        WhoRow{"MarkerOffAcceptedInOnePieceWith777sStatus",
               [](WhoAnsweredSlides& t) {
                   ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                   ASSERT_NO_FATAL_FAILURE(t.markerOn());
                   t.slideOn("cmd_marker_off", kOther, {{"when", "after_reply"}, {"slot_behind", true}});
               },
               [](WhoAnsweredSlides& t) { t.marker(); },
               {"Marker Off Result Unknown:"},
               {kEnd},
               {},
               {QStringLiteral("Marker Off Result Unknown: a temporary program's statuses came with the answer,\nso "
                               "pacemaker 23807 or pacemaker 777 may have taken it:\nplace the wand over pacemaker "
                               "23807 and interrogate it"),
                kOfferOther},
               false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
