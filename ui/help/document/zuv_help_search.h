#pragma once

#include "ui/help/document/zuv_delta.h"

#include <QString>
#include <optional>
#include <vector>

namespace zuv {

// One occurrence of a searched text, or a caret used as the place a search starts from. In a
// table cell `offset` is the table embed's document offset and `cellOffset` the place in the cell.
struct ZuvHelpSearchHit
{
    qsizetype offset = 0;
    qsizetype length = 0;
    qsizetype cellOffset = 0;
    std::optional<int> row;
    std::optional<int> column;

    bool inCell() const { return row.has_value(); }
    // By offset, row, column (none before any), place in the cell; the length takes no part.
    int compare(const ZuvHelpSearchHit& other) const;
    // A caret `distance` positions after this hit, in the body or in the same cell.
    ZuvHelpSearchHit after(qsizetype distance) const;
    ZuvHelpSearchHit withLength(qsizetype newLength) const;
    bool operator==(const ZuvHelpSearchHit& other) const
    {
        return compare(other) == 0 && length == other.length;
    }
};

// A literal search over a document's running text and every cell of its tables. Static and
// stateless: every search reads the whole document again.
namespace ZuvHelpSearch {

// Every occurrence in order; none for an empty query. Body matches never reach the closing line
// break nor span an embed or a page break.
std::vector<ZuvHelpSearchHit> matches(const ZuvDelta& document, const QString& query, bool caseSensitive);
// The hit to show next from `anchor`: downward the first at or after it, upward the last before it.
std::optional<ZuvHelpSearchHit> next(const std::vector<ZuvHelpSearchHit>& hits, const ZuvHelpSearchHit& anchor,
                                     bool forward, bool wrap);
// The change that replaces [offset, offset + length) with `text` in the format of the first
// replaced position.
ZuvDelta replacement(const ZuvDelta& document, qsizetype offset, qsizetype length, const QString& text);
// One change replacing every hit (found on this document) with `text`; empty with no hits.
ZuvDelta replaceAll(const ZuvDelta& document, const std::vector<ZuvHelpSearchHit>& hits, const QString& text);

} // namespace ZuvHelpSearch

} // namespace zuv
