// Key presses, buttons and motion to InputEvents, with the input method.
// Every buffer that held a typed character is wiped once it is used.
#include "platform/linux/x11/InputEvents.h"

#include "platform/linux/x11/KeysymText.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>
#include <cstring>

namespace x11 {

// Holds one Xlib input method with a context for a window, and uses them to turn X events into
// InputEvents. Open creates the context and adds the events it needs to the window's mask; Close
// releases both. An event has to pass Filter before TranslateInput, because a key that is part of
// a sequence must not be translated on its own. For a key press TranslateInput calls KeyText,
// which falls back to the key's symbol when Open produced no context.
void InputMethod::Open(Display* display, Window window, long baseEvents)
{
    // A context is tied to its window, so another Open replaces it, while im_ is kept.
    if (ic_ != nullptr) {
        XDestroyIC(ic_);
        ic_ = nullptr;
    }
    if (im_ == nullptr) {
        if (XSupportsLocale()) {
            // Must precede XOpenIM, which picks the method by these modifiers.
            XSetLocaleModifiers("@im=none");
            im_ = XOpenIM(display, nullptr, nullptr, nullptr);
        }
        if (im_ == nullptr) {
            return;
        }
    }
    ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window, XNFocusWindow,
                    window, nullptr);
    if (ic_ == nullptr) {
        return;
    }
    long filterEvents = 0;
    // XGetICValues returns null on success; on failure the window's mask stays as it was.
    if (XGetICValues(ic_, XNFilterEvents, &filterEvents, nullptr) == nullptr) {
        XSelectInput(display, window, baseEvents | filterEvents);
    }
    XSetICFocus(ic_);
}

void InputMethod::Close()
{
    // The context goes before the method it was created from.
    if (ic_ != nullptr) {
        XDestroyIC(ic_);
        ic_ = nullptr;
    }
    if (im_ != nullptr) {
        XCloseIM(im_);
        im_ = nullptr;
    }
}

bool InputMethod::Filter(XEvent& event)
{
    return XFilterEvent(&event, None) != 0;
}

void InputMethod::KeyText(XKeyEvent& key, KeySym& symbol, char* text, std::size_t capacity) const
{
    char buffer[64] = {};
    int length = 0;
    if (ic_ != nullptr) {
        Status status = 0;
        length = Xutf8LookupString(ic_, &key, buffer, sizeof buffer - 1, &symbol, &status);
        // The status says which outputs are valid. On XBufferOverflow length is the size needed,
        // which may exceed the buffer, so it must become 0 before the loop below.
        if (status != XLookupChars && status != XLookupBoth) {
            length = 0;
        }
        if (status != XLookupKeySym && status != XLookupBoth) {
            symbol = NoSymbol;
        }
    } else {
        length = XLookupString(&key, buffer, sizeof buffer - 1, &symbol, nullptr);
        // XLookupString applies Ctrl: Ctrl+A gives the single byte 0x01 but the symbol of a plain
        // letter, which would otherwise be typed as text.
        const bool control = length == 1 && (static_cast<unsigned char>(buffer[0]) < 0x20 || buffer[0] == 0x7F);
        length = control ? 0 : static_cast<int>(KeysymToUtf8(static_cast<std::uint32_t>(symbol), buffer, sizeof buffer));
    }
    // Strictly less leaves room for the terminator: a capacity of 8 takes at most 7 bytes.
    bool printable = length > 0 && static_cast<std::size_t>(length) < capacity;
    for (int i = 0; i < length && printable; ++i) {
        const auto c = static_cast<unsigned char>(buffer[i]);
        printable = c >= 0x20 && c != 0x7F;
    }
    if (printable) {
        std::memcpy(text, buffer, static_cast<std::size_t>(length));
        text[length] = '\0';
    }
    explicit_bzero(buffer, sizeof buffer);
}

bool TranslateInput(XEvent& event, const InputMethod& method, InputEvent& out)
{
    switch (event.type) {
    case KeyPress: {
        KeySym symbol = NoSymbol;
        method.KeyText(event.xkey, symbol, out.text, sizeof out.text);
        out.type = InputEvent::Type::Key;
        // Index 0 is the key's unshifted symbol, so Shift or a compose result does not change
        // quitKey.
        const KeySym base = XLookupKeysym(&event.xkey, 0);
        out.quitKey = base == XK_q || base == XK_Q || base == XK_Escape;
        out.key = symbol == XK_Return || symbol == XK_KP_Enter ? InputEvent::Key::Enter
                  : symbol == XK_Escape                        ? InputEvent::Key::Escape
                  : symbol == XK_BackSpace                     ? InputEvent::Key::Backspace
                                                               : InputEvent::Key::Other;
        if (out.key != InputEvent::Key::Other) {
            explicit_bzero(out.text, sizeof out.text);
        }
        return true;
    }
    case ButtonPress:
        out.type = event.xbutton.button == Button1   ? InputEvent::Type::LeftButton
                   : event.xbutton.button == Button3 ? InputEvent::Type::RightButton
                                                     : InputEvent::Type::OtherButton;
        return true;
    case MotionNotify:
        out.type = InputEvent::Type::Motion;
        out.x = event.xmotion.x_root;
        out.y = event.xmotion.y_root;
        return true;
    default:
        return false;
    }
}

}  // namespace x11
