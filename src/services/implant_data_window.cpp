/*
 * Builds the Implant Data form at fixed twips positions and moves its contents to and from an
 * ImplantFields value. Read, Write and a refused number leave as signals; the form itself sends
 * nothing to the pacemaker. fields() takes a snapshot of the controls and showFields() puts one
 * back, both reaching the number boxes through boxes_, which the constructor fills by ImplantBox
 * value. Typing in a number box goes through judgeEdit(), while text set by the program does not.
 * setExchangeRunning(true) turns the three command buttons off and makes closeEvent() refuse until
 * it is called with false.
 */
#include "services/implant_data_window.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/text_display.h"
#include "platform/twips.h"
#include "services/implant_data_flow.h"
#include "platform/text_table.h"

namespace {

using services::ImplantBox;

// Design size of the window in twips; the client area is that less the borders, with the
// title bar on top, so every control of the design stays inside.
constexpr int kWidthTwips = 7920;
constexpr int kHeightTwips = 6075;
constexpr int kBorderTwips = 120;
// Controls are written in Arial 8.25 unless they name another font.
constexpr double kWindowPoints = 8.25;
constexpr int kTextBoxHeight = 285;
// The lead lists fill their columns, 1320 twips apart, edge to edge: wider
// than their design 1215 twips, which leave "P12-7716VB" no room beside the
// arrow.
constexpr int kLeadListWidth = 1320;
constexpr int kNameWidth = 2535;
constexpr double kTitlePoints = 13.5;
constexpr double kFramePoints = 8.25;
constexpr int kCenturyYears = 100;

// Numbered texts of the window.
constexpr int kTextSerialNo = 1;      // "Serial No."
constexpr int kTextModel = 3;         // "Model"
constexpr int kTextPatientName = 64;  // "Patient Name"
constexpr int kTextDoctorName = 65;   // "Dr. Name"
constexpr int kTextHospital = 66;     // "Hospital"
constexpr int kTextImplant = 67;      // "Implant"
constexpr int kTextLeadSrno = 69;     // "Lead Srno"
constexpr int kTextPacerSrno = 70;    // "Pacemaker Srno"
constexpr int kTextDate = 71;         // "Date"
constexpr int kTextRead = 79;         // "Read"
constexpr int kTextWrite = 80;        // "Write"
constexpr int kTextAge = 83;          // "Age"
constexpr int kTextMale = 84;         // "Male"
constexpr int kTextFemale = 85;       // "Female"
constexpr int kTextImplantData = 98;  // "Implant Data"
constexpr int kTextCancel = 128;      // "Cancel"

// The frames' captions name their units.
constexpr char kThresholdCaption[] = "Threshold (V)";
constexpr char kImpedanceCaption[] = "Impedance (Ohms)";
constexpr char kNameHint[] = "10 Characters only";
constexpr char kDateHint[] = "DD/MM/YY";

QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}

QString text(int id) { return QString::fromStdString(numberedText(static_cast<std::int16_t>(id))); }

QFont arial(double points, bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The label takes the size of its caption, so a longer text from the table widens it instead of
// being cut.
QLabel* label(QWidget* parent, const QString& name, int left, int top, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    l->move(twipsToPixelsX(left), twipsToPixelsY(top));
    l->adjustSize();
    return l;
}

QLineEdit* textBox(QWidget* parent, const char* name, int left, int top, int width, const QString& initial) {
    auto* e = new QLineEdit(initial, parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(twipsRect(left, top, width, kTextBoxHeight));
    return e;
}

QGroupBox* frame(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& caption) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    g->setFont(arial(kFramePoints, true));
    g->setGeometry(twipsRect(left, top, width, height));
    return g;
}

// fields() hands on the position of an entry, not its text: 0 is "No Lead", 1 and 2 are the models
// in the order given. Reordering them would make the same number stand for another lead.
QComboBox* leadList(QWidget* parent, const char* name, int left, const char* first, const char* second) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(twipsRect(left, 600, kLeadListWidth, 315));
    c->addItems({QStringLiteral("No Lead"), QLatin1String(first), QLatin1String(second)});
    // Qt selects the first entry once an empty list gets items; -1 takes that back, so an
    // untouched list does not count as "No Lead".
    c->setCurrentIndex(-1);
    return c;
}

