/*
 * Builds the sheet's window once, then refills it from laid-out sheets. The constructor makes the
 * buttons, menus and calendar first and loads the design sheet after them, since load() raises the
 * calendar and its buttons over the boxes. Loading keeps a copy of the sheet and one widget per
 * control name; reading back copies that sheet and replaces only the texts of its edit boxes. Both
 * date buttons share one pop-up, with a flag telling which box the picked day goes to.
 */
#include "reports/report_window.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/twips.h"
#include "reports/report_design.h"
#include "platform/text_table.h"

using report::ControlKind;
using report::ReportSheet;
using report::SheetControl;

namespace {

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
QString latin1(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }
// Texts of the sheet are single-byte; characters outside Latin-1 become '?'.
std::string singleByte(const QString& s) { return s.toLatin1().toStdString(); }

QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height)};
}

// The design's fonts, or the closest ones this system has: the sheet's
// captions sit close to their boxes, so a narrow face keeps them apart.
void substituteDesignFonts() {
    static const bool done = [] {
        const QStringList narrow = {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans Narrow"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")};
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), narrow);
        // Arial starts at the third name of the list, Liberation Sans, and leaves out the two
        // before it.
        QFont::insertSubstitutions(QStringLiteral("Arial"), narrow.mid(2));
        return true;
    }();
    (void)done;
}

QFont fontOf(const SheetControl& c) {
    QFont f(latin1(c.fontName));
    f.setPointSizeF(c.fontSize);
    f.setBold(c.bold);
    return f;
}

// The calendar's two buttons and the hidden command buttons, in twips.
constexpr int kCalButtonLeft = 6600, kCalButtonWidth = 375, kCalButtonHeight = 255;
constexpr int kImplantRow = 480, kFollowUpRow = 840;

struct HiddenButton {
    const char* name;
    int textId;  // 0: fixed caption
    const char* caption;
    int left;
};
// The constructor finds these buttons again by name to connect them, so a name changed here must
// change there too, or the lookup gives null and the click goes nowhere.
constexpr HiddenButton kHiddenButtons[] = {
    {"Command1", report::kTextSave, "", 960}, {"cmdJpg", report::kTextSaveAsJpg, "", 2160},
    {"cmdPDF", 0, "Save As PDF", 3480},       {"Cncle", report::kTextCancel, "", 4680},
    {"prin", report::kTextPrint, "", 5880},
};
constexpr int kHiddenButtonTop = 8400, kHiddenButtonWidth = 975, kHiddenButtonHeight = 495;

}  // namespace

ReportWindow::ReportWindow(QWidget* owner)
    : QMainWindow(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // Needed before load(), which measures autosized labels in the design's fonts.
    substituteDesignFonts();
    setObjectName(QStringLiteral("Fprin"));
    // An accepted close deletes the window, so it has to be created with new, and a holder needs a
    // guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(latin1(report::kWindowCaption));

    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("sheetArea"));
    area_->setFixedSize(twipsToPixelsX(report::kClientWidthTwips), twipsToPixelsY(report::kClientHeightTwips));
    area_->installEventFilter(this);
    setCentralWidget(area_);

    btCal1 = new QPushButton(QStringLiteral("..."), area_);
    btCal1->setObjectName(QStringLiteral("btCal1"));
    btCal1->setGeometry(twipsRect(kCalButtonLeft, kImplantRow, kCalButtonWidth, kCalButtonHeight));
    btCal2 = new QPushButton(QStringLiteral("..."), area_);
    btCal2->setObjectName(QStringLiteral("btCal2"));
    btCal2->setGeometry(twipsRect(kCalButtonLeft, kFollowUpRow, kCalButtonWidth, kCalButtonHeight));
    connect(btCal1, &QPushButton::clicked, this, [this] { openCalendar(btCal1, true); });
    connect(btCal2, &QPushButton::clicked, this, [this] { openCalendar(btCal2, false); });

    // The command buttons of the design stay hidden; code can still click them.
    for (const HiddenButton& h : kHiddenButtons) {
        auto* b = new QPushButton(
            h.textId ? latin1(numberedText(static_cast<std::int16_t>(h.textId))) : QString::fromLatin1(h.caption),
            area_);
        b->setObjectName(QString::fromLatin1(h.name));
        b->setGeometry(twipsRect(h.left, kHiddenButtonTop, kHiddenButtonWidth, kHiddenButtonHeight));
        b->hide();
    }
    connect(area_->findChild<QPushButton*>(QStringLiteral("Command1")), &QPushButton::clicked, this,
            &ReportWindow::saveRequested);
    connect(area_->findChild<QPushButton*>(QStringLiteral("cmdJpg")), &QPushButton::clicked, this,
            &ReportWindow::saveJpgRequested);
    connect(area_->findChild<QPushButton*>(QStringLiteral("cmdPDF")), &QPushButton::clicked, this,
            &ReportWindow::savePdfRequested);
    connect(area_->findChild<QPushButton*>(QStringLiteral("prin")), &QPushButton::clicked, this,
            &ReportWindow::printRequested);
    connect(area_->findChild<QPushButton*>(QStringLiteral("Cncle")), &QPushButton::clicked, this, &QWidget::close);

    buildMenus();
    buildCalendar();
    load(report::designReportSheet(singleByte(followUpDateText(QDate::currentDate()))));
    adjustSize();
    setFixedSize(sizeHint());
}

void ReportWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fprnfile"));
    auto add = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    fprnpdf = add(file, "fprnpdf", QStringLiteral("Save as &PDF"));
    fprnjpg = add(file, "fprnjpg", QStringLiteral("Save as &JPG"));
    fprnprint = add(file, "fprnprint", QStringLiteral("&Print"));
    fprnclose = add(file, "fprnclose", QStringLiteral("&Close"));
    fprnclose1 = add(nullptr, "fprnclose1", QStringLiteral("&Close"));
    connect(fprnpdf, &QAction::triggered, this, &ReportWindow::savePdfRequested);
    connect(fprnjpg, &QAction::triggered, this, &ReportWindow::saveJpgRequested);
    connect(fprnprint, &QAction::triggered, this, &ReportWindow::printRequested);
    connect(fprnclose, &QAction::triggered, this, &QWidget::close);
    connect(fprnclose1, &QAction::triggered, this, &QWidget::close);
}

void ReportWindow::buildCalendar() {
    Cal1 = new QCalendarWidget(area_);
    Cal1->setObjectName(QStringLiteral("Cal1"));
    Cal1->setFixedSize(kCalendarWidth, kCalendarHeight);
    Cal1->setGridVisible(true);
    Cal1->hide();
    connect(Cal1, &QCalendarWidget::clicked, this, &ReportWindow::datePicked);
    connect(Cal1, &QCalendarWidget::activated, this, &ReportWindow::datePicked);
}

// Returns the widget made earlier for this name, or makes it. The first control of a name settles
// the widget's kind, so names must be unique within a sheet and keep their kind across sheets. The
// sheet area owns the widgets; the map merely points at them.
QWidget* ReportWindow::widgetFor(const SheetControl& c) {
    const auto it = widgets_.find(c.name);
    if (it != widgets_.end()) return it->second;
    QWidget* w = nullptr;
    if (c.kind == ControlKind::Label) {
        auto* label = new QLabel(area_);
        label->setTextFormat(Qt::PlainText);
        w = label;
    } else if (c.multiLine) {
        w = new QPlainTextEdit(area_);
    } else {
        w = new QLineEdit(area_);
    }
    w->setObjectName(latin1(c.name));
    widgets_[c.name] = w;
    return w;
}

