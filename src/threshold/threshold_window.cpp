/*
 * Lays out a fixed-size tool window from design measures in twips and keeps it in step with the
 * data its caller pushes in. The constructor creates the controls and ties their click signals to
 * the window's own; afterwards the captions, strip layout, button states and chamber list arrive
 * through separate setters. A press on a strip button stores its position in clickX_ and clickY_,
 * and the click that follows sends that position out. Setters change controls without raising the
 * window's choice signals, so only user actions come back to the caller. Closing is either let
 * through or turned into a request, depending on holdClose_.
 */
#include "threshold/threshold_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "platform/flat_button.h"
#include "platform/twips.h"

namespace {

using threshold::StripButton;
using threshold::Tested;

// Design size of the window and of its controls, in twips.
constexpr int kWindowWidth = 7905;
constexpr int kWindowHeight = 2760;
constexpr int kStripWidth = 855;
constexpr int kStripHeight = 495;
constexpr int kLabelTop = 120;
constexpr int kLabelHeight = 255;
constexpr int kStripTop = 600;
constexpr int kOptionLeft = 240;
constexpr int kOptionWidth = 1455;
constexpr int kOptionHeight = 375;
constexpr int kComboWidth = 1695;
constexpr int kCommandWidth = 1095;
constexpr int kCommandHeight = 375;
constexpr int kCheckWidth = 1335;
constexpr int kCheckHeight = 255;
// The three option rows are 480 twips apart. With a height of 375 each leaves a gap of 105, and
// the last ends at 2280 + 375 = 2655, inside the window's 2760.
constexpr int kAmplitudeTop = 1320;
constexpr int kPwTop = 1800;
constexpr int kSensingTop = 2280;
// Where the window opens relative to the main window's panel (see placeOverPanel).
constexpr int kOffsetLeft = 50;
constexpr int kOffsetTop = 2000;

// Position and size are converted separately, so callers can work in design units throughout.
QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}

QFont boldArial() {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}

// Hands back the pointer with its own type, so a control can be created, named and stored in its
// typed member in one expression.
template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