QPushButton* commandButton(QWidget* parent, const char* name, int top, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(arial(kFramePoints, true));
    b->setGeometry(twipsRect(6600, top, 1095, 495));
    return b;
}

// Names travel as one byte per character and showFields() reads them back with fromLatin1; the
// other texts use UTF-8 both ways. Mixing the two would garble accented letters.
std::string latin1(const QLineEdit* e) { return e->text().toLatin1().toStdString(); }
std::string plain(const QLineEdit* e) { return e->text().toStdString(); }

// Nothing chosen (index -1) comes back as no value, distinct from 0, the entry "No Lead".
std::optional<int> selected(const QComboBox* c) {
    if (c->currentIndex() < 0) return std::nullopt;
    return c->currentIndex();
}

// No value, or one past the last entry, leaves the list as it stands: with three entries, 2 is
// selected and 3 is ignored.
void select(QComboBox* c, const std::optional<int>& entry) {
    if (entry && *entry < c->count()) c->setCurrentIndex(*entry);
}

}  // namespace

// All ten entries of boxes_ have to be set here, since fields() and showFields() use each one
// without a null check. The controls are children of the window or of its frames, so Qt deletes
// them with it.
ImplantDataWindow::ImplantDataWindow(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // showImplantData() looks for an open window under this same name before it makes a new one,
    // so the two must match.
    setObjectName(QStringLiteral("frmPinfo"));
    // Qt deletes the window once a close is accepted, so a pointer kept elsewhere must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text(kTextImplantData));
    // The client area is 7800 by 5955 twips; the controls reach 7695 to the right (6600 + 1095)
    // and 5895 down (5400 + 495).
    setFixedSize(twipsToPixelsX(kWidthTwips - kBorderTwips), twipsToPixelsY(kHeightTwips - kBorderTwips));
    QFont windowFont(QStringLiteral("Arial"));
    windowFont.setPointSizeF(kWindowPoints);
    setFont(windowFont);

    auto* title = new QLabel(QStringLiteral("Amsel Quvantor ltd"), this);
    title->setObjectName(QStringLiteral("Label1"));
    title->setFont(arial(kTitlePoints, true));
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(twipsRect(480, 240, 6855, 375));

    label(this, QStringLiteral("Label2(0)"), 360, 960, text(kTextPatientName));
    patientName_ = textBox(this, "pname", 1680, 960, kNameWidth, QLatin1String(kNameHint));
    label(this, QStringLiteral("Label2(3)"), 4440, 960, text(kTextAge));
    boxes_[static_cast<std::size_t>(ImplantBox::txtAge)] = numberBox(ImplantBox::txtAge, this, 4920, 960, 1095);
    // numberBox() starts a box with one blank; the age box starts empty instead.
    boxes_[static_cast<std::size_t>(ImplantBox::txtAge)]->clear();

    label(this, QStringLiteral("Label2(30)"), 360, 1440, text(kTextImplant) + " " + text(kTextDate));
    implantDate_ = textBox(this, "impldt", 1680, 1440, 1095, QLatin1String(kDateHint));
    calendarButton_ = new QPushButton(QStringLiteral("...."), this);
    calendarButton_->setObjectName(QStringLiteral("cmdCal1"));
    calendarButton_->setGeometry(twipsRect(2880, 1440, 375, 255));
    label(this, QStringLiteral("Label9"), 3360, 1440, QLatin1String(kDateHint));
    male_ = new QRadioButton(text(kTextMale), this);
    male_->setObjectName(QStringLiteral("opMale"));
    male_->move(twipsToPixelsX(4440), twipsToPixelsY(1440));
    // Both buttons have the same parent, so Qt turns one off when the other is checked, and
    // fields() need read only male_.
    male_->setChecked(true);
    female_ = new QRadioButton(text(kTextFemale), this);
    female_->setObjectName(QStringLiteral("opFemale"));
    female_->move(twipsToPixelsX(5400), twipsToPixelsY(1440));

    label(this, QStringLiteral("Label2(1)"), 360, 1920, text(kTextDoctorName));
    doctorName_ = textBox(this, "drname", 1680, 1920, kNameWidth, QLatin1String(kNameHint));
    label(this, QStringLiteral("Label2(22)"), 4440, 1980, text(kTextPacerSrno));
    pacerSerial_ = textBox(this, "pacerno", 5760, 1920, 1335, QStringLiteral(" "));
    // The user cannot edit this box: setPacerSerial() fills it, and fields() leaves it out.
    pacerSerial_->setEnabled(false);
    label(this, QStringLiteral("Label2(2)"), 360, 2400, text(kTextHospital));
    hospital_ = textBox(this, "hname", 1680, 2400, kNameWidth, QLatin1String(kNameHint));

    QGroupBox* thresholds = frame(this, "frThrimpl", 1680, 2880, 2535, 975, QLatin1String(kThresholdCaption));
    QGroupBox* impedances = frame(this, "frImpd", 4320, 2880, 3375, 975, QLatin1String(kImpedanceCaption));
    const QString chamber[] = {QStringLiteral("A"), QStringLiteral("V"), QStringLiteral("LV")};
    const ImplantBox thresholdBoxes[] = {ImplantBox::athr, ImplantBox::vthr, ImplantBox::lvthr};
    const ImplantBox impedanceBoxes[] = {ImplantBox::aimp, ImplantBox::vimp, ImplantBox::lvimp};
    // Column k takes its heading and its boxes from the same place in each array, so the arrays
    // must all keep the order A, V, LV. The last threshold box ends at 1800 + 615 = 2415 in a
    // frame 2535 wide, the last impedance box at 2280 + 975 = 3255 in one of 3375.
    for (int k = 0; k < 3; ++k) {
        const int thrLeft = 120 + 840 * k;
        label(thresholds, QString(), thrLeft, 240, chamber[k]);
        boxes_[static_cast<std::size_t>(thresholdBoxes[k])] =
            numberBox(thresholdBoxes[k], thresholds, thrLeft, 480, 615);
        const int impLeft = 120 + 1080 * k;
        label(impedances, QString(), impLeft, 240, chamber[k]);
        boxes_[static_cast<std::size_t>(impedanceBoxes[k])] =
            numberBox(impedanceBoxes[k], impedances, impLeft, 480, 975);
    }

    QGroupBox* leads = frame(this, "frLead", 1680, 4080, 4695, 1695, text(kTextLeadSrno) + "-" + text(kTextModel));
    label(leads, QStringLiteral("Label15"), 120, 675, text(kTextModel));
    label(leads, QStringLiteral("Label16"), 135, 1140, text(kTextSerialNo));
    atrialLead_ = leadList(leads, "cmbALead", 720, "P8-7724AB", "P12-7716VB");
    ventricularLead_ = leadList(leads, "cmbVLead", 2040, "P8-7724VB", "P12-7716VB");
    lvLead_ = leadList(leads, "cmbLVLead", 3360, "P8-7724VB", "P12-7716VB");
    const ImplantBox serialBoxes[] = {ImplantBox::txtAldno, ImplantBox::txtVldno, ImplantBox::txtLVldno};
    // The columns start at 720, 2040 and 3360, as the lead lists above do, so each serial number
    // stands under its model. The last list ends at 4680 in a frame 4695 wide.
    for (int k = 0; k < 3; ++k) {
        const int left = 720 + 1320 * k;
        label(leads, QString(), left, 300, chamber[k]);
        boxes_[static_cast<std::size_t>(serialBoxes[k])] = numberBox(serialBoxes[k], leads, left, 1080, 975);
    }
    // "Serial No." runs under the first serial box where it stands.
    uncoverCaption(leads->findChild<QLabel*>(QStringLiteral("Label16")),
                   boxes_[static_cast<std::size_t>(ImplantBox::txtAldno)]);

    read_ = commandButton(this, "cmdRDinfo", 4200, text(kTextRead));
    write_ = commandButton(this, "cmdWRinfo", 4800, text(kTextWrite));
    cancel_ = commandButton(this, "cmdCncl", 5400, text(kTextCancel));

    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("cal1"));
    calendar_->setGeometry(twipsRect(120, 3480, 375, 495));
    calendar_->hide();

    connect(read_, &QPushButton::clicked, this, &ImplantDataWindow::readClicked);
    connect(write_, &QPushButton::clicked, this, &ImplantDataWindow::writeClicked);
    // Cancel goes through close(), so closeEvent() decides for it as for the title bar's button.
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    connect(calendarButton_, &QPushButton::clicked, this, &ImplantDataWindow::openCalendar);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& date) {
        // Day and month get no leading zero and the year has two digits: 5 March 2007 becomes
        // 5/3/07, a form openCalendar() can read back.
        implantDate_->setText(QStringLiteral("%1/%2/%3")
                                  .arg(date.day())
                                  .arg(date.month())
                                  .arg(date.year() % kCenturyYears, 2, 10, QLatin1Char('0')));
        calendar_->hide();
    });
}

