#pragma once

#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_layout.h"

#include <QList>
#include <QTextLayout>
#include <optional>
#include <vector>

namespace zuv {

// A malformed table, picture or RTF text; the message is the user's text.
class ZuvHelpFormatError : public AppError
{
public:
    using AppError::AppError;
};

// A table embed of a rich document: column widths in twips (9,000 are the text width) and rows of
// cells, each cell a small delta of text operations ending with a line break.
class ZuvHelpTable
{
public:
    using Cell = ZuvDocList;
    using Row = std::vector<Cell>;

    QList<double> widths;
    std::vector<Row> rows;

    // The table from its JSON text or its object; ZuvHelpFormatError (or the JSON reader's AppError)
    // when it breaks a rule. Nothing is parsed halfway.
    static ZuvHelpTable parse(const ZuvDocValue& value);

    ZuvDocValue toJson() const;
    QString encode() const;
    // One row's JSON text, and the table's text from the texts of all its rows: a write that
    // changed one cell encodes one row again (encode() is encodeRows of every rowJson).
    QByteArray rowJson(size_t row) const;
    QByteArray encodeRows(const std::vector<QByteArray>& rowTexts) const;
    // {"help-table": encode()}
    ZuvDocValue embed() const;

    double widthFraction() const;
    bool hasHeader() const;
    std::optional<QString> cellBackground(int row, int column) const;
    void setCellBackground(int row, int column, const std::optional<QString>& colour);

    // rows × columns empty cells, every width 1.0 (the whole text width).
    static ZuvHelpTable empty(int rowCount, int columnCount);
    // The header grey "#E0E0E0" on every first-row cell, or taken off (only that grey, any case).
    void setHeader(bool on);
    // Widths scaled to the fraction (0.2 to 1) of the text width, in twips, proportions kept.
    void resize(double fraction);
    // Row and column changes. Cells keep the backgrounds the user set, the header grey of a
    // cell that leaves or enters the first row included: only setHeader changes the header.
    static constexpr int kMaxRows = 1000;
    static constexpr int kMaxColumns = 20;
    bool insertRow(int at);
    bool removeRow(int at);
    bool insertColumn(int at);
    bool removeColumn(int at);
};

// The read-only text of one cell, ready for a QTextLayout: one run per operation with bold,
// italic, underline, the font family, a numeric size and a "#rrggbb" colour; the last operation's
// final line break left out, line breaks inside the cell kept.
struct ZuvHelpCellText
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
};
ZuvHelpCellText zuvHelpCellSpan(const ZuvHelpTable::Cell& cell);

// The table's position: its style when valid, else the default, with the width of its columns.
ZuvHelpImageLayout zuvTableLayout(const ZuvHelpTable& table, const ZuvDocValue& style);

} // namespace zuv
