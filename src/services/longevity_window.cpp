/*
 * Builds the longevity window and shows the estimate for the data handed to it. load sets
 * captions, rows and position for a model and mode, while recompute refreshes the values alone;
 * both store the data, put the values on the buttons and then call estimate, which reads them back
 * from there. Choosing a duty estimates at once and then signals, so that the opener can send
 * fresh panel data. Clicks on the parameter buttons are passed on as a signal, and the window
 * itself changes no parameter.
 */
#include "services/longevity_window.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "platform/flat_button.h"
#include "platform/twips.h"
#include "services/longevity_estimate.h"

namespace {

using longevity::ParameterButton;

// Design sizes in twips.
constexpr int kWindowWidth = 7920;
constexpr int kWindowHeight = 4320;
constexpr int kButtonWidth = 615;
constexpr int kButtonHeight = 255;
constexpr int kLabelHeight = 255;
// From left 120 this ends at 2020, just before the "at" label at 2100.
constexpr int kLifeTextWidth = 1900;

// A twip is 1/1440 inch, so at 96 dots per inch the window width of 7920 makes 528 pixels.
QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}

// The default width fits the label columns: 120 + 800 ends before the buttons at 960, and 2280 +
// 800 before those at 3120.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width = 800) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setGeometry(twipsRect(left, top, width, kLabelHeight));
    return label;
}

// The name has to equal an objectName in kParameterButtons, since the constructor finds the
// buttons again by it.
FlatButton* makeButton(QWidget* parent, std::string_view name, int left, int top) {
    auto* b = new FlatButton(parent);
    b->setObjectName(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
    b->setGeometry(twipsRect(left, top, kButtonWidth, kButtonHeight));
    return b;
}

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
// Gives UTF-8, while latin1 reads Latin-1; the two agree for ASCII texts such as "VVI" or "2.5".
std::string plain(const QString& s) { return s.toStdString(); }

}  // namespace

