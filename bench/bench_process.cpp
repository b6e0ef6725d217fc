/*
 * Starts child processes with posix_spawn and turns their exit status, or the time to their first
 * output line, into results for benchmarks. A run is a success only when the child exits by itself
 * with status 0, so both ways of running a program end in the same wait. The timed way reads the
 * child's output through a pipe until it closes, and only then waits for the child. The X server
 * is different: it stays running after its display number is read, and its owner's destructor ends
 * it.
 */
#include "bench/bench_process.h"

#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace zuv::bench {

namespace {

// Reaps the child, so each pid may be passed only once. A wait interrupted by a signal is
// repeated, and a child killed by a signal counts as failed.
bool endedWell(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// This process's environment with `overrides` put in place of (or beside) its own entries.
std::vector<QByteArray> environmentWith(const std::vector<std::pair<QByteArray, QByteArray>>& overrides)
{
    std::vector<QByteArray> entries;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        // The '=' keeps the match to whole names: an override of HOME drops "HOME=/x" but keeps
        // "HOMEPATH=/y".
        const bool overridden = std::any_of(overrides.begin(), overrides.end(),
                                            [&](const auto& o) { return text.startsWith(o.first + '='); });
        if (!overridden)
            entries.push_back(text);
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + '=' + value);
    return entries;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged. The closing null
// marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<QByteArray>& texts)
{
    std::vector<char*> result;
    for (QByteArray& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

bool runToEnd(char* const argv[], const QString& output)
{
    return runToEnd(argv, output, QString());
}

bool runToEnd(char* const argv[], const QString& output, const QString& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outputPath = QFile::encodeName(output);
    // File actions run in the order added, so a relative output path is resolved before the child
    // changes folder.
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray folderPath = QFile::encodeName(folder);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folderPath.constData());
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 && endedWell(pid);
}

std::optional<std::pair<double, QByteArray>> msToFirstLine(const std::vector<QByteArray>& argv,
                                                           const std::vector<std::pair<QByteArray, QByteArray>>& environment)
{
    std::vector<QByteArray> arguments = argv;
    std::vector<QByteArray> entries = environmentWith(environment);
    const std::vector<char*> argumentPointers = pointers(arguments);
    const std::vector<char*> entryPointers = pointers(entries);
    int fds[2];
    // Close-on-exec keeps both original ends out of the started program; the dup2 onto descriptor
    // 1 leaves a copy without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argumentPointers[0], &actions, nullptr, argumentPointers.data(), entryPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (started != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    QByteArray printed;
    double ms = -1;
    char buffer[256];
    // Reading goes on past the first line, so the child neither blocks on a full pipe nor writes
    // into a closed one. End of file can come only because this process has closed its own write
    // end.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        printed.append(buffer, n);
        // Taken once, at the read that completes the line: "ab" then "c\nd" gives the time of the
        // second read and the line "abc".
        if (ms < 0 && printed.contains('\n'))
            ms = double(clock.nsecsElapsed()) / 1e6;
    }
    ::close(fds[0]);
    // The wait comes first in the condition, so the child is reaped even when it printed no line.
    if (!endedWell(pid) || ms < 0)
        return std::nullopt;
    return std::make_pair(ms, printed.left(printed.indexOf('\n')));
}

double medianOf(std::vector<double> times)
{
    if (times.empty())
        return 0.0;
    // Only the middle element needs its sorted place. An even count gives the upper middle: 4, 1,
    // 3, 2 yields 3.
    std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
    return times[times.size() / 2];
}

void pauseBeforeStart()
{
    // Long against what a process leaves behind (a few milliseconds), short against a run.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

double SideBySide::ratio() const
{
    const double bareMedian = medianOf(bare);
    // Bare 10, 20, 30 and ours 30, 50, 40 give 40 / 20 = 2. With no bare times the result is 0,
    // not a division by zero.
    return bareMedian > 0 ? medianOf(ours) / bareMedian : 0.0;
}

OwnXvfb::OwnXvfb()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // Xvfb gets the descriptor by number, so this pipe is made without close-on-exec.
    const QByteArray fd = QByteArray::number(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (started == 0) {
        m_pid = pid;
        // The number and its line end come in writes of their own; a pipe closed before the second
        // ends Xvfb.
        QByteArray number;
        char c = 0;
        while (!number.endsWith('\n') && number.size() < 16) {
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            number.append(c);
        }
        // Only a number with its line end is accepted: "99\n" becomes ":99". Otherwise the display
        // stays empty, yet m_pid is still set for the destructor.
        if (number.endsWith('\n'))
            m_display = ':' + number.trimmed();
    }
    ::close(fds[0]);
}

OwnXvfb::~OwnXvfb()
{
    // A pid of 0 would make kill signal this process's own group.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

} // namespace zuv::bench
