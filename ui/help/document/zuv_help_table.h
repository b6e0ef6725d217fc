#pragma once

#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_layout.h"

#include <QList>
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
    // {"help-table": encode()}
    ZuvDocValue embed() const;

    double widthFraction() const;
    bool hasHeader() const;
    std::optional<QString> cellBackground(int row, int column) const;
    void setCellBackground(int row, int column, const std::optional<QString>& colour);
};

// The table's position: its style when valid, else the default, with the width of its columns.
ZuvHelpImageLayout zuvTableLayout(const ZuvHelpTable& table, const ZuvDocValue& style);

} // namespace zuv