// The connection carries the box's identity, so one judge serves every number box. setText() does
// not emit textEdited, so neither the values of showFields() nor the replacement text of
// judgeEdit() are judged in turn.
QLineEdit* ImplantDataWindow::numberBox(ImplantBox box, QWidget* parent, int left, int top, int width) {
    const services::ImplantBoxRule& rule = services::implantBoxRule(box);
    // A string_view need not end in a null, so a std::string supplies the C string; it lives until
    // the call ends, and textBox() has copied the name by then.
    QLineEdit* e = textBox(parent, std::string(rule.name).c_str(), left, top, width, QStringLiteral(" "));
    // Only edits are judged: moving the focus in or out of a box never changes it.
    connect(e, &QLineEdit::textEdited, this, [this, box, e] { judgeEdit(box, e); });
    return e;
}

void ImplantDataWindow::judgeEdit(ImplantBox box, QLineEdit* edit) {
    const services::EditVerdict v = services::judgeImplantEdit(box, edit->text().toStdString());
    if (v.kind == services::EditVerdict::Kind::Fine) return;
    // The signal goes out before the text is replaced, so a directly connected receiver runs while
    // the refused text is still in the box.
    emit inputRefused(QString::fromStdString(v.message), v.kind == services::EditVerdict::Kind::NumbersOnly);
    edit->setText(QString::fromStdString(v.newText));
    edit->setFocus();
}

