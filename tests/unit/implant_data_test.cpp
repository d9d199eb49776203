// Implant data in the pacemaker: the coding of the window's fields into the
// three blocks and back, numbers refused before anything is sent, the
// requests byte for byte, the validators of the number boxes, and the Read
// and Write step machines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/link_frame.h"
#include "services/implant_data_block.h"
#include "services/implant_data_flow.h"
#include "services/implant_data_validation.h"

using namespace services;
using commands::Reply;
using Next = ExchangeStep::Next;

namespace {

// Two upper-case digits for each byte with blanks between them, so a mismatch in a frame can be
// read in the test's output.
std::string hexOf(const std::string& wire) {
    std::string out;
    // Taken as unsigned, since a signed char of 0x80 or more would be widened to a negative int
    // and print as FFFFFF80 instead of 80.
    for (unsigned char c : wire) {
        // Room for two digits, the blank and the closing zero.
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    // Drops the last blank. pop_back on an empty string is undefined, hence the check.
    if (!out.empty()) out.pop_back();
    return out;
}

template <typename Bytes>
std::string hexBytes(const Bytes& bytes) {
    // A template, so the fixed-size blocks and vectors of bytes can both be printed.
    return hexOf(std::string(bytes.begin(), bytes.end()));
}

// Includes the CRC and the end byte, so a wrong checksum fails as well.
std::string wireOf(const telemetry::Request& r) { return hexOf(telemetry::wireForm(r.frame)); }

const telemetry::PacerAddress kPacer{0x21, 0x04, 0xD2};  // telemetry code 0x21, serial 1234

// The window's fields as they stand when it opens.
ImplantFields untouched() {
    ImplantFields f;
    // The name boxes open with a hint and not empty, and the hint is encoded like a typed name.
    f.pname = f.drname = f.hname = "10 Characters only";
    f.impldt = "DD/MM/YY";
    // A single blank stands for no value and is encoded as 0.
    f.athr = f.vthr = f.lvthr = " ";
    f.txtAldno = f.txtVldno = f.txtLVldno = " ";
    f.aimp = f.vimp = f.lvimp = " ";
    return f;
}

ImplantFields anna() {
    // A complete patient in short form, the base for most tests below; each of them changes the
    // fields it is about.
    ImplantFields f = untouched();
    f.pname = "ANNA";
    f.txtAge = "45";
    f.opMale = false;
    f.impldt = "5/11/24";
    f.cmbALead = 1;
    f.cmbVLead = 2;
    // 1.25 V and 1.35 V are 12.5 and 13.5 tenths of a volt. They are stored as 12 and 14, so the
    // half goes to the even neighbour both times.
    f.athr = "1.25";
    f.vthr = "1.35";
    return f;
}

// Positions in the blocks array, which are also the order in which the blocks are written.
const std::size_t kPatient = 0, kDoctor = 1, kHospital = 2;

}  // namespace

TEST(ImplantCoding, PatientBlockAndItsWriteFrame) {
    const ImplantEncoding e = encodeImplantFields(anna());
    ASSERT_FALSE(e.refusal);
    // Ten bytes of name filled up with zeros, then age 0x2D (45), day 5, month 0x0B (11), year
    // 0x18 (24), the leads and the two thresholds. The lead byte packs two bits for each list: A
    // lead 1 plus V lead 2 times 4 gives 9.
    EXPECT_EQ(hexBytes(e.blocks[kPatient]), "41 4E 4E 41 00 00 00 00 00 00 2D 05 0B 18 09 0C 0E");
    // The block number follows the frame's opening bytes: 0xDB is 219 for the write, and 0xD8 is
    // 216 for the read below. Reading and writing thus use different numbers for the same block.
    EXPECT_EQ(wireOf(implantWriteRequest(kPacer, kImplantWriteBlock[kPatient], e.blocks[kPatient])),
              "04 31 27 03 03 05 03 21 04 D2 01 01 01 F4 DB 01 11 01 F4 41 4E 4E 41 00 00 00 00 00 00 2D 05 0B 18 "
              "09 0C 0E 03 11 04 11 11 01 01 01 F4 36 03 01 05 01 06 AD 72 FF");
    EXPECT_EQ(wireOf(implantReadRequest(kPacer, kImplantReadBlock[kPatient])),
              "01 0F 27 03 03 05 03 21 04 D2 01 01 01 F4 D8 02 11 45 A6 FF");

    ImplantFields male = anna();
    male.opMale = true;
    // The sex is the top bit of the age byte: 0x80 plus 45 is 0xAD. This leaves seven bits for the
    // age, hence its limit of 127.
    EXPECT_EQ(encodeImplantFields(male).blocks[kPatient][10], 0xAD);
}

TEST(ImplantCoding, UntouchedFields) {
    const ImplantEncoding e = encodeImplantFields(untouched());
    ASSERT_FALSE(e.refusal);
    // A name holds ten characters, so the hint is cut after "Charact".
    const std::string tenCharacters = "31 30 20 43 68 61 72 61 63 74";  // "10 Charact"
    // With no age entered the byte is just the male bit, 0x80, and the date hint gives three zero
    // bytes.
    EXPECT_EQ(hexBytes(e.blocks[kPatient]), tenCharacters + " 80 00 00 00 00 00 00");
    EXPECT_EQ(hexBytes(e.blocks[kDoctor]), tenCharacters + " 00 00 00 00 00 00 00");
    EXPECT_EQ(hexBytes(e.blocks[kHospital]), tenCharacters + " 00 00 00 00 00 00 00");
    // The hint stays in the date box although no date is stored.
    EXPECT_EQ(e.impldtShown, "DD/MM/YY");
}

TEST(ImplantCoding, NumbersInTheirBytes) {
    ImplantFields f = untouched();
    f.pname = "  Jo  ";  // blanks around a name are not stored
    // The blanks around the date go both in the stored bytes and in the text shown again.
    f.impldt = "  5/11/24  ";
    // Three different choices show the place of each list in the byte: 0 + 1 * 4 + 2 * 16 = 36, or
    // 0x24.
    f.cmbALead = 0;
    f.cmbVLead = 1;
    f.cmbLVLead = 2;
    f.txtAldno = " 1234";
    f.txtVldno = "65535";
    f.txtLVldno = "511.6";  // rounded once: 512, never 256 + 0
    f.lvthr = "2.5";
    f.aimp = "500";
    f.vimp = " 0";
    f.lvimp = "1000";
    const ImplantEncoding e = encodeImplantFields(f);
    ASSERT_FALSE(e.refusal);
    EXPECT_EQ(hexBytes(e.blocks[kPatient]), "4A 6F 00 00 00 00 00 00 00 00 80 05 0B 18 24 00 00");
    EXPECT_EQ(e.impldtShown, "5/11/24");
    // Each byte takes three characters in this form, so position 30 skips the ten name bytes. What
    // is left are the serial numbers with the high byte first: 1234 is 04 D2, and 512 is 02 00.
    EXPECT_EQ(hexBytes(e.blocks[kDoctor]).substr(30), "04 D2 FF FF 02 00 00");
    // The LV threshold lies in front of the impedances: 2.5 V is 25 tenths, or 0x19, followed by
    // 500, 0 and 1000 in two bytes each.
    EXPECT_EQ(hexBytes(e.blocks[kHospital]).substr(30), "19 01 F4 00 00 03 E8");
}

TEST(ImplantCoding, DateWithoutTwoSlashesWritesNothing) {
    // One slash, an empty month, nothing, blanks, and no slash at all: none of them gives three
    // parts. They are not refused, so the rest of the block can still be written.
    for (const char* date : {"5/1124", "5//24", "", "   ", "20241105"}) {
        ImplantFields f = untouched();
        f.impldt = date;
        const ImplantEncoding e = encodeImplantFields(f);
        ASSERT_FALSE(e.refusal) << date;
        // The bytes are added as int and cannot be negative, so a sum of 0 means that all three
        // are 0.
        EXPECT_EQ(e.blocks[kPatient][11] + e.blocks[kPatient][12] + e.blocks[kPatient][13], 0) << date;
    }
}

TEST(ImplantCoding, NumbersThatDoNotFitAreRefusedBeforeSending) {
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(ImplantFields&);
        // Name of the box to which the refusal must point.
        const char* box;
    } cases[] = {
        {"four-digit year", [](ImplantFields& f) { f.impldt = "5/11/2024"; }, "impldt"},
        {"negative date part", [](ImplantFields& f) { f.impldt = "-5/11/24"; }, "impldt"},
        {"age over 127", [](ImplantFields& f) { f.txtAge = "128"; }, "txtAge"},
        {"age 127.5 rounds to 128", [](ImplantFields& f) { f.txtAge = "127.5"; }, "txtAge"},
        {"negative age", [](ImplantFields& f) { f.txtAge = "-1"; }, "txtAge"},
        {"threshold over 25.5 V", [](ImplantFields& f) { f.vthr = "25.6"; }, "vthr"},
        {"LV threshold over 25.5 V", [](ImplantFields& f) { f.lvthr = "30"; }, "lvthr"},
        {"serial over 65535", [](ImplantFields& f) { f.txtVldno = "65536"; }, "txtVldno"},
        {"huge impedance", [](ImplantFields& f) { f.lvimp = std::string(400, '9'); }, "lvimp"},
    };
    for (const auto& c : cases) {
        // Starts from fields that are accepted and changes one, so the refusal can only come from
        // that one. The 400 nines are larger than a double can hold and must still end as a
        // refusal and not as an exception.
        ImplantFields f = anna();
        c.change(f);
        const ImplantEncoding e = encodeImplantFields(f);
        // Must hold before the refusal is read through the optional below.
        ASSERT_TRUE(e.refusal) << c.what;
        EXPECT_EQ(e.refusal->box, c.box) << c.what;
        EXPECT_NE(e.refusal->message.find("Invalid Value"), std::string::npos) << c.what;
        // Nothing of a refused write is kept to be sent.
        EXPECT_EQ(e.blocks, ImplantBlocks{}) << c.what;
    }
    // The edges that still fit.
    ImplantFields edges = anna();
    // The largest values their bytes can hold: 127 beside the sex bit, 25.5 V as 255 tenths, and
    // 65535 in two bytes.
    edges.txtAge = "127";
    edges.impldt = "31/12/99";
    edges.athr = "25.5";
    edges.aimp = "65535";
    EXPECT_FALSE(encodeImplantFields(edges).refusal);
}

