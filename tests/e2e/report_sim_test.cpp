// The report window against the wand simulator: opened from the main window
// after an interrogation, the patient data typed into it printed on the
// interface's thermal printer and stored in the pacemaker's patient sheet
// (read back when the window opens again), and the report saved as a PDF
// document and a JPEG picture that other tools open.
#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "../gui/own_log_root.h"
#include "../gui/program_state.h"
#include "commands/commands.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "platform/bounded_wait.h"
#include "platform/log_folders.h"
#include "../gui/event_pump.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "reports/patient_sheet_file.h"
#include "reports/report_printing.h"
#include "reports/report_window.h"
#include "reports/reports.h"
#include "shell/busy_window.h"
#include "shell/wiring.h"
#include "window_on_sim.h"

namespace {

namespace fs = std::filesystem;

// Runs a tool on a file; its standard output, or nothing when it failed.
std::optional<QString> runTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

class ReportOnSim : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        setReportFontsFolder(PACER_FONTS_DIR);
        saved_ = userDialogs();
    }
    void TearDown() override {
        if (QWidget* w = loadedWindow(QStringLiteral("Fprin"))) unloadWindow(w);
        BusyWindow::unload();
        on_.reset();
        sim_.reset();
        userDialogs() = saved_;
        wireProgram();
        resetProgramState();
    }

    // The simulator playing `model`, the window on it, and an interrogation.
    void startInterrogated(int model, int serial) {
        sim_ = std::make_unique<WandSimProcess>(QStringList{QStringLiteral("--model"), QString::number(model),
                                                            QStringLiteral("--serial"), QString::number(serial)});
        ASSERT_TRUE(sim_->started());
        on_ = std::make_unique<WindowOnSim>();
        ASSERT_TRUE(on_->start(*sim_));
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, 8000));
        interrogate();
        ASSERT_TRUE(pumpUntil([model] { return appState().ModelCode == model; }, 8000)) << appState().ModelCode;
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, 8000));
    }

    ReportWindow* openReport() {
        on_->window->openPatientSheet();
        return qobject_cast<ReportWindow*>(loadedWindow(QStringLiteral("Fprin")));
    }

    static void type(ReportWindow* w, const char* box, const QString& text) {
        auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(box));
        ASSERT_NE(edit, nullptr) << box;
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    int jobsPrinted() { return static_cast<int>(sim_->ask({{"cmd", "printer"}}).value("jobs").toArray().size()); }
    static QString boxText(ReportWindow* w, const char* box) {
        auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(box));
        return edit ? edit->text() : QString();
    }

    UserDialogs saved_;
    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<WindowOnSim> on_;
};

