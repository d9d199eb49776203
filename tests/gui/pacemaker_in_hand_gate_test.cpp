// What the user asks for while a command waits, when it would change what
// that command reads once its wait is over (another pacemaker's saved log
// opened, a model chosen) or store what the window shows under the
// pacemaker in hand (a report saved): it runs once the command is done. The
// command ends with the pacemaker and values it started with, and the
// action then does all it was asked for. Sessions run on the fake wand
// against a pacemaker of the older dual-chamber family (model 6), whose
// threshold test restores its values with a write.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_file.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "ecg/ecg.h"
#include "ecg/ecg_state.h"
#include "event_pump.h"
#include "fake_pacemaker.h"
#include "link/link.h"
#include "message_double.h"
#include "model/app_state.h"
#include "model/model_select.h"
#include "model/param_codec.h"
#include "panel/panel_display.h"
#include "platform/bounded_wait.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "program_state.h"
#include "reports/patient_sheet_file.h"
#include "reports/report_window.h"
#include "reports/reports.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "threshold/threshold.h"
#include "threshold/threshold_frames.h"
#include "threshold/threshold_window.h"

using namespace fakewand;

namespace {

namespace fs = std::filesystem;

constexpr int kModel = 6;
constexpr int kOtherSerial = 4321;  // another pacemaker of the same model
constexpr int kSettleMs = 8000;

// The pacemaker in hand, and the same pacemaker or another one with other
// parameter bytes.
FakePacemaker::Identity pacemaker(int serial, Bytes image) {
    FakePacemaker::Identity id = FakePacemaker::olderDual();
    id.serial = serial;
    if (!image.empty()) id.image = std::move(image);
    return id;
}

std::string hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

class PacemakerInHandGate : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        setReportFontsFolder(PACER_FONTS_DIR);
        qputenv("PACER_WAND_PORT", "fake-wand");
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        boxes_ = std::make_unique<ScriptedMessages>();
        // A failure is not retried: each session ends.
        boxes_->answerFor = [](const QString& text) -> std::optional<int> {
            if (text.startsWith(QLatin1String("Threshold Error"))) return 2;
            if (text == QLatin1String("Do you want to save parameters ?")) return 2;
            return 1;
        };
        dialogs_ = userDialogs();
        port_ = new FakeWandPort;
        port_->drainMs = 3;
        inHand_ = FakePacemaker::olderDual();
        pacemaker_ = std::make_unique<FakePacemaker>(*port_, inHand_);
        w_ = std::make_unique<MainWindow>(port_);
        w_->setQuitOnExit(false);
        setWaitTurnHook([this](WaitPoint point, int turn) {
            if (!intruder_ || point != at_ || turn != 0) return;
            // At the exchange of one request only: the one whose answer the test means.
            if (point == WaitPoint::ExchangeReply &&
                (pacemaker_->requests.empty() || pacemaker_->requests.back().bytes.isEmpty() ||
                 static_cast<std::uint8_t>(pacemaker_->requests.back().bytes[0]) != awaited_))
                return;
            std::exchange(intruder_, nullptr)();
        });
    }
    void TearDown() override {
        setWaitTurnHook(nullptr);
        for (const char* name : {"Fthr", "Fprin"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        BusyWindow::unload();
        if (w_) w_->port->close();
        w_.reset();
        pacemaker_.reset();
        userDialogs() = dialogs_;
        boxes_.reset();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
        resetProgramState();
    }

    // The program started on the fake wand, and the pacemaker interrogated.
    void startInterrogated() {
        w_->load();
        w_->onActivated();
        w_->show();
        ASSERT_TRUE(pumpUntil([] { return wandLink().interfaceFound && !BusyWindow::isShown(); }, 5000));
        interrogate();
        ASSERT_TRUE(settled(inHand_.serial));
        ASSERT_EQ(appState().ModelCode, kModel);
        // The pacemaker's bytes lie in the image from byte 19 on.
        const ParamImage& image = appState().ParaImage;
        for (std::size_t i = 0; i < inHand_.image.size(); ++i) ASSERT_EQ(image[kLogParaFirst + i], inHand_.image[i]);
    }
    // Back at the top with nothing under way, the pacemaker shown being `serial`.
    bool settled(int serial) {
        return pumpUntil(
            [serial] {
                return appState().PacerSerial == serial && !telemetry::linkBusy() && topWorkWaiting() == 0 &&
                       !BusyWindow::isShown();
            },
            kSettleMs);
    }

    EncodeContext encodeContext() const {
        const AppState& s = appState();
        EncodeContext c;
        c.modelCode = s.ModelCode;
        c.pacerSerial = static_cast<std::uint32_t>(s.PacerSerial);
        c.battCode = s.BattCode;
        c.enatachyChecked = panelDisplay().checked(QStringLiteral("enatachy"));
        c.rateHysOn = s.RateHysOn;
        c.undecoded = &s.Undecoded;
        return c;
    }
    // The image of the pacemaker shown with its basic rate one step up.
    ParamImage imageOneRateUp() const {
        ParamSet faster = appState().ProgrammedParams;
        ++faster.lrbpm;
        const EncodeResult r = encodeParams(encodeContext(), faster, appState().ParaImage);
        EXPECT_TRUE(r.ok);
        return r.image;
    }
    Bytes pacemakerBytes(const ParamImage& image) const {
        return Bytes(image.begin() + kLogParaFirst,
                     image.begin() + static_cast<std::ptrdiff_t>(kLogParaFirst + inHand_.image.size()));
    }
    // The restoring write the pacemaker shown now would get back.
    QByteArray restoringWrite() const {
        const ParamImage restored =
            encodeParams(encodeContext(), cancelEdits(appState().ProgrammedParams), appState().ParaImage).image;
        const std::string wire = telemetry::wireForm(threshold::thrWriteFrame(commands::currentAddress(), restored).frame);
        return QByteArray(wire.data(), static_cast<qsizetype>(wire.size()));
    }
    // The last write of a parameter image (type 4) the pacemaker got.
    QByteArray lastWrite() const {
        for (auto r = pacemaker_->requests.rbegin(); r != pacemaker_->requests.rend(); ++r)
            if (!r->bytes.isEmpty() && static_cast<std::uint8_t>(r->bytes[0]) == 4) return r->bytes;
        return {};
    }

    // The log of another pacemaker of the model, saved earlier: the header
    // and first entry of the log in hand, its serial and parameter bytes its own.
    void saveOtherPacemakersLog() {
        const fs::path own = currentLogPath(kExtCmdLog);
        const LogFileContents read = readLogFile(own, kCmdLogRecLen);
        ASSERT_TRUE(read.ok && !read.records.empty());
        CmdLogHeader header = read.header;
        header.SerHi = static_cast<std::uint8_t>(kOtherSerial >> 8);
        header.SerLo = static_cast<std::uint8_t>(kOtherSerial & 0xFF);
        CmdLogRec first = CmdLogRec::fromBytes(read.records.front());
        ASSERT_EQ(first.RecType, LogRecType::Interrogation);
        const ParamImage other = imageOneRateUp();
        copyImageToEntry(first, other);
        otherLog_ = withExtension(logFileBase(logRoot(), *logNameFor(kModel, kOtherSerial)), kExtCmdLog);
        std::ofstream out(otherLog_, std::ios::binary);
        const auto h = header.bytes();
        const auto r = first.bytes();
        out.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size()));
        out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
        ASSERT_TRUE(out.good());
    }
    // Another pacemaker (or the same one, changed) under the wand.
    void underTheWand(const FakePacemaker::Identity& id) {
        pacemaker_.reset();  // its going unhooks the port, so it goes first
        pacemaker_ = std::make_unique<FakePacemaker>(*port_, id);
    }
    void openOtherPacemakersLog() {
        userDialogs().openFileName = [this](const QString&, const QString&, const QString&) {
            return QString::fromStdString(otherLog_.string());
        };
        w_->menuItem(QStringLiteral("openlog"))->trigger();
    }
    void chooseAnotherModel() { w_->menuItem(QStringLiteral("mod0(1)"))->trigger(); }

    // The user's action at the first turn of a wait (for ExchangeReply: of
    // the exchange of a request of type `awaited`).
    void intrudeAt(WaitPoint at, std::uint8_t awaited, std::function<void()> action) {
        at_ = at;
        awaited_ = awaited;
        intruder_ = std::move(action);
    }

    bool boxAsked(const char* start) const {
        for (const QString& t : boxes_->texts)
            if (t.startsWith(QLatin1String(start))) return true;
        return false;
    }

    FakeWandPort* port_ = nullptr;
    FakePacemaker::Identity inHand_;
    std::unique_ptr<FakePacemaker> pacemaker_;
    std::unique_ptr<MainWindow> w_;
    std::unique_ptr<ScriptedMessages> boxes_;
    UserDialogs dialogs_;
    fs::path otherLog_;
    std::function<void()> intruder_;
    WaitPoint at_ = WaitPoint::ExchangeReply;
    std::uint8_t awaited_ = 0;
};

