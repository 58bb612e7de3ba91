// Windows has no separate locker: the saver locks in its own process, and
// no process is ever started to draw for one.
#include "platform/LockerProcesses.h"

bool BecomeLocker(const std::vector<std::string>&, std::string& error)
{
    error.clear();
    return false;
}

struct LockerLink::State {};

LockerLink::LockerLink(std::unique_ptr<State> state) : state_(std::move(state)) {}
LockerLink::~LockerLink() = default;

std::unique_ptr<LockerLink> LockerLink::Open()
{
    return nullptr;
}

void LockerLink::Beat(double) {}

bool LockerLink::Latest(std::string&)
{
    return false;
}
