// Input as the saver sees it: key presses, buttons and pointer motion
// turned into InputEvents. Key presses become text through the input
// method, so that whatever the keyboard layout or a compose sequence
// produces reaches the password prompt; without one, the key's symbol is
// turned into text. The input method is always Xlib's own (the locale's
// compose table), never a server of another program that XMODIFIERS names:
// a server that dies leaves its contexts dangling, one that stops answering
// holds up every key, and a password is typed without one.
#pragma once

#include "platform/WindowSession.h"

#include <X11/Xlib.h>

#include <cstddef>

namespace x11 {

class InputMethod {
public:
    InputMethod() = default;
    ~InputMethod() { Close(); }
    InputMethod(const InputMethod&) = delete;
    InputMethod& operator=(const InputMethod&) = delete;

    // An input context for the window, the input method opened the first
    // time (which reads the locale's compose table: tens of milliseconds).
    // The window's events become baseEvents and those the method needs.
    void Open(Display* display, Window window, long baseEvents);
    void Close();

    // Whether the event belongs to the input method (a key of a compose
    // sequence): it comes back later as the text it makes.
    static bool Filter(XEvent& event);
    // The text a key press types, in UTF-8, into text (capacity bytes with
    // the terminator): through the input context where there is one, else
    // from the key's symbol. Control characters are no text. symbol gets
    // the key's symbol (NoSymbol for committed text).
    void KeyText(XKeyEvent& key, KeySym& symbol, char* text, std::size_t capacity) const;

private:
    XIM im_ = nullptr;
    XIC ic_ = nullptr;
};

// The InputEvent of a key press, a button press or a motion; false for any
// other event.
bool TranslateInput(XEvent& event, const InputMethod& method, InputEvent& out);

}  // namespace x11
