/*
 * Puts together prepared reports from plain column titles and rows, without running the compiler.
 * array and texts wrap values for the interpreter, entry makes one text item for a section, and
 * report fills in the settings and leaves the sections empty for the test to fill.
 */
#pragma once

// Compiled reports made by hand, as the FRP compiler would make them, for the renderer's tests.

#include "legacy/layout/zuv_frp_prepared.h"

namespace zuv::test {

// Takes the list by value and moves it on, so a caller that passes a temporary pays for no copy.
inline ZuvValue array(ZuvList items)
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

inline ZuvValue texts(const QStringList& list)
{
    ZuvList items;
    for (const QString& s : list)
        items.emplace_back(s);
    return array(std::move(items));
}

// A text entry of ten elements: text, alignment, font, -, colour, X, W, -, -, Y.
inline ZuvValue entry(const QString& text, const ZuvValue& align = {}, const ZuvValue& font = ZuvValue(0),
                      const ZuvValue& colour = {}, const ZuvValue& x = {}, const ZuvValue& w = {},
                      const ZuvValue& y = {})
{
    // The position gives each value its meaning, so the unused slots must stay: without them Y
    // would leave index 9. Nil stands for a tag that was not given.
    return array({ZuvValue(text), align, font, ZuvValue(), colour, x, w, ZuvValue(), ZuvValue(), y});
}

// A report with the compiler's defaults, the given columns and rows.
inline ZuvFrpPrepared report(const QStringList& columns, const QList<QStringList>& rows)
{
    ZuvFrpPrepared r;
    r.settings.insert(QStringLiteral("LANDSCAPE"), ZuvValue(false));
    r.settings.insert(QStringLiteral("FONT"), ZuvValue(0));
    QStringList fonts;
    ZuvList maxCols;
    // FONTS and FONTMAXCOL grow together, which gives font numbers 0 to 9 an entry in both lists.
    for (int i = 0; i < 10; ++i) {
        fonts.append(QStringLiteral("12.Arial"));
        maxCols.emplace_back(100);
    }
    r.settings.insert(QStringLiteral("FONTS"), texts(fonts));
    r.settings.insert(QStringLiteral("FONTMAXCOL"), array(maxCols));
    r.settings.insert(QStringLiteral("BOTTOM_LINE_PAGE"), ZuvValue(false));
    r.settings.insert(QStringLiteral("BOTTOM_LINE_TABLE"), ZuvValue(true));
    r.settings.insert(QStringLiteral("WIDTH_LINE"), ZuvValue("0,5"));
    r.settings.insert(QStringLiteral("HLINE"), ZuvValue(false));
    r.settings.insert(QStringLiteral("VLINE"), ZuvValue(false));
    r.settings.insert(QStringLiteral("COLUMNS"), texts(columns));
    QStringList fields, trans, align;
    // One entry per column in each list. Two columns give F1 and F2, empty expressions and left
    // alignment.
    for (int i = 0; i < columns.size(); ++i) {
        fields.append(QStringLiteral("F%1").arg(i + 1));
        trans.append(QString());
        align.append(QStringLiteral("L"));
    }
    r.settings.insert(QStringLiteral("FIELDS"), texts(fields));
    r.settings.insert(QStringLiteral("TRANS"), texts(trans));
    r.settings.insert(QStringLiteral("AALIGN"), texts(align));
    for (const QString& name : ZuvFrpPrepared::sectionNames())
        r.sections.insert(name, {});
    // Taken as they are; the number of cells per row is not compared with the columns.
    r.rows = rows;
    // An empty text per column means no total is shown, yet the list can be indexed by column.
    for (int i = 0; i < columns.size(); ++i)
        r.totalTexts.append(QString());
    return r;
}

} // namespace zuv::test
