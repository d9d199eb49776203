// ECG recording switched on and off: one press runs the recording switch
// (ecg_recording.h) step by step against the window, the user and the logs.
#include <QLabel>

#include <filesystem>
#include <system_error>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_file.h"
#include "commands/pacer_command.h"
#include "ecg/ecg.h"
#include "ecg/ecg_log_record.h"
#include "ecg/ecg_recording.h"
#include "ecg/record_file.h"
#include "model/app_state.h"
#include "panel/panel_display.h"
#include "platform/busy_indicator.h"
#include "platform/log_folders.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {

const QString kRecordingMenuItem = QStringLiteral("ecgrec");
const QString kSerialLabel = QStringLiteral("sno");

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// Toolbar button 15 pressed and the menu item checked, or both raised.
void showRecordingSwitch(bool on) {
    const ecg::Host& h = ecg::host();
    if (h.showToolButton) h.showToolButton(kRecordingToolbarButton, on);
    if (h.checkMenuItem) h.checkMenuItem(kRecordingMenuItem.toStdString(), on);
}

// The serial number shown on the main window: the box's default.
QString shownSerial() {
    if (panelDisplay().manages(kSerialLabel)) return panelDisplay().caption(kSerialLabel);
    QWidget* main = mainWindow();
    const auto* label = main ? main->findChild<QLabel*>(kSerialLabel) : nullptr;
    return label ? label->text() : QString();
}

// The log `ext` of this serial for the model in use; none when the model has
// no log name.
std::optional<std::filesystem::path> logOf(std::uint16_t serial, std::string_view ext) {
    const auto name = logNameFor(appState().ModelCode, serial);
    if (!name) return std::nullopt;
    return withExtension(logFileBase(logRoot(), *name), ext);
}

// Tells that a log of the recording (none: the model has no log name) cannot
// be opened, and why when the write said so.
void reportLogOpenFailure(const std::optional<std::filesystem::path>& path, const std::string& reason = {}) {
    QString where = path ? QString::fromStdString(path->string())
                         : QStringLiteral("model %1 has no log name").arg(appState().ModelCode);
    if (!reason.empty()) where += QStringLiteral(": ") + QString::fromStdString(reason);
    showMessage(latin1(kLogOpenFailedText) + where, QStringLiteral("OK"), QString(), QStringLiteral("excl"));
}

// Writes the header {PacerTypeByte, serial} into the serial's command log.
// False, with the failure reported, when the log cannot be opened: nothing
// else is written then.
bool writeHeaderFor(std::uint16_t serial) {
    const std::optional<std::filesystem::path> path = logOf(serial, kExtCmdLog);
    LogWriteResult written;
    if (path) {
        // A family folder lost since start-up is made again, as for every log write.
        std::error_code ec;
        if (!std::filesystem::is_directory(path->parent_path(), ec)) createLogFolders(logRoot());
        const CmdLogHeader header{appState().PacerTypeByte, static_cast<std::uint8_t>(serial / 256),
                                  static_cast<std::uint8_t>(serial % 256)};
        written = writeLogHeader(*path, header);
    }
    if (written.ok) return true;
    reportLogOpenFailure(path, written.reason);
    return false;
}

// Opens the serial's ECG log for writing (creating it when missing), so that
// recording starts only when its records can land somewhere. False, with the
// failure reported, when it cannot be opened.
bool openEcgLogFor(std::uint16_t serial) {
    const std::optional<std::filesystem::path> path = logOf(serial, kEcgLogExt);
    std::string why;
    if (path && openRecordFile(*path, &why)) return true;
    reportLogOpenFailure(path, why);
    return false;
}

// The confirmed serial becomes the pacemaker's; its logs are the live ones
// from now on (also when a log browser had chosen another file).
void adoptSerial(std::uint16_t serial) {
    AppState& s = appState();
    s.PacerSerial = serial;
    s.PacerSerHi = static_cast<std::uint8_t>(serial / 256);
    s.PacerSerLo = static_cast<std::uint8_t>(serial % 256);
    commandLog().LogFileChosen = false;
}

// "ECG Recording ON" or "... OFF" in the busy window for a second and in the
// command log.
void showState(int stateTextId) {
    const QString text = commands::text(kTextEcgRecording) + QLatin1Char(' ') + commands::text(stateTextId);
    showBusy(text, true);
    logCommandEvent(text, kRecTypeGeneral, true);
}

}  // namespace

void switchEcgRecording() {
    // The recording is the live ECG of the pacemaker in hand, logged with it.
    returnToPacemakerInHand();
    EcgState& e = ecgState();
    RecordingSwitch sw;
    RecordingStep step = sw.toggle(e.EcgRecOn, e.MarkerOn);
    for (;;) {
        e.EcgRecOn = step.recordingOn;
        showRecordingSwitch(step.buttonPressed);
        if (step.notice) showMessage(latin1(*step.notice), QStringLiteral("OK"), QString(), QStringLiteral("excl"));
        if (step.adoptSerial) adoptSerial(*step.adoptSerial);
        if (step.prepareEcgLog)
            if (EcgStrip* strip = e.strip) strip->startEcgLogCounter();
        if (step.stateText) showState(*step.stateText);
        if (step.done) break;

        if (step.askSerial) {
            const std::optional<QString> answer =
                askForText(latin1(kSerialTitle), latin1(kSerialPrompt), shownSerial());
            const std::optional<std::string> typed =
                answer ? std::optional<std::string>(answer->toStdString()) : std::nullopt;
            step = sw.answered(typed ? std::optional<std::string_view>(*typed) : std::nullopt);
        } else if (step.writeHeaderFor) {
            step = sw.headerWritten(writeHeaderFor(*step.writeHeaderFor));
        } else if (step.openEcgLogFor) {
            step = sw.ecgLogOpened(openEcgLogFor(*step.openEcgLogFor));
        } else {
            break;  // nothing left to wait for
        }
    }
}
