#include "dialogs/picker_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <algorithm>

#include "platform/flat_button.h"
#include "platform/text_display.h"
#include "platform/twips.h"

namespace {
// Title bar and frame of a tool window, in twips, between the outer size a
// layout sets and the client area the buttons stand in.
constexpr int kFrameWidthTwips = 120;
constexpr int kFrameHeightTwips = 400;
// A caption's room in its button: the raised edge and a pixel of air on each side.
constexpr int kCaptionAirPx = 4;
// Buttons side by side stay a pixel apart.
constexpr int kButtonGapPx = 1;
}  // namespace

QColor captionColour(CaptionColour colour) {
    switch (colour) {
        case CaptionColour::Blue:
            return QColor(0, 0, 255);
        case CaptionColour::Red:
            return QColor(255, 0, 0);
        case CaptionColour::Black:
            break;
    }
    return QColor(0, 0, 0);
}

PickerWindow::PickerWindow(PickerId id, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), id_(id) {
    const PickerProfile& profile = pickerProfile(id);
    setObjectName(QString::fromUtf8(profile.window.data(), static_cast<int>(profile.window.size())));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString arrayName = QString::fromUtf8(profile.array.data(), static_cast<int>(profile.array.size()));
    for (int i = 0; i < profile.buttonCount; ++i) {
        auto* b = new FlatButton(this);
        b->setObjectName(QStringLiteral("%1(%2)").arg(arrayName).arg(i));
        connect(b, &FlatButton::clicked, this, [this, i] { emit valueClicked(i); });
        buttons_.push_back(b);
    }
    if (id == PickerId::AvDelay) {
        lvFirst_ = new QCheckBox(QStringLiteral("LV First"), this);
        lvFirst_->setObjectName(QStringLiteral("chkLvFst"));
        lvOnly_ = new QCheckBox(QStringLiteral("LV Only"), this);
        lvOnly_->setObjectName(QStringLiteral("chkLVOnly"));
        connect(lvFirst_, &QCheckBox::clicked, this, [this](bool on) { emit lvCheckClicked(true, on); });
        connect(lvOnly_, &QCheckBox::clicked, this, [this](bool on) { emit lvCheckClicked(false, on); });
    }
    apply(designLayout(id));
}

void PickerWindow::showLvFlags(bool lvFirst, bool lvOnly) {
    if (!lvFirst_) return;
    lvFirst_->setChecked(lvFirst);
    lvOnly_->setChecked(lvOnly);
}

FlatButton* PickerWindow::valueButton(int index) const {
    if (index < 0 || index >= buttonCount()) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

void PickerWindow::apply(const PickerLayout& layout) {
    const PickerProfile& p = pickerProfile(id_);
    setWindowTitle(QString::fromStdString(layout.caption));
    const int count = std::min(buttonCount(), static_cast<int>(layout.buttons.size()));
    for (int i = 0; i < count; ++i) {
        const ButtonView& view = layout.buttons[static_cast<std::size_t>(i)];
        FlatButton* b = buttons_[static_cast<std::size_t>(i)];
        b->setCaption(QString::fromStdString(view.caption));
        const QString tip = QString::fromStdString(view.tooltip);
        b->setToolTip(tip.trimmed().isEmpty() ? QString() : tip);
        b->setForeColor(captionColour(view.colour));
        b->setState(FlatButton::kPressed, view.pressed);
        b->setState(FlatButton::kMarked, view.marked);
        b->setEnabled(view.enabled);
        b->setVisible(view.visible);
    }
    // The buttons keep their design width unless a caption needs more; they
    // never reach into the next column.
    int buttonWidth = twipsToPixelsX(p.buttonWidth);
    for (int i = 0; i < count; ++i) {
        const FlatButton* b = buttons_[static_cast<std::size_t>(i)];
        if (layout.buttons[static_cast<std::size_t>(i)].visible)
            buttonWidth = std::max(buttonWidth, textWidth(b->font(), b->caption()) + kCaptionAirPx);
    }
    if (p.stepX > 0) buttonWidth = std::min(buttonWidth, twipsToPixelsX(p.stepX) - kButtonGapPx);
    for (int i = 0; i < count; ++i) {
        const ButtonView& view = layout.buttons[static_cast<std::size_t>(i)];
        const int left = view.leftTwips.value_or(buttonLeftTwips(p, i));
        const int top = view.topTwips.value_or(buttonTopTwips(p, i));
        buttons_[static_cast<std::size_t>(i)]->setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), buttonWidth,
                                                           twipsToPixelsY(p.buttonHeight));
    }
    // The window shows whole rows of buttons: a row that its height would
    // cut is shown whole when more than half of it is in view, else left
    // out.
    const int width = layout.outerWidthTwips ? *layout.outerWidthTwips - kFrameWidthTwips : p.designWidth;
    int height =
        twipsToPixelsY(layout.outerHeightTwips ? *layout.outerHeightTwips - kFrameHeightTwips : p.designHeight);
    for (int i = 0; i < count; ++i) {
        const QRect r = buttons_[static_cast<std::size_t>(i)]->geometry();
        if (!layout.buttons[static_cast<std::size_t>(i)].visible || r.top() >= height || r.bottom() < height) continue;
        height = 2 * (height - r.top()) > r.height() ? r.bottom() + 1 : r.top();
    }
    setFixedSize(twipsToPixelsX(width), height);
    if (lvFirst_) {
        // Design place below the last row; the V-V interval moves them to its third row.
        constexpr int kBoxWidth = 975, kBoxHeight = 375, kLvFirstLeft = 240, kDesignTop = 2400;
        const int top = layout.lvChecksShown ? buttonTopTwips(p, 8) : kDesignTop;
        const int onlyLeft = layout.lvChecksShown ? kLvFirstLeft + kBoxWidth + 15 : 1440;
        lvFirst_->setGeometry(twipsToPixelsX(kLvFirstLeft), twipsToPixelsY(top), twipsToPixelsX(kBoxWidth),
                              twipsToPixelsY(kBoxHeight));
        lvOnly_->setGeometry(twipsToPixelsX(onlyLeft), twipsToPixelsY(top), twipsToPixelsX(kBoxWidth),
                             twipsToPixelsY(kBoxHeight));
    }
}

bool PickerWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) emit activated();
    return QWidget::event(event);
}

void PickerWindow::closeEvent(QCloseEvent* event) {
    if (!unloaded_) {
        unloaded_ = true;
        emit unloading();
    }
    event->accept();
}
