// The "Unknown Model" state of the main window.
#include <QLabel>
#include <QWidget>

#include "cmdlog/cmdlog_state.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "panel/panel_controls.h"
#include "panel/panel_display.h"
#include "platform/flat_button.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"

namespace {
constexpr std::int16_t kTextUnknownModel = 189;
const QString kNoValue = QStringLiteral("......");
constexpr std::int16_t kUnknownModelCode = 1;
}  // namespace

namespace {

// Serial, battery and mode "......", the pacemaker commands off, model code
// 1, the values "......" and the window caption "Unknown Model".
void enterUnknownModelState(const QString& text) {
    const std::optional<PanelControls> w = panelControls();
    if (w) {
        PanelDisplay& display = panelDisplay();
        for (const char* name : {"sno", "bats", "lmo"}) display.setCaption(QString::fromLatin1(name), kNoValue);
    }
    setCommandState(false, true);
    appState().ModelCode = kUnknownModelCode;
    showDotsOnValues();
    if (w) w->window->setWindowTitle(text);
}

}  // namespace

void showUnknownModel() {
    const QString text = QString::fromStdString(numberedText(kTextUnknownModel));
    commandLog().LogMsg = text;
    showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("info"));
    enterUnknownModelState(text);
}

void showUnknownModelOfLog() { enterUnknownModelState(QString::fromStdString(numberedText(kTextUnknownModel))); }
