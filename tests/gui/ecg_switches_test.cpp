// The ECG controls of the main window offscreen, without a wand: freeze, the
// settings frame, the sensitivity slider, the strip's size; ECG recording's
// refusals (a serial out of range, Cancel, markers on, a log that cannot be
// written); the log viewer opened from the log browser and its page printout.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPrinter>
#include <QSlider>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_file.h"
#include "ecg/ecg.h"
#include "ecg/ecg_log_record.h"
#include "ecg/ecg_log_viewer.h"
#include "ecg/ecg_log_viewing.h"
#include "fake_wand_port.h"
#include "message_double.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "platform/flat_button.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "program_state.h"
#include "shell/main_window.h"

namespace {

// Index of the ECG recording tool button, used both to trigger it and to read whether it is
// pressed. Its menu counterpart is the item "ecgrec", and the tests expect the two to agree.
constexpr int kRecordingButton = 15;

// Each test gets its own main window on a fake port. The dialogs that would wait for a user are
// replaced by callbacks: typeSerial() answers the input prompt, chooseFile() answers the file
// dialog, and boxes_ collects the text of message boxes so that a test can compare them.
class EcgSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        port_ = new fakewand::FakeWandPort;
        port_->streaming = false;
        w_ = std::make_unique<MainWindow>(port_);
        w_->setQuitOnExit(false);
        w_->resize(1280, 960);
        w_->show();
        // Copied by value before a test swaps any callback, so that TearDown can put the real
        // dialogs back.
        savedDialogs_ = userDialogs();
        // The start-up model's logs, as before any pacemaker was identified.
        appState().ModelCode = 25;
    }
    // The input callback from typeSerial() captures this fixture, so it has to be replaced before
    // the fixture goes away. The log viewer is closed before the window is destroyed because the
    // window is its parent widget.
    void TearDown() override {
        userDialogs().input = savedDialogs_.input;
        userDialogs().openFileName = savedDialogs_.openFileName;
        closeEcgLogViewer();
        w_.reset();
        MainWindow::setCodePrompt(nullptr);
        resetProgramState();
    }
    // Finds a control by its Qt object name at any depth below the window. The result is null when
    // the name is absent or the widget is not a T, so a mistyped name shows up as a null pointer
    // and not as a compile error.
    template <typename T = QWidget>
    T* control(const char* name) {
        return w_->findChild<T*>(QString::fromLatin1(name));
    }
    // Sets the answer to every later input prompt and restarts the prompt count. An empty optional
    // plays Cancel, while an empty string plays OK with nothing typed; the two are separate cases
    // below.
    void typeSerial(std::optional<QString> answer) {
        prompts_ = 0;
        userDialogs().input = [this, answer](const QString&, const QString&, const QString&) {
            ++prompts_;
            return answer;
        };
    }
    // Path of a serial's log for the current model, so the result changes with ModelCode. The name
    // lookup is dereferenced unchecked and needs a model that has a log name. The extension is
    // appended with += because / would make it a folder level; ".iex" is the command log and
    // ".mex" the ECG log.
    std::filesystem::path logOf(std::uint16_t serial, const char* ext) {
        std::filesystem::path p = logFileBase(logRoot(), *logNameFor(appState().ModelCode, serial));
        p += ext;
        return p;
    }
    // A saved ECG log of `n` records.
    std::filesystem::path savedLog(const char* name, int n) {
        const std::filesystem::path path = logRoot() / name;
        std::ofstream out(path, std::ios::binary);
        for (int k = 1; k <= n; ++k) {
            EcgLogRec r;
            // All samples of a record share one value, which cycles with the record number: record
            // 1 holds 91, record 29 holds 119 and record 30 is back at 90. The range 90 to 119
            // fits a byte.
            for (std::size_t s = 0; s < r.Samples.size(); ++s) r.Samples[s] = static_cast<std::uint8_t>(90 + k % 30);
            const auto b = toBytes(r);
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
        // The stream is closed as the function returns, so the caller gets a complete file.
        return path;
    }
    void chooseFile(const std::filesystem::path& path) {
        userDialogs().openFileName = [path](const QString&, const QString&, const QString&) {
            return QString::fromStdString(path.string());
        };
    }

    fakewand::FakeWandPort* port_ = nullptr;
    std::unique_ptr<MainWindow> w_;
    // The script is empty, so the Close setting decides how boxes are answered. As a member it
    // exists before SetUp creates the window and outlives TearDown.
    ScriptedMessages boxes_{std::vector<int>{}, 0, ScriptedMessages::AfterScript::Close};
    UserDialogs savedDialogs_;
    int prompts_ = 0;
};

