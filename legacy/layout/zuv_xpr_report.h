#pragma once

#include "legacy/layout/zuv_frp_prepared.h"

#include <QSizeF>
#include <array>

namespace zuv {

class ZuvRuntime;
class ZuvXprSession;

// One graphic-print report of a run: a paper with margins, a grid that gives bare numbers their
// meaning, a current font, colour and line, and pages on which drawing is recorded as items.
// Legacy reports (T_REP3, START_FRLN, an FRP report's graphics) read bare numbers as pixels,
// font sizes in pixels and their PRINT and GRAPH arguments in the older layout.
class ZuvXprReport : public ZuvObject, public std::enable_shared_from_this<ZuvXprReport>
{
public:
    ZuvXprReport(ZuvXprSession& session, const ZuvValue& paper, bool landscape, bool legacy);

    ZuvValue getProperty(const QString& name) override;
    void setProperty(const QString& name, const ZuvValue& value) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;
    QString displayText() const override { return QStringLiteral("XPR izveštaj"); }

    void setpaper(const ZuvList& spec);
    QSizeF format() const;
    double w() const;
    double h() const;
    // A position or size in points; axis "X" is horizontal, any other text vertical.
    double unit(const ZuvValue& value, const QString& axis, std::optional<double> base = std::nullopt) const;
    // Records one text; gives the height it takes in grid rows.
    double text(const ZuvList& list);
    void printText(const ZuvList& list);
    // `statement`: the list comes from a GRAPH statement, whose shapes always give a second
    // position pair as coordinates, also on a legacy report.
    ZuvValue graph(const QString& kind, const ZuvList& list, bool statement = false);
    void newpage(const std::optional<ZuvValue>& orientation = std::nullopt);
    void flush();
    void touch();

    bool legacy() const { return m_legacy; }
    bool landscape() const { return m_landscape; }
    double line() const { return m_line; }
    void setLine(double line) { m_line = line; }
    double rows() const { return m_rows; }
    const QString& font() const { return m_font; }
    void setFont(const QString& font) { m_font = font; }
    void setColor(const ZuvValue& color) { m_color = color; }
    const ZuvValue& color() const { return m_color; }
    void setData(const ZuvValue& data) { m_data = data; }
    const ZuvList& lastPage() const { return m_pages.back(); }
    int pageCount() const { return int(m_pages.size()); }
    ZuvRuntime& runtime() const;
    void addItem(ZuvValue item);

private:
    ZuvXprSession& m_session;
    bool m_legacy;
    bool m_landscape;
    ZuvValue m_data;
    QString m_paper = QStringLiteral("A4");
    QString m_font = QStringLiteral("12.Lucida Console");
    ZuvValue m_color;
    double m_line = 0;
    double m_cols = 80;
    double m_rows = 72;
    std::array<double, 4> m_margins{12, 12, 8, 8};
    std::vector<ZuvList> m_pages{ZuvList()};
};

// A table of text cells placed on a report; shown as one item that copies its cells.
class ZuvXprTable : public ZuvObject
{
public:
    ZuvXprTable(std::shared_ptr<ZuvXprReport> report, const ZuvList& spec);

    ZuvValue getProperty(const QString& name) override;
    void setProperty(const QString& name, const ZuvValue& value) override;
    ZuvValue call(const QString& name, const ZuvList& arguments) override;
    QString displayText() const override { return QStringLiteral("XPR tabela"); }

    void setrow(std::int64_t index, const ZuvValue& row);
    void show();

private:
    std::shared_ptr<ZuvXprReport> m_report;
    ZuvList m_spec;
    ZuvList m_widths;
    std::vector<ZuvList> m_cells;
    ZuvList m_align;
    ZuvList m_headerAlign;
    ZuvValue m_headerFont;
    ZuvValue m_bodyFont;
};

// `_num` of the graphic-print objects: nil gives the fallback, a number its value, anything else
// its text read as a real.
double zuvXprNumber(const ZuvValue& value, double fallback = 0);

} // namespace zuv
