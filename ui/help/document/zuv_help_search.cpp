/*
 * Finds literal text in a help document and builds the delta changes that replace it. matches()
 * searches the body as one plain text and each table cell as a text of its own, then sorts both
 * kinds of hit into reading order; next() relies on that order when it steps from an anchor.
 * replacement() makes the change for one range, and replaceAll() calls it for body ranges and
 * again inside cells. Positions count in the document the hits were found on, so hits go stale
 * once that document changes. A malformed table makes ZuvHelpTable::parse() throw, and nothing
 * here catches it.
 */
#include "ui/help/document/zuv_help_search.h"

#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_table.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace zuv {

namespace {

constexpr QChar kObject(0xFFFC);
constexpr QChar kFormFeed(0x000C);

// Gives a sign instead of a difference, so compare() has no 64-bit value to narrow to int.
int order(qsizetype a, qsizetype b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Escaping keeps the query literal: "." finds a full stop, not just any character, and "(a.b)*" is
// no group.
QRegularExpression pattern(const QString& query, bool caseSensitive)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(QRegularExpression::escape(query), options);
}

// Null for text and for embeds of another kind, such as an image. The pointer leads into the op's
// own data, so the op must outlive it.
const ZuvDocValue* tableData(const ZuvDeltaOp& op)
{
    if (!op.isEmbed() || !op.embed.isMap())
        return nullptr;
    return op.embed.map().find(QStringLiteral("help-table"));
}

// Joins the text inserts of a cell, so a place in the result is also a position in the cell's
// delta. That holds because parse() has already turned away cells with other inserts.
QString cellText(const ZuvHelpTable::Cell& cell)
{
    QString text;
    for (const ZuvDocValue& operation : cell) {
        const ZuvDocValue* insert = operation.isMap() ? operation.map().find(QStringLiteral("insert")) : nullptr;
        if (insert && insert->isText())
            text += insert->text();
    }
    return text;
}

// One pending edit of replaceAll(): `inserts` takes the place of `length` positions from `offset`,
// counted in the unchanged document.
struct Record
{
    qsizetype offset = 0;
    qsizetype length = 0;
    ZuvDelta inserts;
};

} // namespace

int ZuvHelpSearchHit::compare(const ZuvHelpSearchHit& other) const
{
    if (const int by = order(offset, other.offset))
        return by;
    // A missing row counts as -1, so a body position sorts before row 0 of a table at the same
    // offset.
    if (const int by = order(row.value_or(-1), other.row.value_or(-1)))
        return by;
    if (const int by = order(column.value_or(-1), other.column.value_or(-1)))
        return by;
    return order(cellOffset, other.cellOffset);
}

// With the hit's own length this gives the caret just past it, from which a forward next() no
// longer finds the same hit. In a cell only cellOffset moves, as `offset` must go on naming the
// table.
ZuvHelpSearchHit ZuvHelpSearchHit::after(qsizetype distance) const
{
    ZuvHelpSearchHit caret = *this;
    caret.length = 0;
    if (inCell())
        caret.cellOffset = cellOffset + distance;
    else
        caret.offset = offset + distance;
    return caret;
}

ZuvHelpSearchHit ZuvHelpSearchHit::withLength(qsizetype newLength) const
{
    ZuvHelpSearchHit hit = *this;
    hit.length = newLength;
    return hit;
}

