// scripts/run-simulated as a user runs it, with HOME an empty folder: the
// program runs on a log root of its own, in the script's temporary folder,
// and runs a temporary program of the simulated pacemaker; the script is
// then stopped as a user stops it (Ctrl+C, its terminal closed, SIGTERM).
// The program closes first, ending the temporary program through the
// simulator, and nothing is left: nothing in HOME, nothing in the temporary
// folder, no process of the program or of the simulator.
//
// The script runs as it is, copied into a tree of its own where building is
// done already (scripts/deps and cmake answer at once) and build/pacer is
// this test binary's child below: the program as it starts, on the log root
// and wand the script gives it, driven to a temporary program.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../gui/program_state.h"
#include "services/temporary_record_keeper.h"
#include "shell/close_on_signals.h"
#include "shell/program_start.h"
#include "shell/splash_window.h"
#include "temporary_record_fixture.h"

namespace {

using namespace temporaryrecord;
namespace fs = std::filesystem;

// Set for the child by the stand-in for the program; the log root the
// script gave the program (empty: none, the program's own default).
constexpr char kChildVariable[] = "PACER_RUN_SIMULATED_CHILD";
constexpr char kChildRootVariable[] = "PACER_RUN_SIMULATED_ROOT";
// The script's steps before the program, and the program's start on a loaded machine.
constexpr int kRunningMs = 45000;
// Its close, a temporary program ended on the way, well within the close's own deadline.
constexpr int kEndedMs = 30000;

// The program as the script starts it, on the log root (PACER_LOG_ROOT) and
// wand (PACER_WAND_PORT) the script gives it, with its answer to SIGTERM,
// SIGHUP and SIGINT: it interrogates the pacemaker under the wand and starts
// its temporary program ("RUNNING"), and runs until it is closed; then
// "ENDED <status>" and whether the temporary program's record is gone.
TEST(RunSimulatedChild, DISABLED_RunsATemporaryProgramUntilStopped) {
    if (qgetenv(kChildVariable).isEmpty()) GTEST_SKIP() << "run by RunSimulated only";
    const QByteArray root = qgetenv(kChildRootVariable);
    // The test binary's own log root gives way to what the script gave.
    if (root.isEmpty())
        qunsetenv("PACER_LOG_ROOT");
    else
        qputenv("PACER_LOG_ROOT", root);
    const auto say = [](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    say(QStringLiteral("PID %1").arg(::getpid()));
    say(QStringLiteral("ROOT ") + QString::fromStdString(logRoot().string()));
    BoxScript boxes;
    boxes.answerFor = [&](const QString& text) -> std::optional<int> {
        say(QStringLiteral("BOX ") + QString(text).replace(u'\n', u' '));
        return std::nullopt;
    };
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    const CloseOnSignals closeOnSignals;
    QPointer<MainWindow> program;
    startProgram(program);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return program && program->activatedOnce() && wandLink().interfaceFound &&
                   !isWindowLoaded(QStringLiteral("Fautosplash")) && !telemetry::linkBusy();
        },
        kRunningMs));
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    QPointer<FlatButton> end;
    ASSERT_TRUE(programTemporaryFromMenu(*program, end, kStatusMs));
    say(QStringLiteral("RUNNING"));
    const int status = QCoreApplication::exec();
    say(QStringLiteral("ENDED %1").arg(status));
    say(fs::exists(services::thisWorkstationsTempRecord()) ? QStringLiteral("RECORD STAYS")
                                                            : QStringLiteral("RECORD GONE"));
    if (program) {
        if (program->port) program->port->close();
        delete program.data();
    }
    EXPECT_EQ(status, 0);
}

// How the script is stopped.
struct StopCase {
    const char* name;
    int signal;
    bool toItsProcesses;  // to every process of the terminal's job (Ctrl+C, the terminal closed), else to the script
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

void writeFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_all) {
    std::ofstream(path) << text;
    fs::permissions(path, perms, fs::perm_options::replace);
}

// The processes whose command line names `text`.
std::vector<std::string> processesNaming(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(::getpid())) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), {});
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos) found.push_back(pid + ": " + line);
    }
    return found;
}

