#include "link/press_acts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "link/press_intent.h"

namespace telemetry {

namespace {

DeliberateActs& acts() {
    static DeliberateActs followed;
    return followed;
}

// An input event is being handled: its act is the current one until the
// event loop next runs what was posted to it, which it does once the
// event's handling (and every signal it sends) is over, or in a wait the
// handling runs.
bool inputBeingHandled = false;
std::uint64_t inputSeen = 0;

void handlingInput() {
    inputBeingHandled = true;
    const std::uint64_t seen = ++inputSeen;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [seen] {
            if (seen == inputSeen) inputBeingHandled = false;
        },
        Qt::QueuedConnection);
}

int doubleClickIntervalMs() {
    const QStyleHints* hints = QGuiApplication::styleHints();
    return hints ? hints->mouseDoubleClickInterval() : 0;
}

// The same input event reaches the filter once for each object it is
// offered to (the window, the widget, its parents): each sighting has the
// event's own time, so it stays in the act its first sighting placed it.
class ActFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
            case QEvent::KeyPress: {
                const auto* key = static_cast<const QKeyEvent*>(event);
                acts().keyDown(key->key(), key->timestamp(), key->isAutoRepeat());
                handlingInput();
                break;
            }
            case QEvent::KeyRelease: {
                const auto* key = static_cast<const QKeyEvent*>(event);
                acts().keyUp(key->key(), key->timestamp(), key->isAutoRepeat());
                handlingInput();
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                const auto* mouse = static_cast<const QMouseEvent*>(event);
                acts().buttonDown(static_cast<int>(mouse->button()), mouse->timestamp(), doubleClickIntervalMs());
                handlingInput();
                break;
            }
            case QEvent::MouseButtonRelease:
                handlingInput();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The presses the current act made, each once.
struct ActPress {
    const QObject* context = nullptr;
    std::string what;
    bool operator==(const ActPress&) const = default;
};
std::uint64_t pressesAct = 0;
std::vector<ActPress>& pressesOfTheAct() {
    static std::vector<ActPress> made;
    return made;
}

}  // namespace

void followDeliberateActs() {
    static bool following = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (following || !app) return;
    following = true;
    app->installEventFilter(new ActFilter(app));
}

bool pressedInThisActAlready(const QObject* context, const std::string& what) {
    if (!inputBeingHandled) return false;
    auto& made = pressesOfTheAct();
    if (std::exchange(pressesAct, acts().current()) != acts().current()) made.clear();
    const ActPress press{context, what};
    if (std::find(made.begin(), made.end(), press) != made.end()) return true;
    made.push_back(press);
    return false;
}

}  // namespace telemetry