TEST(ImplantCoding, ReadBackFillsTheFields) {
    ImplantBlocks blocks{};
    // The counterpart of the encoding test: lead byte 9 splits into A lead 1 and V lead 2, and the
    // threshold bytes 25 and 14 become 2.5 and 1.4.
    blocks[kPatient] = {0x41, 0x4E, 0x4E, 0x41, 0, 0, 0, 0, 0, 0, 0x2D, 5, 11, 24, 0x09, 25, 14};
    // Behind the name come the serial numbers in two bytes each: 4 * 256 + 210 is 1234, then 0,
    // then 65535.
    blocks[kDoctor] = {'D', 0, 'r', 0, 0, 0, 0, 0, 0, 0, 4, 210, 0, 0, 255, 255, 0};
    // First the LV threshold in tenths of a volt, then the impedances: 1 * 256 + 244 is 500, and 3
    // * 256 + 232 is 1000.
    blocks[kHospital] = {'H', 'o', 's', 'p', 0, 0, 0, 0, 0, 0, 25, 1, 244, 0, 0, 3, 232};
    const ImplantFields f = decodeImplantBlocks(blocks);
    EXPECT_EQ(f.pname, "ANNA");
    EXPECT_EQ(f.drname, "Dr");  // a zero byte adds nothing
    EXPECT_EQ(f.hname, "Hosp");
    EXPECT_EQ(f.txtAge, "45");
    EXPECT_FALSE(f.opMale);
    EXPECT_EQ(f.impldt, "5/11/24");
    EXPECT_EQ(f.cmbALead, 1);
    EXPECT_EQ(f.cmbVLead, 2);
    EXPECT_EQ(f.cmbLVLead, 0);
    EXPECT_EQ(f.athr, "2.5");
    EXPECT_EQ(f.vthr, "1.4");
    // The LV threshold, the serial numbers and the impedances come back with a leading blank; the
    // other two thresholds do not.
    EXPECT_EQ(f.lvthr, " 2.5");
    EXPECT_EQ(f.txtAldno, " 1234");
    EXPECT_EQ(f.txtVldno, " 0");
    EXPECT_EQ(f.txtLVldno, " 65535");
    EXPECT_EQ(f.aimp, " 500");
    EXPECT_EQ(f.vimp, " 0");
    EXPECT_EQ(f.lvimp, " 1000");

    // Code 3 in a lead field leaves that list as it is.
    blocks[kPatient][14] = 0x3F;
    const ImplantFields three = decodeImplantBlocks(blocks);
    // 0x3F holds code 3 in all three places. What is checked is an optional without a value, which
    // is not the same as 0, the first entry of the list.
    EXPECT_FALSE(three.cmbALead);
    EXPECT_FALSE(three.cmbVLead);
    EXPECT_FALSE(three.cmbLVLead);
    blocks[kPatient][10] = 0xAD;
    // The top bit is taken off and read as the sex.
    EXPECT_TRUE(decodeImplantBlocks(blocks).opMale);
}