// Every control gets this window as parent, which places it inside the window and leaves its
// deletion to Qt. The options start disabled, and the AV and upper-rate buttons and Automatic
// start hidden; setCaptions and showStrip bring them into use.
ThresholdWindow::ThresholdWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Fthr"));
    setWindowTitle(QStringLiteral("Threshold Measurement"));
    setFixedSize(twipsToPixelsX(kWindowWidth), twipsToPixelsY(kWindowHeight));
    const QFont bold = boldArial();

    // Labels over the strip, each over its button.
    struct LabelDef {
        const char* name;
        const char* caption;
        int left;
    };
    const LabelDef labels[] = {{"Label1", "Rate", 240},         {"Label2", "Mode", 1200},
                               {"Label3", "Pulse Width", 2160}, {"Label4", "Amplitude", 3000},
                               {"Label5", "Sensing", 4080},     {"Label6", "PAVD", 5040},
                               {"Label7", "SAVD", 6000},        {"Label8", "Upper Rate", 6960}};
    for (int i = 0; i < 8; ++i) {
        auto* l = named(new QLabel(QLatin1String(labels[i].caption), this), labels[i].name);
        l->setFont(bold);
        // Each reaches to where the next begins, the last to the window's edge.
        const int right = i + 1 < 8 ? labels[i + 1].left : kWindowWidth;
        // The width is capped at 855 + 120 = 975 twips. Label4 has 4080 - 3000 = 1080 free and
        // gets 975, Label3 has only 3000 - 2160 = 840 and gets that, and Label8 gets 7905 - 6960 =
        // 945.
        l->setGeometry(
            twipsRect(labels[i].left, kLabelTop, std::min(kStripWidth + 120, right - labels[i].left), kLabelHeight));
        // Slot 0 stays null, so the index matches the number in the label's name.
        Label[i + 1] = l;
    }

    auto flat = [&](const char* name, int left) {
        auto* b = named(new FlatButton(this), name);
        b->setGeometry(twipsRect(left, kStripTop, kStripWidth, kStripHeight));
        return b;
    };
    // Strip buttons stand 960 twips apart and are 855 wide, which leaves 105 between neighbours.
    // The last one ends at 6840 + 855 = 7695, inside the window's 7905.
    thrrate = flat("thrrate", 120);
    thrmode = flat("thrmode", 1080);
    thrpw = flat("thrpw", 2040);
    thrampl = flat("thrampl", 3000);
    thrsens = flat("thrsens", 3960);
    auto command = [&](const char* name, int left) {
        auto* b = named(new QPushButton(this), name);
        b->setFont(bold);
        b->setGeometry(twipsRect(left, kStripTop, kStripWidth, kStripHeight));
        b->hide();
        // QPushButton's clicked signal carries no position, so eventFilter picks it up from the
        // mouse press beforehand.
        b->installEventFilter(this);
        return b;
    };
    thrpavd = command("thrpavd", 4920);
    thrsavd = command("thrsavd", 5880);
    thrupr = command("thrupr", 6840);

    auto option = [&](const char* name, const char* caption, int top) {
        auto* r = named(new QRadioButton(QLatin1String(caption), this), name);
        r->setGeometry(twipsRect(kOptionLeft, top, kOptionWidth, kOptionHeight));
        r->setEnabled(false);
        return r;
    };
    thropamp = option("thropamp", "Amplitude", kAmplitudeTop);
    thrOPPW = option("thrOPPW", "PW", kPwTop);
    thropsen = option("thropsen", "Sensing", kSensingTop);
    // Radio buttons with the same parent exclude each other, so checking one later unchecks this
    // one.
    thropamp->setChecked(true);

    // The lower area lines up under the strip: the chamber list under the
    // pulse width, Start, End and Automatic under the sensitivity, each at
    // the height of an option button.
    cmbChamber = named(new QComboBox(this), "cmbChamber");
    cmbChamber->setGeometry(twipsRect(2040, kAmplitudeTop, kComboWidth, kOptionHeight));
    thrstart = named(new QPushButton(QStringLiteral("Start"), this), "thrstart");
    thrstart->setFont(bold);
    thrstart->setGeometry(twipsRect(3960, kAmplitudeTop, kCommandWidth, kCommandHeight));
    thrend = named(new QPushButton(QStringLiteral("End"), this), "thrend");
    thrend->setFont(bold);
    thrend->setGeometry(twipsRect(3960, kPwTop, kCommandWidth, kCommandHeight));
    chkAuto = named(new QCheckBox(QStringLiteral("Automatic"), this), "chkAuto");
    chkAuto->setGeometry(twipsRect(3960, kSensingTop, kCheckWidth, kCheckHeight));
    chkAuto->hide();

    connectFlat(thrrate, StripButton::Rate);
    connectFlat(thrmode, StripButton::Mode);
    connectFlat(thrpw, StripButton::PulseWidth);
    connectFlat(thrampl, StripButton::Amplitude);
    connectFlat(thrsens, StripButton::Sensing);
    // The position is read when the click is emitted, not when the connection is made. A click
    // made by key or by click() has no press of its own and carries the last stored position, 0
    // and 0 at first.
    connect(thrpavd, &QPushButton::clicked, this,
            [this] { emit stripButtonClicked(StripButton::PacedAv, clickX_, clickY_); });
    connect(thrsavd, &QPushButton::clicked, this,
            [this] { emit stripButtonClicked(StripButton::SensedAv, clickX_, clickY_); });
    connect(thrupr, &QPushButton::clicked, this,
            [this] { emit stripButtonClicked(StripButton::UpperRate, clickX_, clickY_); });
    // The signal is clicked, not toggled: setChecked in selectOption therefore raises no
    // optionChosen.
    connect(thropamp, &QRadioButton::clicked, this, [this] { emit optionChosen(Tested::Amplitude); });
    connect(thrOPPW, &QRadioButton::clicked, this, [this] { emit optionChosen(Tested::PulseWidth); });
    connect(thropsen, &QRadioButton::clicked, this, [this] { emit optionChosen(Tested::Sensing); });
    // Qt sends activated for a choice by the user only, and also when the same entry is chosen
    // again.
    connect(cmbChamber, &QComboBox::activated, this, [this](int index) { emit chamberChosen(index); });
    connect(thrstart, &QPushButton::clicked, this, &ThresholdWindow::startClicked);
    connect(thrend, &QPushButton::clicked, this, &ThresholdWindow::endClicked);
    connect(chkAuto, &QCheckBox::clicked, this, &ThresholdWindow::autoClicked);
}

