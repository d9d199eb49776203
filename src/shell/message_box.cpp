#include "shell/message_box.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <memory>
#include <vector>

#include "link/link_mode.h"
#include "platform/busy_indicator.h"
#include "platform/serial_port.h"
#include "platform/text_display.h"
#include "platform/twips.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "shell/splash_window.h"

namespace {

QPointer<MessageBox> shownBox;
int lastAnswer = 0;
// Every box being shown, the innermost last.
std::vector<QPointer<MessageBox>> openBoxes;

constexpr int kGapPx = 6;
// Title bar and borders of the box's defined outer size, in pixels; the
// inner height the label is centred against is what remains.
constexpr int kFramePx = 30;

enum class IconKind { Info, Critical, Exclamation };

// Our own 32 x 32 pictures: a blue disc with "i", a red disc with a cross,
// a yellow triangle with "!".
QPixmap drawIcon(IconKind kind) {
    QPixmap pm(MessageBox::kIconPx, MessageBox::kIconPx);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    const QRectF r(1, 1, 30, 30);
    switch (kind) {
        case IconKind::Info:
            p.setBrush(QColor(30, 90, 200));
            p.setPen(Qt::NoPen);
            p.drawEllipse(r);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, QStringLiteral("i"));
            break;
        case IconKind::Critical:
            p.setBrush(QColor(200, 30, 30));
            p.setPen(Qt::NoPen);
            p.drawEllipse(r);
            p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(10, 10), QPointF(22, 22));
            p.drawLine(QPointF(22, 10), QPointF(10, 22));
            break;
        case IconKind::Exclamation: {
            QPainterPath tri;
            tri.moveTo(16, 1);
            tri.lineTo(31, 30);
            tri.lineTo(1, 30);
            tri.closeSubpath();
            p.setBrush(QColor(240, 200, 0));
            p.setPen(QPen(Qt::black, 1));
            p.drawPath(tri);
            p.setPen(Qt::black);
            p.drawText(QRectF(0, 8, 32, 22), Qt::AlignCenter, QStringLiteral("!"));
            break;
        }
    }
    return pm;
}

QLabel* makeIcon(QWidget* parent, const char* name, IconKind kind) {
    auto* icon = new QLabel(parent);
    icon->setObjectName(QString::fromLatin1(name));
    icon->setPixmap(drawIcon(kind));
    icon->setFixedSize(MessageBox::kIconPx, MessageBox::kIconPx);
    icon->hide();
    return icon;
}

}  // namespace

// The message texts separate lines with carriage returns.
QString messageBoxText(QString text) { return shownText(std::move(text)); }

MessageBox::MessageBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("fmsg"));
    setWindowTitle(QStringLiteral("Information"));
    setModal(true);
    resize(twipsToPixelsX(kWidthTwips), twipsToPixelsY(kHeightTwips) - kFramePx);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(false);

    const QSize buttonSize(twipsToPixelsX(kButtonWidthTwips), twipsToPixelsY(kButtonHeightTwips));
    Cretry = new QPushButton(this);
    Cretry->setObjectName(QStringLiteral("Cretry"));
    Cretry->setFixedSize(buttonSize);
    Cretry->setDefault(true);
    Ccncl = new QPushButton(this);
    Ccncl->setObjectName(QStringLiteral("Ccncl"));
    Ccncl->setFixedSize(buttonSize);
    Ccncl->hide();

    Iinfo = makeIcon(this, "Iinfo", IconKind::Info);
    Icritical = makeIcon(this, "Icritical", IconKind::Critical);
    Iexclam = makeIcon(this, "Iexclam", IconKind::Exclamation);

    connect(Cretry, &QPushButton::clicked, this, [this] {
        result_ = 1;
        lastAnswer = 1;
        accept();
    });
    connect(Ccncl, &QPushButton::clicked, this, [this] {
        result_ = 2;
        lastAnswer = 2;
        accept();
    });
}