TEST(ImplantCoding, WrittenFieldsReadBackTheSame) {
    // The values are chosen in the form that decoding produces, with leading blanks where it puts
    // them. Thresholds have one decimal, because anna()'s 1.25 would be stored as 12 and come back
    // as 1.2.
    ImplantFields f = anna();
    f.drname = "Dr Who";
    f.hname = "St Mary";
    f.cmbLVLead = 0;
    f.athr = "1.2";
    f.vthr = "0.5";
    f.lvthr = " 3.1";
    f.txtAldno = " 1234";
    f.txtVldno = " 42";
    f.txtLVldno = " 7";
    f.aimp = " 500";
    f.vimp = " 650";
    f.lvimp = " 1200";
    const ImplantFields back = decodeImplantBlocks(encodeImplantFields(f).blocks);
    EXPECT_EQ(back, f);
}

TEST(ImplantCoding, BlockFromAReply) {
    telemetry::RxBuffer rx{};
    // The reply starts at 20 with status, length and command code. The length 18 counts the code
    // and the 17 bytes of the block, which therefore begin at 23.
    rx[20] = 4;
    rx[21] = 18;
    rx[22] = 1;
    for (int i = 0; i < 17; ++i) rx[23 + i] = static_cast<std::uint8_t>(i + 1);
    const auto block = implantBlockFromReply(rx, 20, 18);
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)[0], 1);
    EXPECT_EQ((*block)[16], 17);
    // One byte short of a full block gives no block at all.
    EXPECT_FALSE(implantBlockFromReply(rx, 20, 17));
    // The last data byte lies 19 behind the start of the reply, so this is the latest start at
    // which the block still fits. One further would read behind the buffer.
    const int last = static_cast<int>(rx.size()) - 20;  // data would end at index 100
    EXPECT_TRUE(implantBlockFromReply(rx, last, 18));
    EXPECT_FALSE(implantBlockFromReply(rx, last + 1, 18));
}