TEST_F(ReportOnSim, PrintsOnTheThermalPrinterAndKeepsThePatientSheet) {
    startInterrogated(12, 4321);
    ReportWindow* w = openReport();
    ASSERT_NE(w, nullptr);
    type(w, "pname", QStringLiteral("Ann Smith"));
    type(w, "drname", QStringLiteral("Dr Who"));
    type(w, "hname", QStringLiteral("General"));
    type(w, "ldsrno", QStringLiteral("AB123"));

    // "1": the interface's thermal printer.
    userDialogs().input = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("1"));
    };
    w->fprnprint->trigger();
    // Every group that goes out is one text frame, in order.
    std::vector<std::string> sent;
    for (const auto& g : report::thermalReportGroups(w->sheet()))
        if (g.send) sent.push_back(g.text);
    // The end frame gets no answer: the simulator closes the job when it reads it.
    QJsonArray jobs;
    pumpUntil(
        [&] {
            jobs = sim_->ask({{"cmd", "printer"}}).value("jobs").toArray();
            return !jobs.isEmpty();
        },
        3000);
    ASSERT_EQ(jobs.size(), 1) << on_->boxes.join('|').toStdString();
    const QJsonArray lines = jobs.at(0).toArray();
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(sent.size()));
    QString printed;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::string& text = sent[static_cast<std::size_t>(i)];
        const QString line = lines.at(i).toObject().value("text").toString();
        EXPECT_EQ(line, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))) << "frame " << i;
        printed += line;
    }
    for (const char* typed : {"Ann Smith", "Dr Who", "General"})
        EXPECT_TRUE(printed.contains(QString::fromLatin1(typed))) << typed;
    // The thermal path leaves the window open; no box came up.
    EXPECT_TRUE(isWindowLoaded(QStringLiteral("Fprin")));
    EXPECT_TRUE(on_->boxes.isEmpty()) << on_->boxes.join('|').toStdString();

    // Save, close, open again: the sheet is read back from the pacemaker's file.
    w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    unloadWindow(w);
    ASSERT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fprin")); }, 2000));
    w = openReport();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(boxText(w, "pname"), QStringLiteral("Ann Smith"));
    EXPECT_EQ(boxText(w, "drname"), QStringLiteral("Dr Who"));
    EXPECT_EQ(boxText(w, "hname"), QStringLiteral("General"));
    EXPECT_EQ(boxText(w, "ldsrno"), QStringLiteral("AB123"));
    EXPECT_EQ(patientNameFromSheet().value_or(QString()), QStringLiteral("Ann Smith"));

    const QByteArray shots = qgetenv("REPORT_WINDOW_SHOTS");
    if (!shots.isEmpty()) w->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/report_12_e2e.png"));

    // "2": the page printer prints the sheet as it stands and closes the window.
    QTemporaryDir out;
    const QString page = out.filePath(QStringLiteral("page.pdf"));
    userDialogs().input = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("2"));
    };
    userDialogs().printPage = [&page](const std::function<bool(QPagedPaintDevice&)>& paint) {
        QPdfWriter writer(page);
        return paint(writer);
    };
    w->fprnprint->trigger();
    EXPECT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fprin")); }, 2000));
    const QString text = runTool(QStringLiteral("pdftotext"), {page, QStringLiteral("-")}).value_or(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("Ann Smith"))) << text.toStdString();
    EXPECT_EQ(jobsPrinted(), 1);  // nothing more on the thermal printer
}

TEST_F(ReportOnSim, SavesThePdfReportAndTheJpegPicture) {
    QTemporaryDir out;
    QTemporaryDir temp;  // the report's private picture folder goes here
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    startInterrogated(28, 23807);
    ReportWindow* w = openReport();
    ASSERT_NE(w, nullptr);
    type(w, "pname", QStringLiteral("Bea Jones"));

    QString chosen = out.filePath(QStringLiteral("report.pdf"));
    userDialogs().saveFileName = [&chosen](const QString&, const QString&, const QString&) { return chosen; };
    w->fprnpdf->trigger();
    ASSERT_TRUE(fs::exists(chosen.toStdString()));
    EXPECT_TRUE(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), chosen}).has_value());
    const QString text = runTool(QStringLiteral("pdftotext"), {chosen, QStringLiteral("-")}).value_or(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("Patient Information Summary"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Bea Jones"))) << text.toStdString();
    EXPECT_TRUE(sessionSaved());

    // The JPEG picture; a second save under the same name takes a free one.
    chosen = out.filePath(QStringLiteral("report.jpg"));
    w->fprnjpg->trigger();
    w->fprnjpg->trigger();
    for (const char* name : {"report.jpg", "report_1.jpg"}) {
        const QString path = out.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(fs::exists(path.toStdString())) << name;
        EXPECT_TRUE(
            runTool(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), out.filePath(QStringLiteral("x.ppm")), path})
                .has_value())
            << name;
    }
    EXPECT_TRUE(on_->boxes.isEmpty()) << on_->boxes.join('|').toStdString();
    // No picture or folder of the report is left behind.
    EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("pacer-report-*")}, QDir::AllEntries).isEmpty());
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