// The press is stored first because the click that follows reads it. The values are kept as
// FlatButton delivers them, without the pixel conversion eventFilter needs.
void ThresholdWindow::connectFlat(FlatButton* b, StripButton button) {
    connect(b, &FlatButton::mouseDown, this, [this](int, int, double x, double y) {
        clickX_ = x;
        clickY_ = y;
    });
    // The mode button shows the mode only.
    if (button == StripButton::Mode) return;
    connect(b, &FlatButton::clicked, this, [this, button] { emit stripButtonClicked(button, clickX_, clickY_); });
}

// Only notes where the press fell, relative to the button and converted from whole pixels to
// twips. The event is passed on to the base class and not consumed, otherwise the button would
// never see its press and could not click.
bool ThresholdWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == thrpavd || watched == thrsavd || watched == thrupr)) {
        const QPointF pos = static_cast<QMouseEvent*>(event)->position();
        clickX_ = pixelsToTwipsX(static_cast<int>(pos.x()));
        clickY_ = pixelsToTwipsY(static_cast<int>(pos.y()));
    }
    return QWidget::eventFilter(watched, event);
}

// Label6 and Label7 have no entry in Captions and keep the texts the constructor gave them.
// Enabling the options here also undoes what disableChoices did to them.
void ThresholdWindow::setCaptions(const Captions& c) {
    Label[1]->setText(c.rate);
    Label[2]->setText(c.mode);
    Label[3]->setText(c.pulseWidth);
    Label[4]->setText(c.amplitude);
    Label[5]->setText(c.sensing);
    Label[8]->setText(c.upperRate);
    thrstart->setText(c.start);
    thrend->setText(c.end);
    chkAuto->setText(c.automatic);
    chkAuto->hide();
    thropamp->setEnabled(true);
    thrOPPW->setEnabled(true);
    thropsen->setEnabled(true);
}

void ThresholdWindow::setChamberList(const threshold::ChamberList& list) {
    const QSignalBlocker quiet(cmbChamber);
    cmbChamber->clear();
    for (const std::string& entry : list.entries) cmbChamber->addItem(QString::fromStdString(entry));
    // The index is set after filling, because clearing drops the selection and adding to an empty
    // list selects its first entry.
    cmbChamber->setCurrentIndex(list.index);
    cmbChamber->setVisible(list.visible);
}

// Takes over a whole layout. A button with an empty source name is hidden and keeps its old text;
// otherwise the name is the key into the captions, and a key that is absent gives an empty
// caption. Optional members that are not set leave their control as it was.
void ThresholdWindow::showStrip(const threshold::StripLayout& s, const QMap<QString, QString>& captions) {
    for (int i = 1; i <= 8; ++i) Label[i]->setVisible(s.labelVisible[static_cast<std::size_t>(i)]);
    auto show = [&](QAbstractButton* b, std::string_view source) {
        const bool shown = !source.empty();
        if (shown) b->setText(captions.value(QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size()))));
        b->setVisible(shown);
    };
    show(thrrate, s.rate);
    thrmode->setText(captions.value(QStringLiteral("lmo")));
    show(thrpw, s.pw);
    show(thrampl, s.ampl);
    show(thrsens, s.sens);
    show(thrpavd, s.pavd);
    show(thrsavd, s.savd);
    show(thrupr, s.upr);
    thropamp->setVisible(s.ampOption);
    thrOPPW->setVisible(s.pwOption);
    thropsen->setVisible(s.sensOption);
    if (s.chamberIndex) setChamberIndex(*s.chamberIndex);
    if (s.chamberListVisible) cmbChamber->setVisible(*s.chamberListVisible);
    if (s.autoVisible) chkAuto->setVisible(*s.autoVisible);
    if (s.clearAuto) setAutoChecked(false);
    // This can only block. When startBlocked is false nothing is enabled here; that is left to
    // applyButtons.
    if (s.startBlocked) {
        thrstart->setEnabled(false);
        chkAuto->setEnabled(false);
    }
}

// Each state is tested for being present before its value is used: a present false disables the
// button, while an absent one leaves it alone.
void ThresholdWindow::applyButtons(const threshold::WindowButtons& b, const QString& startCaption) {
    if (b.startCaption) thrstart->setText(startCaption);
    if (b.startEnabled) thrstart->setEnabled(*b.startEnabled);
    if (b.endEnabled) thrend->setEnabled(*b.endEnabled);
    if (b.autoEnabled) chkAuto->setEnabled(*b.autoEnabled);
}

