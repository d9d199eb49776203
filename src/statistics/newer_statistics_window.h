#pragma once
// The statistics window of the newer families (`fStat_N`): nine tabs, five
// to a row (rate counts, rate histogram, AV counts, AV histogram, impedance
// values and graph, AT and AF episodes, other counts) and the buttons Read,
// Reset, Exit and Print. Readings come in as plain data (replayed from the log or
// just read); the buttons are reported through signals; the exchanges, the
// log and the printing run outside it.
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_record.h"
#include "statistics/newer_stat_grids.h"
#include "statistics/newer_stat_log.h"
#include "statistics/newer_stat_print.h"
#include "statistics/statistics_window.h"

class FlatButton;
class QTableWidget;
class QTabWidget;
class StatGraphView;
class TabRows;

class NewerStatisticsWindow : public QWidget {
    Q_OBJECT
public:
    NewerStatisticsWindow(int modelCode, StatTextLookup text, QWidget* owner = nullptr);

    int modelCode() const { return modelCode_; }
    // The working set's mode index (`lmo`) and bi-ventricular pacing (`lbiv`),
    // which decide the rows and cells of readings shown from now on.
    void setModeContext(int modeIndex, bool biventricular);
    // The clock of the date column of readings taken while the window is open.
    void setClock(std::function<LogClock()> now);

    // The window's load: every logged reading (lead values in ohms), oldest
    // first, into its grid; then the first tab is the current one.
    void replayHistory(const std::vector<statistics::LoggedNewerReading>& readings);
    // A reading just read (lead values in ohms): numbered after the grid's
    // readings, shown with today's date, and its graph redrawn.
    void addReading(const statistics::StatPageData& data);

    int currentTab() const;
    void setCurrentTab(int tab);
    bool tabShown(int tab) const;
    QTableWidget* grid(int tab) const;
    StatGraphView* picture(int tab) const;
    // The tab's grid as text with its current row, for printing.
    statistics::GridSnapshot gridSnapshot(int tab) const;
    // The picture of a graph tab as drawn.
    QImage graphImage(int tab) const;

    // The reading numbers and the last episode rows.
    int countsReadNo() const { return countsReadNo_; }
    int avReadNo() const { return avReadNo_; }
    int impReadNo() const { return impReadNo_; }
    int otherReadNo() const { return otherReadNo_; }
    int atRowCount() const { return atRowCount_; }
    int afRowCount() const { return afRowCount_; }

    // Read, Reset and Print are disabled while an exchange runs.
    void setCommandsEnabled(bool enabled);

signals:
    void readClicked(int tab);
    void resetClicked();
    void printClicked(int tab);
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(const StatTextLookup& text);
    void onTabChanged(int tab);
    void showReading(const statistics::StatPageData& data, const std::string& stamp);
    void showRateCounts(const statistics::RateCounts& counts, const std::string& date);
    void showAvCounts(const statistics::AvCounts& av, const std::string& date);
    void showOtherCounts(const statistics::OtherCounts& other, const std::string& date);
    void showEpisodes(QTableWidget* grid, int& rowCount, const statistics::Episodes& e, const std::string& date);
    void showImpValues(const statistics::LeadValues& ohms, const std::string& date);
    void drawRateGraph();
    void drawAvGraph();
    void drawImpGraph();
    std::string dateText(bool logged, const std::string& stamp) const;
    void updateReadEnabled();

    int modelCode_;
    int modeIndex_ = 0;
    bool biventricular_ = false;
    std::function<LogClock()> now_;
    bool commandsEnabled_ = true;
    int countsReadNo_ = 0, avReadNo_ = 0, impReadNo_ = 0, otherReadNo_ = 0;
    int atRowCount_ = 0, afRowCount_ = 0;
    QTabWidget* tabs_ = nullptr;
    TabRows* rows_ = nullptr;  // the tabs, five to a row
    std::array<QTableWidget*, statistics::kStatTabCount> grids_{};
    std::array<StatGraphView*, statistics::kStatTabCount> pictures_{};
    FlatButton* read_ = nullptr;
    FlatButton* reset_ = nullptr;
    FlatButton* print_ = nullptr;
};