// Qt::Tool makes this a window of its own although it has a parent; the owner still deletes it if
// it goes first. The captions set here hold until load replaces them.
LongevityWindow::LongevityWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // The same name under which longevity_command.cpp asks for the loaded window.
    setObjectName(QStringLiteral("Flong"));
    // Closing deletes the object, so a pointer kept outside can dangle; showLongevity holds a
    // QPointer for that reason.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Longevity Calculation"));
    setFixedSize(twipsToPixelsX(kWindowWidth), twipsToPixelsY(kWindowHeight));

    Frame3 = new QGroupBox(QStringLiteral("Parameters"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setGeometry(twipsRect(120, 480, 4335, 2655));

    makeLabel(Frame3, QStringLiteral("Label1(3)"), QStringLiteral("Mode"), 120, 360);
    Cmode = new QComboBox(Frame3);
    Cmode->setObjectName(QStringLiteral("Cmode"));
    Cmode->setGeometry(twipsRect(960, 360, 1215, 315));
    Cmode->addItem(QStringLiteral("VVI"));

    makeLabel(Frame3, QStringLiteral("Label1(0)"), QStringLiteral("Rate"), 120, 840);
    Flongrate = makeButton(Frame3, "Flongrate", 960, 840);
    makeLabel(Frame3, QStringLiteral("Label1(11)"), QStringLiteral("BPM"), 1680, 840, 540);
    makeLabel(Frame3, QStringLiteral("Label6"), QStringLiteral("Pacing"), 2280, 840);
    Combo1 = new QComboBox(Frame3);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twipsRect(3120, 840, 855, 315));
    Combo1->setToolTip(QStringLiteral("Use Scroll"));
    for (auto duty : longevity::kDutyChoices)
        Combo1->addItem(QString::fromLatin1(duty.data(), static_cast<int>(duty.size())));

    lpw = makeLabel(Frame3, QStringLiteral("lpw"), QStringLiteral("PW"), 120, 1320);
    Flongpw = makeButton(Frame3, "Flongpw", 960, 1320);
    makeLabel(Frame3, QStringLiteral("Label1(10)"), QStringLiteral("ms"), 1680, 1320, 540);
    lvpw = makeLabel(Frame3, QStringLiteral("lvpw"), QStringLiteral("V PW"), 2280, 1320);
    FlongVpw = makeButton(Frame3, "FlongVpw", 3120, 1320);

    lamp = makeLabel(Frame3, QStringLiteral("lamp"), QStringLiteral("AMP"), 120, 1800);
    Flongamp = makeButton(Frame3, "Flongamp", 960, 1800);
    makeLabel(Frame3, QStringLiteral("Label1(9)"), QStringLiteral("Volts"), 1680, 1800, 540);
    lvamp = makeLabel(Frame3, QStringLiteral("lvamp"), QStringLiteral("V AMP"), 2280, 1800);
    FlongVamp = makeButton(Frame3, "FlongVamp", 3120, 1800);

    lvpw1 = makeLabel(Frame3, QStringLiteral("lvpw1"), QStringLiteral("LVPW"), 120, 2280);
    flonglvpw = makeButton(Frame3, "flonglvpw", 960, 2280);
    lvpwUnit = makeLabel(Frame3, QStringLiteral("Label1(2)"), QStringLiteral("ms"), 1680, 2280, 540);
    LVamp1 = makeLabel(Frame3, QStringLiteral("LVamp1"), QStringLiteral("LVAmp"), 2280, 2280);
    FlongLVamp = makeButton(Frame3, "FlongLVamp", 3120, 2280);

    Frame5 = new QGroupBox(QStringLiteral("Estimated Life"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Frame5->setGeometry(twipsRect(4560, 480, 3255, 975));
    // The life texts given here and in Frame6 are placeholders that the first estimate overwrites.
    estimatedLife =
        makeLabel(Frame5, QStringLiteral("Label1(15)"), QStringLiteral("5 Yrs 4 Months"), 120, 480, kLifeTextWidth);
    makeLabel(Frame5, QStringLiteral("Label3"), QStringLiteral("at"), 2100, 480, 240);
    Label4 =
        makeLabel(Frame5, QStringLiteral("Label4"), QString::fromLatin1(longevity::kFullBatteryText), 2400, 480, 780);

    Frame6 = new QGroupBox(QStringLiteral("Remaining Life"), this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    Frame6->setGeometry(twipsRect(4560, 2160, 3255, 975));
    remainingLife =
        makeLabel(Frame6, QStringLiteral("Label1(17)"), QStringLiteral("5 Yrs 4 Months"), 120, 360, kLifeTextWidth);
    makeLabel(Frame6, QStringLiteral("Label2"), QStringLiteral("at"), 2100, 360, 240);
    Cbat = makeLabel(Frame6, QStringLiteral("Cbat"), QStringLiteral("2.80 V"), 2400, 360, 780);

    // Runs after all buttons exist, because findChild looks them up by name. A name in the table
    // without a button would give null, leaving an empty slot in buttons_ and a click that is not
    // connected.
    for (const auto& info : longevity::kParameterButtons) {
        FlatButton* b = findChild<FlatButton*>(
            QString::fromLatin1(info.objectName.data(), static_cast<int>(info.objectName.size())));
        buttons_[static_cast<std::size_t>(info.which)] = b;
        const ParameterButton which = info.which;
        connect(b, &QAbstractButton::clicked, this, [this, which] { emit parameterButtonClicked(which); });
    }
    // activated fires when the user picks an entry, not when code changes the selection. The first
    // estimate uses the values already on the buttons; the signal then leads showLongevity to call
    // recompute with the panel's current values, which estimates again.
    connect(Combo1, &QComboBox::activated, this, [this](int) {
        estimate();
        emit dutyChanged(Combo1->currentText());
    });
}

// Combo1 is left alone, so the duty the user chose survives a reload.
void LongevityWindow::load(const LongevityData& data) {
    data_ = data;
    const auto captions = longevity::longevityCaptions();
    setWindowTitle(latin1(captions.title));
    Frame3->setTitle(latin1(captions.parameters));
    Frame5->setTitle(latin1(captions.estimated));
    Frame6->setTitle(latin1(captions.remaining));

    // Cmode holds the current mode as its single entry and serves as display: the estimate takes
    // the mode from data_.
    Cmode->clear();
    Cmode->addItem(data.modeCaption);

    // Either flag shows the LV row, but data_ keeps both, because averageCurrent checks the
    // caption for model 6 and the box for model 21.
    const bool bivOn = data.bivCaptionOn || data.chkBivTicked;
    const auto rows = longevity::longevityRows(data.modelCode, plain(data.modeCaption), bivOn);
    lpw->setText(latin1(rows.pwLabel));
    lamp->setText(latin1(rows.ampLabel));
    // Label and button are hidden together. This affects the display alone: hidden buttons still
    // get captions that estimate reads, and averageCurrent decides by model and mode what counts.
    for (QWidget* w : std::initializer_list<QWidget*>{lpw, Flongpw, lamp, Flongamp}) w->setVisible(rows.firstRow);
    for (QWidget* w : std::initializer_list<QWidget*>{lvpw, FlongVpw, lvamp, FlongVamp}) w->setVisible(rows.vRow);
    for (QWidget* w : std::initializer_list<QWidget*>{lvpw1, flonglvpw, lvpwUnit, LVamp1, FlongLVamp})
        w->setVisible(rows.lvRow);

    // Must come before estimate, which would otherwise calculate with the previous captions.
    showButtonCaptions();
    estimate();

    // Centres the window over its owner on each load, so a reload also moves it back. An owner at
    // left 100 and 1000 wide with a window 600 wide gives 100 + 400 / 2 = 300. Without an owner
    // the position is not touched.
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
}

// Rows, captions and position stay as the last load left them, although the estimate already uses
// the new model and mode. A change of model therefore goes through load, as reloadLongevity does.
void LongevityWindow::recompute(const LongevityData& data) {
    data_ = data;
    showButtonCaptions();
    estimate();
}

void LongevityWindow::showButtonCaptions() {
    Flongrate->setCaption(data_.rate);
    Flongpw->setCaption(data_.pw);
    Flongamp->setCaption(data_.amp);
    FlongVpw->setCaption(data_.vpw);
    FlongVamp->setCaption(data_.vamp);
    flonglvpw->setCaption(data_.lvpw);
    FlongLVamp->setCaption(data_.lvamp);
}

void LongevityWindow::estimate() {
    longevity::LongevityInputs in;
    in.modelCode = data_.modelCode;
    in.modeCaption = plain(data_.modeCaption);
    in.bivCaptionOn = data_.bivCaptionOn;
    in.chkBivTicked = data_.chkBivTicked;
    // Passed with its percent sign; averageCurrent takes the number from the text.
    in.duty = plain(Combo1->currentText());
    // The estimate reads what the buttons show.
    in.rate = plain(Flongrate->caption());
    in.pw = plain(Flongpw->caption());
    in.amp = plain(Flongamp->caption());
    in.vpw = plain(FlongVpw->caption());
    in.vamp = plain(FlongVamp->caption());
    in.lvpw = plain(flonglvpw->caption());
    in.lvamp = plain(FlongLVamp->caption());
    in.battVolts = data_.battVolts;
    const auto texts = longevity::estimateLongevity(in);
    estimatedLife->setText(latin1(texts.estimated));
    remainingLife->setText(latin1(texts.remaining));
    // The voltage beside the remaining life follows the reading, while Label4 beside the estimated
    // life keeps the full-battery text from the constructor.
    Cbat->setText(latin1(texts.battery));
}
