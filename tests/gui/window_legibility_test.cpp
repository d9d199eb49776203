// Every window a clinician opens, on one model of each family, laid out for
// three screens: the main window, the ECG settings frame, every picker and
// options dialog the panel opens, the log listing, the ECG log viewer, the
// threshold, longevity, clock, implant data and temporary programming
// windows, both statistics windows (every tab, after readings that fill the
// grids, and after a read of the largest counts the fields hold) with the
// texts their graphs draw and the grids that show every column side by side, the texts the log viewer's strip
// draws for an ECG log and a threshold log, and the report window. Each is
// run through the same audit: no shown control on a shown neighbour, every
// caption and grid cell whole in its own font, nothing out of its window,
// the window within the screen, no two texts of a picture over each other.
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "cmdlog/cmdlog.h"
#include "dialogs/dialogs.h"
#include "ecg/ecg.h"
#include "ecg/ecg_log_record.h"
#include "ecg/ecg_log_viewer.h"
#include "ecg/record_file.h"
#include "editing/editing.h"
#include "message_double.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "platform/flat_button.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "reports/reports.h"
#include "screen_window_fixture.h"
#include "statistics_gui_support.h"
#include "services/services.h"
#include "statistics/newer_statistics_window.h"
#include "statistics/older_statistics.h"
#include "statistics/stat_graph_view.h"
#include "statistics/statistics.h"
#include "statistics/statistics_window.h"
#include "threshold/threshold.h"
#include "window_audit.h"

namespace {

constexpr QSize kScreens[] = {{1024, 768}, {1280, 1024}, {1920, 1080}};
// One model of each family: older single-chamber, older dual-chamber (with
// its LV channel), dual-chamber rate-responsive, single-chamber
// rate-responsive, and the newer family's bi-ventricular model.
constexpr std::int16_t kFamilyModels[] = {9, 6, 24, 25, 21};

// The windows shown now, the main window left out.
std::set<QWidget*> shownWindows() {
    std::set<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != mainWindow()) out.insert(w);
    return out;
}

// The cases of the table below drive the fixture from outside, so all of it is public.
class WindowLegibility : public ScreenWindowFixture {
public:
    void SetUp() override {
        ScreenWindowFixture::SetUp();
        // Every box a window asks while it opens is answered with its first button.
        boxes_ = std::make_unique<ScriptedMessages>(std::initializer_list<int>{1});
    }
    void TearDown() override {
        closeOthers();
        boxes_.reset();
        ScreenWindowFixture::TearDown();
    }
    void layOut(QSize screen) {
        screen_ = screen;
        ScreenWindowFixture::layOut(screen);
    }
    // The model's set in a dual-chamber mode where it has one, bi-ventricular
    // pacing on, so that every lead shows.
    void showModel(std::int16_t model) {
        ScreenWindowFixture::showModel(model, [](ParamSet& p) {
            if (!isNewerFamily(appState().ModelCode)) return;
            p.lmo = 8;  // DDD
            p.lbiv = kTrue;
        });
    }

    // Runs `open` and returns the window it showed (the first new one).
    QWidget* opened(const std::function<void()>& open) {
        const std::set<QWidget*> before = shownWindows();
        open();
        QApplication::processEvents();
        for (QWidget* w : shownWindows())
            if (!before.count(w)) return w;
        return nullptr;
    }

    void closeOthers() {
        closePicker();
        closeEcgLogViewer();
        for (QWidget* w : shownWindows()) {
            w->close();
            if (w->isVisible()) unloadWindow(w);
        }
        QApplication::processEvents();
    }

    // The faults of `window` as shown on this screen, each line led by `what`.
    void audit(const QString& what, QWidget* window, const audit::Design& design = {}) {
        if (!window) {
            faults_ << what + QStringLiteral(": did not open");
            return;
        }
        for (const QString& f : audit::windowFaults(window, screen_, design))
            faults_ << what + QStringLiteral(": ") + f;
    }
    void auditControls(const QString& what, QWidget* frame, const audit::Design& design = {}) {
        QStringList f;
        audit::controlFaults(frame, f, design);
        for (const QString& line : f) faults_ << what + QStringLiteral(": ") + line;
    }
    void auditPicture(const QString& what, QWidget* picture) {
        for (const QString& f : audit::pictureFaults(picture)) faults_ << what + QStringLiteral(": ") + f;
    }

