/*
 * Builds the temporary-programming window and turns the user's clicks into signals. setUp fixes
 * the model and with it the rate table. The rate button opens a picker, whose choice comes back to
 * chooseRate and replaces rate_ and the button's caption together. Closing runs through
 * closeEvent, where closeHeld_, closing_ and answeringClose_ decide whether the window goes or
 * only asks.
 */
#include "services/temporary_programming_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QRadioButton>

#include "dialogs/picker_window.h"
#include "dialogs/dialogs.h"
#include "model/model_catalogue.h"
#include "platform/flat_button.h"
#include "platform/twips.h"
#include "platform/text_table.h"

namespace {

// Design size of the window in twips; the client area is that less the borders, with the
// title bar on top, so every control of the design stays inside.
constexpr int kWidthTwips = 4185;
constexpr int kHeightTwips = 2250;
constexpr int kBorderTwips = 120;
// Controls are written in Arial 8.25 unless they name another font.
constexpr double kWindowPoints = 8.25;
// How long the title's flash lasts.
constexpr int kFlashMs = 300;

QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}

QString text(int id) { return QString::fromStdString(numberedText(static_cast<std::int16_t>(id))); }

FlatButton* button(QWidget* parent, const char* name, QRect at, const QString& caption) {
    auto* b = new FlatButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(at);
    return b;
}

QRadioButton* option(QWidget* parent, const char* name, QRect at, const QString& caption) {
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(QLatin1String(name));
    o->setGeometry(at);
    // Hidden until setUp finds that the model and mode offer this chamber.
    o->hide();
    return o;
}

}  // namespace

TemporaryProgrammingWindow::TemporaryProgrammingWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("tfrm"));
    // An accepted close deletes the window, so owners must not use a plain pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text(services::kTextTemporary) + " " + text(services::kTextProgram));
    // The client area is 4065 by 2130 twips; the lowest controls, the options, end at 1800 + 255 =
    // 2055 and so fit.
    setFixedSize(twipsToPixelsX(kWidthTwips - kBorderTwips), twipsToPixelsY(kHeightTwips - kBorderTwips));
    QFont windowFont(QStringLiteral("Arial"));
    windowFont.setPointSizeF(kWindowPoints);
    setFont(windowFont);

    rateButton_ = button(this, "temprt", twipsRect(480, 360, 1575, 975), QString());
    program_ = button(this, "tempprg", twipsRect(2640, 240, 1095, 495), QStringLiteral("Program"));
    end_ = button(this, "tempclc", twipsRect(2640, 960, 1095, 495), QStringLiteral("Exit"));
    atrium_ = option(this, "opAtr", twipsRect(480, 1800, 975, 255), QStringLiteral("Atrium"));
    ventricle_ = option(this, "opVtr", twipsRect(1680, 1800, 1095, 255), QStringLiteral("Ventricle"));

    // openRatePicker places the picker by this point, so the press has to be stored before the
    // click is handled.
    connect(rateButton_, &FlatButton::mouseDown, this,
            [this](int, int, double x, double y) { clickTwips_ = QPointF(x, y); });
    connect(rateButton_, &FlatButton::clicked, this, &TemporaryProgrammingWindow::openRatePicker);
    connect(program_, &FlatButton::clicked, this, [this] {
        closeRatePicker();
        emit programClicked();
    });
    connect(end_, &FlatButton::clicked, this, &TemporaryProgrammingWindow::endClicked);
    // Gives every control a defined state before the caller's own setUp; with no pacemaker
    // identified, Program starts disabled.
    setUp(TemporaryWindowSetup{});
}