void ReportWindow::load(const ReportSheet& sheet) {
    sheet_ = sheet;
    for (const SheetControl& c : sheet_.controls) {
        QWidget* w = widgetFor(c);
        // The font has to be in place before the autosize step asks for the size hint, which
        // depends on it.
        w->setFont(fontOf(c));
        w->setEnabled(c.enabled);
        const QString text = latin1(c.text);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(text);
            label->setAlignment(c.centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
            QRect r = twipsRect(c.left, c.top, c.width, c.height);
            if (c.autoSize) {
                const QSize fit = label->sizeHint();
                // A centred label grows or shrinks about the middle of its design box: left 100
                // and width 101 give a middle of 150, so a fitted width of 41 starts at 130.
                // Others keep their top-left corner.
                if (c.centred)
                    r = QRect(r.center().x() - fit.width() / 2, r.top(), fit.width(), fit.height());
                else
                    r.setSize(fit);
            }
            label->setGeometry(r);
        } else if (auto* box = qobject_cast<QLineEdit*>(w)) {
            box->setText(text);
            box->setCursorPosition(0);
            box->setGeometry(twipsRect(c.left, c.top, c.width, c.height));
        } else if (auto* remark = qobject_cast<QPlainTextEdit*>(w)) {
            remark->setPlainText(text);
            remark->setGeometry(twipsRect(c.left, c.top, c.width, c.height));
        }
        // A child added to a parent already on screen stays hidden until shown, so a later sheet's
        // new boxes need this call.
        w->setVisible(c.visible);
    }
    // Widgets made later stack above earlier ones, so new boxes could cover the buttons; the
    // calendar goes last to lie over both.
    btCal1->raise();
    btCal2->raise();
    Cal1->raise();
}

// Works on a copy, so the loaded sheet stays as it was. Labels keep their loaded text, since the
// casts match edit boxes alone.
ReportSheet ReportWindow::sheet() const {
    ReportSheet out = sheet_;
    for (SheetControl& c : out.controls) {
        const auto it = widgets_.find(c.name);
        if (it == widgets_.end()) continue;
        if (const auto* box = qobject_cast<const QLineEdit*>(it->second))
            c.text = singleByte(box->text());
        else if (const auto* remark = qobject_cast<const QPlainTextEdit*>(it->second))
            c.text = singleByte(remark->toPlainText());
    }
    return out;
}

// The year is cut from its digits and so keeps its zero, unlike day and month: 7 November 2005
// gives "7/11/05".
QString ReportWindow::pickedDateText(const QDate& date) {
    const QString year = QString::number(date.year());
    return QString::number(date.day()) + QLatin1Char('/') + QString::number(date.month()) + QLatin1Char('/') +
           year.right(2);
}

QString ReportWindow::followUpDateText(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yy")); }

// Lines the pop-up's right edge up with the button's left, in the sheet-area coordinates both
// share. A button at pixel 440 puts the 273-pixel calendar at 167; one at 200 would give -73,
// which is held at 0.
void ReportWindow::openCalendar(QPushButton* at, bool forImplant) {
    calForImplant_ = forImplant;
    const QRect b = at->geometry();
    int left = b.left() - Cal1->width();
    if (left < 0) left = 0;
    Cal1->move(left, b.top() + kCalendarBelowButton);
    // Selecting by code sends neither clicked nor activated, so opening writes no date.
    Cal1->setSelectedDate(QDate::currentDate());
    Cal1->show();
    Cal1->raise();
}

// Relies on the flag set by the last openCalendar(). A sheet without that box takes no date, yet
// the calendar still closes.
void ReportWindow::datePicked(const QDate& date) {
    const char* target = calForImplant_ ? "impldt" : "repldt";
    if (auto* box = area_->findChild<QLineEdit*>(QString::fromLatin1(target))) box->setText(pickedDateText(date));
    hideCalendar();
}

void ReportWindow::hideCalendar() { Cal1->hide(); }

// Sees presses on the bare sheet and those its children pass up. The event still goes on to the
// base class, so nothing is swallowed.
bool ReportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::MouseButtonPress) hideCalendar();
    return QMainWindow::eventFilter(watched, event);
}

void ReportWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    hideCalendar();
    if (auto* name = area_->findChild<QLineEdit*>(QStringLiteral("pname"))) name->setFocus();
}

// ActivationChange comes on both gaining and losing activation; the isActiveWindow() test keeps
// the gain. Coming back from another window thus closes the calendar and moves the focus to the
// name box.
void ReportWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        hideCalendar();
        if (auto* name = area_->findChild<QLineEdit*>(QStringLiteral("pname"))) name->setFocus();
    }
    QMainWindow::changeEvent(event);
}

// The signal goes out before the base class handles the close and the window is deleted, so a
// directly connected slot can still read sheet().
void ReportWindow::closeEvent(QCloseEvent* event) {
    emit closed();
    QMainWindow::closeEvent(event);
}