TEST_F(EcgSwitches, FreezeSettingsSensitivityAndStripSize) {
    auto* freeze = control<FlatButton>("FREZ");
    ASSERT_NE(freeze, nullptr);
    freeze->click();
    EXPECT_TRUE(ecgState().EcgFrozen);
    // The frozen state is kept in EcgFrozen alone; the button itself does not stay down.
    EXPECT_FALSE(freeze->pressedState());
    freeze->click();
    EXPECT_FALSE(ecgState().EcgFrozen);

    auto* settings = control("Frecg");
    control<QAbstractButton>("ecgSet")->click();
    EXPECT_TRUE(settings->isVisible());
    control<QAbstractButton>("ecgExt")->click();
    EXPECT_FALSE(settings->isVisible());

    // At gain 1 each sensitivity step is 4: right lowers the beat threshold.
    control<QLabel>("Lgnval")->setText(QStringLiteral("1"));
    ecgState().EcgSens = 50;
    auto* sens = control<QSlider>("ecgSldr");
    // Three steps right take the threshold from 50 to 50 - 3 * 4 = 38. Going back to position 1
    // returns two steps, 38 + 2 * 4 = 46.
    sens->setValue(3);
    EXPECT_EQ(ecgState().EcgSens, 38);
    sens->setValue(1);
    EXPECT_EQ(ecgState().EcgSens, 46);

    // Large: over the panel's lower half; a second click puts it back.
    auto* picture = control("Picture1");
    auto* size = control<QAbstractButton>("ecgSize");
    const QWidget* panel = control("fpar");
    const QRect small = picture->geometry();
    size->click();
    EXPECT_TRUE(ecgState().EcgStripLarge);
    // lrint rounds an exact half to the even number, so a panel height of 301 gives 150 where
    // rounding up would give 151. Integer division would differ for other odd heights, such as
    // 303.
    EXPECT_EQ(picture->y(), panel->y() + std::lrint(panel->height() / 2.0));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap of 3
    // pixels. A strip at y 100 with height 50 has bottom 149, so the status bar must start at 153.
    EXPECT_EQ(picture->geometry().bottom() + 1 + 3, control("stbar")->y());
    EXPECT_EQ(size->y(), picture->y());
    size->click();
    EXPECT_FALSE(ecgState().EcgStripLarge);
    EXPECT_EQ(picture->y(), panel->y() + panel->height() + 3);
    EXPECT_EQ(picture->width(), small.width());
}