    std::unique_ptr<ScriptedMessages> boxes_;
    QSize screen_;
    QStringList faults_;
};

// ---- Readings that fill every grid and graph of the statistics windows.

statistics::OlderCounters olderReading(int k) {
    statistics::OlderCounters c;
    const std::int64_t values[] = {1200, 14, 7, 3, 950, 1830, 2410, 380, 95};
    for (int i = 1; i <= 9; ++i) c.set(i, values[i - 1] * (k + 1));
    return c;
}

std::vector<statistics::StatPageData> newerReadings() {
    using namespace statistics;
    std::vector<StatPageData> out;
    StatPageData rate;
    rate.recordType = 61;
    rate.rate.AP = {10, 20, 30, 40, 0};
    rate.rate.AS = {5, 0, 0, 0, 100};
    rate.rate.VP = {0, 50, 0, 0, 0};
    rate.rate.VS = {25, 0, 0, 0, 25};
    out.push_back(rate);
    StatPageData av;
    av.recordType = 62;
    av.av = {1, 2, 3, 4};
    out.push_back(av);
    // Neighbouring leads LOW in the same month, a HIGH, and values in range.
    StatPageData lead;
    lead.recordType = 63;
    lead.lead.Mon = {1, 2, 3, 4, 5, 6};
    lead.lead.Yr = {26, 26, 26, 26, 26, 26};
    lead.lead.A = {0, 0, 520, 1600, 700, 880};
    lead.lead.V = {0, 0, 0, 560, 0, 1200};
    lead.lead.LV = {0, 0, 0, 0, 610, 240};
    out.push_back(lead);
    for (std::uint8_t type : {std::uint8_t{64}, std::uint8_t{65}}) {
        StatPageData e;
        e.recordType = type;
        for (std::size_t i = 0; i < 3; ++i) {
            e.episodes.StDay[i] = static_cast<std::uint8_t>(5 + i);
            e.episodes.StMon[i] = 3;
            e.episodes.StYr[i] = 26;
            e.episodes.StHr[i] = 10;
            e.episodes.StMin[i] = 7;
            e.episodes.EndDay[i] = static_cast<std::uint8_t>(6 + i);
            e.episodes.EndMon[i] = 3;
            e.episodes.EndYr[i] = 26;
            e.episodes.EndHr[i] = 23;
            e.episodes.EndMin[i] = 59;
        }
        out.push_back(e);
    }
    StatPageData other;
    other.recordType = 66;
    other.other = {258, 5, 7, 256, 16777215};
    out.push_back(other);
    return out;
}

// ---- Saved logs for the ECG log viewer, record by record as the strip
// writes them: events at their columns, intervals left-aligned in their
// fields, the value under test beside each event of a threshold log.

// One logged event: when it came, in pixel columns from the log's start
// (eleven to a record, 100 ms), its codes and texts.
struct LoggedEvent {
    int at;
    std::uint8_t aEvent;  // atrial code, 0 for none
    std::uint8_t vEvent;  // ventricular code, 0 for none
    int lvSteps;          // the A-LV delay of a bi-ventricular event, in the position byte's steps
    std::string text;     // the interval in ms, or "STAR" in place of the first event of a test's step
    std::string value;    // the value under test
};

constexpr int kLoggedRecords = 150;
constexpr int kAvDelayMs = 120;

int columnsOf(int ms) { return ms * kPixelsPerRecord / 100; }