// The threshold test with markers on: its first step waits for the marker
// switch, then writes the step and waits for its answer. Another
// pacemaker's log or a model chosen in either wait is taken after the step;
// it ends the test, and the end writes the pacemaker in hand's own values
// back to it before anything else is shown.
TEST_F(PacemakerInHandGate, ThresholdTestEndsWithThePacemakerInHandsOwnValues) {
    enum class Action { None, OpenOtherLog, ChooseModel };
    struct Case {
        const char* what;
        Action action;
        WaitPoint at;
    };
    const Case cases[] = {
        {"nothing in between", Action::None, WaitPoint::ExchangeReply},
        {"another pacemaker's log, while the step's answer is awaited", Action::OpenOtherLog,
         WaitPoint::ExchangeReply},
        {"another pacemaker's log, while the markers go off", Action::OpenOtherLog, WaitPoint::ThresholdMarkersOff},
        {"a model chosen, while the step's answer is awaited", Action::ChooseModel, WaitPoint::ExchangeReply},
        {"a model chosen, while the markers go off", Action::ChooseModel, WaitPoint::ThresholdMarkersOff},
    };
    ASSERT_NO_FATAL_FAILURE(startInterrogated());
    ASSERT_NO_FATAL_FAILURE(saveOtherPacemakersLog());
    const QByteArray ownValues = restoringWrite();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the pacemaker in hand, interrogated, markers on.
        interrogate();
        ASSERT_TRUE(settled(inHand_.serial));
        if (!ecgState().MarkerOn) switchMarkerTelemetry();
        ASSERT_TRUE(pumpUntil([] { return ecgState().MarkerOn && !BusyWindow::isShown(); }, kSettleMs));
        boxes_->texts.clear();
        pacemaker_->requests.clear();

        w_->openThresholdWindow();
        auto* fthr = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
        ASSERT_NE(fthr, nullptr);
        fthr->thropamp->click();
        if (c.action == Action::OpenOtherLog)
            intrudeAt(c.at, 4, [this] { openOtherPacemakersLog(); });
        else if (c.action == Action::ChooseModel)
            intrudeAt(c.at, 4, [this] { chooseAnotherModel(); });
        fthr->thrstart->click();
        EXPECT_FALSE(intruder_) << "the action was not taken in the wait";
        intruder_ = nullptr;
        const int shownAfter = c.action == Action::OpenOtherLog  ? kOtherSerial
                               : c.action == Action::ChooseModel ? static_cast<int>(kNoSerial)
                                                                 : inHand_.serial;
        if (c.action == Action::None) {
            ASSERT_TRUE(settled(inHand_.serial));
            ASSERT_NE(loadedWindow(QStringLiteral("Fthr")), nullptr);
            qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")))->thrend->click();
        }
        EXPECT_TRUE(settled(shownAfter)) << "shown: " << appState().PacerSerial;
        EXPECT_EQ(loadedWindow(QStringLiteral("Fthr")), nullptr);

        EXPECT_EQ(hex(lastWrite()), hex(ownValues)) << "the restoring write";
        EXPECT_FALSE(boxAsked("Threshold Error"));
        EXPECT_FALSE(boxAsked("Initial values Programming Error"));
        if (HasFailure()) {
            for (const QString& t : boxes_->texts) fprintf(stderr, "box: %s\n", qPrintable(t));
            for (const auto& r : pacemaker_->requests) fprintf(stderr, "%6lld ms: %s\n", r.atMs, hex(r.bytes).c_str());
            return;
        }
    }
}

