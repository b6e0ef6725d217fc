/*
 * Keeps one process-wide table of widget-keyed lists and answers, by walking parent chains, which
 * table cell, host document or find callback belongs to a widget. Hosts register first, because
 * binding a cell looks up the host document above its anchor to decide which other tables lose
 * their target. Focus is tracked apart from targets, so a table can be focused without one.
 * Changes to targets or focus set a shared pending flag, and one queued call then raises the
 * counter and emits the notification. Lookups read the lists directly and so see a change at once,
 * before that notification.
 */
#include "ui/help/zuv_help_table_editing.h"

#include "ui/help/zuv_rich_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace zuv {

namespace {

// Maps kept in insertion order; every lookup that returns the first match goes by that order.
template <typename T>
using Ordered = std::vector<std::pair<QPointer<QWidget>, T>>;

// The counter and the flag must stay the first two members in this order, since reset() fills them
// by position and leaves the lists empty.
struct Registry
{
    int changes = 0;
    bool pending = false;
    Ordered<QPointer<ZuvRichTextController>> documents;
    Ordered<std::function<void(bool)>> finders;
    Ordered<ZuvHelpCellTarget> targets;
    Ordered<QPointer<QWidget>> anchors;
    std::vector<QPointer<QWidget>> focused;
};

Registry& registry()
{
    static Registry state;
    return state;
}

// A widget counts as being at or below itself.
bool atOrBelow(const QWidget* node, const QWidget* top)
{
    if (!node || !top)
        return false;
    for (const QWidget* at = node; at; at = at->parentWidget()) {
        if (at == top)
            return true;
    }
    return false;
}

// A dead entry's key is null, so the extra test keeps a null key from matching it.
template <typename T>
typename Ordered<T>::iterator entry(Ordered<T>& map, const QWidget* key)
{
    return std::find_if(map.begin(), map.end(), [key](const auto& item) { return item.first && item.first == key; });
}

// Entries of widgets that are gone.
void prune()
{
    // Dead entries go without a signal, so a destroyed table raises no notification by itself.
    Registry& r = registry();
    const auto gone = [](const auto& item) { return !item.first; };
    std::erase_if(r.documents, gone);
    std::erase_if(r.finders, gone);
    std::erase_if(r.targets, gone);
    std::erase_if(r.anchors, gone);
    std::erase_if(r.focused, [](const QPointer<QWidget>& grid) { return !grid; });
}

// Removes the table's target, collapsing its cell; true when there was one.
bool dropTarget(const QWidget* grid)
{
    Registry& r = registry();
    auto it = entry(r.targets, grid);
    if (it == r.targets.end())
        return false;
    // Copied out first, because erasing the entry destroys the target that holds it.
    QPointer<QWidget> controller = it->second.controller;
    r.targets.erase(it);
    ZuvHelpTableEditing::collapse(controller);
    return true;
}

// True only when the table was listed, so that callers signal just for a real change.
bool dropFocused(const QWidget* grid)
{
    Registry& r = registry();
    auto it = std::find(r.focused.begin(), r.focused.end(), grid);
    if (it == r.focused.end())
        return false;
    r.focused.erase(it);
    return true;
}

// Reports nothing, as an anchor that changes alone is not notified.
void dropAnchor(const QWidget* grid)
{
    Registry& r = registry();
    if (auto it = entry(r.anchors, grid); it != r.anchors.end())
        r.anchors.erase(it);
}

} // namespace

ZuvHelpTableEditing* ZuvHelpTableEditing::notifier()
{
    // Never deleted, so connections to it hold until the process ends. The first call fixes its
    // thread, which is where the queued notification runs.
    static ZuvHelpTableEditing* one = new ZuvHelpTableEditing;
    return one;
}

int ZuvHelpTableEditing::changes() { return registry().changes; }

