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

int doubleClickDistance() {
    const QStyleHints* hints = QGuiApplication::styleHints();
    return hints ? hints->mouseDoubleClickDistance() : 0;
}

// The same input event reaches the filter once for each object it is
// offered to (the window, the widget, its parents): it is followed at its
// first sighting, and every later one goes where the first went.
struct KeySighting {
    const QEvent* event = nullptr;
    QEvent::Type type = QEvent::None;
    int key = 0;
    std::uint64_t atMs = 0;
    bool goesNowhere = false;
    bool operator==(const KeySighting& o) const {
        return event == o.event && type == o.type && key == o.key && atMs == o.atMs;
    }
};

class ActFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                const KeySighting seen{event, event->type(), key->key(), key->timestamp(), false};
                if (!(seen == lastKey_)) {
                    lastKey_ = seen;
                    lastKey_.goesNowhere =
                        event->type() == QEvent::KeyRelease
                            ? acts().keyUp(key->key(), key->timestamp(), key->isAutoRepeat())
                            : acts().keyDown(key->key(), key->timestamp(), key->isAutoRepeat());
                    handlingInput();
                }
                if (lastKey_.goesNowhere) {
                    // A repeat of a key whose act pressed a command: taken
                    // here, so no shortcut is looked for and no widget
                    // gets it.
                    event->accept();
                    return true;
                }
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                // The first widget the going down reaches is the control
                // clicked (the window before it only passes it on).
                if (watched->isWidgetType()) {
                    const auto* mouse = static_cast<const QMouseEvent*>(event);
                    const QPoint at = mouse->globalPosition().toPoint();
                    acts().buttonDown({static_cast<int>(mouse->button()), watched, at.x(), at.y(), mouse->timestamp()},
                                      doubleClickIntervalMs(), doubleClickDistance());
                }
                handlingInput();
                break;
            }
            case QEvent::MouseButtonRelease:
                acts().buttonUp(static_cast<int>(static_cast<const QMouseEvent*>(event)->button()));
                handlingInput();
                break;
            case QEvent::Wheel:
                acts().otherInput();
                break;
            case QEvent::ApplicationDeactivate:
                acts().keysLost();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    KeySighting lastKey_;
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
    acts().commandPressed();
    return false;
}

}  // namespace telemetry