// An interrogation reads the pacemaker in hand after another programmer
// changed it; another pacemaker's log is opened while the read waits for
// its answer. The read's values are the ones kept for the pacemaker in hand
// and logged with "Interrogation OK"; the other log is shown afterwards.
TEST_F(PacemakerInHandGate, InterrogationKeepsWhatItReadWhenALogIsOpenedMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(startInterrogated());
    ASSERT_NO_FATAL_FAILURE(saveOtherPacemakersLog());
    const Bytes changed = pacemakerBytes(imageOneRateUp());
    ASSERT_NE(changed, inHand_.image);
    underTheWand(pacemaker(inHand_.serial, changed));
    const std::size_t entriesBefore = readLogFile(currentLogPath(kExtCmdLog), kCmdLogRecLen).records.size();

    intrudeAt(WaitPoint::ExchangeReply, 1, [this] { openOtherPacemakersLog(); });
    interrogate();
    EXPECT_FALSE(intruder_) << "the log was not opened in the wait";
    intruder_ = nullptr;
    ASSERT_TRUE(settled(kOtherSerial)) << "shown: " << appState().PacerSerial;

    ASSERT_TRUE(appState().PacemakerInHand);
    EXPECT_EQ(pacemakerBytes(pacemakerInHand().ParaImage), changed) << "kept for the pacemaker in hand";
    const auto records = readLogFile(withExtension(logFileBase(logRoot(), *logNameFor(kModel, inHand_.serial)),
                                                   kExtCmdLog),
                                     kCmdLogRecLen)
                             .records;
    ASSERT_GT(records.size(), entriesBefore);
    std::optional<CmdLogRec> read;
    for (std::size_t k = entriesBefore; k < records.size(); ++k) {
        const CmdLogRec rec = CmdLogRec::fromBytes(records[k]);
        if (rec.RecType == LogRecType::Interrogation) read = rec;
    }
    ASSERT_TRUE(read.has_value()) << "no interrogation entry";
    EXPECT_EQ(Bytes(read->Para.begin(), read->Para.begin() + static_cast<std::ptrdiff_t>(changed.size())), changed)
        << "the entry carries what was read";
}

