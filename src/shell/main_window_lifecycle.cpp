// The main window's load, first activation and close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QInputDialog>
#include <QPointer>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_state.h"
#include "cmdlog/journal.h"
#include "commands/commands.h"
#include "ecg/ecg.h"
#include "editing/editing.h"
#include "link/link.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "model/model_state.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/bounded_wait.h"
#include "platform/file_owner.h"
#include "platform/log_folders.h"
#include "platform/log_root.h"
#include "platform/log_root_lock.h"
#include "platform/workstation.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/twips.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "reports/report_strip_pages.h"
#include "services/services.h"
#include "shell/busy_window.h"
#include "shell/close_on_signals.h"
#include "shell/closing_frames.h"
#include "shell/main_window.h"
#include "shell/records_kept_locally.h"
#include "shell/shell_state.h"
#include "shell/splash_window.h"
#include "shell/start_settings.h"
#include "shell/startup_code.h"
#include "shell/urgent_key.h"
#include "threshold/threshold.h"

namespace {

MainWindow::CodePrompt codePrompt;

std::optional<QString> askCodeNumber(QWidget* parent) {
    if (codePrompt) return codePrompt();
    WaitScope wait(WaitPoint::InputBox);
    wait.turn();
    // A signal asked the program to close: nobody is there to answer.
    if (CloseOnSignals::closing()) return std::nullopt;
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, QStringLiteral("Code"), QStringLiteral("Enter Code number :"),
                                                 QLineEdit::Normal, QStringLiteral("65535"), &ok);
    if (!ok) return std::nullopt;
    return answer;
}

// The windows the exit unloads, in this order, each when it is loaded.
constexpr const char* kUnloadedAtExit[] = {
    "Fautosplash", "Fav",   "Fbbord", "Fbl",  "fhy",  "FIdx", "fmd", "fmsg",  "Fprin", "frdrt", "Frf",  "Frmbeats",
    "Fsn",         "Fstat", "Furd",   "furs", "Futr", "tfrm", "Frt", "Frtms", "Fp",    "Flong", "Fthr", "Fam",
};

constexpr const char* kCompanyLine = "Amsel Quvantor Ltd.";
constexpr int kStartupModelItem = 11;
constexpr int kDiscoveryDelayMs = 100;
constexpr int kFlushBeforeCloseMs = 500;
constexpr int kWatchdogAtStartMs = 1000;

QByteArray bytesOf(const ClosingFrame& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()));
}

