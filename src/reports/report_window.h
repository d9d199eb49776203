#pragma once
// The report window `Fprin`: the patient sheet the clinician types (names,
// lead serial numbers, thresholds, dates, remark) above the report sheet
// laid out for the current pacemaker. It shows a laid-out ReportSheet,
// hands the sheet back with what was typed, offers a calendar for the two
// dates and reports its menu commands through signals; saving, printing and
// the exports are done by whoever opened it.
#include <QDate>
#include <QMainWindow>
#include <QString>
#include <map>

#include "reports/report_sheet.h"

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QAction;

class ReportWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* owner = nullptr);

    // Shows the sheet: every label and text box at its design place, with its
    // text, font and visibility.
    void load(const report::ReportSheet& sheet);
    // The sheet as it stands, with the texts typed into its boxes.
    report::ReportSheet sheet() const;

    // The client area below the menu bar, where the sheet stands.
    QWidget* sheetArea() const { return area_; }

    // The calendar pop-up and its two buttons.
    QCalendarWidget* Cal1 = nullptr;
    QPushButton* btCal1 = nullptr;  // implant date `impldt`
    QPushButton* btCal2 = nullptr;  // follow-up date `repldt`
    // File menu `fprnfile` and the second Close beside it.
    QAction* fprnpdf = nullptr;
    QAction* fprnjpg = nullptr;
    QAction* fprnprint = nullptr;
    QAction* fprnclose = nullptr;
    QAction* fprnclose1 = nullptr;

    // Size of the calendar pop-up, in pixels.
    static constexpr int kCalendarWidth = 273;
    static constexpr int kCalendarHeight = 178;
    // The calendar opens this many pixels below the top of its button.
    static constexpr int kCalendarBelowButton = 10;

    // The date the calendar writes: day, month and the year's last two
    // digits, without leading zeros ("5/3/24").
    static QString pickedDateText(const QDate& date);
    // Today's date as the follow-up box starts with it ("05/03/24").
    static QString followUpDateText(const QDate& date);

signals:
    void savePdfRequested();  // File, Save as PDF
    void saveJpgRequested();  // File, Save as JPG
    void printRequested();    // File, Print
    void saveRequested();     // the patient-sheet save (hidden button `Command1`)
    void closed();            // the window is closing; nothing is saved

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildCalendar();
    void openCalendar(QPushButton* at, bool forImplant);
    void datePicked(const QDate& date);
    void hideCalendar();
    QWidget* widgetFor(const report::SheetControl& control);

    QWidget* area_ = nullptr;
    report::ReportSheet sheet_;
    std::map<std::string, QWidget*> widgets_;  // by object name
    bool calForImplant_ = false;               // `CalForImplant`: which date the calendar fills
};
