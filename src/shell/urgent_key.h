#pragma once
// F4, the urgent programming key, as the program's own key: pressed in any
// window of the program (the main window, every other window, a message box,
// the input box, a file or printer dialog, an open menu) it is taken at once,
// whichever widget has the keyboard. No widget sees it (a list box's F4
// does not open its list), and the main window's menu shortcut never fires
// for it.
//
// Every press counts, whatever window of the program has the keyboard: on
// X the key's events are taken as the server delivers them (X11Keyboard),
// so a press on a window that a modal box blocks, which the toolkit drops
// unseen, counts as any other; elsewhere the application's event filter
// takes them.
//
// One press is one urgent programming, however long the key is held: a press
// counts only when the key was up before it. The key's own presses and
// releases say whether it is up, not the repeat mark the window system puts
// on a held key's presses: X11 delivers a held key as release/press pairs,
// and Qt marks a pair as a repeat only when it sees the pair's press already
// queued as it handles the release, which a loaded machine often misses.
// Both halves of such a pair carry the same keyboard time, so a press that
// follows its release within one repeat interval, by the keyboard's own
// clock, is the same hold. A press while urgent programming waits or runs
// starts nothing, but at a box of its own it closes the box and a new one
// follows (programUrgently). The key counts as up again whenever its
// release may have gone elsewhere: a window of the program lost the
// keyboard, however briefly.
//
// A press while the program starts (the splash, the "Code" input box, the
// main window loaded and not yet shown or not yet searching) is kept until
// the start-up's search for the interface is over, and then carried out as
// a press during that search is: nothing is asked meanwhile, the request
// goes out first once the interface is found, whatever the stream showed
// during the search (a running program's statuses are looked into after
// the request and its interrogation), and where none was found the
// clinician is told that urgent programming needs it. The input box stays
// open and is answered as always. No notice of the start-up stands in its
// way or is answered unseen: one standing at the press closes, and every
// notice told meanwhile is kept, and shown as it was once the urgent
// programming is over (platform/user_dialogs.h, noticesWait).
//
// The emergency never waits for the log root: at the start-up's boxes about
// it (it is not there, not a full path, or another run uses it) a press,
// and one kept since the program started, closes the box standing with its
// least committing answer and is taken by the code that asked, which
// programs urgently at once and shows its box again while it still holds
// (pressAtLogRootBox). A press while that urgent programming waits or runs
// is a press as at any other moment.
#include <QObject>
#include <cstdint>
#include <memory>

class QKeyEvent;
class QWindow;
class X11Keyboard;

// The state of one physical key, learnt from its presses and releases as
// the window system delivers them.
class KeyHold {
public:
    // Apart by less than this, by the keyboard's clock, a release and the
    // press after it are one repeat of a held key.
    static constexpr int kRepeatIntervalMs = 40;

    // When a key event happened: the keyboard's own time (0 where the window
    // system gives none) and the time it was delivered here.
    struct Stamp {
        std::uint64_t keyboardMs = 0;
        std::int64_t deliveredMs = 0;
    };

    // A press; true when it begins a new hold (the key was up before it).
    bool press(Stamp at);
    void release(Stamp at);
    // The keyboard went to another application: what the key did there is
    // not seen, so it is no longer taken as held.
    void forget();
    bool down() const { return down_; }

private:
    bool down_ = false;
    bool released_ = false;
    Stamp releasedAt_;
};

class UrgentKey : public QObject {
    Q_OBJECT
public:
    // The program starts (the splash comes first): F4 is the program's key
    // from now on, and a press is kept until the start-up's search begins.
    static void programStarts();
    // A main window is made; one made without programStarts (as a test
    // makes it) starts the program the same way.
    static void mainWindowMade();
    // The start-up's search for the interface begins: a press from now on
    // counts as any press does.
    static void startUpSearchBegins();
    // The start-up's search is over and the record it found taken up: a kept
    // press is carried out now, ahead of whatever waits for the link (a
    // running program's statuses the search saw are looked into after it).
    static void startUpSearchEnded();
    // The search has begun and a press is kept for its end: nothing is to
    // be asked meanwhile, as while an urgent programming waits for the link.
    static bool pressKept();
    // A press is kept for the end of the start-up's search, whether the
    // search has begun or not: a notice now would stand in its way.
    static bool pressWaits();
    // The main window goes: a press kept for its start goes with it, and F4
    // is no longer taken.
    static void mainWindowGone();

    // For as long as it lives the start-up shows a box about the log root
    // (or is about to): a press kept since the start is taken for it.
    class AtLogRootBoxes {
    public:
        AtLogRootBoxes();
        ~AtLogRootBoxes();
        AtLogRootBoxes(const AtLogRootBoxes&) = delete;
        AtLogRootBoxes& operator=(const AtLogRootBoxes&) = delete;
        // The box about the log root stands now (or no longer): a press
        // closes it for its asker, who shows it again while it holds; any
        // other box closes as at any press, a notice kept to be shown again.
        void boxStands(bool stands) const;
    };
    // A press came at a box about the log root (the box closed), or was kept
    // for one: true once, and the asker programs urgently now.
    static bool pressAtLogRootBox();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Phase : std::uint8_t { Off, Starting, Running };

    UrgentKey();
    ~UrgentKey() override;
    static UrgentKey& watcher();
    void begin();
    void pressed();
    // F4 as the X server delivered it; true when it is taken.
    bool keyFromX(bool press, std::uint32_t timeMs, bool alone);

    Phase phase_ = Phase::Off;
    bool kept_ = false;
    bool atLogRootBoxes_ = false;
    bool logRootBoxStands_ = false;
    bool pressAtLogRootBox_ = false;
    KeyHold hold_;
    // On X: the key's events as the server delivers them.
    std::unique_ptr<X11Keyboard> x11_;
};