TEST(ImplantValidators, JudgeEdits) {
    using K = EditVerdict::Kind;
    // Out of range and not a number are told apart by kind and message. Text that is not a number
    // puts a blank in the box; a value out of range empties it, except for the age, which gets the
    // blank. Fine here does not yet mean that it can be written: age 255 passes, but encoding
    // refuses more than 127. " 2." passes because a decimal may still be typed.
    const struct {
        ImplantBox box;
        const char* text;
        K kind;
        std::string message;
        std::string newText;
    } cases[] = {
        {ImplantBox::txtAge, "300", K::OutOfRange, "Invalid Value", " "},
        {ImplantBox::txtAge, "30", K::Fine, "", ""},
        {ImplantBox::txtAge, "255", K::Fine, "", ""},
        {ImplantBox::athr, "25.6", K::OutOfRange, "Invalid Threshold Value", ""},
        {ImplantBox::lvthr, "25.5", K::Fine, "", ""},
        {ImplantBox::vthr, " 2.", K::Fine, "", ""},
        {ImplantBox::lvimp, "65536", K::OutOfRange, "Invalid Value", ""},
        {ImplantBox::txtAldno, " 65535", K::Fine, "", ""},
        {ImplantBox::txtAge, "3a", K::NumbersOnly, "Please enter numbers only", " "},
        {ImplantBox::aimp, "1.5", K::NumbersOnly, "Please enter numbers only", " "},
        {ImplantBox::txtVldno, "-4", K::NumbersOnly, "Please enter numbers only", " "},
        {ImplantBox::vimp, "1 2", K::NumbersOnly, "Please enter numbers only", " "},
        {ImplantBox::athr, "", K::Fine, "", ""},
        {ImplantBox::athr, " ", K::Fine, "", ""},
    };
    for (const auto& c : cases) {
        const EditVerdict v = judgeImplantEdit(c.box, c.text);
        // The rule's name and the text go into the message, since all cases share this line.
        EXPECT_EQ(v.kind, c.kind) << implantBoxRule(c.box).name << " '" << c.text << "'";
        EXPECT_EQ(v.message, c.message) << c.text;
        // The new text has a meaning only when the edit is rejected.
        if (v.kind != K::Fine) {
            EXPECT_EQ(v.newText, c.newText) << c.text;
        }
    }
}

TEST(ImplantWrite, FailedDoctorWriteKeepsPatientAndRetriesTheSameFrame) {
    const ImplantEncoding e = encodeImplantFields(anna());
    // A run is driven in turns: request() gives the frame for the current block, reply() takes
    // what came back, and answer() is needed only when the step was a question.
    ImplantWriteRun run(kPacer, e.blocks);
    EXPECT_EQ(run.block(), 219);
    EXPECT_EQ(run.request().frame, implantWriteRequest(kPacer, 219, e.blocks[kPatient]).frame);

    // An acceptance moves the run to the next block, shown by a busy text alone. The log entry
    // comes once, after the last block.
    const ExchangeStep patientDone = run.reply({Reply::Accepted, 0});
    EXPECT_EQ(patientDone.next, Next::Send);
    EXPECT_EQ(patientDone.busyText.value_or(""), "Writing Info OK");
    EXPECT_FALSE(patientDone.log);

    EXPECT_EQ(run.block(), 220);
    // A copy, taken before the failure, to compare with the frame sent again.
    const std::vector<std::uint8_t> firstDoctorFrame = run.request().frame;
    const ExchangeStep failed = run.reply({Reply::BadCrc, 0});
    EXPECT_EQ(failed.next, Next::Ask);
    ASSERT_TRUE(failed.log && failed.question);
    EXPECT_EQ(failed.log->text, "Writing Info Error:");
    EXPECT_TRUE(failed.log->skipHeader);
    EXPECT_EQ(failed.question->text, "Error");
    EXPECT_EQ(run.written(), 1u);  // the patient block stays written

    // The first button is Retry. It must repeat the doctor block and not start again with the
    // patient block, which is already written.
    EXPECT_EQ(run.answer(kAnswerFirst).next, Next::Send);
    EXPECT_EQ(run.block(), 220);
    EXPECT_EQ(run.request().frame, firstDoctorFrame);

    // The doctor block is accepted this time, and the hospital block follows on the next line and
    // ends the run.
    EXPECT_EQ(run.reply({Reply::Accepted, 0}).next, Next::Send);
    const ExchangeStep done = run.reply({Reply::Accepted, 0});
    EXPECT_EQ(done.next, Next::Finished);
    ASSERT_TRUE(done.log);
    EXPECT_EQ(done.log->text, "Writing Info OK:");
    EXPECT_EQ(done.log->recType, 0);
    // The success entry keeps its header, while the error entry above skips it.
    EXPECT_FALSE(done.log->skipHeader);
    EXPECT_EQ(done.commands, CommandsAfter::Restore);
    EXPECT_EQ(run.written(), 3u);
}

