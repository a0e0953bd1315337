#include "ProcessStart.h"

#include "SystemText.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ProcessStart {
namespace {

using namespace std::chrono_literals;

// How often a wait looks at the process and at the stop.
constexpr auto pollInterval = 50ms;

// The file to execute, or the reason there is none.
struct Program {
    std::string path;
    int error = 0;
};

std::string searchPath()
{
    if (const char* variable = std::getenv("PATH"))
        return variable;
    std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
    confstr(_CS_PATH, fallback.data(), fallback.size());
    fallback.resize(std::strlen(fallback.c_str()));
    return fallback;
}

// A name with a slash is a path, taken as it is; any other name is looked up
// on PATH as execvp would (an empty entry is the current directory).
Program locate(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return {name, 0};
    if (name.empty())
        return {{}, ENOENT};
    const std::string search = searchPath();
    int error = ENOENT;
    for (std::size_t from = 0;;) {
        const std::size_t end = search.find(':', from);
        const std::string directory = search.substr(from, end == std::string::npos ? end : end - from);
        const std::string candidate = (directory.empty() ? "." : directory) + '/' + name;
        struct stat status { };
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            if (access(candidate.c_str(), X_OK) == 0)
                return {candidate, 0};
            error = EACCES;
        }
        if (end == std::string::npos)
            return {{}, error};
        from = end + 1;
    }
}

// The arguments as exec takes them, made before any fork.
struct ArgumentVector {
    explicit ArgumentVector(const std::vector<std::string>& arguments)
    {
        for (const std::string& argument : arguments)
            pointers.push_back(const_cast<char*>(argument.c_str()));
        pointers.push_back(nullptr);
    }
    std::vector<char*> pointers;
};

// A NUL byte would end an argument early: such an argument is refused.
int check(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return EINVAL;
    for (const std::string& argument : arguments)
        if (argument.find('\0') != std::string::npos)
            return EINVAL;
    return 0;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) { }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    void reset() noexcept
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A posix_spawn object, made and destroyed by its own pair of calls.
template <typename Object, int (*make)(Object*), int (*destroy)(Object*)>
class SpawnObject {
public:
    SpawnObject() { make(&object_); }
    ~SpawnObject() { destroy(&object_); }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    Object* get() noexcept { return &object_; }

private:
    Object object_;
};
using SpawnActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// Signals this program handles or ignores (a stop, a broken pipe) are the
// system's defaults again in the program started, and none is blocked.
void resetSignalsAfterFork(const sigset_t& none) noexcept
{
    struct sigaction defaults { };
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &defaults, nullptr);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void writeError(int fd, int error) noexcept
{
    [[maybe_unused]] const ssize_t written = write(fd, &error, sizeof error);
}

} // namespace

Result start(const std::vector<std::string>& arguments)
{
    if (const int error = check(arguments))
        return {false, errnoText(error)};
    const Program program = locate(arguments.front());
    if (program.error)
        return {false, errnoText(program.error)};
    const ArgumentVector argv(arguments);
    sigset_t none;
    sigemptyset(&none);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {false, errnoText(errno)};
    Descriptor reading(ends[0]);
    Descriptor writing(ends[1]);

    // Started from a child that ends at once, so that the program belongs to
    // init and is never left for this one to reap. Between fork and exec
    // only async-signal-safe calls.
    const pid_t child = fork();
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            resetSignalsAfterFork(none);
            execv(program.path.c_str(), argv.pointers.data());
            writeError(writing.get(), errno);
            _exit(127);
        }
        if (grandchild < 0)
            writeError(writing.get(), errno);
        _exit(0);
    }
    const int forkError = errno;
    writing.reset();
    if (child < 0)
        return {false, errnoText(forkError)};
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    int error = 0;
    ssize_t got;
    while ((got = read(reading.get(), &error, sizeof error)) < 0 && errno == EINTR) { }
    if (got == static_cast<ssize_t>(sizeof error))
        return {false, errnoText(error)};
    return {true, {}};
}

Outcome run(const std::vector<std::string>& arguments, std::optional<std::chrono::seconds> timeLimit,
            const std::function<bool()>& stopRequested)
{
    if (const int error = check(arguments))
        return {Outcome::Kind::NotStarted, 0, errnoText(error)};
    const Program program = locate(arguments.front());
    if (program.error)
        return {Outcome::Kind::NotStarted, 0, errnoText(program.error)};
    const ArgumentVector argv(arguments);

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    SpawnAttributes attributes;
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(attributes.get(), &all);
    posix_spawnattr_setsigmask(attributes.get(), &none);
    posix_spawnattr_setpgroup(attributes.get(), 0);
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    if (const int error =
            posix_spawn(&pid, program.path.c_str(), actions.get(), attributes.get(), argv.pointers.data(), environ))
        return {Outcome::Kind::NotStarted, 0, errnoText(error)};

    // Elapsed time in whole seconds: a limit of any size never overflows.
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (WIFSIGNALED(status))
                return {Outcome::Kind::Crashed, WTERMSIG(status), strsignal(WTERMSIG(status))};
            return {Outcome::Kind::Exited, WEXITSTATUS(status), {}};
        }
        if (ended < 0 && errno != EINTR)
            return {Outcome::Kind::Crashed, 0, errnoText(errno)};
        if (stopRequested && stopRequested())
            return {Outcome::Kind::Stopped, 0, {}};
        const auto elapsed = std::chrono::steady_clock::now() - began;
        if (timeLimit && std::chrono::duration_cast<std::chrono::seconds>(elapsed) >= *timeLimit)
            return {Outcome::Kind::TimedOut, 0, {}};
        std::this_thread::sleep_for(pollInterval);
    }
}

} // namespace ProcessStart