// An ECG log of a dual-chamber rhythm: beats from 1000 ms down to 300 ms
// apart (three records, the closest the viewer's texts are laid out for),
// each with its atrial event, paced, sensed or both, and the ventricular one
// 120 ms later, among them bi-ventricular beats with the left ventricle
// first, second or alone at several A-LV delays.
std::vector<LoggedEvent> loggedRhythm() {
    constexpr int kGaps[] = {1000, 850, 700, 600, 500, 400, 300, 300, 300, 300, 800, 650};
    constexpr std::uint8_t kAtrial[] = {3, 1, 6, 3, 1};
    constexpr std::uint8_t kVentricular[] = {4, 2, 6, 0x84, 0xC4, 0xA4, 0xE4, 4};
    constexpr int kLvSteps[] = {0, 2, 4, 7};
    std::vector<LoggedEvent> out;
    int at = 5;
    for (std::size_t beat = 0; columnsOf(at) < kLoggedRecords * kPixelsPerRecord; ++beat) {
        const int gap = kGaps[beat % std::size(kGaps)];
        const std::string interval = std::to_string(gap);
        // Both ventricles paced only at the slower rates.
        std::uint8_t v = kVentricular[beat % std::size(kVentricular)];
        if (gap < 500 && (v & 0x80)) v = 4;
        out.push_back({columnsOf(at), kAtrial[beat % std::size(kAtrial)], 0, 0, interval, {}});
        out.push_back({columnsOf(at + kAvDelayMs), 0, v, kLvSteps[beat % std::size(kLvSteps)], interval, {}});
        at += gap;
    }
    return out;
}

// A threshold log of an atrial, a ventricular and a left-ventricular test:
// steps of three paced events from 1000 ms down to 300 ms apart, each step
// started by a "STAR" in place of its first event, tested at a value as
// the panel captions it (up to the six characters the log keeps).
std::vector<LoggedEvent> loggedThresholdTest() {
    const struct {
        std::uint8_t aEvent, vEvent;
        const char* values[4];
    } tests[] = {{3, 0, {"3.5 V", "3.0 V", "2.5 V", "2.0 V"}},
                 {0, 4, {"0.4 ms", "0.3 ms", "0.25ms", "0.22ms"}},
                 {0, 0x84, {"3.5 V", "2.5 V", "1.5 V", "1.0 V"}}};
    constexpr int kStepGaps[] = {1000, 600, 400, 300};
    std::vector<LoggedEvent> out;
    int at = 5;
    for (const auto& test : tests)
        for (std::size_t step = 0; step < std::size(kStepGaps); ++step)
            for (int k = 0; k < 4; ++k) {
                const std::string interval = k == 0 ? std::string("STAR") : std::to_string(kStepGaps[step]);
                out.push_back({columnsOf(at), test.aEvent, test.vEvent, 0, interval, test.values[step]});
                at += kStepGaps[step];
            }
    return out;
}

// Writes `events` as a log of `layout` over a gentle wave, record by record
// as the strip puts them.
void writeStripLog(const std::filesystem::path& path, EcgLogLayout layout, const std::vector<LoggedEvent>& events) {
    std::vector<ThrLogRec> records(static_cast<std::size_t>(events.back().at / kPixelsPerRecord + 2));
    for (std::size_t k = 0; k < records.size(); ++k)
        for (std::size_t s = 0; s < records[k].Ecg.Samples.size(); ++s)
            records[k].Ecg.Samples[s] = static_cast<std::uint8_t>(100 + (k * 7 + s) % 40);
    for (const LoggedEvent& e : events) {
        ThrLogRec& r = records[static_cast<std::size_t>(e.at / kPixelsPerRecord)];
        const auto column = static_cast<std::uint8_t>(e.at % kPixelsPerRecord);
        // A step's start stands in the place of its event, which gets no marker.
        const bool start = e.text == "STAR";
        if (e.aEvent) {
            if (!start) {
                r.Ecg.AEvent = e.aEvent;
                r.Ecg.APos = column;
            }
            setTextField(r.Ecg.TxtA, e.text);
        }
        if (e.vEvent) {
            if (!start) {
                r.Ecg.VEvent = e.vEvent;
                r.Ecg.VPos = static_cast<std::uint8_t>(e.lvSteps << 4 | column);
            }
            setTextField(r.Ecg.TxtV, e.text);
        }
        setTextField(r.ThrVal, e.value);
    }
    std::filesystem::remove(path);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const auto number = static_cast<std::int64_t>(k + 1);
        if (layout == EcgLogLayout::Threshold)
            putRecord(path, number, toBytes(records[k]));
        else
            putRecord(path, number, toBytes(records[k].Ecg));
    }
}

