#pragma once
// The main window `MainWindow`: the parameter panel, the ECG strip, the command
// log grid, the button row and the right column, with its menus, toolbar,
// status bar and timers. Every control carries its given name as object
// name (`name(index)` for indexed ones).
#include <QHash>
#include <QMainWindow>
#include <QSize>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "model/command_state.h"
#include "shell/screen_layout.h"

class FlatButton;
class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolBar;
class QPushButton;
class SerialPort;
class LinkWatchdog;
class EcgStrip;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kToolbarPositions = 15;
    static constexpr int kStatusPanels = 6;
    static constexpr int kModelItems = 21;

    // `port` becomes the wand's port "MSComm1" (owned by the window); a
    // PosixSerialPort when null.
    explicit MainWindow(SerialPort* port = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up prompt; tests put their answer here (nullopt = cancelled).
    using CodePrompt = std::function<std::optional<QString>()>;
    static void setCodePrompt(CodePrompt prompt);
    // Whether the exit ends the application (tests keep it running).
    void setQuitOnExit(bool quit) { quitOnExit_ = quit; }
    // The close is over: the closing frame went, the port and the windows are closed.
    bool closed() const { return closed_; }

    // ---- Life (load, activation, close)
    // Lays the window out for the screen, asks for the start-up number and
    // creates the log folders. False, with nothing of that done, when another
    // run of the program uses the log root: the clinician is told.
    bool load();
    // Every activation closes the open pop-up; the first one also sets the
    // program up and starts the search for the interface.
    void onActivated();
    // Marks the first activation as done without running it, for a window
    // driven without its start-up (the parameter editing tests).
    void skipFirstActivation() { activatedOnce_ = true; }
    bool activatedOnce() const { return activatedOnce_; }

    // ---- Controls
    QWidget* control(const QString& name) const;
    FlatButton* flat(const QString& name) const;
    QLabel* label(const QString& name) const;
    QGroupBox* frame(const QString& name) const;
    QAbstractButton* check(const QString& name) const;
    QAction* menuItem(const QString& name) const;
    QAction* toolButton(int position) const;
    bool toolButtonPressed(int position) const;
    void setToolButtonPressed(int position, bool pressed);
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // A window-level left coordinate as the window reads it after the layout
    // (the client area's left edge counts as 6).
    int shiftedLeft(const QWidget* w) const;
    const LayoutResult& layout() const { return layout_; }

    QWidget* client = nullptr;
    QToolBar* Tb1 = nullptr;
    QStatusBar* stbar = nullptr;
    QWidget* fpar = nullptr;
    QWidget* Picture1 = nullptr;
    QPushButton* ecgSize = nullptr;
    QTableWidget* list1 = nullptr;
    FlatButton* tbLvint = nullptr;
    FlatButton* tbLvprg = nullptr;
    FlatButton* tbLvcancel = nullptr;
    QGroupBox* Frcount = nullptr;
    QGroupBox* frmMrk = nullptr;
    QGroupBox* Frecg = nullptr;
    QMenu* models = nullptr;
    QTimer* commandsOffTimer = nullptr;        // "Timer1": 100 ms after loading, every command goes off
    QTimer* showAgainTimer = nullptr;          // "Timer2": shows a main window hidden by a command
    QTimer* discoveryTimer = nullptr;          // "Timer4": starts the search for the interface
    LinkWatchdog* watchdog = nullptr;          // "Timer6": the link watchdog
    QTimer* communicationLostTimer = nullptr;  // "Timer7": "Communication Lost" shortly after the wand reported it
    SerialPort* port = nullptr;                // "MSComm1": the serial port to the wand

    // ---- Command state, menus, toolbar, status bar
    // Shows the command state: the commands that need an identified
    // pacemaker, and Interrogate with the parameter panel.
    void showCommandState(const CommandState& state);
    void showMenuCaptions();
    void showFrameCaptions();
    // Every value of the panel shows "--", the panel disabled (ERI fallback).
    void blankPanel();
    void showModelsMenu();
    void openThresholdWindow();
    void openStatistics();
    void openTemporaryProgramming();
    void openLongevity();
    void openImplantData();
    void openPatientSheet();
    void openPacemakerClock();
    void showAbout();
    void openSavedReport();
    // Interrogate and Program pressed (their buttons, toolbar buttons, menu
    // items and keys): carried out once the link can be had, as a window's
    // press is (telemetry::runPressWhenLinkTakeable); pressed before the
    // start-up's search for the interface has run, kept for its end.
    void pressInterrogate();
    void pressProgram();
    void toggleMriSafe();
    // A Models menu item was chosen: its power-on defaults, the pacemaker forgotten.
    void selectModel(int index);
    // Cancels the pending edits: WorkingParams back to ProgrammedParams.
    void cancelEdits();
    // Opens a chosen report or picture in the desktop's viewer; only names
    // ending in ".pdf" or ".jpg" (any case) are opened. True when opened.
    static bool openSavedFile(const QString& path);

    // Adds one command-log entry as the new last row of `list1`: the row
    // becomes current and bold (the previous current row loses its bold),
    // is scrolled to the top and is 1.5 text lines high.
    void appendLogRow(const QString& text);

    // Runs the screen layout for a client area of this size, on the window's
    // screen or on a screen of `screenSize` (its work area as large). The
    // layout is run again, on the same screen, whenever the client area
    // takes another size (maximised late, restored, resized).
    void adjustToScreen(QSize clientSize, QSize screenSize = QSize());

    // Not shown while it loads: it is not laid out yet, and what an urgent
    // programming at a box about the log root would show of it (the
    // pacemaker it read, the busy window's close) is not for this start.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildRightColumn();
    void buildPanel();
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void buildTimers();
    void registerControl(QWidget* w, const QString& name);
    void applyLayout();
    // Keeps the toolbar at the top and the status bar at the bottom of the
    // client area.
    void dockBars();
    void toolbarHover(int x);
    void toolbarClicked(int position);
    void sendWithoutReply(const QByteArray& frame);
    // A press of the main window's (`what`, as boxes name it): kept while
    // the start-up's search is yet to run or runs, else handed to the link's
    // presses.
    void pressMainCommand(const char* what, std::function<void()> press);
    // The start-up's search is over: the presses kept for it go on.
    void startUpSearchOver();
    void exitProgram();
    void unloadWindows();
    // Holds the log root for this run; false when it is not there (and the
    // clinician did not have it made) or another run holds it.
    bool holdLogRootForThisRun();

    QHash<QString, QWidget*> controls_;
    QHash<QString, QAction*> menuItems_;
    QAction* toolActions_[kToolbarPositions + 1] = {};
    QLabel* panels_[kStatusPanels + 1] = {};
    LayoutResult layout_;
    QSize layoutClient_;  // the client area the layout was made for
    QSize layoutScreen_;  // the screen it was made for; invalid: the window's own
    bool activatedOnce_ = false;
    bool quitOnExit_ = true;
    bool closed_ = false;
    bool loading_ = false;
    EcgStrip* strip_ = nullptr;
    std::filesystem::path heldLogRoot_;  // the log root this window holds, empty when none
    bool startUpSearchRuns_ = false;     // the discovery timer's tick is under way
    std::vector<std::pair<const char*, std::function<void()>>> pressedBeforeSearch_;
};

// The main window, or nullptr before it exists.
MainWindow* theMainWindow();
