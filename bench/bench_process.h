#pragma once

// Whole processes started from a benchmark: to their end, or to the first line they print, and
// two programs started in turn so that a busy machine slows both alike.

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace zuv::bench {

// argv (its first the program) started with its standard output to `output`, waited for: whether
// it ended with status 0.
bool runToEnd(char* const argv[], const QString& output);
// The same, the program started in `folder` (its working folder).
bool runToEnd(char* const argv[], const QString& output, const QString& folder);

// argv started with `environment` added to this process's own (NAME, value); the milliseconds
// from its start to the end of the first line it prints, and that line. The process is then waited
// for, untimed; nothing when it could not start, printed no line or did not end with status 0.
std::optional<std::pair<double, QByteArray>> msToFirstLine(const std::vector<QByteArray>& argv,
                                                           const std::vector<std::pair<QByteArray, QByteArray>>& environment);

double medianOf(std::vector<double> times);

// Waits, untimed, before a timed start, so that no start absorbs what the process before it left
// (its pages being freed, the X server still closing its window, the disk cache written back): the
// two programs are then measured as a user starts each, not one on the heels of the other.
void pauseBeforeStart();

// The times of two programs started in turn, each going first every other time (the one started
// second finds the other's pages warm), with a pause before every start (pauseBeforeStart).
struct SideBySide
{
    // Whether the bare program goes first in the next round.
    bool bareFirst() const { return bare.size() % 2 == 0; }
    // Median of ours over the median of the bare program's.
    double ratio() const;

    std::vector<double> bare;
    std::vector<double> ours;
};

// An Xvfb of its own on a free display, stopped with this object; display() is ":N", or empty
// when there is no Xvfb or it did not start.
class OwnXvfb
{
public:
    OwnXvfb();
    ~OwnXvfb();
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;
    const QByteArray& display() const { return m_display; }

private:
    int m_pid = 0;
    QByteArray m_display;
};

} // namespace zuv::bench
