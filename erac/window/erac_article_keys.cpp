/*
 * Turns key presses and wheel steps on the article grid into a choice of line. The filter works
 * out the target index from the current row and lineCount and hands it to the select callback,
 * which must be set before an event arrives. Lines run from 0 to lineCount - 1; a row beyond them
 * counts as no line.
 */
#include "erac/window/erac_article_keys.h"

#include "ui/table/zuv_eased_scroll.h"
#include "ui/table/zuv_table_navigation.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

namespace zuv {

void EracArticleKeys::reveal(QTableWidget* table, int index)
{
    if (!table || index < 0)
        return;
    constexpr int kLine = 40;
    ZuvEasedScroll::reveal(table->verticalScrollBar(), index * kLine, kLine, table->viewport()->height());
}

bool EracArticleKeys::eventFilter(QObject* watched, QEvent* event)
{
    // A wheel event comes to the viewport, whose parent is the table; a key press comes to the
    // table itself.
    if (event->type() == QEvent::Wheel && lineCount > 0)
        return wheel(qobject_cast<QTableWidget*>(watched->parent()), static_cast<QWheelEvent*>(event));
    if (event->type() != QEvent::KeyPress || lineCount < 1)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* table = qobject_cast<QTableWidget*>(watched);
    if (!table || key->isAutoRepeat())
        return false;
    const int current = currentLine(table);
    // A viewport 410 high gives a page of 10 lines, and one without a height also counts as 10.
    const int page = std::clamp(table->viewport()->height() > 0 ? table->viewport()->height() / 40 : 10, 1, 200);
    const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
    const int last = lineCount - 1;
    std::optional<int> next;
    switch (key->key()) {
    case Qt::Key_Down:
        next = current < 0 ? 0 : std::min(current + 1, last);
        break;
    case Qt::Key_Up:
        next = current < 0 ? last : std::max(current - 1, 0);
        break;
    case Qt::Key_PageDown:
        next = ctrl ? last : current < 0 ? 0 : std::min(current + page, last);
        break;
    case Qt::Key_PageUp:
        next = ctrl || current < 0 ? 0 : std::max(current - page, 0);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = last;
        break;
    default:
        return false;
    }
    select(*next);
    return true;
}

int EracArticleKeys::currentLine(const QTableWidget* table) const
{
    return table->currentRow() >= 0 && table->currentRow() < lineCount ? table->currentRow() : -1;
}

// A wheel step moves the selection by one line, from the selected line or else from the line
// under the pointer, instead of scrolling the lines away from it.
bool EracArticleKeys::wheel(QTableWidget* table, QWheelEvent* event)
{
    if (!table)
        return false;
    const auto from = [&] {
        const int current = currentLine(table);
        if (current >= 0)
            return current;
        const int under = table->rowAt(int(event->position().y()));
        return under >= 0 && under < lineCount ? under : -1;
    };
    const int last = lineCount - 1;
    return zuvResolveTableWheel(
        event, table, [&] { const int f = from(); select(f < 0 ? 0 : std::min(f + 1, last)); },
        [&] { const int f = from(); select(f < 0 ? 0 : std::max(f - 1, 0)); });
}

} // namespace zuv
