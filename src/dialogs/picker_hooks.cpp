#include "dialogs/picker_hooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
std::function<int(const QString&, const QString&)>& messageHandler() {
    static std::function<int(const QString&, const QString&)> handler;
    return handler;
}
}  // namespace

void Flong_Command1_Click() {}

bool Fthr_visible() { return false; }

void Fthr_updategrid() {}

std::uint32_t pickerPacerSerial() { return 65535; }

void setPickerMessageHandler(std::function<int(const QString&, const QString&)> handler) {
    messageHandler() = std::move(handler);
}

int pickerMessage(const QString& text, const QString& icon) {
    if (messageHandler()) return messageHandler()(text, icon);
    QMessageBox box(QApplication::activeWindow());
    box.setText(text);
    box.setIcon(icon == QLatin1String("info")   ? QMessageBox::Information
                : icon == QLatin1String("excl") ? QMessageBox::Warning
                : icon == QLatin1String("crit") ? QMessageBox::Critical
                                                : QMessageBox::NoIcon);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
    return box.clickedButton() == ok ? 1 : 0;
}
