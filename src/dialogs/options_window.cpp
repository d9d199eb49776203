/*
 * Builds the fixed-size tool window from twip measurements and copies a finished OptionsView into
 * its widgets. It decides nothing about the contents: the activated signal tells connected code
 * when to work out a view, and apply then overwrites captions, ticks, visibility and label. The
 * selector is only carried for that code and does not affect the window itself.
 */
#include "dialogs/options_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "platform/text_display.h"
#include "platform/twips.h"

namespace {
QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}
}  // namespace

OptionsWindow::OptionsWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmOptions"));
    // Closing deletes the window together with its child widgets, so a plain pointer to it must
    // not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twipsToPixelsX(3540), twipsToPixelsY(2475));
    Frame1 = new QGroupBox(QStringLiteral("Frame1"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(120, 60, 2040, 1095));
    Chk1 = new QCheckBox(Frame1);
    Chk1->setObjectName(QStringLiteral("Chk1"));
    Chk1->setGeometry(twipsRect(120, 300, 1800, 300));
    Chk2 = new QCheckBox(Frame1);
    Chk2->setObjectName(QStringLiteral("Chk2"));
    Chk2->setGeometry(twipsRect(120, 660, 1800, 300));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(QFont(QStringLiteral("Arial"), 10));
    Label1->move(twipsToPixelsX(120), twipsToPixelsY(1260));
    Label1->hide();
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipsRect(2280, 120, 1095, 375));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twipsRect(2280, 600, 1095, 375));
}

void OptionsWindow::apply(const OptionsView& view) {
    setWindowTitle(QString::fromStdString(view.caption));
    Chk1->setText(QString::fromStdString(view.chk1Caption));
    Chk2->setText(QString::fromStdString(view.chk2Caption));
    Chk1->setChecked(view.chk1Ticked);
    Chk2->setChecked(view.chk2Ticked);
    Chk1->setVisible(view.chk1Shown);
    Chk2->setVisible(view.chk2Shown);
    // The warning's lines stay inside the dialog: its line breaks show, and a
    // line longer than the dialog is wide wraps.
    Label1->setWordWrap(true);
    // The width leaves the label's left margin free on the right too, about 3540 - 2 x 120 = 3300
    // twips. It must be fixed before adjustSize, so that the height is worked out from the wrapped
    // text.
    Label1->setFixedWidth(width() - 2 * Label1->x());
    Label1->setText(shownText(QString::fromStdString(view.label)));
    Label1->adjustSize();
    Label1->setVisible(view.labelShown);
}

bool OptionsWindow::event(QEvent* event) {
    // This fires each time the window becomes active, not just on first showing. The event still
    // goes on to QWidget, so normal handling is kept.
    if (event->type() == QEvent::WindowActivate) emit activated();
    return QWidget::event(event);
}