TEST(ImplantWrite, RefusalsAndCancel) {
    // Zero blocks will do, as the run does not judge their content.
    const ImplantBlocks blocks{};
    ImplantWriteRun refused(kPacer, blocks);
    // Any reason but 79 counts as an error; 79 asks whether to interrogate. Here the log and the
    // question carry the same text.
    const ExchangeStep r = refused.reply({Reply::Refused, 69});
    ASSERT_TRUE(r.log && r.question);
    EXPECT_EQ(r.log->text, "Writing Info Error");
    EXPECT_EQ(r.question->text, "Writing Info Error");
    EXPECT_TRUE(r.clearMarkerWasOn);
    const ExchangeStep cancel = refused.answer(kAnswerSecond);
    // Cancel ends the run, and with the first block refused nothing counts as written.
    EXPECT_EQ(cancel.next, Next::Stopped);
    EXPECT_EQ(refused.written(), 0u);

    ImplantWriteRun notInterrogated(kPacer, blocks);
    const ExchangeStep n = notInterrogated.reply({Reply::Refused, 79});
    // Nothing had been written yet, so there is no broken-off write to log. This changes as soon
    // as one block has gone, as the cases below show.
    EXPECT_FALSE(n.log);
    ASSERT_TRUE(n.question);
    EXPECT_EQ(n.question->text, "Pacemaker is not Interrogated, Interrogate?:");
    EXPECT_EQ(n.question->firstButton + "/" + n.question->secondButton, "Yes/No");
    EXPECT_TRUE(notInterrogated.answer(kAnswerFirst).interrogate);

    // Refused as not interrogated part-way (by the pacemaker meant, or by
    // another the identification after it did not name): which blocks went
    // is said with the question, and the info is logged as not written.
    const struct {
        std::size_t accepted;
        const char* said;
    } partWay[] = {
        {1, "The implant data write stops after the patient block; the doctor and hospital blocks were not written "
            "to pacemaker 1234:\nPacemaker is not Interrogated, Interrogate?:"},
        {2, "The implant data write stops after the patient and doctor blocks; the hospital block was not written to "
            "pacemaker 1234:\nPacemaker is not Interrogated, Interrogate?:"},
    };
    for (const auto& row : partWay) {
        ImplantWriteRun run(kPacer, blocks);
        // Brings the run to the block that is then refused.
        for (std::size_t k = 0; k < row.accepted; ++k) run.reply({Reply::Accepted, 0});
        const ExchangeStep p = run.reply({Reply::Refused, 79});
        ASSERT_TRUE(p.log && p.question);
        EXPECT_EQ(p.log->text, "Writing Info Error:");
        EXPECT_EQ(p.question->text, row.said);
        EXPECT_EQ(p.question->firstButton + "/" + p.question->secondButton, "Yes/No");
        EXPECT_TRUE(run.answer(kAnswerFirst).interrogate);
        // Choosing to interrogate does not change the count of blocks written.
        EXPECT_EQ(run.written(), row.accepted);
    }

    ImplantWriteRun silent(kPacer, blocks);
    // Without any reply the run stops; it does not wait for an answer from the user.
    EXPECT_EQ(silent.reply({Reply::NoReply, 0}).next, Next::Stopped);
    ImplantWriteRun lost(kPacer, blocks);
    // Without the third value set, the request had not gone out, so nothing can have been written
    // and nothing is logged.
    const ExchangeStep l = lost.reply({Reply::LinkLost, 0});
    EXPECT_EQ(l.next, Next::LinkLost);
    EXPECT_FALSE(l.log);
    // Lost after a block went out: whether it was written is unknown.
    ImplantWriteRun cut(kPacer, blocks);
    const ExchangeStep unknown = cut.reply({Reply::LinkLost, 0, true});
    EXPECT_EQ(unknown.next, Next::LinkLost);
    ASSERT_TRUE(unknown.log);
    EXPECT_EQ(*unknown.log, (LogEntry{"Writing Info Result Unknown:", 0, true}));
}