void ZuvHelpTableEditing::signal()
{
    Registry& r = registry();
    if (r.pending)
        return;
    r.pending = true;
    // Any number of signals in one turn of the event loop make one notification.
    QTimer::singleShot(0, notifier(), [] {
        Registry& state = registry();
        // Cleared before the emit, so that a change made by a receiver queues a new notification
        // instead of being lost.
        state.pending = false;
        ++state.changes;
        emit notifier()->changed(state.changes);
    });
}

void ZuvHelpTableEditing::setDocument(QWidget* host, ZuvRichTextController* document)
{
    Registry& r = registry();
    prune();
    // Registering again replaces the value in place, so the host keeps its rank in the lookup
    // order.
    if (auto it = entry(r.documents, host); it != r.documents.end())
        it->second = document;
    else
        r.documents.emplace_back(host, document);
}

void ZuvHelpTableEditing::setFinder(QWidget* host, std::function<void(bool)> finder)
{
    Registry& r = registry();
    prune();
    if (auto it = entry(r.finders, host); it != r.finders.end())
        it->second = std::move(finder);
    else
        r.finders.emplace_back(host, std::move(finder));
}

void ZuvHelpTableEditing::removeHost(QWidget* host)
{
    Registry& r = registry();
    // Needs only the widget tree below the host, not its document entry. Focused tables without a
    // target stay listed.
    clearFor(host);
    if (auto it = entry(r.documents, host); it != r.documents.end())
        r.documents.erase(it);
    if (auto it = entry(r.finders, host); it != r.finders.end())
        r.finders.erase(it);
}

void ZuvHelpTableEditing::bind(QWidget* grid, QWidget* controller, QWidget* cellFocus, QWidget* anchor, int column,
                               std::function<void()> store, qsizetype offset, int row, ZuvRichTextController* document)
{
    if (!anchor || !grid)
        return;
    Registry& r = registry();
    prune();
    // The host comes from the anchor's parents; the document argument is merely stored in the
    // target. A null host must match nothing, or two anchors without a document would count as
    // sharing one.
    ZuvRichTextController* host = documentFor(anchor);
    // One host document has at most one target across all its tables and pages.
    std::vector<QPointer<QWidget>> others;
    // Collected first and dropped afterwards, because dropping erases from the list being walked.
    // With A bound on page 1 and C now bound on page 2 of the same document, the list holds A
    // alone.
    for (const auto& [table, target] : r.targets) {
        if (table == grid)
            continue;
        if (target.anchor == anchor || (host && documentFor(target.anchor) == host))
            others.push_back(table);
    }
    for (const QPointer<QWidget>& table : others) {
        if (dropTarget(table))
            signal();
        dropAnchor(table);
        if (dropFocused(table))
            signal();
    }
    // Looked up only after the drops above, whose erasures invalidate iterators into the targets.
    auto it = entry(r.targets, grid);
    if (it != r.targets.end()) {
        const ZuvHelpCellTarget& old = it->second;
        // Each cell has its own editor, so row and column need no comparing.
        if (old.controller == controller && old.anchor == anchor && old.offset == offset)
            return;
        // If only the offset or anchor moved, say from offset 10 to 12, the cell keeps its
        // selection.
        if (old.controller != controller)
            collapse(old.controller);
    }
    ZuvHelpCellTarget target{controller, cellFocus, anchor, document, offset, row, column, std::move(store)};
    if (it != r.targets.end())
        it->second = std::move(target);
    else
        r.targets.emplace_back(grid, std::move(target));
    signal();
}

void ZuvHelpTableEditing::update(QWidget* grid, bool focused, QWidget* anchor)
{
    if (!grid)
        return;
    Registry& r = registry();
    prune();
    // Focus reported without an anchor leaves an earlier anchor in place.
    if (focused && anchor) {
        if (auto it = entry(r.anchors, grid); it != r.anchors.end())
            it->second = anchor;
        else
            r.anchors.emplace_back(grid, anchor);
    } else if (!focused) {
        dropAnchor(grid);
    }
    const bool was = std::find(r.focused.begin(), r.focused.end(), grid) != r.focused.end();
    if (focused && !was) {
        r.focused.emplace_back(grid);
        signal();
    } else if (!focused && was) {
        dropFocused(grid);
        signal();
    }
}

