#pragma once

#include <QColor>
#include <QString>
#include <functional>

class QDialog;
class QPainter;
class QRectF;
class QWidget;

namespace zuv {

// The colours and row height the grid and its menus read. The app shell's appearance controller
// installs its own source; until then the built-in defaults hold.
struct ZuvTableAppearance
{
    // "background", "inactive", "selected", "header", "footer", "title".
    std::function<QColor(const QString& name)> tableColor;
    std::function<QColor()> menuColor;
    std::function<QColor()> selectedMenuColor;
    std::function<int()> rowHeight;

    static ZuvTableAppearance& current();
    static QColor defaultTableColor(const QString& name);
};

// The raster engine hands a solid fill of 96 lines or more to its thread pool; waking those
// threads costs more than the fill itself, and far more on a busy machine. The grid fills its
// large areas in strips below that size so every repaint stays on the UI thread.
void zuvFillInStrips(QPainter& p, const QRectF& area, const QColor& color);

// White on a dark colour, else the dark grey 0xFF20242C.
QColor zuvReadableForeground(const QColor& color);

} // namespace zuv