TEST_F(EcgSwitches, RecordingRefusalsLeaveItOffAndWriteNothing) {
    struct Case {
        const char* name;
        std::optional<QString> typed;
        bool markersOn;
        int prompts;
        QStringList boxes;
    };
    // Markers are checked before the serial number is asked for, so that case expects no prompt.
    // Cancel and an empty answer end silently; only a number above 65535, here 70000, brings up a
    // box.
    const Case cases[] = {
        {"cancel", std::nullopt, false, 1, {}},
        {"empty", QString(), false, 1, {}},
        {"out of range", QStringLiteral("C70000"), false, 1, {"Serial No. must be a whole number from 0 to 65535"}},
        {"markers on", QStringLiteral("C501"), true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        ecgState().MarkerOn = c.markersOn;
        const int serialBefore = appState().PacerSerial;
        typeSerial(c.typed);
        w_->toolButton(kRecordingButton)->trigger();
        EXPECT_EQ(prompts_, c.prompts);
        EXPECT_EQ(boxes_.texts, c.boxes);
        // The flag, the tool button and the menu item must all read off, because triggering a
        // checkable action could otherwise leave it looking switched on after a refusal.
        EXPECT_FALSE(ecgState().EcgRecOn);
        EXPECT_FALSE(w_->toolButtonPressed(kRecordingButton));
        EXPECT_FALSE(w_->menuItem(QStringLiteral("ecgrec"))->isChecked());
        EXPECT_EQ(appState().PacerSerial, serialBefore);
        EXPECT_FALSE(std::filesystem::exists(logOf(501, ".mex")));
    }
}

TEST_F(EcgSwitches, RecordingLogThatCannotBeOpenedIsReported) {
    // A folder where serial 777's command log should be.
    std::filesystem::create_directories(logOf(777, ".iex"));
    typeSerial(QStringLiteral("777"));
    const int serialBefore = appState().PacerSerial;
    w_->toolButton(kRecordingButton)->trigger();
    // Fatal on purpose, since the next check indexes the first text.
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_TRUE(boxes_.texts[0].startsWith(QStringLiteral("The log file could not be opened")))
        << boxes_.texts[0].toStdString();
    EXPECT_FALSE(ecgState().EcgRecOn);
    EXPECT_FALSE(w_->toolButtonPressed(kRecordingButton));
    EXPECT_EQ(appState().PacerSerial, serialBefore);
    // A failure on the command log must stop the start before the ECG log is created.
    EXPECT_FALSE(std::filesystem::exists(logOf(777, ".mex")));
}

TEST_F(EcgSwitches, RecordingWhoseEcgLogCannotBeOpenedNeverStarts) {
    // The command log of the serial can be written, its ECG log cannot be
    // opened: a folder stands where it should be (fails for root as well),
    // or the family folder takes no new files (only when not root).
    struct Case {
        const char* name;
        std::uint16_t serial;
        bool folderReadOnly;
        const char* reason;  // the system's words, named in the box
    };
    const Case cases[] = {
        {"folder in the ECG log's place", 778, false, "Is a directory"},
        {"family folder not writable", 779, true, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Root ignores permission bits, so the read-only folder would not refuse the new file.
        if (c.folderReadOnly && ::geteuid() == 0) continue;
        boxes_.clear();
        const std::filesystem::path log = logOf(c.serial, ".iex");
        const std::filesystem::path ecgLog = logOf(c.serial, ".mex");
        std::filesystem::create_directories(log.parent_path());
        // The command log has to exist before the folder becomes read-only. Folder permissions
        // govern creating entries, not writing to a file already there, so this log stays writable
        // and only the new ECG log fails.
        const LogWriteResult made = writeLogHeader(log, {25, 0, 0});
        ASSERT_TRUE(made.ok) << made.error;
        const std::filesystem::path family = log.parent_path();
        if (c.folderReadOnly) {
            std::filesystem::permissions(family,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
                                         std::filesystem::perm_options::replace);
        } else {
            std::filesystem::create_directories(ecgLog);
        }
        typeSerial(QString::number(c.serial));
        w_->toolButton(kRecordingButton)->trigger();
        // Restored straight after the press, before any fatal check can leave the test with a
        // folder that cannot be cleaned up.
        if (c.folderReadOnly) std::filesystem::permissions(family, std::filesystem::perms::owner_all);

        EXPECT_EQ(boxes_.texts, QStringList{QStringLiteral("The log file could not be opened: ") +
                                            QString::fromStdString(ecgLog.string()) + QStringLiteral(": ") +
                                            QString::fromLatin1(c.reason)});
        EXPECT_FALSE(ecgState().EcgRecOn);
        EXPECT_FALSE(w_->toolButtonPressed(kRecordingButton));
        EXPECT_FALSE(w_->menuItem(QStringLiteral("ecgrec"))->isChecked());
        // No "ECG Recording ON" in the log or the grid.
        const LogFileContents contents = readLogFile(log, logEntryLength(appState().ModelCode));
        ASSERT_TRUE(contents.ok);
        for (const auto& rec : contents.records) EXPECT_EQ(entryText(rec).find("ECG Recording"), std::string::npos);
        for (int row = 0; row < w_->list1->rowCount(); ++row)
            EXPECT_FALSE(w_->list1->item(row, 0)->text().contains(QStringLiteral("ECG Recording")));
        // A second press starts over with the serial number (it was never on,
        // so there is nothing to switch off and no "OFF" to log).
        typeSerial(std::nullopt);
        w_->toolButton(kRecordingButton)->trigger();
        EXPECT_EQ(prompts_, 1);
        EXPECT_FALSE(ecgState().EcgRecOn);
        // The box list was not cleared, so the single entry is still the one from the first press.
        EXPECT_EQ(boxes_.texts.size(), 1);
    }
}

TEST_F(EcgSwitches, ViewerOpensTheChosenLogReadOnlyAndCloses) {
    const auto ecg = savedLog("C321.mex", 120);
    chooseFile(ecg);
    openEcgLog();
    EcgLogViewer* viewer = shownEcgLogViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->recordCount(), 120);
    EXPECT_EQ(viewer->layout(), EcgLogLayout::Ecg);
    EXPECT_FALSE(ecgState().ThrLogView);
    EXPECT_EQ(viewer->parentWidget(), w_.get());

    // A second log replaces the first viewer.
    const auto thr = logRoot() / "C321.thx";
    {
        // The inner block closes the stream, so all 30 records are on disk before the viewer opens
        // the file.
        std::ofstream out(thr, std::ios::binary);
        const auto b = toBytes(ThrLogRec{});
        for (int k = 0; k < 30; ++k)
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // A QPointer turns null when its object is deleted, so the check below may ask about the old
    // viewer whether it was destroyed or only hidden.
    QPointer<EcgLogViewer> first(viewer);
    chooseFile(thr);
    openThresholdLog();
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    viewer = shownEcgLogViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->layout(), EcgLogLayout::Threshold);
    EXPECT_EQ(viewer->recordCount(), 30);
    EXPECT_TRUE(ecgState().ThrLogView);

    closeEcgLogViewer();
    EXPECT_EQ(shownEcgLogViewer(), nullptr);
    EXPECT_FALSE(ecgState().ThrLogView);
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join(" | ").toStdString();
    // Neither log was written to.
    EXPECT_EQ(std::filesystem::file_size(ecg), 120u * 45u);
}

TEST_F(EcgSwitches, ViewerOnALogThatCannotBeOpenedIsReported) {
    // A folder bearing a log's name cannot be read as a file, whichever user runs the test.
    const auto folder = logRoot() / "C1.mex";
    std::filesystem::create_directories(folder);
    chooseFile(folder);
    openEcgLog();
    EXPECT_EQ(shownEcgLogViewer(), nullptr);
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_FALSE(boxes_.texts[0].isEmpty());
}

TEST_F(EcgSwitches, PagePrintoutRangesFromTheViewer) {
    chooseFile(savedLog("C55.mex", 400));
    openEcgLog();
    EcgLogViewer* viewer = shownEcgLogViewer();
    ASSERT_NE(viewer, nullptr);
    struct Case {
        const char* typed;
        QStringList boxes;
        bool printed;
    };
    // "9-2" runs backwards. "1-300" is refused as out of range although the log holds 400 records,
    // so the entered numbers are times and not record numbers. An empty answer prints nothing and
    // shows no box.
    const Case cases[] = {
        {"", {}, false},
        {"9-2", {"Please check Entered Time"}, false},
        {"1-300", {"Please check Entered Time, Time is out of range"}, false},
        {"all", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes_.clear();
        const std::filesystem::path pdf = logRoot() / "printout.pdf";
        // The cases share one file name, so a leftover printout would count as a success for the
        // next case.
        std::filesystem::remove(pdf);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        const QString typed = QString::fromLatin1(c.typed);
        userDialogs().input = [typed](const QString& title, const QString&, const QString&) {
            // Any prompt with another title is answered as Cancel, so the page range can only
            // reach the prompt meant for it.
            return title == QLatin1String("Marker-Ecg Print") ? std::optional<QString>(typed) : std::nullopt;
        };
        printEcgLogOnPages(*viewer, printer);
        EXPECT_EQ(boxes_.texts, c.boxes);
        std::error_code ec;
        // On a missing file file_size() returns the largest unsigned value, which is above 0, so
        // the error code must be tested too. It is read after the call has set it, because &&
        // evaluates left to right.
        EXPECT_EQ(std::filesystem::file_size(pdf, ec) > 0 && !ec, c.printed);
    }
}

}  // namespace

namespace {

TEST_F(EcgSwitches, LiveLogsAreThePacemakersOwnAfterALogWasChosen) {
    AppState& s = appState();
    // The serial is split into two bytes: 1 * 256 + 245 = 501, the number used for the expected
    // path.
    s.PacerSerHi = 1;
    s.PacerSerLo = 245;
    const std::filesystem::path own = logFileBase(logRoot(), *logNameFor(25, 501));
    EXPECT_EQ(ecgLogBasePath(), own);

    // The log browser chose another pacemaker's log: live records still go
    // to the pacemaker on the wand.
    chooseFile(savedLog("C321.mex", 10));
    openEcgLog();
    // Without a chosen log the comparison after it would prove nothing.
    ASSERT_TRUE(commandLog().LogFileChosen);
    EXPECT_EQ(ecgLogBasePath(), own);
    // Switches recording on directly, without the button's prompt and log checks. The chosen log
    // must then keep its 10 records of 45 bytes, 450 in total.
    ecgState().EcgRecOn = true;
    if (EcgStrip* strip = ecgState().strip) strip->startEcgLogCounter();
    EXPECT_EQ(std::filesystem::file_size(logRoot() / "C321.mex"), 10u * 45u);
}

}  // namespace