void ImplantDataWindow::openCalendar() {
    // The calendar opens on the date the box holds (in this century), else on today.
    QDate shown = QDate::fromString(implantDate_->text().trimmed(), QStringLiteral("d/M/yy"));
    // Only the last two digits of the parsed year count, whatever century Qt chose: in a year
    // 20xx, 24 gives 2000 + 24 = 2024. Text that is no date, such as the hint, skips this and the
    // calendar opens on today.
    if (shown.isValid()) {
        const int century = QDate::currentDate().year() / kCenturyYears * kCenturyYears;
        shown = QDate(century + shown.year() % kCenturyYears, shown.month(), shown.day());
    }
    calendar_->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    // The calendar covers half the window each way: from 2880, 1440 twips it reaches about 6780
    // and 4417, still inside the client area.
    calendar_->setGeometry(QRect(calendarButton_->pos(), QSize(width() / 2, height() / 2)));
    calendar_->show();
    calendar_->raise();
}

// Takes the texts as they stand, blanks included, and checks nothing. The Write command compares
// two such snapshots to notice an edit made after the press, so unchanged controls must give equal
// values.
services::ImplantFields ImplantDataWindow::fields() const {
    services::ImplantFields f;
    f.pname = latin1(patientName_);
    f.drname = latin1(doctorName_);
    f.hname = latin1(hospital_);
    f.impldt = plain(implantDate_);
    f.opMale = male_->isChecked();
    f.cmbALead = selected(atrialLead_);
    f.cmbVLead = selected(ventricularLead_);
    f.cmbLVLead = selected(lvLead_);
    const auto box = [this](ImplantBox b) { return plain(boxes_[static_cast<std::size_t>(b)]); };
    f.txtAge = box(ImplantBox::txtAge);
    f.athr = box(ImplantBox::athr);
    f.vthr = box(ImplantBox::vthr);
    f.lvthr = box(ImplantBox::lvthr);
    f.aimp = box(ImplantBox::aimp);
    f.vimp = box(ImplantBox::vimp);
    f.lvimp = box(ImplantBox::lvimp);
    f.txtAldno = box(ImplantBox::txtAldno);
    f.txtVldno = box(ImplantBox::txtVldno);
    f.txtLVldno = box(ImplantBox::txtLVldno);
    return f;
}

