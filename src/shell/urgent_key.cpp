#include "shell/urgent_key.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWindow>
#include <utility>

#include "commands/commands.h"
#include "link/link.h"
#include "platform/user_dialogs.h"
#include "shell/x11_keyboard.h"

namespace {

// F4 alone (the keypad does not count as a modifier).
bool isUrgentKey(const QKeyEvent& key) {
    return key.key() == Qt::Key_F4 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

std::int64_t deliveredNowMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

UrgentKey* theWatcher = nullptr;

}  // namespace

bool KeyHold::press(Stamp at) {
    bool sameHold = down_;
    if (!sameHold && released_) {
        if (at.keyboardMs != 0 && releasedAt_.keyboardMs != 0) {
            // The keyboard's clock counts milliseconds in 32 bits and wraps;
            // a press stamped before its release is no new press either.
            const auto apart = static_cast<std::int32_t>(static_cast<std::uint32_t>(at.keyboardMs) -
                                                         static_cast<std::uint32_t>(releasedAt_.keyboardMs));
            sameHold = apart < kRepeatIntervalMs;
        } else {
            // Events without the keyboard's time (made by the program or a
            // test, never late): the time they came.
            sameHold = at.deliveredMs - releasedAt_.deliveredMs < kRepeatIntervalMs;
        }
    }
    down_ = true;
    released_ = false;
    return !sameHold;
}

void KeyHold::release(Stamp at) {
    down_ = false;
    released_ = true;
    releasedAt_ = at;
}

void KeyHold::forget() {
    down_ = false;
    released_ = false;
}

UrgentKey::UrgentKey() : QObject(qApp) {
    qApp->installEventFilter(this);
    // Without the keyboard the program sees neither the key's release nor a
    // new press: a release missed there must not make the next press a held one.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (!focus) hold_.forget();
    });
    // On X the server's own events say so at once, however briefly the
    // keyboard was away; and they carry every press, blocked windows' too.
    X11Keyboard::Listener x11;
    x11.f4 = [this](const X11Keyboard::F4Event& key) { return keyFromX(key.press, key.timeMs, key.alone); };
    x11.keyboardLeft = [this] { hold_.forget(); };
    x11_.reset(X11Keyboard::install(std::move(x11)));
}

UrgentKey::~UrgentKey() = default;

UrgentKey& UrgentKey::watcher() {
    if (!theWatcher) theWatcher = new UrgentKey();
    return *theWatcher;
}

void UrgentKey::begin() {
    phase_ = Phase::Starting;
    kept_ = false;
    hold_.forget();
}

void UrgentKey::programStarts() { watcher().begin(); }

void UrgentKey::mainWindowMade() {
    UrgentKey& w = watcher();
    if (w.phase_ == Phase::Off) w.begin();
}

void UrgentKey::startUpSearchBegins() {
    UrgentKey& w = watcher();
    if (w.phase_ == Phase::Starting) w.phase_ = Phase::Running;
}

void UrgentKey::startUpSearchEnded() {
    // Carried out now, before anything the search handed on for a free link
    // (a running program's statuses it saw) and before what the start-up
    // does next: the request goes out first, as for a press during the search.
    if (!pressKept()) return;
    watcher().kept_ = false;
    programUrgently();
}

bool UrgentKey::pressKept() { return theWatcher && theWatcher->kept_ && theWatcher->phase_ == Phase::Running; }

bool UrgentKey::pressWaits() { return theWatcher && theWatcher->kept_ && theWatcher->phase_ != Phase::Off; }

void UrgentKey::mainWindowGone() {
    if (!theWatcher) return;
    theWatcher->phase_ = Phase::Off;
    theWatcher->kept_ = false;
}

UrgentKey::AtLogRootBoxes::AtLogRootBoxes() {
    UrgentKey& w = watcher();
    w.atLogRootBoxes_ = true;
    if (std::exchange(w.kept_, false)) w.pressAtLogRootBox_ = true;
}

UrgentKey::AtLogRootBoxes::~AtLogRootBoxes() {
    UrgentKey& w = watcher();
    w.atLogRootBoxes_ = false;
    w.logRootBoxStands_ = false;
    // Not taken yet (made as an urgent programming there ended): kept for
    // the next box about the log root, or for the start-up's search.
    if (std::exchange(w.pressAtLogRootBox_, false) && w.phase_ != Phase::Off) w.kept_ = true;
}

void UrgentKey::AtLogRootBoxes::boxStands(bool stands) const { watcher().logRootBoxStands_ = stands; }

bool UrgentKey::pressAtLogRootBox() { return theWatcher && std::exchange(theWatcher->pressAtLogRootBox_, false); }

void UrgentKey::pressed() {
    if (phase_ == Phase::Off) return;
    if (atLogRootBoxes_) {
        if (telemetry::urgentProgrammingUnderWay()) {
            programUrgently();
        } else if (!std::exchange(pressAtLogRootBox_, true)) {
            // The box closes for its asker to program urgently; nothing of
            // it is kept to be shown again: the asker shows it while it holds.
            if (!logRootBoxStands_)
                closeOpenDialogs();
            else if (const auto& close = userDialogs().closeOpen)
                close();
        }
        return;
    }
    if (phase_ == Phase::Starting) {
        kept_ = true;
        // A notice of the start-up standing now (the start-up waits for its
        // answer) is shown again once the urgent programming is over.
        withdrawNotices();
    } else {
        programUrgently();
    }
}

bool UrgentKey::keyFromX(bool press, std::uint32_t timeMs, bool alone) {
    if (phase_ == Phase::Off) return false;
    // The key's own state, with modifiers or without (as in eventFilter).
    const KeyHold::Stamp at{timeMs, deliveredNowMs()};
    if (!press) {
        hold_.release(at);
        return alone;
    }
    const bool newHold = hold_.press(at);
    if (!alone) return false;
    // Carried out from the event loop, not inside the platform's own
    // handling of the server's events.
    if (newHold) QMetaObject::invokeMethod(this, &UrgentKey::pressed, Qt::QueuedConnection);
    return true;
}

bool UrgentKey::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F4 || phase_ == Phase::Off) return QObject::eventFilter(watched, event);
    // Key events from the X server were taken as they came (keyFromX): one
    // the toolkit still delivers is F4 with a modifier, for the widgets.
    if (x11_ && key->nativeScanCode() != 0) {
        if (x11_->isF4(key->nativeScanCode())) return QObject::eventFilter(watched, event);
        // The server's map was not read: from this key's release on, the
        // toolkit's own translation tells which key is F4.
        if (type == QEvent::KeyRelease) x11_->learnF4(key->nativeScanCode());
    }
    const bool urgentKey = isUrgentKey(*key);
    if (type == QEvent::ShortcutOverride) {
        if (!urgentKey) return QObject::eventFilter(watched, event);
        // Claimed before any shortcut is looked up: the press comes as a key.
        event->accept();
        return true;
    }
    // The key's own state, with modifiers or without: F4 held down stays one
    // hold when Shift, Ctrl or Alt goes up meanwhile.
    const KeyHold::Stamp at{key->timestamp(), deliveredNowMs()};
    if (type == QEvent::KeyRelease) {
        hold_.release(at);
        return urgentKey || QObject::eventFilter(watched, event);
    }
    const bool newHold = hold_.press(at);
    if (!urgentKey) return QObject::eventFilter(watched, event);
    if (newHold) pressed();
    return true;
}
