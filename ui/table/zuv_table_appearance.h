#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>

class QDialog;
class QMenu;
class QPainter;
class QRectF;
class QWidget;

namespace zuv {

// The colours and row height the grid, its menus and its dialogs read, installed by the app shell's
// appearance controller; until it installs itself the built-in defaults below hold.
//
// To install real colours, the shell replaces the functions of current() (only
// readableForeground may be left empty: the default rule then holds) and calls announceChanged()
// after every change of its settings. Shown grids then
// lay out again with the new row height, repaint in the new colours and keep their selected row in
// view; menus and pickers read the colours each time they paint.
class ZuvTableAppearanceChanges : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

struct ZuvTableAppearance
{
    // "background", "inactive", "selected", "header", "footer", "title".
    std::function<QColor(const QString& name)> tableColor;
    std::function<QColor()> menuColor;
    std::function<QColor()> selectedMenuColor;
    std::function<int()> rowHeight;
    // The text colour that reads on a given background.
    std::function<QColor(const QColor& background)> readableForeground;

    static ZuvTableAppearance& current();
    static QColor defaultTableColor(const QString& name);
    static QColor defaultReadableForeground(const QColor& background);

    // Tells every listener that the installed appearance changed.
    static void announceChanged();
    // Emits changed() on announceChanged(); the grids listen to it.
    static ZuvTableAppearanceChanges* changes();
};

// The installed readable foreground: white on a dark colour, else the dark grey 0xFF20242C.
QColor zuvReadableForeground(const QColor& color);

// Fills a title bar (a panel's bar, a screen's strip) in the operator's table "title" colour with a
// text colour that reads on it, and follows later changes of that setting.
void zuvPaintTitleBar(QWidget* bar);

// Colours a plain drop-down menu (and its submenus) as the grid's menus: the menu colour behind
// it, the selected-menu colour behind the entry under the pointer or the keys, text that reads on
// each, and the theme's disabled text colour for entries that may not be taken. Called as the menu
// shows, it follows the operator's latest settings.
void zuvPaintMenu(QMenu* menu);

// The raster engine hands a solid fill of 96 lines or more to its thread pool; waking those
// threads costs more than the fill itself, and far more on a busy machine. The grid fills its
// large areas in strips below that size so every repaint stays on the UI thread.
void zuvFillInStrips(QPainter& p, const QRectF& area, const QColor& color);

} // namespace zuv
