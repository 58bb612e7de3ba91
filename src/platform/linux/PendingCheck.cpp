// The password check in a process of its own. The child does nothing but
// the PAM conversation and writes one byte of outcome and the service's
// words down a pipe; it never touches the X connection it inherits and ends
// with _exit. The parent reads the pipe without blocking from its event
// loop, and kills the child when it takes too long or is no longer wanted.
#include "platform/PasswordService.h"

#include "platform/Clock.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxAnswerBytes = 1 + 512;

void WriteAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

struct PendingCheck::State {
    pid_t pid = -1;
    int fd = -1;
    double started = 0;
    bool done = false;
    std::string answer;

    void End()
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            pid = -1;
        }
    }
};

PendingCheck::PendingCheck(std::unique_ptr<State> state) : state_(std::move(state)) {}

PendingCheck::~PendingCheck()
{
    state_->End();
}

std::unique_ptr<PendingCheck> PendingCheck::Start(const char* service, const char* password)
{
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return nullptr;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string refusal;
        const PasswordOutcome outcome = AuthenticateUser(service, password, &refusal);
        std::string answer(1, static_cast<char>(outcome));
        answer += refusal.substr(0, kMaxAnswerBytes - 1);
        WriteAll(fds[1], answer.data(), answer.size());
        _exit(0);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    auto state = std::make_unique<State>();
    state->pid = pid;
    state->fd = fds[0];
    state->started = SteadyMs();
    return std::unique_ptr<PendingCheck>(new PendingCheck(std::move(state)));
}

bool PendingCheck::Done()
{
    State& s = *state_;
    if (s.done) {
        return true;
    }
    char buffer[256];
    for (;;) {
        const ssize_t n = read(s.fd, buffer, sizeof buffer);
        if (n > 0) {
            s.answer.append(buffer, static_cast<std::size_t>(n));
            if (s.answer.size() > kMaxAnswerBytes) {
                s.answer.resize(kMaxAnswerBytes);
            }
            continue;
        }
        if (n == 0) {
            s.done = true;  // the helper closed its end: all is said
        } else if (errno == EINTR) {
            continue;
        }
        break;
    }
    if (!s.done && SteadyMs() - s.started > kCheckLimitMs) {
        s.answer.clear();
        s.done = true;
    }
    return s.done;
}

PasswordOutcome PendingCheck::Finish(std::string& refusal)
{
    refusal.clear();
    const bool answered = Done() && !state_->answer.empty();
    state_->End();
    if (!answered) {
        return PasswordOutcome::Refused;
    }
    const auto outcome = static_cast<PasswordOutcome>(static_cast<unsigned char>(state_->answer[0]));
    switch (outcome) {
    case PasswordOutcome::Accepted:
    case PasswordOutcome::Expired:
    case PasswordOutcome::Refused:
    case PasswordOutcome::NoLibrary:
    case PasswordOutcome::NoCall:
        refusal = state_->answer.substr(1);
        return outcome;
    }
    return PasswordOutcome::Refused;
}
