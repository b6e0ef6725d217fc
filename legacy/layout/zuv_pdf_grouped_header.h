#pragma once

#include "legacy/layout/zuv_pdf_document.h"
#include "legacy/interpreter/zuv_value.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <functional>
#include <optional>

namespace zuv {

// Column headings of several levels: a heading may stand over a group of columns and groups may
// nest. Built from a list whose elements are leaf headings, or lists of a group title followed by
// its members.
class ZuvPdfGroupedHeader
{
public:
    struct Node
    {
        int start = 0;
        int end = 0;
        int level = 0;
        bool leaf = true;
        QString title;
    };
    using CellBuilder = std::function<ZuvPdfBlockPtr(const QString& title, int column)>;

    // ZuvError "Neispravno grupno zaglavlje" for a group of fewer than two elements.
    explicit ZuvPdfGroupedHeader(const ZuvList& columns);

    const ZuvList& leaves() const { return m_leaves; }
    const QList<Node>& nodes() const { return m_nodes; }
    int depth() const { return m_depth; }
    int columnCount() const { return int(m_leaves.size()); }

    // The heading block: cells placed over the columns, filled, with the grid drawn over them.
    // Styles: "PLAIN" draws no lines, "STANDARD" horizontal and vertical ones, any other only
    // horizontal ones.
    ZuvPdfBlockPtr build(const QColor& lineColor, const CellBuilder& cell, const QColor& fill,
                         const QList<qreal>& widths, qreal lineWidth = 0.5,
                         const std::optional<QColor>& lowerColor = std::nullopt,
                         const QString& style = QStringLiteral("STANDARD")) const;

    // What the last build drew, for tests: the grid strokes and the row heights.
    struct Drawn
    {
        QList<QLineF> grid;
        QList<qreal> rows;
    };
    void recordInto(Drawn* drawn) { m_lastGrid = drawn; }

private:
    void add(const ZuvValue& value, int level);

    ZuvList m_leaves;
    QList<Node> m_nodes;
    int m_depth = 1;
    Drawn* m_lastGrid = nullptr;
};

} // namespace zuv