QString shown(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// F4 at a box about the log root: the urgent programming goes at once, as at
// any box (the search for the wand, the request, the interrogation after
// it), with the window not laid out yet, so nothing of it is shown and its
// log grid is not filled, and with the journal kept in the folder of the
// user's own (shell/records_kept_locally.h). What it handed to the top of the
// event loop runs here: the start-up stands there between its boxes. Then
// nothing of it stays for the start: the link closes (the start-up's search
// finds the wand anew) and the pacemaker it read is forgotten, so the window
// starts as any start does.
void programUrgentlyBeforeTheLogRoot() {
    QWidget* window = mainWindow();
    setMainWindow(nullptr);
    const PanelView shownBefore = panelDisplay().view();
    // The request of a press at start-up: the start-up model's.
    if (appState().ModelCode == 0) loadStartupModel(appState());
    // Where the journal cannot be kept there, the urgent programming goes
    // all the same, and each entry it cannot keep is said.
    std::string reason;
    keepTheJournalOnThisComputer(reason);
    programUrgently();
    runTopWorkNow();
    setMainWindow(window);
    telemetry::stopWatchdog();
    closeWandPort();
    wandLink().interfaceFound = false;
    if (MainWindow* main = theMainWindow()) main->showAgainTimer->stop();
    resetAppState();
    resetCommandLog();
    panelDisplay().show(shownBefore);
}

// A box about the log root, with an urgent programming not yet in any log
// said under it. F4 there, or a press kept since the program started, closes
// it unanswered and programs urgently at once: none is returned then, and
// the caller judges the root again and shows its box again while it holds.
std::optional<int> askAboutTheLogRoot(const QString& text, const QString& first, const QString& second,
                                      const QString& icon) {
    const UrgentKey::AtLogRootBoxes atTheBox;
    if (!UrgentKey::pressAtLogRootBox()) {
        const QString notInAnyLog = urgentProgrammingNotInAnyLog();
        atTheBox.boxStands(true);
        const int answer = showMessage(notInAnyLog.isEmpty() ? text : text + QStringLiteral("\n\n") + notInAnyLog,
                                       first, second, icon);
        atTheBox.boxStands(false);
        if (!UrgentKey::pressAtLogRootBox()) return answer;
    }
    programUrgentlyBeforeTheLogRoot();
    return std::nullopt;
}

// A box of one button about the log root, until it is answered (F4 there
// programs urgently, and it stands again).
void tellAboutTheLogRoot(const QString& text) {
    while (!askAboutTheLogRoot(text, QStringLiteral("OK"), QString(), QStringLiteral("crit")) &&
           !CloseOnSignals::closing()) {
    }
}

// A run that ends before it has its log root says so of an urgent
// programming it leaves on this computer for the next start; under a signal,
// with nobody there to answer, on its error output.
void tellWhatIsLeftOnThisComputer() {
    for (;;) {
        const QString notInAnyLog = urgentProgrammingNotInAnyLog();
        if (notInAnyLog.isEmpty()) return;
        if (CloseOnSignals::closing()) {
            std::fprintf(stderr, "%s\n", notInAnyLog.toLocal8Bit().constData());
            return;
        }
        if (askAboutTheLogRoot(QStringLiteral("This program does not start."), QStringLiteral("OK"), QString(),
                               QStringLiteral("crit")))
            return;
    }
}

// Makes the log root `root` the clinician asked for; a failure is said, and
// the program does not start.
bool createAskedLogRoot(const std::filesystem::path& root) {
    std::string reason;
    if (createLogRoot(root, reason)) return true;
    tellAboutTheLogRoot(QStringLiteral("Cannot create the log folder %1 (%2): this program does not start")
                            .arg(shown(root), QString::fromStdString(reason)));
    return false;
}

// The first start on the default log root (nothing configured, and nothing
// at all at its name, not even a link to a share): a folder to be made on
// this computer, made only on Yes.
bool firstStartOnTheDefaultRoot(const std::filesystem::path& root) {
    std::error_code ec;
    return !logRootConfigured() &&
           std::filesystem::symlink_status(root, ec).type() == std::filesystem::file_type::not_found;
}

// The first folder on the way to the log root `root` (the root itself
// included) that is there and that this user may not enter; none when each
// one there may be entered.
std::optional<std::filesystem::path> folderNotEntered(const std::filesystem::path& root) {
    std::filesystem::path folder;
    for (const std::filesystem::path& part : root) {
        folder /= part;
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
        if (!S_ISDIR(st.st_mode)) return std::nullopt;
        if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES) return folder;
    }
    return std::nullopt;
}

// The box for a log root behind the folder `closed`, which this user may
// not enter: whose it is and what to do.
QString notEnteredText(const std::filesystem::path& root, const std::filesystem::path& closed) {
    struct stat st {};
    ::stat(closed.c_str(), &st);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const QString user = QString::fromStdString(userName(::geteuid()));
    return QStringLiteral("The log folder %1 cannot be reached: %2 is there, but this user (%3) may not enter it "
                          "(it is user %4's, group %5, mode %6). Have the clinic's administrator let user %3 enter "
                          "%2, then press Retry; Cancel: this program does not start")
        .arg(shown(root), shown(closed), user, QString::fromStdString(userName(st.st_uid)),
             QString::fromStdString(groupName(st.st_gid)), QString::fromLatin1(mode));
}

