// A window for the password prompt and the saver's messages without a
// display: each box it is asked to show takes its input from one script of
// events, one event a tick, as the session's loop hands them over, and every
// box shown on every tick is kept for the test to read.
#pragma once

#include "lock/PasswordPrompt.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace testing_support {

class FakePromptWindow : public PromptWindow {
public:
    void ShowBox(const std::function<PromptBox()>& box, const std::function<void(const InputEvent&)>& input,
                 const std::function<bool()>& stop) override
    {
        shown.emplace_back();
        while (!stop()) {
            shown.back().push_back(box());
            if (script.empty()) {
                ranOut = true;  // the box would stay up for good
                return;
            }
            const InputEvent event = script.front();
            script.pop_front();
            input(event);
        }
    }

    // The last box shown by the index-th ShowBox.
    const PromptBox& LastBox(std::size_t index) const { return shown.at(index).back(); }

    std::deque<InputEvent> script;
    std::vector<std::vector<PromptBox>> shown;
    bool ranOut = false;
};

inline InputEvent Typed(const char* text)
{
    InputEvent event {InputEvent::Type::Key};
    std::strncpy(event.text, text, sizeof event.text - 1);
    return event;
}

inline InputEvent Pressed(InputEvent::Key key)
{
    InputEvent event {InputEvent::Type::Key};
    event.key = key;
    return event;
}

inline InputEvent Happened(InputEvent::Type type)
{
    return InputEvent {type};
}

}  // namespace testing_support