// The texts a log viewer's strip drew, each on its white ground.
audit::DrawnPicture stripTexts(const EcgLogViewer& viewer) {
    audit::DrawnPicture out;
    const int ascent = QFontMetrics(viewer.textFont()).ascent();
    for (const LogStripTextPlace& t : viewer.drawnTexts()) {
        if (t.text.trimmed().isEmpty()) continue;
        audit::DrawnText drawn = audit::drawnText(viewer.textFont(), QPointF(t.box.x(), t.box.y() + ascent), t.text);
        drawn.ground = t.box;
        out.texts.push_back(drawn);
    }
    return out;
}

// The log viewer as the log browser opens it on a log of `events`, and the
// texts its strip draws at scroll positions half a window apart from the
// log's start to its end.
void auditEcgLogViewer(WindowLegibility& t, const QString& what, EcgLogLayout layout,
                       const std::vector<LoggedEvent>& events, const audit::PictureDesign& design) {
    const bool threshold = layout == EcgLogLayout::Threshold;
    const std::filesystem::path log = logRoot() / (threshold ? "audit.thx" : "audit.mex");
    writeStripLog(log, layout, events);
    commandLog().LogFilePath = QString::fromStdString(log.string());
    auto* viewer = qobject_cast<EcgLogViewer*>(t.opened([threshold] { showEcgLogViewer(threshold); }));
    t.audit(what, viewer);
    if (!viewer) return;
    auto* scroll = viewer->findChild<QScrollBar*>(QStringLiteral("HScroll1"));
    const QWidget* picture = viewer->findChild<QWidget*>(QStringLiteral("ecglog"));
    if (!scroll->isVisibleTo(viewer)) t.faults_ << what + QStringLiteral(": the log fills no more than a window");
    const int step = std::max(1, viewer->geometry().W / 2);
    for (int at = 0;; at = std::min(at + step, scroll->maximum())) {
        scroll->setValue(at);
        const RecordWindow shown = viewer->shownRecords();
        const QString where = what + QStringLiteral(", records %1 to %2").arg(shown.first).arg(shown.last);
        if (viewer->drawnTexts().empty()) t.faults_ << where + QStringLiteral(": no texts drawn");
        for (const QString& f :
             audit::pictureFaults(audit::nameOf(picture), QSizeF(picture->size()), stripTexts(*viewer), design))
            t.faults_ << where + QStringLiteral(": ") + f;
        if (at == scroll->maximum()) break;
    }
}