void ZuvHelpTableEditing::unbind(QWidget* grid)
{
    // Focus and anchor entries stay, so within() can still be true for the table.
    if (dropTarget(grid))
        signal();
}

void ZuvHelpTableEditing::clearFor(QWidget* node)
{
    Registry& r = registry();
    prune();
    std::vector<QPointer<QWidget>> tables;
    for (const auto& [table, target] : r.targets) {
        if (atOrBelow(target.anchor, node))
            tables.push_back(table);
    }
    for (const QPointer<QWidget>& table : tables) {
        if (dropTarget(table))
            signal();
        dropAnchor(table);
        if (dropFocused(table))
            signal();
    }
}

void ZuvHelpTableEditing::collapse(QWidget* controller)
{
    if (!controller)
        return;
    // Quietly: the cell neither takes the focus nor tells anyone about the caret moving.
    const QSignalBlocker quiet(controller);
    if (auto* line = qobject_cast<QLineEdit*>(controller)) {
        if (!line->hasSelectedText())
            return;
        // The moving end is where the cursor stands.
        const int extent = line->cursorPosition();
        line->deselect();
        line->setCursorPosition(extent);
    } else if (auto* text = qobject_cast<QTextEdit*>(controller)) {
        QTextCursor cursor = text->textCursor();
        if (!cursor.hasSelection())
            return;
        // Clearing moves the anchor to the cursor's position. This cursor is a copy, so the widget
        // changes only once it is set back.
        cursor.clearSelection();
        text->setTextCursor(cursor);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(controller)) {
        QTextCursor cursor = plain->textCursor();
        if (!cursor.hasSelection())
            return;
        cursor.clearSelection();
        plain->setTextCursor(cursor);
    }
}

std::optional<ZuvHelpCellTarget> ZuvHelpTableEditing::targetFor(const QWidget* node)
{
    // Searches downwards: the anchor must be at or below the node, so a page or its editor finds
    // the target but the grid inside the page does not. The result is a copy that later registry
    // changes leave alone.
    for (const auto& [table, target] : registry().targets) {
        if (table && atOrBelow(target.anchor, node))
            return target;
    }
    return std::nullopt;
}

ZuvRichTextController* ZuvHelpTableEditing::documentFor(const QWidget* node)
{
    // Searches upwards, from the node to a host. With nested hosts the earliest registered one
    // wins, not the nearest.
    for (const auto& [host, document] : registry().documents) {
        if (host && atOrBelow(node, host))
            return document;
    }
    return nullptr;
}

bool ZuvHelpTableEditing::bound(const QWidget* grid)
{
    Ordered<ZuvHelpCellTarget>& targets = registry().targets;
    return grid && entry(targets, grid) != targets.end();
}

bool ZuvHelpTableEditing::within(const QWidget* node)
{
    Registry& r = registry();
    for (const QPointer<QWidget>& grid : r.focused) {
        if (!grid)
            continue;
        if (atOrBelow(grid, node))
            return true;
        // The anchor counts as well as the grid, so a surface matches even when the grid is not
        // among its descendants.
        auto it = entry(r.anchors, grid);
        if (it != r.anchors.end() && atOrBelow(it->second, node))
            return true;
    }
    return false;
}

bool ZuvHelpTableEditing::find(const QWidget* node, bool replace)
{
    for (const auto& [host, finder] : registry().finders) {
        if (host && atOrBelow(node, host)) {
            // A copy: the finder may change the registry.
            const std::function<void(bool)> call = finder;
            if (call)
                call(replace);
            // True even for an empty callback. The loop ends here, so a list changed by the call
            // is not walked further.
            return true;
        }
    }
    return false;
}

void ZuvHelpTableEditing::reset()
{
    Registry& r = registry();
    // The counter never runs backwards for its readers. A queued notification still fires, and
    // keeping the flag stops a second one from being queued beside it.
    r = Registry{r.changes, r.pending};
}

} // namespace zuv