void MessageBox::prepare(const QString& sptext, const QString& spretry, const QString& spcancel,
                         const QString& spicon) {
    const int innerHeight = height();  // the defined size, before anything changes

    for (QLabel* icon : {Iinfo, Icritical, Iexclam}) {
        icon->hide();
        icon->move(kIconOffsetPx, kIconOffsetPx);
    }
    Cretry->hide();
    Ccncl->hide();

    Cretry->setText(spretry);
    Cretry->show();
    const bool twoButtons = !spcancel.isEmpty();
    if (twoButtons) {
        Ccncl->setText(spcancel);
        Ccncl->show();
    }

    if (spicon == QLatin1String("info"))
        Iinfo->show();
    else if (spicon == QLatin1String("crit"))
        Icritical->show();
    else if (spicon == QLatin1String("excl"))
        Iexclam->show();

    result_ = 0;
    lastAnswer = 0;

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    font.setBold(false);
    Label1->setFont(font);
    Label1->setText(messageBoxText(sptext));
    Label1->adjustSize();
    const int labelW = Label1->width();
    const int labelH = Label1->height();

    // The label stands right of the icon's place whether an icon shows or not.
    const int labelLeft = kIconPx + kIconOffsetPx + kIconOffsetPx;
    const int labelTop = (innerHeight - labelH) / 9;
    Label1->move(labelLeft, labelTop);

    const int buttonTop = labelTop + labelH + kGapPx;
    const int buttonW = Cretry->width();
    const int buttonH = Cretry->height();

    // The right margin equals the label's left offset; the space under the
    // buttons equals the label's top plus its height.
    int boxW = kIconPx + kIconOffsetPx + labelLeft + labelW;
    const int boxH = labelH + labelTop + buttonTop + buttonH;
    // A short text must not push the second button past the box's edge.
    // With two buttons the first stands at (W - w) / 3: the second ends a
    // margin inside the edge when 2W >= 5w + 3 (gap + margin).
    const int minW = twoButtons ? (5 * buttonW + 3 * (kGapPx + kIconOffsetPx) + 1) / 2 : buttonW + 2 * kIconOffsetPx;
    boxW = std::max(boxW, minW);
    setFixedSize(boxW, boxH);

    if (twoButtons) {
        const int first = (boxW - buttonW) / 3;
        Cretry->move(first, buttonTop);
        Ccncl->move(first + buttonW + kGapPx, buttonTop);
    } else {
        Cretry->move((boxW - buttonW) / 2, buttonTop);
    }

    // Centred on the main window (maximised, so on the screen).
    QRect area;
    if (const QWidget* main = mainWindow(); main && main->isVisible())
        area = main->frameGeometry();
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid()) move(area.x() + (area.width() - boxW) / 2, area.y() + (area.height() - boxH) / 2);
}

void MessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Cretry->setFocus();
    emit shown();
}

int MessageBox::lastResult() { return lastAnswer; }

void MessageBox::answerLeastCommitting() {
    result_ = leastCommittingAnswer(Cretry->text(), Ccncl->isHidden() ? QString() : Ccncl->text());
    lastAnswer = result_;
    done(result_ == 0 ? QDialog::Rejected : QDialog::Accepted);
}

void MessageBox::closeEvent(QCloseEvent* event) {
    if (QWidget* main = mainWindow()) main->setEnabled(true);
    QDialog::closeEvent(event);
}

MessageBox* openMessageBox() { return shownBox.data(); }

namespace {
// The link held by each box being shown, innermost last.
std::vector<std::unique_ptr<telemetry::LinkModeHold>>& boxHolds() {
    static std::vector<std::unique_ptr<telemetry::LinkModeHold>> holds;
    return holds;
}
}  // namespace

void prepareForMessage() {
    if (busyShown()) closeBusy();
    // While the box shows, the stream is drawn and an event frame of the wand
    // can answer it, whoever held the link before.
    boxHolds().push_back(std::make_unique<telemetry::LinkModeHold>(telemetry::kFreeLinkMode));
}

void endOfMessage() {
    if (!boxHolds().empty()) boxHolds().pop_back();
}

bool answerShownMessageBox(int button) {
    MessageBox* box = shownBox.data();
    if (!box || !box->isVisible()) return false;
    if (button == 1)
        box->Cretry->click();
    else
        box->reject();
    return true;
}

int askWithMessageBox(const QString& sptext, const QString& spretry, const QString& spcancel, const QString& spicon) {
    // Loaded fresh for every call. A box opened while another waits (an
    // event frame can start a new message) stacks on top of it; the earlier
    // box keeps its own answer.
    MessageBox* previous = shownBox.data();

    auto* box = new MessageBox(mainWindow());
    box->prepare(sptext, spretry, spcancel, spicon);

    QPointer<MessageBox> guard(box);
    shownBox = box;
    openBoxes.push_back(guard);
    // The splash stands above every window while the program starts: a box
    // shown meanwhile (a notice kept for after an urgent programming) comes
    // above it until it is answered.
    QPointer<SplashWindow> splash = qobject_cast<SplashWindow*>(loadedWindow(QStringLiteral("Fautosplash")));
    const bool splashOnTop = splash && splash->isVisible() && splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (splashOnTop) splash->setOnTop(false);
    box->exec();
    if (splashOnTop && splash) splash->setOnTop(true);
    openBoxes.pop_back();
    // The box's own answer: a box opened meanwhile may have reset the last one.
    const int result = guard ? guard->result_ : 0;
    lastAnswer = result;
    if (QWidget* main = mainWindow()) {
        main->setEnabled(true);
        main->activateWindow();
        main->setFocus();
    }
    shownBox = previous;
    delete guard.data();
    return result;
}

namespace {

// Closes the boxes being shown, innermost first, that `which` picks.
template <typename Pick>
void closeShown(Pick which) {
    // Copied first: a box's close may run code that asks for another.
    const std::vector<QPointer<MessageBox>> boxes(openBoxes.rbegin(), openBoxes.rend());
    for (const QPointer<MessageBox>& box : boxes)
        if (box && box->isVisible() && which(*box)) box->answerLeastCommitting();
}

}  // namespace

void closeShownMessageBoxes() {
    closeShown([](const MessageBox&) { return true; });
}

void closeShownNotices() {
    // A notice has one button: its second stays hidden.
    closeShown([](const MessageBox& box) { return box.Ccncl->isHidden(); });
}