void TemporaryProgrammingWindow::setUp(const TemporaryWindowSetup& setup) {
    modelCode_ = setup.modelCode;
    // The default index 14 lies inside both the 45-rate and the 99-rate table, so a rate is found
    // for any model code.
    rate_ = services::defaultTemporaryRate(modelCode_);
    rateButton_->setCaption(QString::fromStdString(rate_.caption));
    const services::TemporaryModeRule rule =
        services::temporaryModeRule(modelCode_, setup.modeIndex, setup.modeCaption);
    // Both options cleared first, then shown and chosen by the mode.
    for (QRadioButton* o : {atrium_, ventricle_}) {
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
        // lifted while the old choice is cleared.
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
        o->hide();
    }
    if (isNewerFamily(modelCode_)) {
        atrium_->setVisible(rule.atriumShown);
        ventricle_->setVisible(rule.ventricleShown);
        // A mode that shows both chambers without choosing the atrium, such as DDD, falls to the
        // second branch and starts on the ventricle.
        if (rule.atriumChosen) {
            atrium_->setChecked(true);
        } else if (rule.ventricleShown) {
            ventricle_->setChecked(true);
        }
    }
    services::TempView idle;
    idle.programEnabled = setup.pacemakerIdentified;
    showView(idle);
}

// Asks isHidden, not isVisible: isVisible is also false while the window itself is not shown,
// which would lose the choice.
bool TemporaryProgrammingWindow::atriumChosen() const { return !atrium_->isHidden() && atrium_->isChecked(); }

void TemporaryProgrammingWindow::showView(const services::TempView& view) {
    rateButton_->setEnabled(view.rateEnabled);
    program_->setEnabled(view.programEnabled);
    end_->setEnabled(view.endEnabled);
    end_->setCaption(QString::fromStdString(view.endCaption));
    program_->setState(FlatButton::kHeld, false);
}

void TemporaryProgrammingWindow::flashTitle() {
    // Counts every call, even when the alert shows nothing because the window is already active.
    ++flashes_;
    QApplication::alert(this, kFlashMs);
}

PickerWindow* TemporaryProgrammingWindow::ratePicker() const {
    // The QPointer turns null when the picker is destroyed; a picker closed but not yet destroyed
    // counts as none too.
    return picker_ && picker_->isVisible() ? picker_.data() : nullptr;
}

void TemporaryProgrammingWindow::openRatePicker() {
    // A closed picker is on its way out; a new one replaces it.
    if (!ratePicker()) {
        picker_ = new PickerWindow(PickerId::Rate, this);
        connect(picker_, &PickerWindow::valueClicked, this, &TemporaryProgrammingWindow::chooseRate);
    }
    // Applied on every opening, also to a picker still open, so the pressed button follows the
    // current rate_.
    picker_->apply(services::temporaryRatePicker(modelCode_, rate_.TempRateIdx));
    picker_->move(pickerPlacement(rateButton_, clickTwips_));
    picker_->show();
    picker_->raise();
    picker_->activateWindow();
}

void TemporaryProgrammingWindow::chooseRate(int index) {
    // An index outside the model's table leaves the rate as it was and emits nothing, but the
    // picker still closes.
    if (const auto rate = services::temporaryRate(modelCode_, index)) {
        rate_ = *rate;
        rateButton_->setCaption(QString::fromStdString(rate_.caption));
        emit rateChosen(index);
    }
    closeRatePicker();
}

void TemporaryProgrammingWindow::closeRatePicker() {
    if (PickerWindow* open = ratePicker()) open->close();
}

void TemporaryProgrammingWindow::closeNow() {
    // Set before close(), so that closeEvent lets the window go even while the close is held; it
    // is not reset.
    closing_ = true;
    // Called while the close box is being answered: that close goes on.
    if (!answeringClose_) close();
}

void TemporaryProgrammingWindow::mousePressEvent(QMouseEvent* event) {
    closeRatePicker();
    QWidget::mousePressEvent(event);
}

void TemporaryProgrammingWindow::closeEvent(QCloseEvent* event) {
    // A close that is not held, or that closeNow() has ordered, skips the question.
    if (closeHeld_ && !closing_) {
        // The close box only asks; the window goes once closeNow() is called,
        // which may happen while the question is answered.
        answeringClose_ = true;
        emit closeRequested();
        answeringClose_ = false;
        // closing_ is read again because a handler of closeRequested may have called closeNow();
        // then this same event goes on to close the window.
        if (!closing_) {
            event->ignore();
            return;
        }
    }
    closeRatePicker();
    // A window can receive more than one close event; closed() is emitted for the first accepted
    // one only.
    if (!closedOnce_) {
        closedOnce_ = true;
        emit closed();
    }
    event->accept();
}