void ThresholdWindow::disableChoices() {
    // The element type is spelled out because the pointers have different classes and no common
    // type could be deduced. Start, End and Automatic are not listed, since applyButtons governs
    // them.
    for (QWidget* w : std::initializer_list<QWidget*>{thrrate, thrmode, thrpw, thrsens, thrpavd, thrsavd, thrupr,
                                                      thropamp, thrOPPW, thropsen, cmbChamber})
        w->setEnabled(false);
}

// For a panel at 10, 100 the sums are 60 and 2100 twips, which at 15 twips a pixel puts the window
// at 4, 140.
void ThresholdWindow::placeOverPanel(int panelLeft, int panelTop) {
    // The panel's pixel position is taken as a position in twips, as the
    // window has always opened: near the main window's top left corner.
    move(twipsToPixelsX(panelLeft + kOffsetLeft), twipsToPixelsY(panelTop + kOffsetTop));
}

Tested ThresholdWindow::selectedOption() const {
    if (thropamp->isChecked()) return Tested::Amplitude;
    if (thrOPPW->isChecked()) return Tested::PulseWidth;
    if (thropsen->isChecked()) return Tested::Sensing;
    return Tested::None;
}

// Asks isHidden and not isVisible, since isVisible is also false for every control while the
// window itself is not shown. With nothing selected the pointer falls through to thropsen, but the
// first test already decides the result.
Tested ThresholdWindow::testedOption() const {
    const Tested t = selectedOption();
    const QRadioButton* b = t == Tested::Amplitude ? thropamp : t == Tested::PulseWidth ? thrOPPW : thropsen;
    return t != Tested::None && !b->isHidden() ? t : Tested::None;
}

// Tested::None matches no line and leaves the present selection standing.
void ThresholdWindow::selectOption(Tested tested) {
    if (tested == Tested::Amplitude) thropamp->setChecked(true);
    if (tested == Tested::PulseWidth) thrOPPW->setChecked(true);
    if (tested == Tested::Sensing) thropsen->setChecked(true);
}

int ThresholdWindow::chamberIndex() const { return cmbChamber->currentIndex(); }

bool ThresholdWindow::chamberListVisible() const { return !cmbChamber->isHidden(); }

void ThresholdWindow::setChamberIndex(int index) {
    const QSignalBlocker quiet(cmbChamber);
    // An index past the end clears the selection: with three entries, 2 selects the last and 3
    // becomes -1.
    cmbChamber->setCurrentIndex(index < cmbChamber->count() ? index : -1);
}

bool ThresholdWindow::autoChecked() const { return chkAuto->isChecked(); }

void ThresholdWindow::setAutoChecked(bool checked) {
    const QSignalBlocker quiet(chkAuto);
    chkAuto->setChecked(checked);
}

QWidget* ThresholdWindow::stripButton(StripButton button) const {
    switch (button) {
        case StripButton::Rate:
            return thrrate;
        case StripButton::Mode:
            return thrmode;
        case StripButton::PulseWidth:
            return thrpw;
        case StripButton::Amplitude:
            return thrampl;
        case StripButton::Sensing:
            return thrsens;
        case StripButton::PacedAv:
            return thrpavd;
        case StripButton::SensedAv:
            return thrsavd;
        case StripButton::UpperRate:
            return thrupr;
    }
    // Reached only by a value outside the enumeration, so callers always get a valid widget.
    return thrrate;
}

QRect ThresholdWindow::stripButtonGeometry(StripButton button) const { return stripButton(button)->geometry(); }

// While held, the event is ignored, which keeps the window open, and every further attempt is
// reported again. To let it close, the caller has to release the hold first and then close it.
void ThresholdWindow::closeEvent(QCloseEvent* event) {
    if (holdClose_) {
        event->ignore();
        emit closeRequested();
        return;
    }
    QWidget::closeEvent(event);
}

void ThresholdWindow::keyPressEvent(QKeyEvent* event) {
    // The upper-rate button is the window's cancel button: Esc clicks it.
    if (event->key() == Qt::Key_Escape) {
        // click() takes the normal path through stripButtonClicked, so Esc and a mouse click look
        // the same to the receiver. Esc goes no further even when the button is hidden or
        // disabled.
        if (thrupr->isVisible() && thrupr->isEnabled()) thrupr->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Presses on the captions arrive here too, as a plain QLabel passes them to its parent; presses on
// enabled buttons do not.
void ThresholdWindow::mousePressEvent(QMouseEvent* event) {
    emit windowClicked();
    QWidget::mousePressEvent(event);
}
