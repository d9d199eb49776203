/*
 * Mirrors a tab widget as rows of buttons, button i standing for tab i. A click sets the widget's
 * current index, and the widget's change signal then runs the layout, which places, shows and
 * checks the buttons. The buttons and their texts are made once, in the constructor, so the tabs
 * must be in the widget before that.
 */
#include "platform/tab_rows.h"

#include <QPainter>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace {

// One tab: a checkable button drawn as the style draws a tab, selected
// while checked.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        setAutoExclusive(true);
        // The Tab key reaches the button but a mouse click does not focus it, so clicking leaves
        // the keyboard focus where it was.
        setFocusPolicy(Qt::TabFocus);
    }
    void setPosition(QStyleOptionTab::TabPosition position) {
        position_ = position;
        update();
    }
    // Built afresh for both measuring and painting, so the two work from the same state.
    QStyleOptionTab option() const {
        QStyleOptionTab o;
        o.initFrom(this);
        o.shape = QTabBar::RoundedNorth;
        o.text = text();
        o.position = position_;
        if (isChecked()) o.state |= QStyle::State_Selected;
        if (hasFocus()) o.state |= QStyle::State_HasFocus;
        return o;
    }
    // As a tab bar sizes a tab: its text and the style's room around it.
    QSize sizeHint() const override {
        const QStyleOptionTab o = option();
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, o.text);
        const QSize contents(text.width() + style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &o, this),
                             text.height() + style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &o, this));
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &o, contents, this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QStyleOptionTab o = option();
        style()->drawControl(QStyle::CE_TabBarTab, &o, &p, this);
    }

private:
    QStyleOptionTab::TabPosition position_ = QStyleOptionTab::Middle;
};

}  // namespace

TabRows::TabRows(QTabWidget* tabs, int perRow, QWidget* parent)
    : QWidget(parent), tabs_(tabs), perRow_(std::max(1, perRow)) {
    setObjectName(tabs->objectName() + QStringLiteral("Rows"));
    tabs->tabBar()->hide();
    for (int i = 0; i < tabs->count(); ++i) {
        auto* b = new TabButton(tabs->tabText(i), this);
        b->setObjectName(QStringLiteral("%1(%2)").arg(tabs->objectName()).arg(i));
        // clicked comes from the user's clicks and not from setChecked, so the checking done in
        // refresh() does not come back here.
        connect(b, &QAbstractButton::clicked, tabs, [tabs, i] { tabs->setCurrentIndex(i); });
        buttons_.push_back(b);
    }
    connect(tabs, &QTabWidget::currentChanged, this, [this] { refresh(); });
    refresh();
}

int TabRows::rowHeight() const {
    int h = 0;
    // Hidden tabs are measured too, so showing or hiding one leaves the row height alone.
    for (const QAbstractButton* b : buttons_) h = std::max(h, b->sizeHint().height());
    return h;
}

int TabRows::rows() const {
    int shown = 0;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) shown += tabs_->isTabVisible(i) ? 1 : 0;
    // Rounds up: 7 shown tabs at 3 to a row give (7 + 2) / 3 = 3 rows, and none give 0. The
    // constructor keeps perRow_ at 1 or more, so the division holds.
    return (shown + perRow_ - 1) / perRow_;
}

QAbstractButton* TabRows::tab(int index) const {
    return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(index)]
                                                                   : nullptr;
}

void TabRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void TabRows::refresh() {
    // The shown tabs in their order, `perRow_` to a row, each row's tabs
    // sharing its width; the current tab's row comes last, next to the pages.
    std::vector<int> shown;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
        const bool visible = tabs_->isTabVisible(i);
        buttons_[static_cast<std::size_t>(i)]->setVisible(visible);
        if (visible) shown.push_back(i);
    }
    const int rows = this->rows();
    const int current = tabs_->currentIndex();
    // Stands when the current tab is not among those shown: with the last row as current, no row
    // changes place.
    int currentRow = rows - 1;
    for (std::size_t k = 0; k < shown.size(); ++k)
        if (shown[k] == current) currentRow = static_cast<int>(k) / perRow_;
    const int h = rowHeight();
    const int tabWidth = width() / perRow_;
    // With three rows and the current tab in row 0, rows 0, 1 and 2 go to places 2, 0 and 1.
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const int row = static_cast<int>(k) / perRow_;
        const int column = static_cast<int>(k) % perRow_;
        // Rows after the current one move up a place; the current one goes last.
        const int place = row == currentRow ? rows - 1 : row > currentRow ? row - 1 : row;
        // The cast holds because the constructor puts nothing but TabButtons in the list.
        auto* b = static_cast<TabButton*>(buttons_[static_cast<std::size_t>(shown[k])]);
        b->setGeometry(column * tabWidth, place * h, tabWidth, h);
        // The last row may be short: of 7 tabs at 3 to a row, row 2 has min(3, 7 - 6) = 1, drawn
        // as a lone tab.
        const int inRow = std::min(perRow_, static_cast<int>(shown.size()) - row * perRow_);
        b->setPosition(inRow == 1            ? QStyleOptionTab::OnlyOneTab
                       : column == 0         ? QStyleOptionTab::Beginning
                       : column == inRow - 1 ? QStyleOptionTab::End
                                             : QStyleOptionTab::Middle);
        // Qt does not let the checked button of an exclusive set be unchecked directly; the old
        // one gives way when the new one is checked.
        b->setChecked(shown[k] == current);
    }
}