namespace ZuvHelpSearch {

std::vector<ZuvHelpSearchHit> matches(const ZuvDelta& document, const QString& query, bool caseSensitive)
{
    std::vector<ZuvHelpSearchHit> hits;
    if (query.isEmpty())
        return hits;
    const QRegularExpression expression = pattern(query, caseSensitive);
    const QString text = document.plainText();
    // Matches do not overlap: "aa" in "aaa" is found once, at 0. replaceAll() depends on this.
    for (auto it = expression.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        const qsizetype length = match.capturedLength();
        // The last character is the closing line break. In "ab\n" (size 3) the match "ab" ends at
        // 2 and is kept, while "b\n" ends at 3 and is dropped.
        if (start + length > text.size() - 1)
            continue;
        const QStringView found = QStringView(text).mid(start, length);
        if (found.contains(kObject) || found.contains(kFormFeed))
            continue;
        hits.push_back({start, length, 0, std::nullopt, std::nullopt});
    }
    // Adding up op lengths gives each table its place in the same count as the body text, where an
    // embed takes one position.
    qsizetype offset = 0;
    for (const ZuvDeltaOp& op : document.ops()) {
        if (const ZuvDocValue* data = tableData(op)) {
            const ZuvHelpTable table = ZuvHelpTable::parse(*data);
            for (int row = 0; row < int(table.rows.size()); ++row) {
                for (int column = 0; column < int(table.widths.size()) && column < int(table.rows[row].size()); ++column) {
                    const QString cell = cellText(table.rows[row][column]);
                    for (auto it = expression.globalMatch(cell); it.hasNext();) {
                        const QRegularExpressionMatch match = it.next();
                        // The cell's own closing line break is kept out of hits too, so a
                        // replacement cannot remove it.
                        if (match.capturedEnd() > cell.size() - 1)
                            continue;
                        hits.push_back({offset, match.capturedLength(), match.capturedStart(), row, column});
                    }
                }
            }
        }
        offset += op.length();
    }
    // Table hits were added after all the body hits, so a body hit at 12 still stands before a
    // table hit at 11 here.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const ZuvHelpSearchHit& a, const ZuvHelpSearchHit& b) { return a.compare(b) < 0; });
    return hits;
}

// Needs hits sorted as matches() leaves them. Going forward, a hit at the anchor itself counts;
// going back it does not. With hits at 2, 5 and 8 and the anchor at 5, forward gives 5 and
// backward gives 2.
std::optional<ZuvHelpSearchHit> next(const std::vector<ZuvHelpSearchHit>& hits, const ZuvHelpSearchHit& anchor,
                                     bool forward, bool wrap)
{
    if (hits.empty())
        return std::nullopt;
    if (forward) {
        const auto it = std::find_if(hits.begin(), hits.end(),
                                     [&](const ZuvHelpSearchHit& hit) { return hit.compare(anchor) >= 0; });
        if (it != hits.end())
            return *it;
        return wrap ? std::optional(hits.front()) : std::nullopt;
    }
    const auto it = std::find_if(hits.rbegin(), hits.rend(),
                                 [&](const ZuvHelpSearchHit& hit) { return hit.compare(anchor) < 0; });
    if (it != hits.rend())
        return *it;
    return wrap ? std::optional(hits.back()) : std::nullopt;
}

ZuvDelta replacement(const ZuvDelta& document, qsizetype offset, qsizetype length, const QString& text)
{
    ZuvDelta change;
    change.retain(offset);
    change.remove(length);
    if (!text.isEmpty()) {
        // One position is enough to read the format from. Past the end the slice is empty and the
        // text goes in without attributes.
        const ZuvDelta first = document.slice(offset, offset + 1);
        const ZuvDocMap attributes = first.isEmpty() ? ZuvDocMap() : first.ops().front().attributes;
        ZuvDocList single;
        single.push_back(ZuvHelpDocument::operation(text, attributes));
        const ZuvDelta inserts = ZuvDelta::fromDocument(ZuvHelpDocument::editableDelta(single));
        ZuvDelta withInserts;
        withInserts.retain(offset);
        for (const ZuvDeltaOp& op : inserts.ops())
            withInserts.push(op);
        withInserts.remove(length);
        return withInserts;
    }
    return change;
}

ZuvDelta replaceAll(const ZuvDelta& document, const std::vector<ZuvHelpSearchHit>& hits, const QString& text)
{
    std::vector<Record> records;
    // A table is a single embed, so all its cell hits must end up in one record; a record for each
    // hit would remove the same position several times.
    std::map<qsizetype, std::vector<ZuvHelpSearchHit>> byTable;
    for (const ZuvHelpSearchHit& hit : hits) {
        if (hit.inCell()) {
            byTable[hit.offset].push_back(hit);
            continue;
        }
        Record record{hit.offset, hit.length, {}};
        const ZuvDelta change = replacement(document, hit.offset, hit.length, text);
        // Just the inserts are kept, since the retains and removes are worked out anew when the
        // records are joined below.
        for (const ZuvDeltaOp& op : change.ops())
            if (op.kind == ZuvDeltaOp::Kind::Insert)
                record.inserts.push(op);
        records.push_back(std::move(record));
    }
    for (auto& [offset, cellHits] : byTable) {
        const ZuvDelta embed = document.slice(offset, offset + 1);
        if (embed.isEmpty() || !tableData(embed.ops().front()))
            continue;
        const ZuvDeltaOp& op = embed.ops().front();
        ZuvHelpTable table = ZuvHelpTable::parse(*tableData(op));
        // Last hit first: a replacement of another length shifts what follows it, so the offsets
        // of earlier hits in the same cell stay right.
        std::sort(cellHits.begin(), cellHits.end(),
                  [](const ZuvHelpSearchHit& a, const ZuvHelpSearchHit& b) { return a.compare(b) > 0; });
        for (const ZuvHelpSearchHit& hit : cellHits) {
            if (*hit.row >= int(table.rows.size()) || *hit.column >= int(table.rows[*hit.row].size()))
                continue;
            ZuvHelpTable::Cell& cell = table.rows[*hit.row][*hit.column];
            const ZuvDelta cellDelta = ZuvDelta::fromDocument(cell);
            cell = cellDelta.compose(replacement(cellDelta, hit.cellOffset, hit.length, text)).toDocument();
        }
        Record record{offset, 1, {}};
        record.inserts.insertEmbed(table.embed(), op.attributes);
        records.push_back(std::move(record));
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.offset < b.offset; });
    ZuvDelta change;
    qsizetype position = 0;
    for (const Record& record : records) {
        // Retains cover the gap since the previous record, in old positions, so records must not
        // overlap. Records (2,2), (7,2) and (9,1) retain 2, then 3, then 0.
        change.retain(record.offset - position);
        for (const ZuvDeltaOp& op : record.inserts.ops())
            change.push(op);
        change.remove(record.length);
        position = record.offset + record.length;
    }
    return change;
}

} // namespace ZuvHelpSearch

} // namespace zuv
