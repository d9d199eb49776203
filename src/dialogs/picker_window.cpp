#include "dialogs/picker_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>

#include "platform/flat_button.h"
#include "platform/twips.h"

namespace {
// Title bar and frame of a tool window, in twips, between the outer size a
// layout sets and the client area the buttons stand in.
constexpr int kFrameWidthTwips = 120;
constexpr int kFrameHeightTwips = 400;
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
    const int width = layout.outerWidthTwips ? *layout.outerWidthTwips - kFrameWidthTwips : p.designWidth;
    const int height = layout.outerHeightTwips ? *layout.outerHeightTwips - kFrameHeightTwips : p.designHeight;
    setFixedSize(twipsToPixelsX(width), twipsToPixelsY(height));
    for (int i = 0; i < buttonCount() && i < static_cast<int>(layout.buttons.size()); ++i) {
        const ButtonView& view = layout.buttons[static_cast<std::size_t>(i)];
        FlatButton* b = buttons_[static_cast<std::size_t>(i)];
        const int left = view.leftTwips.value_or(buttonLeftTwips(p, i));
        const int top = view.topTwips.value_or(buttonTopTwips(p, i));
        b->setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(p.buttonWidth),
                       twipsToPixelsY(p.buttonHeight));
        b->setCaption(QString::fromStdString(view.caption));
        const QString tip = QString::fromStdString(view.tooltip);
        b->setToolTip(tip.trimmed().isEmpty() ? QString() : tip);
        b->setForeColor(captionColour(view.colour));
        b->setState(FlatButton::kPressed, view.pressed);
        b->setState(FlatButton::kMarked, view.marked);
        b->setEnabled(view.enabled);
        b->setVisible(view.visible);
    }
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
