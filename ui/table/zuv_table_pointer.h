#pragma once

#include "platform/zuv_scoped_override.h"

// The grid under the mouse: a click selects (and marks), a right click opens the row menu, a
// double click opens what the cell or the owner says, a held drag hands a wrapped row to the
// owner, and a resting pointer shows the cell's tooltip.

#include <QPoint>
#include <QString>
#include <QTimer>

class QEvent;
class QMouseEvent;

namespace zuv {

class ZuvTableHost;
struct ZuvTableState;

class ZuvTablePointer
{
public:
    ZuvTablePointer(ZuvTableState& state, ZuvTableHost& host);

    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release(QMouseEvent* event);
    void doubleClick(QMouseEvent* event);
    // An event of the viewport: true when it is taken here (the platform's own tooltip).
    bool viewportEvent(QEvent* event);

    // A cell's tooltip shows after the pointer rested this long on it (1500 ms), for 15 s.
    static ZuvScopedOverride setTooltipDelay(int milliseconds);

private:
    void hoverTooltip(const QPoint& pos, const QPoint& global);

    ZuvTableState& m_s;
    ZuvTableHost& m_host;
    bool m_lastPressPrimary = false;
    QPoint m_lastPressGlobal;
    int m_pressRow = -1;
    int m_pressCol = -1;
    static int s_tooltipDelay;
    QTimer m_tipTimer;
    QPoint m_tipCell{-1, -1}; // row, column under the resting pointer
    QString m_tipText;
    QPoint m_tipGlobal;
};

} // namespace zuv
