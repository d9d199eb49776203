#include "platform/flat_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "platform/text_display.h"
#include "platform/twips.h"

namespace {

int mouseButtonCode(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

int shiftCode(Qt::KeyboardModifiers m) {
    int code = 0;
    if (m & Qt::ShiftModifier) code |= 1;
    if (m & Qt::ControlModifier) code |= 2;
    if (m & Qt::AltModifier) code |= 4;
    return code;
}

}  // namespace

FlatButton::FlatButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

FlatButton::FlatButton(const QString& caption, QWidget* parent) : FlatButton(parent) { setCaption(caption); }

void FlatButton::setCaption(const QString& caption) {
    setText(caption);
    fitCaption(this);
    update();
}

void FlatButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    fitCaption(this);
}

void FlatButton::setForeColor(const QColor& colour) {
    foreColor_ = colour;
    update();
}

bool FlatButton::state(int number) const {
    switch (number) {
        case kPressed:
            return pressed_;
        case kHeld:
            return held_;
        case kMarked:
            return marked_;
        default:
            return false;
    }
}

void FlatButton::setState(int number, bool on) {
    switch (number) {
        case kPressed:
            pressed_ = on;
            break;
        case kHeld:
            held_ = on;
            break;
        case kMarked:
            marked_ = on;
            break;
        default:
            return;
    }
    update();
}

void FlatButton::setButSel(bool on) {
    butSel_ = on;
    update();
}

void FlatButton::setOptionButton(bool on) {
    optionButton_ = on;
    update();
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics fm(font());
    return {textWidth(font(), text()) + 12, fm.height() + 8};
}

// Every paint fills the whole button with its face colour first, so what lies
// behind it need not be painted beneath: a button that changes repaints
// alone, not the frame and window behind it. The style of a frame's style
// sheet clears that when it polishes the button, and a see-through face
// colour needs what lies behind after all; so it is set again whenever
// either may have changed.
bool FlatButton::event(QEvent* event) {
    const bool handled = QAbstractButton::event(event);
    switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
            setAttribute(Qt::WA_OpaquePaintEvent, faceIsOpaque());
            break;
        default:
            break;
    }
    return handled;
}

bool FlatButton::faceIsOpaque() const {
    const QPalette& pal = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole r : {QPalette::Button, QPalette::Mid})
            if (pal.color(g, r).alpha() != 255) return false;
    return true;
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const bool sunken = pressed_ || held_ || isDown();
    const QPalette& pal = palette();
    p.fillRect(rect(), sunken ? pal.color(QPalette::Mid) : pal.color(QPalette::Button));
    // Raised or sunken edge.
    p.setPen(sunken ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(sunken ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (marked_) {
        // The marked value: a small filled square in the upper left corner.
        p.fillRect(QRect(2, 2, 5, 5), QColor(0, 128, 0));
    }
    if (selectionMarkShown()) {
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    p.setPen(isEnabled() ? foreColor_ : pal.color(QPalette::Disabled, QPalette::WindowText));
    const QRect textRect = sunken ? rect().translated(1, 1) : rect();
    // Captions are plain text; never interpreted as markup.
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void FlatButton::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    emit mouseDown(mouseButtonCode(event->button()), shiftCode(event->modifiers()),
                   pixelsToTwipsX(static_cast<int>(pos.x())), pixelsToTwipsY(static_cast<int>(pos.y())));
    QAbstractButton::mousePressEvent(event);
}

void FlatButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    const QPointF pos = event->position();
    QAbstractButton::mouseReleaseEvent(event);
    if (inside) {
        emit secondClick(mouseButtonCode(event->button()), shiftCode(event->modifiers()),
                         pixelsToTwipsX(static_cast<int>(pos.x())), pixelsToTwipsY(static_cast<int>(pos.y())));
    }
}
