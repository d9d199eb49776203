// The report window offscreen: the sheet of models 2, 12, 21 and 28 laid
// out from their panels, the patient boxes read back, the calendar pop-up,
// the menus, and the page printout of the sheet on a PDF printer.
#include <QAction>
#include <QCalendarWidget>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "../unit/panel_test_support.h"
#include "model/value_tables.h"
#include "reports/report_layout.h"
#include "reports/report_page_print.h"
#include "platform/twips.h"
#include "reports/report_window.h"

using namespace report;

namespace {

// The position in ModeNames is the number the working set holds for a mode. A name that is not in
// the table gives 0, the same as its first entry, so a misspelt mode does not fail here.
std::int16_t modeIndex(std::string_view mode) {
    for (std::size_t i = 0; i < ModeNames.size(); ++i)
        if (ModeNames[i] == mode) return static_cast<std::int16_t>(i);
    return 0;
}

// The sheet of `model` in `mode` after an interrogation: the panel refreshed
// from the model's power-on set with a pacemaker identified.
ReportSheet interrogatedSheet(std::int16_t model, std::string_view mode, std::int32_t serial = 512) {
    // The mode has to be set before refreshPanel, which brings the view up to date with the
    // working set, and the view is copied into the source only after that. The impedance texts are
    // fixed ones that tests can look for, such as "NA" in the box aimp.
    PanelRun run = panel_test::defaultsRun(model);
    run.working.lmo = modeIndex(mode);
    refreshPanel(run, panel_test::factsFor(model, serial));
    ReportSource src;
    src.modelCode = model;
    src.panel = run.view;
    src.working = run.working;
    src.impA = "NA";
    src.impV = "650";
    src.impLV = "<<250";
    return buildReportSheet(src, std::nullopt, "05/03/24");
}

// Both look through all descendants by object name and give null when none has that name and type.
// Most callers use the result unchecked, so a renamed control crashes the test instead of failing
// it. The remark is a QPlainTextEdit, which box() does not find.
QLabel* label(QWidget* w, const std::string& name) { return w->findChild<QLabel*>(QString::fromStdString(name)); }
QLineEdit* box(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QString::fromLatin1(name)); }

// Every label of the sheet shows its caption and visibility on the window.
void expectWindowShowsSheet(ReportWindow& window, const ReportSheet& sheet) {
    // Goes from the sheet to the window, so a widget that the sheet does not name is not noticed.
    // The assertion on a missing widget leaves this helper only, and the calling test goes on.
    // Widgets other than labels and line edits are compared by visibility alone.
    for (const SheetControl& c : sheet.controls) {
        QWidget* w = window.findChild<QWidget*>(QString::fromStdString(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->isVisibleTo(&window), c.visible) << c.name;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text().toStdString(), c.text) << c.name;
        }
        if (auto* b = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(b->text().toStdString(), c.text) << c.name;
        }
    }
}

// Screenshots go to REPORT_WINDOW_SHOTS when it names a folder (to look at
// them); otherwise they are only taken.
void screenshot(ReportWindow& window, const QString& name) {
    // grab() renders the widget itself, so this works offscreen too.
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), window.sheetArea()->width());
    const QString dir = qEnvironmentVariable("REPORT_WINDOW_SHOTS");
    if (!dir.isEmpty()) shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace

TEST(ReportWindowTest, DesignWindowCaptionsMenusAndSize) {
    ReportWindow window;
    EXPECT_EQ(window.objectName(), "Fprin");
    EXPECT_EQ(window.windowTitle(), "Printing Data");
    EXPECT_EQ(label(&window, "Label1")->text(), " Amsel Quvantor Ltd.");
    EXPECT_EQ(label(&window, "Label2(0)")->text(), "Patient Name");
    EXPECT_EQ(box(&window, "impldt")->text(), "DD/MM/YY");
    EXPECT_EQ(box(&window, "repldt")->text(), ReportWindow::followUpDateText(QDate::currentDate()));
    EXPECT_FALSE(box(&window, "pacerno")->isEnabled());
    // The window has not been shown, so isVisible() would be false for any child and prove
    // nothing. isVisibleTo() asks whether the button would appear if the window did.
    for (const char* name : {"Command1", "cmdJpg", "cmdPDF", "Cncle", "prin"}) {
        auto* b = window.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->isVisibleTo(&window)) << name;
    }
    EXPECT_EQ(window.findChild<QPushButton*>("prin")->text(), "Print");
    EXPECT_EQ(window.findChild<QPushButton*>("cmdJpg")->text(), "Save As JPG");
    const auto* file = window.findChild<QMenu*>("fprnfile");
    ASSERT_NE(file, nullptr);
    QStringList captions;
    for (QAction* a : file->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Save as &PDF", "Save as &JPG", "&Print", "&Close"}));
    ASSERT_NE(window.findChild<QAction*>("fprnclose1"), nullptr);
    // Equal minimum and maximum sizes are how Qt keeps a window from being resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // fixed size
    EXPECT_GE(window.sheetArea()->width(), 550);
}