// An urgent programming took the link part-way through a write: one entry
// says the info was not written, unless the failure that stopped the write
// logged one already; nothing is asked.
TEST(ImplantWrite, CutShortByAnUrgentProgramming) {
    const ImplantEncoding e = encodeImplantFields(anna());
    const struct {
        const char* stoppedAfter;
        std::vector<commands::ReplySeen> replies;  // the answers before the cut
        bool entry;                                // the cut adds "Writing Info Error:"
    } cases[] = {
        {"no block", {}, true},
        {"the patient block", {{Reply::Accepted, 0}}, true},
        {"two blocks", {{Reply::Accepted, 0}, {Reply::Accepted, 0}}, true},
        {"the doctor block unanswered", {{Reply::Accepted, 0}, {Reply::NoReply, 0}}, true},
        {"the doctor block damaged (logged)", {{Reply::Accepted, 0}, {Reply::BadCrc, 0}}, false},
        {"the patient block refused (logged)", {{Reply::Refused, 69}}, false},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to every failure in this pass of the loop.
        SCOPED_TRACE(c.stoppedAfter);
        ImplantWriteRun run(kPacer, e.blocks);
        // After a missing reply the run has stopped without an entry, so cutShort() must add one.
        // After a damaged reply or a refusal with 69 the error is already logged, and a second
        // entry would report the same write twice.
        for (const commands::ReplySeen& seen : c.replies) run.reply(seen);
        // Even two accepted blocks are not a finished write; the third is still open.
        EXPECT_FALSE(run.finished());
        const ExchangeStep cut = run.cutShort();
        EXPECT_EQ(cut.next, Next::Stopped);
        EXPECT_FALSE(cut.question);
        // The commands must come back although nobody is asked anything.
        EXPECT_EQ(cut.commands, CommandsAfter::Restore);
        if (c.entry)
            EXPECT_EQ(cut.log, (LogEntry{"Writing Info Error:", 0, true}));
        else
            EXPECT_FALSE(cut.log);
    }
}

