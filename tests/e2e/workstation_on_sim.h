#pragma once
// A log root of its own and the wand simulator over a pacemaker, for tests
// that run the program in processes of their own on them (workstation_process.h)
// and end those runs as a workstation's runs end: what they tell each run,
// what they make the wand do, and what the runs showed.
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../gui/interface_not_found.h"
#include "link/discovery.h"
#include "temporary_record_fixture.h"
#include "workstation_process.h"

// What the runs say and log, as the tests compare them.
inline const std::string kUrgentOk = "Urgent Programming OK:";
inline const std::string kInterrogationOk = "Interrogation OK:";
// "Interface not Found" for the simulator's device ("<wand>") the wand was pulled from.
inline const QString kNotFound = interfaceNotFoundAt(QStringLiteral("<wand>"), QStringLiteral("which is not there"))
                                     .replace(u'\n', QStringLiteral(" | "));
inline const QString kSaveQuestion = QStringLiteral("Do you want to save parameters ?");
// An urgent programming no pacemaker was identified for, its time as "<time>".
inline const QString kUnidentified = QStringLiteral(
    "Urgent Programming: an urgent programming was accepted at <time> by a pacemaker the program could not identify, "
    "and is in no pacemaker's log: | place the wand over the pacemaker that took it and interrogate it");

// How a run ends once a test's row is played.
enum class Ends : std::uint8_t {
    RunsOn,        // it runs on, settled
    Killed,        // SIGKILL, as a workstation switched off
    Signalled,     // a shutdown's SIGTERM
    WindowClosed,  // the clinician's close
};

class WorkstationOnSim {
public:
    WandSimProcess& sim() { return *wand_; }
    const std::filesystem::path& root() const { return root_; }

    // The child's answer `line` to `command`, once more than it said before.
    static bool told(WorkstationProcess& process, const char* command, const char* line, int withinMs) {
        const auto count = [&] {
            return QString::fromStdString(process.seen()).split('\n').count(QLatin1String(line));
        };
        process.said(line, 0);
        const qsizetype before = count();
        process.tell(command);
        return pumpUntil(
                   [&] {
                       process.said(line, 0);
                       return count() > before || !process.running();
                   },
                   withinMs) &&
               count() > before;
    }

    bool place(const temporaryrecord::Pacemaker& p) {
        return wand_->ask({{"cmd", "place"}, {"model", p.model}, {"serial", p.serial}}).value("ok").toBool(true);
    }
    void fault(QJsonObject f) {
        f["cmd"] = "fault";
        wand_->ask(f);
    }
    static int codeOf(const char* name) {
        for (const telemetry::CommandSpec& c : telemetry::commandCatalogue())
            if (c.name == name) return c.code;
        return -1;
    }
    // A frame of command `name` reached the wand since `seq` (within `withinMs`).
    bool received(const char* name, int seq, int withinMs = temporaryrecord::kStatusMs) {
        return pumpUntil([&] { return framesSince(name, seq) > 0; }, withinMs);
    }
    int framesSince(const char* name, int seq) {
        int n = 0;
        for (const auto& f : wand_->received(seq)) n += f.toObject().value("type").toInt() == codeOf(name) ? 1 : 0;
        return n;
    }
    int lastSeq() { return wand_->lastSeq(); }
    // The wand is pulled as the next frame of command `name` arrives.
    void pulledOn(const char* name) {
        wand_->ask({{"cmd", "pull_on"}, {"type", codeOf(name)}});
        pulled_ = true;
    }
    // The wand plugged in again after a pull: found once `run`'s Retry
    // searches. Asked once the search's last step reached the wand, so that
    // the question waits for no step of it.
    void wandBack(WorkstationProcess& run) {
        const int seq = lastSeq();
        wand_->ask({{"cmd", "plug"}});
        pulled_ = false;
        ASSERT_TRUE(pumpUntil([&] { return framesSince("cmd_gain_down", seq) >= kEcgGainStepsAtDiscovery; },
                              4 * temporaryrecord::kStatusMs))
            << run.seen();
        ASSERT_TRUE(told(run, "found", "FOUND", 4 * temporaryrecord::kStatusMs)) << run.seen();
    }
    // `run` ends as `how` says: settled and running on, or over within `withinMs`.
    static void end(WorkstationProcess& run, Ends how, int withinMs) {
        switch (how) {
            case Ends::RunsOn:
                ASSERT_TRUE(told(run, "settle", "SETTLED", withinMs)) << run.seen();
                return;
            case Ends::Killed:
                run.kill();
                break;
            case Ends::Signalled:
                run.signal(SIGTERM);
                break;
            case Ends::WindowClosed:
                run.tell("quit");
                break;
        }
        ASSERT_TRUE(run.ended(withinMs)) << run.seen();
    }
    // What a child runs first to be a workstation of host name `name`.
    static std::function<void()> asHost(std::string name) {
        return [name] {
            if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(name.data(), name.size()) != 0) ::_exit(126);
        };
    }

protected:
    // The log root and the wand over `under`.
    void makeRootAndWand(const temporaryrecord::Pacemaker& under) {
        ASSERT_TRUE(folder_.isValid());
        root_ = std::filesystem::path(folder_.path().toStdString()) / "LogFiles";
        std::filesystem::create_directory(root_);
        wand_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(under.model), "--serial", QString::number(under.serial)});
        ASSERT_TRUE(wand_->started());
    }
    // The boxes `process` showed from the `from`-th on, their times as
    // "<time>", the log root as "<root>", the wand's device as "<wand>", one
    // told again at once as one.
    QStringList boxesFrom(WorkstationProcess& process, qsizetype from) const {
        static const QRegularExpression time(QStringLiteral("\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d"));
        QStringList shown;
        for (QString box : process.boxes().mid(from)) {
            box.replace(time, QStringLiteral("<time>"));
            box.replace(QString::fromStdString(root_.string()), QStringLiteral("<root>"));
            if (wand_) box.replace(wand_->portPath(), QStringLiteral("<wand>"));
            if (shown.isEmpty() || shown.back() != box) shown << box;
        }
        return shown;
    }

    QTemporaryDir folder_;
    std::filesystem::path root_;
    std::unique_ptr<WandSimProcess> wand_;
    bool pulled_ = false;  // the wand is pulled
};
