#pragma once

// The grid as its parts (painting, keys, editing, look-ups) see it: its widget and geometry and
// what it does for them. The grid and its parts live and go together.

#include <QRect>

class QAbstractScrollArea;

namespace zuv {

class ZuvTableHost
{
public:
    virtual ~ZuvTableHost() = default;
    // The grid's widget: its viewport, scroll bars, font, window and focus.
    virtual QAbstractScrollArea& area() = 0;
    virtual const QAbstractScrollArea& area() const = 0;

    // The laid-out grid, in viewport coordinates.
    virtual QRect cellRect(int row, int column) const = 0;
    virtual int bodyTop() const = 0;
    virtual int bodyHeight() const = 0;
    virtual int footerHeight() const = 0;
    // The grid or its cell editor has the keyboard (or a cell is in edit).
    virtual bool hasFocusNow() const = 0;
    // Inside a report result shown as a PDF.
    virtual bool isReportShownAsPdf() const = 0;
};

} // namespace zuv