TEST(ReportWindowTest, SheetsOfModels2_12_21And28AfterInterrogation) {
    struct Case {
        std::int16_t model;
        const char* mode;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    } cases[] = {
        {2, "VVI", {"Label3(16)", "Label3(17)", "Label3(18)"}, {"Label3(8)", "Label3(25)", "Label6", "lvimp"}},
        {12,
         "DDDR",
         {"Label3(8)", "Label3(19)", "Label3(25)", "Label3(29)", "Label3(20)", "Label2(38)"},
         {"lblNITRT", "lblLVAM", "Label6"}},
        {21, "DDD", {"Label3(8)", "Label3(25)", "Label6", "Label9", "lvimp", "LVldsrno"}, {"Label3(20)", "Label3(29)"}},
        {28, "DDDR", {"Label3(8)", "Label3(25)", "Label3(20)", "Label3(24)"}, {"Label6", "lblLVAM"}},
    };
    // Each model gets a window of its own, so no visibility or text carries over from the one
    // before. The trace adds the model's number to failures, including those inside the helpers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const ReportSheet sheet = interrogatedSheet(c.model, c.mode);
        ReportWindow window;
        window.load(sheet);
        window.show();
        // The checks with isVisible() below need the window really shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        expectWindowShowsSheet(window, sheet);
        for (const auto& name : c.shown)
            EXPECT_TRUE(window.findChild<QWidget*>(QString::fromStdString(name))->isVisible()) << name;
        for (const auto& name : c.hidden)
            EXPECT_FALSE(window.findChild<QWidget*>(QString::fromStdString(name))->isVisible()) << name;
        // The mode has made the whole way: from the name through the working set, the panel and
        // the sheet to the label.
        EXPECT_EQ(label(&window, "Label2(25)")->text(), c.mode);
        EXPECT_NE(label(&window, "Label2(4)")->text(), "-----");
        EXPECT_EQ(box(&window, "pacerno")->text().toStdString(), sheet.serial);
        EXPECT_EQ(box(&window, "aimp")->text(), "NA");
        // A label sized to its text starts at its design place.
        const QLabel* mode = label(&window, "Label3(0)");
        // A twip is 1/1440 inch, so at 96 dpi, with 15 twips to a pixel, the place would be (48,
        // 208). Only the top left corner is compared, because the size follows the text.
        EXPECT_EQ(mode->geometry().topLeft(), QPoint(twipsToPixelsX(720), twipsToPixelsY(3120)));
        screenshot(window, QStringLiteral("report_model_%1").arg(c.model));
    }
}

TEST(ReportWindowTest, TypedPatientDataComesBackWithTheSheet) {
    ReportWindow window;
    window.load(interrogatedSheet(16, "VVI"));
    // Typed key by key, so the box's own input handling takes part; the other two texts are set
    // directly.
    QTest::keyClicks(box(&window, "pname"), QStringLiteral("Ann Example"));
    box(&window, "hname")->setText(QStringLiteral("St. Mary"));
    window.findChild<QPlainTextEdit*>("txtRemark")->setPlainText(QStringLiteral("Line 1\nLine 2"));
    // The sheet is read back from the window with the typed texts in it, while "NA" and the mode
    // come from the sheet loaded before. Patient boxes can be read by control name or by field.
    const ReportSheet s = window.sheet();
    EXPECT_EQ(s.textOf("pname"), "Ann Example");
    EXPECT_EQ(s.patient()[PatientField::hname], "St. Mary");
    EXPECT_EQ(s.patient()[PatientField::txtRemark], "Line 1\nLine 2");
    EXPECT_EQ(s.patient()[PatientField::aimp], "NA");
    EXPECT_EQ(s.textOf("Label2(25)"), "VVI");
}

