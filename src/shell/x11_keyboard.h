#pragma once
// F4 as the X server delivers it, before the toolkit handles it. Qt drops a
// key event for a window that a modal box blocks before any application
// event filter sees it, so a press on the main window while a box stands
// (the keyboard's focus left on the window, or a press already on its way
// as the box opened) would never reach urgent programming. Seen here, in
// the native events of the xcb platform, every press and release of F4
// counts in whichever window of the program it comes, and a window of the
// program losing the keyboard is seen at once (Qt reports the keyboard gone
// only once it has stayed away 100 ms: a key let go in another
// application's window for less went unseen).
//
// Which key is F4 comes from the server's keyboard map, read through the
// libxcb the xcb platform plugin has already loaded (no library is added
// to the program); it is read again when the map changes and whenever the
// program's windows get the keyboard back. On any other platform nothing
// is installed.
#include <QAbstractNativeEventFilter>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>

class X11Keyboard : public QAbstractNativeEventFilter {
public:
    // One press or release of F4.
    struct F4Event {
        bool press = false;
        // The server's time of the event, in milliseconds.
        std::uint32_t timeMs = 0;
        // No modifier is held (Caps Lock and Num Lock do not count).
        bool alone = false;
    };
    struct Listener {
        // True takes the event: the toolkit never sees it.
        std::function<bool(const F4Event&)> f4;
        // A window of the program lost the keyboard.
        std::function<void()> keyboardLeft;
    };

    // Installed on the application when it runs on the xcb platform; nullptr elsewhere.
    static X11Keyboard* install(Listener listener);

    // The keyboard map gives F4 to this key code: its events are seen here.
    bool isF4(std::uint32_t keycode) const;
    // The toolkit translated this key code to F4 (a map that could not be read).
    void learnF4(std::uint32_t keycode);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    explicit X11Keyboard(Listener listener);
    void askForMap();
    void takeMap();

    Listener listener_;
    std::bitset<256> f4Keys_;
    // A request for the map is on its way (its sequence number).
    bool mapAsked_ = false;
    unsigned int mapRequest_ = 0;
    std::size_t mapFirst_ = 0;
    std::size_t mapCount_ = 0;
};
