#pragma once

#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace zuv {

class ZuvLocalControl;
class ZuvRuntime;

// The progress message windows of a run (MSG_ON, MSG_OFF, MSG_SAY, SAY_YX, SAYWND): character
// grids of which the topmost is published as the job's progress. Nothing shows while FRP_SILENT
// is .T.
class ZuvProgress
{
public:
    ZuvProgress(ZuvRuntime& runtime, ZuvLocalControl& control);

    struct Window
    {
        int handle = 0;
        int columns = 0;
        QStringList lines;
        int row = 0;
        int col = 0;
    };
    const std::vector<Window>& windows() const { return m_windows; }

private:
    bool silent() const;
    std::optional<int> on(const QStringList& lines);
    void ensure();
    void write(int row, int col, const QString& text);
    void say(std::int64_t row, std::int64_t col, const QString& text);
    void changed();

    ZuvRuntime& m_runtime;
    ZuvLocalControl& m_control;
    std::vector<Window> m_windows;
    int m_handleCounter = 0;
    int m_revision = 0;
};

} // namespace zuv