class RunSimulated : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        tree_ = fs::path(folder_.path().toStdString());
        for (const char* made : {"scripts", "build", "bin", "home", "tmp", "run"}) fs::create_directory(tree_ / made);
        fs::create_directory(tree_ / "tests");
        fs::create_directory_symlink(fs::path(PACER_SOURCE_DIR) / "tests" / "sim", tree_ / "tests" / "sim");
        fs::copy_file(fs::path(PACER_SOURCE_DIR) / "scripts" / "run-simulated", tree_ / "scripts" / "run-simulated");
        fs::permissions(tree_ / "scripts" / "run-simulated", fs::perms::owner_all, fs::perm_options::replace);
        // What is installed and built is there already.
        writeFile(tree_ / "scripts" / "deps", "#!/bin/sh\nexit 0\n");
        writeFile(tree_ / "bin" / "cmake", "#!/bin/sh\nexit 0\n");
        writeFile(tree_ / "build" / "pacer",
                  "#!/bin/sh\nexport " + std::string(kChildVariable) + "=1\nexport " + kChildRootVariable +
                      "=\"$PACER_LOG_ROOT\"\nexec '" + QCoreApplication::applicationFilePath().toStdString() +
                      "' --gtest_filter=RunSimulatedChild.DISABLED_RunsATemporaryProgramUntilStopped"
                      " --gtest_also_run_disabled_tests\n");
        fs::permissions(tree_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        // After a failure: the script's job, the program and the simulator.
        if (script_.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(script_.processId()), SIGKILL);
            script_.waitForFinished(5000);
        }
        for (const std::string& left : processesNaming("RunSimulatedChild"))
            if (left.starts_with(std::to_string(program_) + ":")) ::kill(program_, SIGKILL);
        if (!tree_.empty())
            for (const std::string& left : processesNaming(tree_.string()))
                ::kill(static_cast<pid_t>(std::stol(left.substr(0, left.find(':')))), SIGKILL);
    }

    // The script's output so far.
    QString seen() {
        output_ += script_.readAllStandardOutput();
        return QString::fromUtf8(output_);
    }
    bool said(const QString& line, int withinMs) {
        return pumpUntil(
                   [&] {
                       return seen().split(u'\n').contains(line) || script_.state() == QProcess::NotRunning;
                   },
                   withinMs) &&
               seen().split(u'\n').contains(line);
    }
    // What the folder holds, one line each.
    static std::string contentsOf(const fs::path& folder) {
        std::string listed;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) listed += entry.path().string() + "\n";
        return listed;
    }

    QTemporaryDir folder_;
    fs::path tree_;
    QProcess script_;
    QByteArray output_;
    pid_t program_ = 0;  // the program the script started
};

// The script run with HOME an empty folder; once the temporary program runs,
// the script is stopped: the program's close ends the temporary program
// through the simulator, then the script ends, and nothing is left.
TEST_P(RunSimulated, NothingIsLeftHoweverItIsStopped) {
    const StopCase& c = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PACER_LOG_ROOT"));
    env.insert(QStringLiteral("HOME"), QString::fromStdString((tree_ / "home").string()));
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString((tree_ / "tmp").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((tree_ / "run").string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PATH"),
               QString::fromStdString((tree_ / "bin").string()) + u':' + env.value(QStringLiteral("PATH")));
    script_.setProcessEnvironment(env);
    script_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A job of its own, as a terminal's shell starts it.
    script_.setChildProcessModifier([] { ::setpgid(0, 0); });
    script_.start(QStringLiteral("bash"), {QString::fromStdString((tree_ / "scripts" / "run-simulated").string())});
    ASSERT_TRUE(said(QStringLiteral("RUNNING"), kRunningMs)) << seen().toStdString();
    EXPECT_EQ(contentsOf(tree_ / "home"), "") << "the program wrote into HOME";
    const auto lineAfter = [this](const QString& start) {
        for (const QString& line : seen().split(u'\n'))
            if (line.startsWith(start)) return line.mid(start.size());
        return QString();
    };
    EXPECT_TRUE(lineAfter(QStringLiteral("ROOT ")).startsWith(QString::fromStdString((tree_ / "tmp").string())))
        << seen().toStdString();
    program_ = static_cast<pid_t>(lineAfter(QStringLiteral("PID ")).toInt());
    ASSERT_GT(program_, 0) << seen().toStdString();

    const auto script = static_cast<pid_t>(script_.processId());
    ASSERT_EQ(::kill(c.toItsProcesses ? -script : script, c.signal), 0);
    ASSERT_TRUE(pumpUntil([&] { return script_.state() == QProcess::NotRunning; }, kEndedMs)) << seen().toStdString();
    EXPECT_TRUE(said(QStringLiteral("ENDED 0"), 0)) << seen().toStdString();
    EXPECT_TRUE(said(QStringLiteral("RECORD GONE"), 0)) << "the temporary program was not ended: " << seen().toStdString();
    EXPECT_EQ(contentsOf(tree_ / "home"), "");
    EXPECT_EQ(contentsOf(tree_ / "tmp"), "") << "the script's temporary folder stays";
    EXPECT_EQ(processesNaming(tree_.string()), std::vector<std::string>{}) << "the simulator runs on";
    EXPECT_NE(::kill(program_, 0), 0) << "the program runs on";
}

INSTANTIATE_TEST_SUITE_P(Script, RunSimulated,
                         ::testing::Values(StopCase{"CtrlC", SIGINT, true}, StopCase{"TerminalClosed", SIGHUP, true},
                                           StopCase{"Terminated", SIGTERM, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
