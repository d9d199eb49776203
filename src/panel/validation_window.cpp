/*
 * Gathers what the panel shows into a PanelFacts, has validateParams judge it together with the
 * stored working set, and applies the verdict to the window. Because captions are the input, the
 * labels must already hold the new values when checkRules runs. Colours go both to the widget and
 * to the panel's display record. The message box comes last, once colours and command states are
 * set.
 */
#include "panel/validation_window.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>

#include "model/validation.h"
#include "platform/flat_button.h"
#include "model/app_state.h"
#include "panel/panel_controls.h"
#include "panel/panel_display.h"
#include "panel/panel_host.h"
#include "platform/user_dialogs.h"

namespace {

const QColor kViolationRed(255, 0, 0);

// The length is passed along because a string_view need not end in a zero byte.
QString qName(std::string_view name) { return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())); }

// The caption a control shows, as the panel's record keeps it; empty for a
// control the window does not have.
std::string captionText(std::string_view name) { return panelDisplay().caption(qName(name)).toLatin1().toStdString(); }

void paintRed(QWidget* w) {
    if (!w) return;
    if (auto* flat = qobject_cast<FlatButton*>(w)) {
        flat->setForeColor(kViolationRed);
        return;
    }
    // Labels draw their text with WindowText and buttons with ButtonText, so setting both roles
    // serves either kind.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, kViolationRed);
    pal.setColor(QPalette::ButtonText, kViolationRed);
    w->setPalette(pal);
}

}  // namespace

void checkRules() {
    const std::optional<PanelControls> form = panelControls();
    // Without a panel the check ends here and RuleMsg keeps the text of the previous check.
    if (!form) return;
    AppState& s = appState();

    PanelFacts facts;
    for (std::string_view name : validationCaptionNames()) facts.captions[std::string(name)] = captionText(name);
    facts.chkNiteTicked = panelDisplay().checked(QStringLiteral("chkNite"));
    facts.RateHysOn = s.RateHysOn != 0;
    // The host's callback may be unset, which counts as no test running.
    const auto& thresholdRunning = panel::host().thresholdTestRunning;
    facts.ThrRunning = thresholdRunning && thresholdRunning();
    facts.PacerSerial = pacerSerialNumber();

    const ValidationResult result = validateParams(s.ModelCode, s.WorkingParams, facts);
    s.RuleMsg = result.RuleMsg;
    for (const std::string& name : result.paintRed) {
        paintRed(form->control(qName(name)));
        // Noted even when the window lacks the control and paintRed did nothing.
        panelDisplay().noteColour(qName(name), kRed);
    }
    switch (result.commands) {
        case CommandsAfterCheck::PacemakerOff:
            setCommandState(false, true);
            break;
        case CommandsAfterCheck::AllOn:
            setCommandState(true, true);
            break;
        case CommandsAfterCheck::Unchanged:
            break;
    }
    if (result.showMessage())
        showMessage(QString::fromLatin1(result.RuleMsg.data(), static_cast<qsizetype>(result.RuleMsg.size())),
                    QStringLiteral("OK"), QString(), QStringLiteral("info"));
}

std::int32_t pacerSerialNumber() {
    // The refresh writes PacerSerial into the serial label before the check,
    // so the label's number is the identified pacemaker's serial.
    const std::optional<PanelControls> form = panelControls();
    if (!form) return 65535;
    const std::string sno = captionText("sno");
    // Text before the first digit is cut off, so "No. 12045" would pass "12045" on. This relies on
    // serialIdentified accepting only captions with a digit, since substr throws when
    // find_first_of returns npos.
    return serialIdentified(sno)
               ? static_cast<std::int32_t>(shownValue(sno.substr(sno.find_first_of("0123456789")), 10))
               : 65535;
}
