#pragma once

#include "ui/widgets/zuv_busy_indicator.h"

#include <QWidget>

class QLabel;

namespace zuv {

// What a body shows in its place while it loads: the busy circle in the middle of the whole page,
// and under it, where one is set, a caption (a wait note, or the failure that ended the loading).
// The page fills the room its stack or layout gives it; in a stack showing it is the stack's, the
// circle turns from start to stop (and only while the page is shown).
class ZuvBusyPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvBusyPage(QWidget* parent = nullptr);

    // The circle itself: its name, size (24 unless set) and colour are the screen's.
    ZuvBusyIndicator* indicator() const { return m_indicator; }
    // The line under the circle, centred and wrapped at the page's width; hidden while empty.
    QLabel* captionLabel() const { return m_caption; }
    void setCaption(const QString& caption);
    QString caption() const;

    void start() { m_indicator->start(); }
    void stop() { m_indicator->stop(); }
    void setRunning(bool running) { m_indicator->setRunning(running); }
    bool isRunning() const { return m_indicator->isRunning(); }

    // For a page standing in a body's layout beside what it replaces rather than in a stack: shown
    // while its circle runs (however it is started), out of the layout when the circle stops, and
    // without margins of its own, as a bare circle in the layout's middle would be.
    void setShownWhileRunning(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZuvBusyIndicator* m_indicator;
    QLabel* m_caption;
    bool m_shownWhileRunning = false;
};

} // namespace zuv
