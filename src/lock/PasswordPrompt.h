// The password prompt of the locked saver and its messages: the text typed
// so far, what the box over the rain shows, and what ends it. The window
// it appears in is a PromptWindow: the running saver's (SaverWindow.cpp) or
// a scripted one under test, so that every state and outcome can be tried
// without a display.
#pragma once

#include "platform/WindowSession.h"
#include "lock/PasswordCheck.h"

#include <cstddef>
#include <functional>
#include <string>

// The text typed into the prompt, in a buffer the caller owns (and wipes):
// UTF-8, at most capacity - 1 bytes; keys that would not fit are dropped
// whole, so a flood of keys never overruns it.
class PasswordPrompt {
public:
    PasswordPrompt(char* buffer, std::size_t capacity);

    enum class Step {
        Typing,     // the prompt stays
        Submitted,  // Enter: the text is the answer
        Cancelled,  // Esc
    };
    // A key: text is added, Backspace takes the last character away (and
    // wipes its bytes), Enter and Esc end the prompt. Other events are the
    // caller's.
    Step OnKey(const InputEvent& key);
    // The terminated text.
    const char* Text();
    std::size_t Length() const { return length_; }
    // One bullet per character typed, at most kMaxBullets of them.
    std::string Bullets() const;
    static constexpr int kMaxBullets = 32;

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// Two lines of Shift-JIS text in a box over the saver.
struct PromptBox {
    std::string first;
    std::string second;
};

class PromptWindow {
public:
    virtual ~PromptWindow() = default;
    // Shows the box over the running saver (the rain goes on behind it),
    // asking box() again after every tick, and hands every input event to
    // input until stop() is true; then the saver is shown whole again.
    virtual void ShowBox(const std::function<PromptBox()>& box, const std::function<void(const InputEvent&)>& input,
                         const std::function<bool()>& stop) = 0;
};

// What a prompt or a message learnt about the saver itself while it was
// open: its window is gone (the saver closes), or the window manager asked
// to close it (requestClose, which the check under way refuses).
struct SaverClosing {
    bool closing = false;
    bool windowLost = false;
    std::function<void()> requestClose;
};

// The prompt and the messages of CheckClosePassword, in window. Messages
// also go to stderr in UTF-8 and end with Enter or a click.
SaverDialogs PromptDialogs(PromptWindow& window, SaverClosing& saver);
