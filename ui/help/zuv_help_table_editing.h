#pragma once

// Where the inline help tables of a rich document meet the editors that show them: which table
// cell the host editor's toolbar, find and page layout act on, whether the user is working inside
// a table, and the host document and find of a surface. Everything is keyed by focus widgets, one
// widget lying below another when the other is among its parents, so that tables and hosts hold no
// references to each other. Process-wide; UI thread only. The registry owns nothing it points to:
// each owner removes its entries before it deletes what they point to, and an entry whose widget is
// gone is passed over.

#include "ui/help/zuv_rich_text.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zuv {

// The one table cell that formatting, find and the toolbar of a host editor act on.
struct ZuvHelpCellTarget
{
    // The cell's editor (a line or text field): the toolbar formats through it.
    QPointer<QWidget> controller;
    // Where the focus goes back after a toolbar button.
    QPointer<QWidget> cellFocus;
    // The host surface that shows the table.
    QPointer<QWidget> anchor;
    // The host document holding the table embed, and the embed's offset in it.
    QPointer<ZuvRichTextController> document;
    qsizetype offset = 0;
    int row = 0;
    int column = 0;
    // Stores the table's current cell into the table and its embed.
    std::function<void()> store;
};

class ZuvHelpTableEditing : public QObject
{
    Q_OBJECT

public:
    // Bumped by one after every turn of the event loop in which anything changed; hosts rebuild
    // their toolbars and check their pagination on `changed`.
    static int changes();
    static ZuvHelpTableEditing* notifier();

    // Host editors: their document and their find (called with the replace flag) under their
    // focus widget, from a successful load until they go.
    static void setDocument(QWidget* host, ZuvRichTextController* document);
    static void setFinder(QWidget* host, std::function<void(bool replace)> finder);
    static void removeHost(QWidget* host);

    // Makes the cell the target of its table and the only target of its host document. Without
    // an anchor nothing happens.
    static void bind(QWidget* grid, QWidget* controller, QWidget* cellFocus, QWidget* anchor, int column,
                     std::function<void()> store, qsizetype offset, int row, ZuvRichTextController* document);
    // Whether the table counts as focused (a cell or side field has the focus, its menu is open…).
    static void update(QWidget* grid, bool focused, QWidget* anchor = nullptr);
    static void unbind(QWidget* grid);
    // Drops every target whose anchor is the widget or lies below it.
    static void clearFor(QWidget* node);
    // A cell's selection becomes a caret at its moving end, without taking the focus.
    static void collapse(QWidget* controller);

    static std::optional<ZuvHelpCellTarget> targetFor(const QWidget* node);
    static ZuvRichTextController* documentFor(const QWidget* node);
    static bool bound(const QWidget* grid);
    // Whether a focused table lies inside the surface of the widget.
    static bool within(const QWidget* node);
    // Calls the find registered at the widget or above it; false when there is none.
    static bool find(const QWidget* node, bool replace);

    // Empties everything; tests start from here.
    static void reset();

signals:
    void changed(int changes);

private:
    ZuvHelpTableEditing() = default;
    static void signal();
};

} // namespace zuv
