#pragma once
// The statistics window of the older families (`Fstat`): the history grid
// `MSFG1` with one row per reading on the tab "Counts", the bar charts of
// the selected reading on the tab "Histogram", and the buttons Read, Reset,
// Exit and Print. It takes readings in as plain data and reports the
// buttons through signals; the exchanges, the log and the printing run
// outside it.
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "statistics/older_stat_chart.h"
#include "statistics/older_stat_log.h"

class FlatButton;
class QFrame;
class QLabel;
class QTableWidget;
class QTabWidget;

// Numbered texts of the window (captions), looked up by the caller's table.
using StatTextLookup = std::function<std::string(int)>;

class OlderStatisticsWindow : public QWidget {
    Q_OBJECT
public:
    OlderStatisticsWindow(int modelCode, StatTextLookup text, QWidget* owner = nullptr);

    int modelCode() const { return modelCode_; }

    // The window's load: the logged readings, oldest first, each as one row
    // with its logged date and time.
    void replayReadings(const std::vector<statistics::LoggedOlderReading>& readings);
    // One reading: a new row below the last one (with `stamp` in its date
    // column), made the current row, and the charts redrawn from it.
    void appendReading(const statistics::OlderCounters& counters, const std::string& stamp);
    // The click on a row: the current row moves there and the charts are
    // redrawn from its cells.
    void selectRow(int row);

    int currentRow() const;
    int readingCount() const { return readings_; }
    std::vector<std::string> rowCells(int row) const;
    const statistics::OlderCharts& charts() const { return charts_; }
    // The counters of the selected row as a click reads them back.
    statistics::OlderCounters selectedCounters() const;

    // Read, Reset and Print are disabled while an exchange runs.
    void setCommandsEnabled(bool enabled);

signals:
    void readClicked();
    void resetClicked();
    void printPressed();  // the mouse-down of Print
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(const StatTextLookup& text);
    void layoutGrid();
    void addRow(const statistics::OlderCounters& counters, const std::string& stamp);
    void applyCharts(const statistics::OlderCharts& charts);
    void mergeDateColumn();

    int modelCode_;
    int readings_ = 0;
    statistics::OlderCharts charts_;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* grid_ = nullptr;
    FlatButton* read_ = nullptr;
    FlatButton* reset_ = nullptr;
    FlatButton* print_ = nullptr;
    std::array<QFrame*, statistics::kChartItems> bars_{};
    std::array<QLabel*, statistics::kChartItems> labels_{};
};