// Leaves the pacemaker serial number alone. A field handled here needs its counterpart in
// fields(), or what is shown would be missing from the next Write.
void ImplantDataWindow::showFields(const services::ImplantFields& f) {
    patientName_->setText(QString::fromLatin1(f.pname));
    doctorName_->setText(QString::fromLatin1(f.drname));
    hospital_->setText(QString::fromLatin1(f.hname));
    implantDate_->setText(QString::fromStdString(f.impldt));
    (f.opMale ? male_ : female_)->setChecked(true);
    select(atrialLead_, f.cmbALead);
    select(ventricularLead_, f.cmbVLead);
    select(lvLead_, f.cmbLVLead);
    const auto put = [this](ImplantBox b, const std::string& s) {
        boxes_[static_cast<std::size_t>(b)]->setText(QString::fromStdString(s));
    };
    put(ImplantBox::txtAge, f.txtAge);
    put(ImplantBox::athr, f.athr);
    put(ImplantBox::vthr, f.vthr);
    put(ImplantBox::lvthr, f.lvthr);
    put(ImplantBox::aimp, f.aimp);
    put(ImplantBox::vimp, f.vimp);
    put(ImplantBox::lvimp, f.lvimp);
    put(ImplantBox::txtAldno, f.txtAldno);
    put(ImplantBox::txtVldno, f.txtVldno);
    put(ImplantBox::txtLVldno, f.txtLVldno);
}

void ImplantDataWindow::showImplantDate(const QString& date) { implantDate_->setText(date); }

void ImplantDataWindow::setPacerSerial(const QString& caption) { pacerSerial_->setText(caption); }

// The title bar's close button stays live during an exchange, so the flag is kept for closeEvent()
// to check.
void ImplantDataWindow::setExchangeRunning(bool running) {
    exchangeRunning_ = running;
    read_->setEnabled(!running);
    write_->setEnabled(!running);
    cancel_->setEnabled(!running);
}

// The name is the one numberBox() took from the box's rule; write() asks for the box whose number
// was refused. If no control has that name, the focus stays where it is.
void ImplantDataWindow::focusBox(const QString& objectName) {
    if (auto* w = findChild<QWidget*>(objectName)) w->setFocus();
}

void ImplantDataWindow::mousePressEvent(QMouseEvent* event) {
    // Only presses that reach the window itself arrive here, such as those on its empty area; a
    // press that a control takes leaves the calendar open.
    if (calendar_->isVisible()) calendar_->hide();
    QWidget::mousePressEvent(event);
}

void ImplantDataWindow::closeEvent(QCloseEvent* event) {
    // The exchange in progress finishes first; it is bounded.
    if (exchangeRunning_) {
        // An ignored close keeps the window: it is neither deleted nor reported as closed, and the
        // user has to close it again later.
        event->ignore();
        return;
    }
    // closed() goes out at most once, even if another close event comes before Qt has deleted the
    // window.
    if (!closedOnce_) {
        closedOnce_ = true;
        emit closed();
    }
    event->accept();
}
