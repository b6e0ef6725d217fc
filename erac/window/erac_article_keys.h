#pragma once

#include <QObject>

#include <functional>

class QTableWidget;
class QWheelEvent;

namespace zuv {

// The keys and wheel of the detail's article grid (installed on the grid and its viewport): one
// line per press of an arrow, a page, the ends, or per wheel step; held-down repeats pass on, and
// so does every other key.
class EracArticleKeys : public QObject
{
public:
    using QObject::QObject;
    // Selects a line and scrolls it into view.
    std::function<void(int)> select;
    int lineCount = 0;

    // Scrolls the grid so that line `index` (40 high) is seen: its top to the viewport's top when
    // above, its bottom to the viewport's bottom when below, over 120 ms easing out.
    static void reveal(QTableWidget* table, int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int currentLine(const QTableWidget* table) const;
    bool wheel(QTableWidget* table, QWheelEvent* event);
};

} // namespace zuv