// The report of the pacemaker in hand saved while the next patient's
// pacemaker comes under the wand: its interrogation, asked for by the
// interface while the save dialog is open, runs after the save. The sheet
// typed for the first patient is stored under the first pacemaker's serial,
// never under the next one's.
TEST_F(PacemakerInHandGate, ReportSavedBeforeTheNextPacemakersInterrogation) {
    struct Case {
        const char* what;
        const char* file;
        QAction* ReportWindow::*save;
        const char* patient;
    };
    const Case cases[] = {
        {"Save as PDF", "report.pdf", &ReportWindow::fprnpdf, "Ann Example"},
        {"Save as JPG", "report.jpg", &ReportWindow::fprnjpg, "Bea Jones"},
    };
    ASSERT_NO_FATAL_FAILURE(startInterrogated());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first patient's pacemaker under the wand, interrogated.
        underTheWand(inHand_);
        interrogate();
        ASSERT_TRUE(settled(inHand_.serial));
        QTemporaryDir out;
        w_->openPatientSheet();
        auto* report = qobject_cast<ReportWindow*>(loadedWindow(QStringLiteral("Fprin")));
        ASSERT_NE(report, nullptr);
        report->findChild<QLineEdit*>(QStringLiteral("pname"))->setText(QString::fromLatin1(c.patient));

        const QString chosen = out.filePath(QString::fromLatin1(c.file));
        userDialogs().saveFileName = [this, &chosen](const QString&, const QString&, const QString&) {
            underTheWand(pacemaker(kOtherSerial, {}));
            pacemaker_->sendEvent({0x06});
            // The interface's interrogate event has been read and handed on.
            EXPECT_TRUE(pumpUntil([] { return topWorkWaiting() > 0; }, kSettleMs));
            return chosen;
        };
        (report->*c.save)->trigger();
        userDialogs().saveFileName = dialogs_.saveFileName;
        EXPECT_TRUE(fs::exists(chosen.toStdString()));
        ASSERT_TRUE(settled(kOtherSerial)) << "shown: " << appState().PacerSerial;

        const report::PatientSheetLoad first = report::loadPatientSheet(logRoot(), kModel, inHand_.serial);
        ASSERT_EQ(first.status, report::PatientSheetLoad::Status::Read);
        EXPECT_EQ(first.sheet[report::PatientField::pname], c.patient);
        const report::PatientSheetLoad next = report::loadPatientSheet(logRoot(), kModel, kOtherSerial);
        if (next.status == report::PatientSheetLoad::Status::Read) {
            EXPECT_NE(next.sheet[report::PatientField::pname], c.patient);
        }
        if (QWidget* open = loadedWindow(QStringLiteral("Fprin"))) unloadWindow(open);
    }
}

}  // namespace
