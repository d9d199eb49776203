// An accepted urgent programming is on record the moment the pacemaker
// accepts it. The program runs in a process of its own against the wand
// simulator over 23807 (model 28): 23807 interrogated, then F4; the run is
// killed half a second after 23807 accepted the urgent request, or at the
// "Interrogation Error" box of the interrogation that follows (the wand
// answers nothing after the urgent request), and started again. Either way
// the urgent programming stands once in 23807's log, ahead of whatever
// followed it, written by the run or, when the run ended first, by the next
// start: OK where nothing came after its acceptance, unknown where the
// identification after it went unanswered (an idle pacemaker the wand
// reached unseen before the request would leave the same stream).
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>

#include "temporary_record_fixture.h"
#include "workstation_process.h"

namespace {

using namespace temporaryrecord;
namespace fs = std::filesystem;

const std::string kUrgentOk = "Urgent Programming OK:";
const std::string kUrgentUnknown = "Urgent Programming Result Unknown:";
const std::string kInterrogationError = "Interrogation Error";
constexpr int kTypeUrgent = 11;
// How long after its request the simulated pacemaker's answer leaves, and
// how long after that the run is killed.
constexpr int kReplyDelayMs = 40;
constexpr int kKilledAfterMs = 500;

enum class KilledAt : std::uint8_t { HalfASecondAfterTheAcceptance, AtTheInterrogationErrorBox };

struct KillCase {
    const char* name;
    KilledAt at;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class UrgentOnRecord : public ::testing::TestWithParam<KillCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        root_ = fs::path(folder_.path().toStdString()) / "LogFiles";
        fs::create_directory(root_);
        wand_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(wand_->started());
    }
    void TearDown() override {
        run_.kill();
        next_.kill();
    }

    bool urgentReceived(int seq) {
        for (const auto& frame : wand_->received(seq))
            if (frame.toObject().value("type").toInt() == kTypeUrgent) return true;
        return false;
    }

    QTemporaryDir folder_;
    fs::path root_;
    std::unique_ptr<WandSimProcess> wand_;
    WorkstationProcess run_;
    WorkstationProcess next_;  // the next start
};

TEST_P(UrgentOnRecord, StandsInTheLogOfThePacemakerInterrogatedBeforeWhenTheRunIsKilled) {
    const KillCase& row = GetParam();
    run_.start(root_, wand_->portPath());
    ASSERT_TRUE(run_.said("UP", kWorkstationUpMs)) << run_.seen();
    run_.tell("interrogate");
    ASSERT_TRUE(run_.said("INTERROGATED", kStatusMs)) << run_.seen();
    const std::size_t before = logOf({kModel, kSerial}, root_).size();
    // The urgent request is answered, and nothing after it: its interrogation finds no answer.
    if (row.at == KilledAt::AtTheInterrogationErrorBox) wand_->ask({{"cmd", "fault"}, {"kind", "ignore"}, {"skip", 1}});
    const int seq = wand_->lastSeq();
    run_.tell("urgent");
    if (row.at == KilledAt::HalfASecondAfterTheAcceptance) {
        ASSERT_TRUE(pumpUntil([&] { return urgentReceived(seq); }, kStatusMs)) << run_.seen();
        pumpFor(kReplyDelayMs + kKilledAfterMs);
    } else {
        ASSERT_TRUE(run_.said("BOX Interrogation Error", 4 * kStatusMs)) << run_.seen();
    }
    run_.kill();
    ASSERT_TRUE(run_.ended(kStatusMs));
    wand_->ask({{"cmd", "clear_faults"}});
    next_.start(root_, wand_->portPath());
    ASSERT_TRUE(next_.said("UP", kWorkstationUpMs)) << next_.seen();
    next_.tell("settle");
    ASSERT_TRUE(next_.said("SETTLED", kStatusMs)) << next_.seen();
    EXPECT_TRUE(next_.boxes().isEmpty()) << next_.seen();

    const std::vector<std::string> all = logOf({kModel, kSerial}, root_);
    const std::vector<std::string> entries(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())),
                                           all.end());
    std::string seen;
    for (const std::string& e : entries) seen += e + " | ";
    const std::string& told = row.at == KilledAt::AtTheInterrogationErrorBox ? kUrgentUnknown : kUrgentOk;
    const auto urgent = std::find(entries.begin(), entries.end(), told);
    ASSERT_NE(urgent, entries.end()) << seen;
    EXPECT_EQ(std::count(entries.begin(), entries.end(), kUrgentOk) +
                  std::count(entries.begin(), entries.end(), kUrgentUnknown),
              1)
        << seen;
    // Ahead of whatever followed it: the interrogation's error, when it was written.
    EXPECT_EQ(std::find(entries.begin(), urgent, kInterrogationError), urgent) << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Killed, UrgentOnRecord,
    ::testing::Values(KillCase{"HalfASecondAfterTheAcceptance", KilledAt::HalfASecondAfterTheAcceptance},
                      KillCase{"AtTheInterrogationErrorBox", KilledAt::AtTheInterrogationErrorBox}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