// Whether the program may start on the log root `root`: a full path that
// names a folder that is there. A root that is not there (a network folder
// not mounted, a disk not connected) is said as such, with Retry until it
// is; Cancel asks whether the clinician wants it made on this computer, and
// only a Yes makes it: nothing is ever written elsewhere in its place, and
// without it the program does not start, so nothing of the session is lost.
// The default root at its first start is offered to be made at once. F4 at
// any of these boxes programs urgently, and the box stands again while it
// still holds.
bool logRootAtHand(const std::filesystem::path& root) {
    if (root.is_relative()) {
        tellAboutTheLogRoot(QStringLiteral("The log folder %1 is not a full path: set PACER_LOG_ROOT to its full path, "
                                           "starting with /, then start the program again")
                                .arg(shown(root)));
        return false;
    }
    if (firstStartOnTheDefaultRoot(root)) {
        std::optional<int> create;
        while (!create && firstStartOnTheDefaultRoot(root)) {
            create = askAboutTheLogRoot(
                QStringLiteral("The log folder %1 is not there yet: create it on this computer for the "
                               "patients' logs? Where the clinic keeps them in a shared folder, answer No "
                               "and name that folder in PACER_LOG_ROOT; No: this program does not start")
                    .arg(shown(root)),
                QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("excl"));
            if (CloseOnSignals::closing()) return false;
        }
        if (create) return *create == 1 && createAskedLogRoot(root);
        // Something stands at its name by now: judged as any root.
    }
    // A folder on the way this user may not enter hides the root: whether
    // it is there cannot be told, and nothing can be made in it; the
    // administrator is sent to that folder, not to a share that is mounted.
    for (std::optional<std::filesystem::path> closed = folderNotEntered(root); closed;
         closed = folderNotEntered(root)) {
        const std::optional<int> answer = askAboutTheLogRoot(notEnteredText(root, *closed), QStringLiteral("Retry"),
                                                             QStringLiteral("Cancel"), QStringLiteral("crit"));
        if (CloseOnSignals::closing()) return false;
        if (answer && *answer != 1) return false;
    }
    std::error_code ec;
    while (!std::filesystem::is_directory(root, ec)) {
        const std::optional<int> answer =
            askAboutTheLogRoot(QStringLiteral("The log folder %1 is not there: connect or mount it, then press Retry")
                                   .arg(shown(root)),
                               QStringLiteral("Retry"), QStringLiteral("Cancel"), QStringLiteral("crit"));
        // A signal closes the program: nobody is there to answer more.
        if (CloseOnSignals::closing()) return false;
        if (!answer || *answer == 1) continue;
        std::optional<int> create;
        while (!create && !std::filesystem::is_directory(root, ec)) {
            create = askAboutTheLogRoot(
                QStringLiteral("Create the log folder %1 on this computer? Yes only when the patients' logs "
                               "are to be kept here from now on; No: this program does not start")
                    .arg(shown(root)),
                QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("excl"));
            if (CloseOnSignals::closing()) return false;
        }
        // There by now (mounted while the urgent programming went).
        if (!create) return true;
        return *create == 1 && createAskedLogRoot(root);
    }
    return true;
}

// A root this user cannot write keeps no record of a command, so no
// command reaches a pacemaker from this run (urgent programming aside): said
// before the first one.
void tellAnUnwritableRoot(const std::filesystem::path& root) {
    const QString text = journal::startOnAnUnwritableFolder(root);
    if (!text.isEmpty()) showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

}  // namespace

void MainWindow::setCodePrompt(CodePrompt prompt) { codePrompt = std::move(prompt); }

bool MainWindow::holdLogRootForThisRun() {
    const std::filesystem::path root = logRoot();
    if (heldLogRoot_ != root && !logRootAtHand(root)) {
        tellWhatIsLeftOnThisComputer();
        return false;
    }
    // Every missing family folder is created, not only on the first run, so
    // a lost folder cannot make later log writes fail.
    createLogFolders(root);
    if (heldLogRoot_ == root) return true;
    if (!heldLogRoot_.empty()) releaseLogRoot(std::exchange(heldLogRoot_, {}), thisWorkstation());
    for (;;) {
        std::string reason;
        switch (holdLogRoot(root, thisWorkstation(), reason)) {
            case LogRootHold::Held:
                heldLogRoot_ = root;
                journal::rootTaken(root);
                keepTheJournalInTheLogRoot();
                tellAnUnwritableRoot(root);
                return true;
            case LogRootHold::NotLockable:
                // Nobody else can be known to use it: the run goes on as before.
                journal::rootTaken(root);
                keepTheJournalInTheLogRoot();
                tellAnUnwritableRoot(root);
                return true;
            case LogRootHold::HeldByAnother:
                break;
        }
        // Another run on this workstation: its logs, its patient files and the
        // record of a temporary program that may run are that run's, and so is
        // the wand: this run starts nothing. F4 programs urgently all the
        // same (through the wand when it is free), and the hold is judged again.
        if (auto* splash = qobject_cast<SplashWindow*>(loadedWindow(QStringLiteral("Fautosplash"))))
            splash->setOnTop(false);
        if (askAboutTheLogRoot(
                QStringLiteral("Another program is using the log folder %1 and the wand: this program does not start")
                    .arg(shown(root)),
                QStringLiteral("OK"), QString(), QStringLiteral("crit")) ||
            CloseOnSignals::closing())
            break;
    }
    tellWhatIsLeftOnThisComputer();
    return false;
}

void MainWindow::setVisible(bool visible) {
    if (visible && loading_) return;
    QMainWindow::setVisible(visible);
}