TEST(ReportWindowTest, CalendarPopsUpBesideItsButtonAndFillsTheDate) {
    ReportWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // One calendar serves both date buttons, so the window has to keep track of which box the next
    // date belongs to.
    QCalendarWidget* cal = window.Cal1;
    EXPECT_FALSE(cal->isVisible());

    QTest::mouseClick(window.btCal1, Qt::LeftButton);
    ASSERT_TRUE(cal->isVisible());
    EXPECT_EQ(cal->size(), QSize(ReportWindow::kCalendarWidth, ReportWindow::kCalendarHeight));
    // QRect's right() is the last column inside, so one more is the first column beyond it: the
    // calendar touches the button without covering it.
    EXPECT_EQ(cal->geometry().right() + 1, window.btCal1->geometry().left());
    EXPECT_EQ(cal->geometry().top(), window.btCal1->geometry().top() + ReportWindow::kCalendarBelowButton);
    EXPECT_EQ(cal->selectedDate(), QDate::currentDate());
    // The signal is emitted directly, which spares the test finding the day's cell in the
    // calendar. Day and month come without leading zeros.
    emit cal->clicked(QDate(2024, 3, 5));
    EXPECT_EQ(box(&window, "impldt")->text(), "5/3/24");
    EXPECT_FALSE(cal->isVisible());

    QTest::mouseClick(window.btCal2, Qt::LeftButton);
    ASSERT_TRUE(cal->isVisible());
    emit cal->clicked(QDate(2025, 12, 31));
    EXPECT_EQ(box(&window, "repldt")->text(), "31/12/25");
    // The second date went to the box of the button pressed last and left the first box alone.
    EXPECT_EQ(box(&window, "impldt")->text(), "5/3/24");

    // A click on the window's background hides it.
    QTest::mouseClick(window.btCal1, Qt::LeftButton);
    ASSERT_TRUE(cal->isVisible());
    // A point near the lower left corner of the sheet, meant to hit the background and not a
    // control.
    QTest::mouseClick(window.sheetArea(), Qt::LeftButton, {}, QPoint(5, window.sheetArea()->height() - 5));
    EXPECT_FALSE(cal->isVisible());

    // The two texts differ in padding: 5 March 2024 is 05/03/24 as a follow-up date but 5/3/24
    // when picked.
    EXPECT_EQ(ReportWindow::followUpDateText(QDate(2024, 3, 5)), "05/03/24");
    EXPECT_EQ(ReportWindow::pickedDateText(QDate(2009, 10, 1)), "1/10/09");
}

TEST(ReportWindowTest, MenusReportTheirCommandsAndCloseTheWindow) {
    // On the heap, because the window deletes itself once closed; on the stack it would be
    // destroyed twice. The QPointer turns null when that happens.
    QPointer<ReportWindow> window = new ReportWindow;
    QSignalSpy pdf(window.data(), &ReportWindow::savePdfRequested);
    QSignalSpy jpg(window.data(), &ReportWindow::saveJpgRequested);
    QSignalSpy print(window.data(), &ReportWindow::printRequested);
    QSignalSpy save(window.data(), &ReportWindow::saveRequested);
    QSignalSpy closed(window.data(), &ReportWindow::closed);
    window->show();
    window->fprnpdf->trigger();
    window->fprnjpg->trigger();
    window->fprnprint->trigger();
    window->findChild<QPushButton*>("Command1")->click();
    window->findChild<QPushButton*>("prin")->click();
    EXPECT_EQ(pdf.count(), 1);
    EXPECT_EQ(jpg.count(), 1);
    // Two, because the menu entry and the button prin both ask for printing.
    EXPECT_EQ(print.count(), 2);
    EXPECT_EQ(save.count(), 1);
    window->fprnclose1->trigger();
    // Counted before any events are processed, so closed has to be emitted during the trigger
    // itself.
    EXPECT_EQ(closed.count(), 1);
    QTest::qWait(0);
    // Deferred deletions normally wait for a running event loop, and this test has none from
    // exec(), so they are delivered by hand, for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());  // unloaded: nothing is kept
}

TEST(ReportWindowTest, PagePrinterPrintsOnlyTheVisibleCaptions) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    ReportWindow window;
    window.load(interrogatedSheet(12, "DDDR"));
    box(&window, "pname")->setText(QStringLiteral("Zelda Quist"));
    // Taken after the name is set, since the printout is made from this sheet and not from the
    // window.
    const ReportSheet sheet = window.sheet();

    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(printReportPage(sheet, printer));

    QProcess text;
    // Started without a shell, so the path needs no quoting, and "-" sends the text to standard
    // output. pdftotext ends each page with a form feed, which the last check counts.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromLatin1(text.readAllStandardOutput());
    for (const char* shown : {"Amsel Quvantor Ltd.", "Patient Name", "Zelda Quist", "Pacemaker Srno", "Auto Pol SW",
                              "ATEna", "Down Time", "DDDR", "Upper Rate", "Remark"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(shown))) << shown << "\n" << out.toStdString();
    // contains() minds the case, so "polsw" is not found in the printed "Auto Pol SW".
    for (const char* hidden : {"polsw", "Nit RT", "LVAM", "Leadmon", "VSPVal", "NCAP", "Dynamic AVD", "atachy_ena"})
        EXPECT_FALSE(out.contains(QString::fromLatin1(hidden))) << hidden;
    // One page.
    EXPECT_EQ(out.count(QChar('\f')), 1);
}