TEST_F(ReportOnSim, ACancelledOrFailedSaveDoesNotCountAsSaved) {
    QTemporaryDir out;
    startInterrogated(12, 4321);
    ReportWindow* w = openReport();
    ASSERT_NE(w, nullptr);
    QString chosen;  // cancelled
    userDialogs().saveFileName = [&chosen](const QString&, const QString&, const QString&) { return chosen; };
    w->fprnpdf->trigger();
    w->fprnjpg->trigger();
    EXPECT_FALSE(sessionSaved());
    EXPECT_TRUE(on_->boxes.isEmpty());

    // A folder that does not exist: both exports fail, say so, and nothing counts as saved.
    for (const char* name : {"missing/report.pdf", "missing/report.jpg"}) {
        chosen = out.filePath(QString::fromLatin1(name));
        on_->boxes.clear();
        (chosen.endsWith(QStringLiteral(".pdf")) ? w->fprnpdf : w->fprnjpg)->trigger();
        EXPECT_FALSE(sessionSaved()) << name;
        ASSERT_FALSE(on_->boxes.isEmpty()) << name;
        EXPECT_TRUE(on_->boxes.join('|').contains(QStringLiteral("could not be written"))) << name;
        EXPECT_TRUE(isWindowLoaded(QStringLiteral("Fprin")));
    }
    EXPECT_FALSE(BusyWindow::isShown());
    EXPECT_FALSE(fs::exists(out.filePath(QStringLiteral("missing")).toStdString()));
}

// A log root that an earlier version left open to all (the root 0777, its
// family folders 0755), as a clinician's machine meets it: at start-up the
// folders become their owner's alone, without a word, and what the program
// then writes there of the pacemaker (its command log, the ECG log recorded
// with markers on, the report and the picture saved under their default
// names, and the patient sheet saved with them) is its owner's alone.
TEST_F(ReportOnSim, PatientDataInALogRootLeftOpenBecomesTheOwnersAlone) {
    constexpr int kMarkerButton = 5;
    OwnLogRoot own(QStringLiteral("LogFiles"));
    const fs::path root = own.path();
    ASSERT_TRUE(createLogFolders(root));
    fs::permissions(root, static_cast<fs::perms>(0777), fs::perm_options::replace);
    for (auto family : kFamilyFolders)
        fs::permissions(root / family, static_cast<fs::perms>(0755), fs::perm_options::replace);
    const mode_t mask = ::umask(022);
    startInterrogated(28, 23807);

    const fs::path pdf = report::defaultReportName(root, 28, 23807, ".PDF");
    const auto withExt = [&pdf](const char* ext) { return fs::path(pdf).replace_extension(ext); };
    on_->window->toolButton(kMarkerButton)->trigger();
    EXPECT_TRUE(
        pumpUntil([&] { return fs::exists(withExt(".mex")) && fs::file_size(withExt(".mex")) >= 5 * 45; }, 8000));
    ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, 8000));
    on_->window->toolButton(kMarkerButton)->trigger();

    ReportWindow* w = openReport();
    ASSERT_NE(w, nullptr);
    type(w, "pname", QStringLiteral("Bea Jones"));
    userDialogs().saveFileName = [](const QString&, const QString& suggested, const QString&) { return suggested; };
    w->fprnpdf->trigger();
    w->fprnjpg->trigger();
    ::umask(mask);

    EXPECT_TRUE(on_->boxes.isEmpty()) << on_->boxes.join('|').toStdString();
    const auto modeOf = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
    EXPECT_EQ(modeOf(root), 0700u);
    for (auto family : kFamilyFolders) EXPECT_EQ(modeOf(root / family), 0700u) << family;
    const auto sheet = report::patientSheetPath(root, 28, 23807);
    ASSERT_TRUE(sheet);
    for (const fs::path& file : {withExt(".iex"), withExt(".mex"), pdf, withExt(".jpg"), *sheet}) {
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(modeOf(file), 0600u) << file;
    }
}

}  // namespace
