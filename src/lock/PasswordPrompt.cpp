// The prompt's text and the loops of the prompt and of the messages.
#include "lock/PasswordPrompt.h"

#include "lock/SystemTexts.h"
#include "platform/SecretMemory.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The number of UTF-8 characters in the first length bytes.
int CharacterCount(const char* text, std::size_t length)
{
    int count = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a character counts
        // once, at its lead byte: C3 A9 gives 1, not 2.
        count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

}  // namespace

PasswordPrompt::PasswordPrompt(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

PasswordPrompt::Step PasswordPrompt::OnKey(const InputEvent& key)
{
    switch (key.key) {
    case InputEvent::Key::Enter:
        return Step::Submitted;
    case InputEvent::Key::Escape:
        return Step::Cancelled;
    case InputEvent::Key::Backspace:
        // The length drops before the byte is tested, so the loop stops with the lead byte already
        // taken off: after E3 81 82 it runs three times. On an empty buffer it does nothing.
        while (length_ > 0 && (static_cast<unsigned char>(buffer_[--length_]) & 0xC0) == 0x80) {
        }
        WipeBytes(buffer_ + length_, capacity_ - length_);
        return Step::Typing;
    case InputEvent::Key::Other:
        break;
    }
    // strnlen keeps the read inside key.text even when the text fills it with no terminator. A key
    // without text adds nothing.
    const std::size_t add = strnlen(key.text, sizeof key.text);
    // Keeps length_ below capacity_, so Text() has room for its terminator. With 256 bytes and 254
    // used, a one-byte key fits, while a three-byte character is dropped whole rather than cut.
    if (add > 0 && length_ + add < capacity_) {
        std::memcpy(buffer_ + length_, key.text, add);
        length_ += add;
    }
    return Step::Typing;
}

const char* PasswordPrompt::Text()
{
    buffer_[length_] = '\0';
    return buffer_;
}

std::string PasswordPrompt::Bullets() const
{
    std::string bullets;
    for (int i = 0; i < std::min(CharacterCount(buffer_, length_), kMaxBullets); ++i) {
        bullets += kPasswordBullet;
    }
    return bullets;
}

SaverDialogs PromptDialogs(PromptWindow& window, SaverClosing& saver)
{
    SaverDialogs dialogs;
    // The dialogs hold window and saver by reference, so both must outlive them.
    dialogs.askPassword = [&window, &saver](char* password, std::size_t capacity) {
        PasswordPrompt prompt(password, capacity);
        PasswordPrompt::Step step = PasswordPrompt::Step::Typing;
        window.ShowBox([&]() { return PromptBox {kPasswordLabel, prompt.Bullets()}; },
                       [&](const InputEvent& event) {
                           switch (event.type) {
                           case InputEvent::Type::WindowGone:
                               // Sets closing as well as windowLost, because closing is what the
                               // stop condition below looks at; step stays Typing.
                               saver.closing = saver.windowLost = true;
                               break;
                           case InputEvent::Type::CloseRequest:
                               saver.requestClose();  // refused while this check is under way
                               break;
                           case InputEvent::Type::Key:
                               step = prompt.OnKey(event);
                               break;
                           default:
                               break;
                           }
                       },
                       [&]() { return step != PasswordPrompt::Step::Typing || saver.closing; });
        // Called for the terminator it writes into the caller's buffer; the returned pointer is
        // not needed.
        prompt.Text();
        // Enter does not count as an answer once the saver is closing, so no password check starts
        // for a window that is gone.
        return step == PasswordPrompt::Step::Submitted && !saver.closing;
    };
    dialogs.showMessage = [&window, &saver](const char* text, const char* caption) {
        std::string utf8;
        // Text that cannot be converted is left out of stderr, but the box still shows it in
        // Shift-JIS.
        if (SjisToUtf8(text, utf8)) {
            std::fprintf(stderr, "mosaira: %s\n", utf8.c_str());
        }
        bool done = false;
        window.ShowBox([&]() { return PromptBox {caption, text}; },
                       [&](const InputEvent& event) {
                           // Esc, other keys, movement and close requests leave the message open.
                           done = event.type == InputEvent::Type::WindowGone ||
                                  (event.type == InputEvent::Type::Key && event.key == InputEvent::Key::Enter) ||
                                  event.type == InputEvent::Type::LeftButton ||
                                  event.type == InputEvent::Type::RightButton;
                           if (event.type == InputEvent::Type::WindowGone) {
                               saver.closing = saver.windowLost = true;
                           }
                       },
                       [&]() { return done || saver.closing; });
    };
    return dialogs;
}