// A write the wand's loss cut: the blocks that went, the one whose answer
// the loss cut off (it may have gone), and those that did not go.
TEST(ImplantWrite, CutByTheLossOfTheWandNamesItsBlocks) {
    const struct {
        // Blocks accepted before the loss. Three would be a finished write, so the cases stop at
        // two.
        std::size_t written;
        // True if the request for the next block had gone out. That block is then named as
        // uncertain and no longer among those not written.
        bool nextMayHaveGone;
        const char* told;
    } cases[] = {
        {0, true,
         "stops at the patient block;\nthe patient block may or may not have been written, and the doctor and "
         "hospital blocks were not written"},
        {0, false, "stops before the patient block;\nthe patient, doctor and hospital blocks were not written"},
        {1, true,
         "stops after the patient block;\nthe doctor block may or may not have been written, and the hospital block "
         "was not written"},
        {1, false, "stops after the patient block;\nthe doctor and hospital blocks were not written"},
        {2, true, "stops after the patient and doctor blocks;\nthe hospital block may or may not have been written"},
        {2, false, "stops after the patient and doctor blocks;\nthe hospital block was not written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        // The opening words and the pacemaker's serial number are the same for all cases, so only
        // the part between them stands in the table.
        EXPECT_EQ(lostWriteText(kPacer, c.written, c.nextMayHaveGone),
                  std::string("The link to the wand was lost: the implant data write ") + c.told + " to pacemaker " +
                      telemetry::serialText(kPacer));
    }

    // The run knows the loss, and whether the block awaited had gone out.
    const ImplantEncoding e = encodeImplantFields(anna());
    ImplantWriteRun run(kPacer, e.blocks);
    run.reply({Reply::Accepted, 0});
    const ExchangeStep lost = run.reply({Reply::LinkLost, 0, true});
    EXPECT_EQ(lost.next, Next::LinkLost);
    EXPECT_EQ(lost.log, (LogEntry{"Writing Info Result Unknown:", 0, true}));
    EXPECT_TRUE(run.lostLink());
    // Together with written() this gives what lostWriteText needs: here 1 and true, the third case
    // of the table above.
    EXPECT_TRUE(run.lostAfterRequest());
    EXPECT_EQ(run.written(), 1u);
}

// A block the wand took nothing of, or only part of, within its time: the
// box names the blocks written before it, whether this one may have been
// written, and those not written, with Retry (the same block again) and
// Cancel; its entry is the write's error or its unknown result.
TEST(ImplantWrite, ABlockTheWandTookNothingOrPartOfNamesTheBlocks) {
    // Both kinds arrive as BadCrc, and the extra flag alone makes the difference. Without a flag,
    // the failed doctor write above just asks "Error".
    commands::ReplySeen notTaken{Reply::BadCrc, 0};
    notTaken.notTaken = true;
    commands::ReplySeen partlyTaken{Reply::BadCrc, 0};
    partlyTaken.partlyTaken = true;
    const struct {
        const char* what;
        std::size_t written;
        commands::ReplySeen seen;
        const char* told;
        // Taken in part means the result is unknown, and not taken at all means an error, because
        // only in the first case may the pacemaker have received the block.
        const char* logged;
    } cases[] = {
        {"the patient block taken in part", 0, partlyTaken,
         "Writing Info Result Unknown: the wand took only part of the request: the implant data write stops at the "
         "patient block;\nthe patient block may or may not have been written, and the doctor and hospital blocks "
         "were not written",
         "Writing Info Result Unknown:"},
        {"the doctor block not taken", 1, notTaken,
         "Writing Info Error: the wand did not take the request: the implant data write stops after the patient "
         "block;\nthe doctor and hospital blocks were not written",
         "Writing Info Error:"},
        {"the hospital block taken in part", 2, partlyTaken,
         "Writing Info Result Unknown: the wand took only part of the request: the implant data write stops after the "
         "patient and doctor blocks;\nthe hospital block may or may not have been written",
         "Writing Info Result Unknown:"},
    };
    const ImplantEncoding e = encodeImplantFields(anna());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImplantWriteRun run(kPacer, e.blocks);
        for (std::size_t k = 0; k < c.written; ++k) run.reply({Reply::Accepted, 0});
        // Kept from before the failure, so that the frame after Retry can be compared byte for
        // byte.
        const telemetry::Request block = run.request();
        const ExchangeStep told = run.reply(c.seen);
        EXPECT_EQ(told.next, Next::Ask);
        // The whole question is compared, so its text, both buttons and the icon are pinned at
        // once.
        EXPECT_EQ(told.question, (Question{std::string(c.told) + " to pacemaker " + telemetry::serialText(kPacer),
                                           "Retry", "Cancel", "info"}));
        EXPECT_EQ(told.log, (LogEntry{c.logged, 0, true}));
        EXPECT_EQ(run.answer(kAnswerFirst).next, Next::Send);
        EXPECT_EQ(run.request().frame, block.frame);
    }
}

// What the window shows after a write cut short: the blocks written as
// typed, the others as last read, or with their texts emptied when none was.
TEST(ImplantWrite, FieldsShownAfterACutWrite) {
    // Fields from each block differ between what was typed and what was held, so each check shows
    // where the value came from.
    ImplantFields typed = anna();
    typed.drname = "DR NEW";
    typed.txtVldno = "4711";
    typed.hname = "NEW HOSP";
    typed.vimp = "530";
    ImplantFields before = untouched();
    before.pname = "BERT";
    before.drname = "DR OLD";
    before.hname = "OLD HOSP";
    before.txtAge = "70";
    before.impldt = "1/2/3";
    const ImplantBlocks held = encodeImplantFields(before).blocks;
    // Held values are compared in decoded form, because the text changes on the way: a blank
    // serial number is stored as 0 and comes back as " 0".
    const ImplantFields heldShown = decodeImplantBlocks(held);

    // With one block written, name and age are as typed, and the doctor and hospital fields go
    // back to what the pacemaker is known to hold.
    const ImplantFields patientOnly = fieldsAfterCutWrite(typed, 1, held);
    EXPECT_EQ(patientOnly.pname, "ANNA");
    EXPECT_EQ(patientOnly.txtAge, "45");
    EXPECT_EQ(patientOnly.drname, "DR OLD");
    EXPECT_EQ(patientOnly.txtVldno, heldShown.txtVldno);
    EXPECT_EQ(patientOnly.hname, "OLD HOSP");
    EXPECT_EQ(patientOnly.vimp, heldShown.vimp);

    const ImplantFields twoBlocks = fieldsAfterCutWrite(typed, 2, held);
    EXPECT_EQ(twoBlocks.drname, "DR NEW");
    EXPECT_EQ(twoBlocks.txtVldno, "4711");
    EXPECT_EQ(twoBlocks.hname, "OLD HOSP");

    // With nothing written the sex and the lead lists go back as well, as they belong to the
    // patient block.
    const ImplantFields nothingWritten = fieldsAfterCutWrite(typed, 0, held);
    EXPECT_EQ(nothingWritten.pname, "BERT");
    EXPECT_EQ(nothingWritten.impldt, heldShown.impldt);
    EXPECT_EQ(nothingWritten.opMale, heldShown.opMale);
    EXPECT_EQ(nothingWritten.cmbVLead, heldShown.cmbVLead);

    // Nothing read: the texts of the blocks not written are emptied; the
    // sex and the lead lists stay as they were.
    const ImplantFields unknown = fieldsAfterCutWrite(typed, 0, std::nullopt);
    for (const std::string& text : {unknown.pname, unknown.txtAge, unknown.impldt, unknown.athr, unknown.vthr,
                                    unknown.drname, unknown.txtVldno, unknown.hname, unknown.vimp, unknown.lvthr})
        EXPECT_EQ(text, "");
    EXPECT_EQ(unknown.opMale, typed.opMale);
    EXPECT_EQ(unknown.cmbVLead, typed.cmbVLead);
    // With all blocks written the typed fields stay complete, so it does not matter that nothing
    // was read before.
    EXPECT_EQ(fieldsAfterCutWrite(typed, kImplantBlockCount, std::nullopt), typed);
}