bool MainWindow::load() {
    loading_ = true;
    const struct Loaded {
        bool& loading;
        ~Loaded() { loading = false; }
    } loaded{loading_};
    // What the clinic's settings file could not give, first of all: the log
    // root's boxes may stem from it.
    if (!tellWhatTheSettingsFileLeftOut()) return false;
    // One run of the program at a time per workstation on a log root, and so
    // on the workstation's wand.
    if (!holdLogRootForThisRun()) return false;
    AppState& st = appState();
    st.AppClosing = false;
    panelLayout().TwipsPerPixX = twipsPerPixelX();
    panelLayout().TwipsPerPixY = twipsPerPixelY();
    shellState().RepeatClose = false;

    // The client area of a window as large as the work area: less the
    // window's frame and title bar, and the menu bar.
    const QScreen* scr = screen();
    const QRect work = scr ? scr->availableGeometry() : QRect(0, 0, 800, 600);
    setGeometry(work);
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int frameWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const bool framed = QGuiApplication::platformName() != QLatin1String("offscreen");
    const int menuHeight = menuBar()->sizeHint().height();
    QSize clientSize(work.width() - (framed ? 2 * frameWidth : 0),
                     work.height() - menuHeight - (framed ? titleBar + 2 * frameWidth : 0));
    adjustToScreen(clientSize);

    st.ChangePending = 0;
    setPanelText(5, QLocale::c().toString(QDate::currentDate(), QStringLiteral("ddd, MMM d, yyyy")));
    st.BattCode = 3;
    label(QStringLiteral("sno"))->setText(QStringLiteral("65535"));

    // The start-up prompt, with the splash out of its way meanwhile. The
    // splash can close while the prompt stands (the discovery's deadline,
    // when F4 at a box about the log root found the wand): it is not touched
    // after.
    const QPointer<SplashWindow> splash = qobject_cast<SplashWindow*>(loadedWindow(QStringLiteral("Fautosplash")));
    if (splash) splash->setOnTop(false);
    const std::optional<QString> answer = askCodeNumber(this);
    const std::optional<std::string> text = answer ? std::optional<std::string>(answer->toStdString()) : std::nullopt;
    st.CodeNumber = parseCodeNumber(text ? std::optional<std::string_view>(*text) : std::nullopt);
    if (splash) splash->setOnTop(true);

    list1->clearContents();
    list1->setRowCount(0);

    // A root given to a group in modes that keep its users from sharing it
    // is said with what to do, before its owner's run closes it to others;
    // the run goes on.
    if (const std::optional<std::string> notice = rootShareNotice(logRoot())) {
        if (splash) splash->setOnTop(false);
        showMessage(QString::fromStdString(*notice), QStringLiteral("OK"), QString(), QStringLiteral("excl"));
        if (splash) splash->setOnTop(true);
    }
    // Folders of patient data left open to others (by an earlier version, or
    // by hand) become the owner's alone; those that cannot are named once.
    const std::vector<OpenLogFolder> openFolders = restrictLogFolders(logRoot());
    if (!openFolders.empty()) {
        if (splash) splash->setOnTop(false);
        showMessage(QString::fromStdString(openLogFoldersNotice(openFolders)), QStringLiteral("OK"), QString(),
                    QStringLiteral("excl"));
        if (splash) splash->setOnTop(true);
    }
    // A link where a family folder should be leads out of the log root:
    // nothing is written through it, and it is named.
    const std::vector<std::filesystem::path> linkedFolders = linkedLogFolders(logRoot());
    if (!linkedFolders.empty()) {
        if (splash) splash->setOnTop(false);
        showMessage(QString::fromStdString(linkedLogFoldersNotice(linkedFolders)), QStringLiteral("OK"), QString(),
                    QStringLiteral("crit"));
        if (splash) splash->setOnTop(true);
    }
    // A save killed part-way may have left its temporary file where the
    // program saves by default.
    removeLogFolderLeftovers(logRoot());
    std::error_code noTempFolder;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(noTempFolder);
    if (!noTempFolder) report::removeReportTempLeftovers(temp);
    const QIcon icon(QCoreApplication::applicationDirPath() + QStringLiteral("/quv1.ico"));
    if (!icon.isNull()) setWindowIcon(icon);

    commandsOffTimer->start();
    return true;
}