// A command log of the pacemaker in use with entries of several lengths, in
// the layout of its family.
void writeCommandLog(const std::filesystem::path& path, std::int16_t model) {
    const bool newer = isNewerFamily(model);
    const auto head = CmdLogHeader{static_cast<std::uint8_t>(model), 0x10, 0x20}.bytes();
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    bytes.resize(newer ? kCmdLogRecNLen : kCmdLogRecLen, 0);
    for (const char* text : {"Interrogation OK\r13/12/26-9:52:36", "Programming OK\r13/12/26-9:55:2",
                             "Temporary Programming Started\r13/12/26-10:4:15", "Lead Impedance OK"}) {
        auto add = [&](auto rec) {
            storeTextField(rec.Text, scrambleText(text));
            rec.RecType = 1;
            const auto b = rec.bytes();
            bytes.insert(bytes.end(), b.begin(), b.end());
        };
        if (newer)
            add(CmdLogRecN{});
        else
            add(CmdLogRec{});
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(WindowLegibility, EveryWindowOfEveryFamilyIsWholeOnEveryScreen) {
    struct WindowCase {
        const char* name;
        std::function<void(WindowLegibility&)> run;
    };
    const WindowCase cases[] = {
        {"main window",
         [](WindowLegibility& t) {
             // By design: the strip's size button lies over the strip's end
             // and the edge of the marker legend beside it; the legend's
             // ticks stand on its baseline and reach their labels; the
             // freeze button stands beside the legend's title.
             t.auditControls(QStringLiteral("main window"), t.w_->client,
                             {{{QStringLiteral("ecgSize"), QStringLiteral("Picture1")},
                               {QStringLiteral("ecgSize"), QStringLiteral("frmMrk")},
                               {QStringLiteral("Line5"), QStringLiteral("Line2")},
                               {QStringLiteral("Line5"), QStringLiteral("Line4")},
                               {QStringLiteral("Line5"), QStringLiteral("Line6")},
                               {QStringLiteral("Line5"), QStringLiteral("Line8")},
                               {QStringLiteral("Label5"), QStringLiteral("Line2")},
                               {QStringLiteral("Label12"), QStringLiteral("Line8")},
                               {QStringLiteral("FREZ"), QStringLiteral("frmMrk")}}});
         }},
        {"ECG settings frame",
         [](WindowLegibility& t) {
             QTest::mouseClick(t.w_->flat(QStringLiteral("ecgSet")), Qt::LeftButton);
             QWidget* frame = t.w_->control(QStringLiteral("Frecg"));
             // Its close button stands beside its title.
             t.auditControls(QStringLiteral("Frecg"), frame, {{{QStringLiteral("ecgExt"), QStringLiteral("Frecg")}}});
             if (!t.w_->client->rect().contains(frame->geometry()))
                 t.faults_ << QStringLiteral("Frecg %1,%2 %3x%4 cut by the edge of the window %5x%6")
                                  .arg(frame->x())
                                  .arg(frame->y())
                                  .arg(frame->width())
                                  .arg(frame->height())
                                  .arg(t.w_->client->width())
                                  .arg(t.w_->client->height());
             frame->hide();
         }},
        {"pickers and options dialogs",
         [](WindowLegibility& t) {
             // Every value button the model's panel shows opens its picker.
             for (FlatButton* b : t.w_->fpar->findChildren<FlatButton*>()) {
                 if (!b->isVisibleTo(t.w_.get()) || !b->isEnabled()) continue;
                 QWidget* picker = t.opened([b] { QTest::mouseClick(b, Qt::LeftButton); });
                 // A picker's size leaves the buttons it does not offer outside it.
                 if (picker)
                     t.audit(b->objectName() + QStringLiteral(" opens ") + audit::nameOf(picker) +
                                 QStringLiteral(" \"") + picker->windowTitle() + QStringLiteral("\""),
                             picker, {{}, true});
                 t.closeOthers();
             }
         }},
        {"threshold window",
         [](WindowLegibility& t) {
             t.audit(QStringLiteral("Fthr"), t.opened([&t] { showThresholdWindow(t.w_.get()); }));
         }},
        {"longevity window",
         [](WindowLegibility& t) { t.audit(QStringLiteral("Flong"), t.opened([&t] { showLongevity(t.w_.get()); })); }},
        {"clock window",
         [](WindowLegibility& t) {
             t.audit(QStringLiteral("frmDTTM"), t.opened([&t] { showPacemakerClock(t.w_.get()); }));
         }},
        {"implant data window",
         [](WindowLegibility& t) {
             t.audit(QStringLiteral("frmPinfo"), t.opened([&t] { showImplantData(t.w_.get()); }));
         }},
        {"temporary programming window",
         [](WindowLegibility& t) {
             t.audit(QStringLiteral("tfrm"), t.opened([&t] { showTemporaryProgramming(t.w_.get()); }));
         }},
        {"report window",
         [](WindowLegibility& t) {
             t.audit(QStringLiteral("report"), t.opened([&t] { showPatientSheet(t.w_.get()); }));
         }},
        {"ECG log viewer, ECG log",
         [](WindowLegibility& t) {
             // By design: the strip's texts start 11 pixels left of their
             // marker and are drawn at full length, so those of the records
             // at a window's ends run past its sides (at the log's first and
             // last records for good: there is nothing beyond to scroll
             // to); a record with both atrial events writes "AP" over "AS".
             auditEcgLogViewer(t, QStringLiteral("ECG log viewer, ECG log"), EcgLogLayout::Ecg, loggedRhythm(),
                               {.stripRunsPastSides = true, .closeTexts = {{QStringLiteral("^A[SP]$"), 0}}});
         }},
        {"ECG log viewer, threshold log",
         [](WindowLegibility& t) {
             // By design, besides the strip's sides: a threshold label is
             // "VP-" (or AS-, AP-, VS-, LV-) and the six characters of the
             // value under test, 45 pixels at 5 a character, wider than the
             // 33 pixels between events three records apart, so such labels
             // run into each other; from four records (44 pixels) on they
             // stand clear.
             auditEcgLogViewer(
                 t, QStringLiteral("ECG log viewer, threshold log"), EcgLogLayout::Threshold, loggedThresholdTest(),
                 {.stripRunsPastSides = true, .closeTexts = {{QStringLiteral("^(AS|AP|VS|VP|LV)-"), 33}}});
         }},
        {"command-log browser",
         [](WindowLegibility& t) {
             // A log chosen in the browser lists its entries in the main window's grid.
             const std::int16_t model = appState().ModelCode;
             const std::filesystem::path log = logRoot() / "audit.iex";
             writeCommandLog(log, model);
             const auto choose = userDialogs().openFileName;
             userDialogs().openFileName = [log](const QString&, const QString&, const QString&) {
                 return QString::fromStdString(log.string());
             };
             openCommandLog();
             userDialogs().openFileName = choose;
             if (t.w_->list1->rowCount() == 0) t.faults_ << QStringLiteral("command-log browser: nothing listed");
             QStringList f;
             audit::checkGrid(t.w_->list1, f);
             for (const QString& line : f) t.faults_ << QStringLiteral("command-log browser: ") + line;
             t.showModel(model);
         }},
        {"statistics window",
         [](WindowLegibility& t) {
             const bool newer = isNewerFamily(appState().ModelCode);
             QWidget* w = t.opened([&t, newer] { showStatistics(t.w_.get(), newer); });
             // The grids drawn to show every column of readings like these
             // side by side: the newer counts and other-counts grids, and the
             // older dual-chamber grid but for the model with an AF count.
             QStringList f;
             if (auto* older = qobject_cast<OlderStatisticsWindow*>(w)) {
                 for (int k = 0; k < 3; ++k) older->appendReading(olderReading(k), "11/12/26-02:45:10 AM");
                 if (statistics::isOlderDualGroup(older->modelCode()) &&
                     !isDualRateWithAutoMeasure(static_cast<std::int16_t>(older->modelCode())))
                     audit::checkColumnsInView(older->findChild<QTableWidget*>(QStringLiteral("MSFG1")), f);
             } else if (auto* n = qobject_cast<NewerStatisticsWindow*>(w)) {
                 for (const auto& reading : newerReadings()) n->addReading(reading);
                 // Each graph as its tab draws it.
                 for (int tab : {1, 3, 5}) {
                     if (!n->tabShown(tab)) continue;
                     n->setCurrentTab(tab);
                     t.auditPicture(QStringLiteral("fStat_N tab %1").arg(tab), n->picture(tab));
                 }
                 for (int tab : {8, 0}) {
                     n->setCurrentTab(tab);
                     QApplication::processEvents();
                     audit::checkColumnsInView(n->grid(tab), f);
                 }
             }
             for (const QString& line : f) t.faults_ << QStringLiteral("statistics: ") + line;
             t.audit(w ? audit::nameOf(w) : QStringLiteral("statistics"), w);
         }},
        {"statistics window after a read of the largest counts",
         [](WindowLegibility& t) {
             // Every count at the largest value its field holds: each value
             // whole in its cell of every grid, the grid scrolling where its
             // columns outgrow it.
             const std::int16_t model = appState().ModelCode;
             QWidget* w = t.opened([&t, model] { showStatistics(t.w_.get(), isNewerFamily(model)); });
             if (!w) t.faults_ << QStringLiteral("statistics: did not open");
             if (auto* older = qobject_cast<OlderStatisticsWindow*>(w))
                 older->appendReading(statgui::largestOlderCounters(model), "11/12/26-02:45:10 AM");
             else if (auto* n = qobject_cast<NewerStatisticsWindow*>(w))
                 for (const auto& reading : statgui::largestNewerReadings()) n->addReading(reading);
             QStringList f;
             if (w)
                 for (const QTableWidget* grid : w->findChildren<QTableWidget*>()) audit::checkGrid(grid, f);
             for (const QString& line : f) t.faults_ << audit::nameOf(w) + QStringLiteral(": ") + line;
         }},
    };

    for (const QSize screen : kScreens) {
        layOut(screen);
        for (const std::int16_t model : kFamilyModels) {
            showModel(model);
            for (const WindowCase& c : cases) {
                faults_.clear();
                c.run(*this);
                closeOthers();
                EXPECT_TRUE(faults_.isEmpty())
                    << screen.width() << "x" << screen.height() << " model " << model << ", " << c.name << ":\n  "
                    << faults_.join(QStringLiteral("\n  ")).toStdString();
            }
        }
    }
}

}  // namespace

namespace {

// Pictures of the windows this audit mended, for the eye, at 1024 x 768:
// written only when WINDOW_SHOT_DIR names a folder.
TEST_F(WindowLegibility, PicturesForTheEye) {
    const QString folder = qEnvironmentVariable("WINDOW_SHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "WINDOW_SHOT_DIR not set";
    auto save = [&](QWidget* w, const char* name) {
        ASSERT_NE(w, nullptr) << name;
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"))) << name;
    };
    layOut(QSize(1024, 768));

    // The main window with its ECG settings open.
    showModel(28);
    QTest::mouseClick(w_->flat(QStringLiteral("ecgSet")), Qt::LeftButton);
    save(w_.get(), "main_window_ecg_settings");
    save(w_->control(QStringLiteral("Frecg")), "ecg_settings_frame");
    w_->control(QStringLiteral("Frecg"))->hide();

    // The ventricular sensitivity picker of model 28.
    save(opened([this] { QTest::mouseClick(w_->flat(QStringLiteral("lstv")), Qt::LeftButton); }),
         "sensitivity_picker_28_v");
    closeOthers();

    // The newer statistics window after a read of every page: the counts
    // grid under the tabs, the rate histogram, the lead impedance graph.
    for (const std::int16_t model : {std::int16_t{28}, std::int16_t{21}}) {
        showModel(model);
        auto* n = qobject_cast<NewerStatisticsWindow*>(opened([this] { showStatistics(w_.get(), true); }));
        ASSERT_NE(n, nullptr);
        for (const auto& reading : newerReadings()) n->addReading(reading);
        const QString prefix = QStringLiteral("newer_statistics_%1_tab").arg(model);
        for (int tab : {0, 1, 5}) {
            n->setCurrentTab(tab);
            save(n, (prefix + QString::number(tab)).toLatin1().constData());
        }
        closeOthers();
    }

    // The older statistics window after three reads: its grid and charts.
    for (const std::int16_t model : {std::int16_t{9}, std::int16_t{24}}) {
        showModel(model);
        auto* older = qobject_cast<OlderStatisticsWindow*>(opened([this] { showStatistics(w_.get(), false); }));
        ASSERT_NE(older, nullptr);
        for (int k = 0; k < 3; ++k) older->appendReading(olderReading(k), "11/12/26-02:45:10 AM");
        auto* tabs = older->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
        for (int tab : {0, 1}) {
            tabs->setCurrentIndex(tab);
            save(older, QStringLiteral("older_statistics_%1_tab%2").arg(model).arg(tab).toLatin1().constData());
        }
        closeOthers();
    }
}

}  // namespace
