#pragma once
// Tabs in rows of a fixed number, all in view, for a tab control whose tabs
// do not fit one row: it takes the place of the control's own tab bar
// (which scrolls instead) above its pages. Each tab is a button drawn as a
// tab; the row that holds the current tab stands next to the pages, as
// rows of tabs do. The tab control keeps its tabs, their indexes and the
// current one; this only shows and selects them.
#include <QAbstractButton>
#include <QWidget>
#include <vector>

class QTabWidget;

class TabRows : public QWidget {
    Q_OBJECT
public:
    // Shows the tabs of `tabs` in rows of `perRow` in place of its tab bar.
    TabRows(QTabWidget* tabs, int perRow, QWidget* parent);

    // The height of one row of tabs, and the rows the shown tabs take.
    int rowHeight() const;
    int rows() const;
    // The button of tab `index`, whatever row it stands in.
    QAbstractButton* tab(int index) const;
    // Lays the rows out again after tabs were shown or hidden.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabWidget* tabs_;
    int perRow_;
    std::vector<QAbstractButton*> buttons_;
};