void MainWindow::onActivated() {
    closeOpenPopup();
    if (activatedOnce_) return;
    setPanelText(2, QString::fromLatin1(kCompanyLine));
    if (QWidget* thr = loadedWindow(QStringLiteral("Fthr"))) unloadWindow(thr);
    activatedOnce_ = true;

    loadStartupModel(appState());
    showMenuCaptions();
    showFrameCaptions();
    refreshPanel();
    restartStrip();
    listStartupLog();

    // The Models pop-up: item 0 exists, 1 to 20 are made here.
    for (int i = 1; i < kModelItems; ++i) {
        const auto caption = ModelMenu[static_cast<std::size_t>(i)].caption;
        QAction* a = models->addAction(QString::fromLatin1(caption.data(), static_cast<int>(caption.size())));
        a->setObjectName(QStringLiteral("mod0(%1)").arg(i));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a, i] {
            a->setChecked(!a->isChecked());
            selectModel(i);
        });
        menuItems_.insert(a->objectName(), a);
    }
    appState().CheckedModelItem = kStartupModelItem;
    menuItem(QStringLiteral("mod0(%1)").arg(kStartupModelItem))->setChecked(true);

    discoveryTimer->setInterval(kDiscoveryDelayMs);
    discoveryTimer->start();
    setFocus();
    // The watchdog runs from here with its initial second; the discovery
    // timer's tick stops it again before discovery runs.
    telemetry::armWatchdogAfter(kWatchdogAtStartMs);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) onActivated();
}

void MainWindow::sendWithoutReply(const QByteArray& frame) {
    if (port && port->isOpen()) port->write(frame);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close asked for while a command or an exchange holds the link (from
    // inside one of its waits), while an urgent programming waits or runs,
    // or while presses are kept for the link (carried out first, in their
    // turn), is repeated once the link is free. A running temporary program
    // is ended below, first thing.
    if (!telemetry::linkTakeableByCommand() || telemetry::urgentProgrammingUnderWay() || telemetry::pressesKept() > 0) {
        event->ignore();
        telemetry::runWhenLinkFree([self = QPointer<MainWindow>(this)] {
            if (self) self->close();
        });
        return;
    }
    // A threshold test ends first, while the port is open: the pacemaker gets
    // its programmed values back (or the user is told it may not have them),
    // then the close is repeated.
    if (thresholdTestOpen()) {
        event->ignore();
        endThresholdTestThen([this] { close(); });
        return;
    }
    AppState& st = appState();
    st.AppClosing = true;

    // Marker telemetry first: the marker-off exchange leaves the busy window
    // whose timer closes the window again.
    if (markerTelemetryOnUnderWand()) {
        event->ignore();
        shellState().RepeatClose = true;
        switchMarkerTelemetry();
        return;
    }
    forgetMarkerTelemetry();
    // A temporary program that runs (by its own state, whatever toolbar
    // button 8 looks like) is ended first, through its whole end sequence;
    // the close goes on once its end was acknowledged or reported failed.
    if (endTemporaryProgrammingBeforeExit([this] { close(); })) {
        event->ignore();
        return;
    }
    if (!sessionSaved() || st.ChangePending == 1) {
        const int answer = showMessage(QString::fromStdString(numberedText(187)) + QStringLiteral(" ?"),
                                       QStringLiteral("YES"), QStringLiteral("NO"), QStringLiteral("info"));
        if (answer == 1) {
            event->ignore();
            openPatientSheet();
            return;
        }
        // F4 closed the question: the urgent programming goes, the program stays.
        if (telemetry::urgentProgrammingUnderWay()) {
            st.AppClosing = false;
            event->ignore();
            return;
        }
    }
    // Nothing else goes to the wand once the closing frame is on its way.
    const telemetry::LinkClaim closing(telemetry::LinkClaim::Kind::Local);
    if (wandLink().interfaceFound) sendWithoutReply(bytesOf(kStopFrame));
    event->accept();
    exitProgram();
}

void MainWindow::exitProgram() {
    closed_ = true;
    if (port && port->isOpen()) {
        // What was written goes out before the port closes.
        waitUntil(
            WaitPoint::ExitFlush, [this] { return port->bytesToSend() == 0; }, kFlushBeforeCloseMs);
        port->close();
    }
    // Nothing more goes to the wand: a press kept for the link (one made
    // while the closing frame left) is not carried out, and is said.
    telemetry::dropKeptPresses(telemetry::KeptPressEnd::ProgramClosed);
    unloadWindows();
    // Entries whose logs other writers held are written before the end,
    // with the window gone; what a signal's close cannot write at once is
    // kept for the next start.
    if (logEntriesWaiting() > 0) hide();
    writeWaitingLogEntriesAtClose(CloseOnSignals::closing() ? CloseOnSignals::kLogEntriesWithin
                                                            : kCloseWritesLogEntriesWithin);
    releaseStrip();
    if (quitOnExit_) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void MainWindow::unloadWindows() {
    for (const char* name : kUnloadedAtExit) {
        const QString n = QString::fromLatin1(name);
        if (!isWindowLoaded(n)) continue;
        if (n == QLatin1String("Fbbord"))
            BusyWindow::unload();
        else
            unloadWindow(loadedWindow(n));
    }
}