TEST(ImplantRead, ThreeBlocksThenOneLogEntry) {
    ImplantReadRun run(kPacer);
    ImplantBlocks expected{};
    for (std::size_t k = 0; k < kImplantBlockCount; ++k) {
        EXPECT_EQ(run.block(), kImplantReadBlock[k]);
        // Each block gets its own byte (0x30, 0x31, 0x32), so blocks stored in the wrong place
        // would fail the comparison at the end.
        expected[k].fill(static_cast<std::uint8_t>(0x30 + k));
        const ExchangeStep s = run.reply({Reply::Accepted, 0}, expected[k]);
        EXPECT_EQ(s.busyText.value_or(""), "Reading Info OK");
        // Only the third acceptance finishes the run and logs; the first two just ask for the next
        // request.
        if (k + 1 < kImplantBlockCount) {
            EXPECT_EQ(s.next, Next::Send);
            EXPECT_FALSE(s.log);
        } else {
            EXPECT_EQ(s.next, Next::Finished);
            ASSERT_TRUE(s.log);
            EXPECT_EQ(s.log->text, "Reading Info OK");
            // Unlike the write, whose success entry keeps its header.
            EXPECT_TRUE(s.log->skipHeader);
        }
    }
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(run.blocks(), expected);
}

TEST(ImplantRead, Failures) {
    const struct {
        const char* what;
        // Handed to the run without a block in all cases. An acceptance that lacks its data is
        // therefore treated just like a damaged reply.
        commands::ReplySeen seen;
        Next next;
        // An empty text here, or in the question, stands for none.
        std::string log;
        std::string asked;
    } cases[] = {
        {"damaged", {Reply::BadCrc, 0}, Next::Ask, "Reading Info Error", "Reading Info Error"},
        {"acceptance without its block", {Reply::Accepted, 0}, Next::Ask, "Reading Info Error", "Reading Info Error"},
        {"refused", {Reply::Refused, 69}, Next::Ask, "Reading Error", "Reading Error"},
        {"not interrogated", {Reply::Refused, 79}, Next::Ask, "", "Pacemaker is not Interrogated, Interrogate?"},
        {"answering nothing", {Reply::NoReply, 0}, Next::Stopped, "", ""},
        {"link lost", {Reply::LinkLost, 0}, Next::LinkLost, "", ""},
    };
    for (const auto& c : cases) {
        ImplantReadRun run(kPacer);
        const ExchangeStep s = run.reply(c.seen, std::nullopt);
        EXPECT_EQ(s.next, c.next) << c.what;
        EXPECT_EQ(s.log ? s.log->text : "", c.log) << c.what;
        if (s.log) {
            EXPECT_TRUE(s.log->skipHeader) << c.what;
        }
        EXPECT_EQ(s.question ? s.question->text : "", c.asked) << c.what;
        // However the exchange failed, the run must not pass for a complete read, as its blocks
        // are not filled.
        EXPECT_FALSE(run.finished()) << c.what;
    }
    // Cancel after a damaged reply leaves Interrogate on and the pacemaker commands off.
    ImplantReadRun damaged(kPacer);
    damaged.reply({Reply::BadCrc, 0}, std::nullopt);
    EXPECT_EQ(damaged.answer(kAnswerSecond).commands, CommandsAfter::InterrogateOnly);
    ImplantReadRun retried(kPacer);
    // The first block is read and the second damaged, so that Retry has an earlier block to which
    // it must not go back.
    retried.reply({Reply::Accepted, 0}, ImplantInfoBlock{});
    retried.reply({Reply::BadCrc, 0}, std::nullopt);
    EXPECT_EQ(retried.answer(kAnswerFirst).next, Next::Send);
    EXPECT_EQ(retried.block(), 217);  // the block that failed, again
}
