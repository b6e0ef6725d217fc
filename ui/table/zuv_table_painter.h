#pragma once

// How a grid paints: the header, only the rows in view, the totals footer and the grid lines, with
// each row's colours and fonts.

#include "ui/table/zuv_table_config.h"

#include <QColor>
#include <QHash>
#include <QString>

class QFontMetrics;
class QPainter;

namespace zuv {

class ZuvTableFooter;
class ZuvTableHost;
struct ZuvTableRowLook;
struct ZuvTableState;

class ZuvTablePainter
{
public:
    ZuvTablePainter(const ZuvTableState& state, ZuvTableHost& host, ZuvTableFooter& footer);

    // The whole viewport.
    void paint();
    ZuvTableRowLook rowLook(int index, const ZuvTableRow& row) const;
    // The colour of every grid line: the appearance's background colour's readable foreground at
    // 38 %.
    QColor gridLineColor() const;

private:
    void paintHeader(QPainter& p);
    void paintBody(QPainter& p);
    void paintFooter(QPainter& p);
    // How far the header and totals bands reach across the viewport: its whole width, or the
    // columns' end when they keep their widths.
    int bandWidth() const;
    QColor bodyBackground() const;
    static Qt::Alignment titleAlignment(const ZuvTableColumn& col);
    QColor rowBackground(int index, const ZuvTableRow& row) const;
    int textWidth(const QFontMetrics& metrics, const QString& text) const;
    // `lines` above 1 stands the text's own lines one under the other, up to that many.
    void paintCellText(QPainter& p, const QRect& box, Qt::Alignment align, const QString& text,
                       const ZuvTableRowLook& look, int lines = 1) const;
    void paintRichText(QPainter& p, const QRect& box, Qt::Alignment align, const ZuvTextSpans& spans,
                       const ZuvTableRowLook& look) const;
    // The cell's mark, after the text (whose box gives up its room), alone in the middle, or at the
    // cell's right end when `atEnd`.
    static void paintCellMark(QPainter& p, const QRect& cell, QRect& box, Qt::Alignment align, const std::optional<ZuvIcon>& mark,
                              const QString& text, const QColor& colour, bool atEnd);

    const ZuvTableState& m_s;
    ZuvTableHost& m_host;
    ZuvTableFooter& m_footer;
    bool m_footerScheduled = false;
    // Text widths in the plain font, measured once for repaints of the same rows.
    mutable QHash<QString, int> m_widths;
    mutable int m_widthFont = -1;
};

} // namespace zuv
