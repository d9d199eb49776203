#include "shell/x11_keyboard.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

#if QT_CONFIG(xcb)
#include <dlfcn.h>
#endif

namespace {

// The X protocol's layout of a key event (every event is 32 bytes).
struct KeyEventWire {
    std::uint8_t responseType;
    std::uint8_t keycode;
    std::uint16_t sequence;
    std::uint32_t time;
    std::uint32_t root;
    std::uint32_t window;
    std::uint32_t child;
    std::int16_t rootX;
    std::int16_t rootY;
    std::int16_t windowX;
    std::int16_t windowY;
    std::uint16_t state;
    std::uint8_t sameScreen;
    std::uint8_t pad;
};
static_assert(sizeof(KeyEventWire) == 32);

constexpr std::uint8_t kKeyPress = 2;
constexpr std::uint8_t kKeyRelease = 3;
constexpr std::uint8_t kFocusIn = 9;
constexpr std::uint8_t kFocusOut = 10;
constexpr std::uint8_t kMappingNotify = 34;
// An event another client sent carries this bit in its type.
constexpr std::uint8_t kSentBit = 0x80;
// MappingNotify: which map changed (byte 4); 1 is the keyboard's.
constexpr std::size_t kMappingRequestAt = 4;
constexpr std::uint8_t kKeyboardMapping = 1;
constexpr std::uint32_t kKeysymF4 = 0xFFC1;
// Shift, Control, Mod1 (Alt), Mod3, Mod4 (Super) and Mod5 (AltGr): a key
// pressed with one of them held is not the key alone. Lock (Caps Lock) and
// Mod2 (Num Lock) are states, not held keys.
constexpr std::uint16_t kHeldModifiers = 0x01 | 0x04 | 0x08 | 0x20 | 0x40 | 0x80;
// The connection's setup block: its lowest and highest key code.
constexpr std::size_t kSetupMinKeycodeAt = 34;
constexpr std::size_t kSetupMaxKeycodeAt = 35;
// A reply: keysyms per key code at byte 1, its length after the 32-byte
// header in 4-byte units at byte 4, the keysyms from byte 32.
constexpr std::size_t kReplyHeader = 32;

#if QT_CONFIG(xcb)
struct XcbCookie {
    unsigned int sequence;
};

// The three calls of libxcb that read the keyboard map, from the copy the
// xcb platform plugin has loaded; none when it is not loaded.
struct XcbCalls {
    const std::uint8_t* (*setup)(xcb_connection_t*) = nullptr;
    XcbCookie (*askMap)(xcb_connection_t*, std::uint8_t first, std::uint8_t count) = nullptr;
    std::uint8_t* (*mapReply)(xcb_connection_t*, XcbCookie, void** error) = nullptr;
    bool ready() const { return setup && askMap && mapReply; }
};

const XcbCalls& xcbCalls() {
    static const XcbCalls calls = [] {
        XcbCalls c;
        void* lib = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib) return c;
        c.setup = reinterpret_cast<decltype(c.setup)>(::dlsym(lib, "xcb_get_setup"));
        c.askMap = reinterpret_cast<decltype(c.askMap)>(::dlsym(lib, "xcb_get_keyboard_mapping"));
        c.mapReply = reinterpret_cast<decltype(c.mapReply)>(::dlsym(lib, "xcb_get_keyboard_mapping_reply"));
        return c;
    }();
    return calls;
}

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
#endif

}  // namespace

X11Keyboard::X11Keyboard(Listener listener) : listener_(std::move(listener)) {}

X11Keyboard* X11Keyboard::install(Listener listener) {
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection()) return nullptr;
    auto* keyboard = new X11Keyboard(std::move(listener));
    keyboard->askForMap();
    keyboard->takeMap();
    qApp->installNativeEventFilter(keyboard);
    return keyboard;
#else
    Q_UNUSED(listener);
    return nullptr;
#endif
}

bool X11Keyboard::isF4(std::uint32_t keycode) const { return keycode < f4Keys_.size() && f4Keys_.test(keycode); }

void X11Keyboard::learnF4(std::uint32_t keycode) {
    if (keycode < f4Keys_.size()) f4Keys_.set(keycode);
}

// The map is asked for now and read when a key next needs it.
void X11Keyboard::askForMap() {
#if QT_CONFIG(xcb)
    const XcbCalls& xcb = xcbCalls();
    xcb_connection_t* c = connection();
    if (!xcb.ready() || !c) return;
    if (mapAsked_) takeMap();
    const std::uint8_t* setup = xcb.setup(c);
    if (!setup) return;
    const std::uint8_t first = setup[kSetupMinKeycodeAt];
    const std::uint8_t last = setup[kSetupMaxKeycodeAt];
    if (first == 0 || last < first) return;
    mapRequest_ = xcb.askMap(c, first, static_cast<std::uint8_t>(last - first + 1)).sequence;
    mapFirst_ = first;
    mapCount_ = last - first + 1;
    mapAsked_ = true;
#endif
}

void X11Keyboard::takeMap() {
#if QT_CONFIG(xcb)
    if (!mapAsked_) return;
    mapAsked_ = false;
    const XcbCalls& xcb = xcbCalls();
    xcb_connection_t* c = connection();
    if (!xcb.ready() || !c) return;
    void* error = nullptr;
    std::uint8_t* reply = xcb.mapReply(c, XcbCookie{mapRequest_}, &error);
    std::free(error);
    if (!reply) return;
    const std::size_t perKey = reply[1];
    std::uint32_t words = 0;
    std::memcpy(&words, reply + 4, sizeof words);
    if (perKey > 0 && words >= perKey * mapCount_) {
        std::bitset<256> keys;
        for (std::size_t k = 0; k < mapCount_; ++k) {
            std::uint32_t unshifted = 0;
            std::memcpy(&unshifted, reply + kReplyHeader + 4 * k * perKey, sizeof unshifted);
            if (unshifted == kKeysymF4) keys.set(mapFirst_ + k);
        }
        f4Keys_ = keys;
    }
    std::free(reply);
#endif
}

bool X11Keyboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!message || eventType != "xcb_generic_event_t") return false;
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    switch (static_cast<std::uint8_t>(bytes[0] & ~kSentBit)) {
        case kKeyPress:
        case kKeyRelease: {
            KeyEventWire key;
            std::memcpy(&key, bytes, sizeof key);
            takeMap();
            if (!isF4(key.keycode) || !listener_.f4) return false;
            F4Event f4;
            f4.press = (bytes[0] & ~kSentBit) == kKeyPress;
            f4.timeMs = key.time;
            f4.alone = (key.state & kHeldModifiers) == 0;
            return listener_.f4(f4);
        }
        case kFocusOut:
            if (listener_.keyboardLeft) listener_.keyboardLeft();
            return false;
        case kFocusIn:
            // The map may have changed while another application had the keyboard.
            askForMap();
            return false;
        case kMappingNotify:
            if (bytes[kMappingRequestAt] == kKeyboardMapping) askForMap();
            return false;
        default:
            return false;
    }
}
