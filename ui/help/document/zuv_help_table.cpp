/*
 * Reads, checks, edits and writes the table kept in a document's "help-table" embed, and prepares
 * its cells for display. parse() is the gate: it throws ZuvHelpFormatError unless the shape is
 * right, and the other methods lean on what it ensures, namely as many cells in a row as there are
 * widths and cells whose last insert ends in a line break. The editing methods keep that shape.
 * embed() writes the table as JSON text inside the embed, a form parse() reads back.
 */
#include "ui/help/document/zuv_help_table.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {
[[noreturn]] void fail(const char* message) { throw ZuvHelpFormatError(QString::fromUtf8(message)); }
constexpr qint64 kMaxCharacters = 2000000;
} // namespace

// Accepts the table either as a map or as JSON text holding that map. It throws at the first
// broken rule, so a caller gets a whole valid table or none.
ZuvHelpTable ZuvHelpTable::parse(const ZuvDocValue& value)
{
    // A table stored as text is read into a value of our own, whose cells are then moved, not copied.
    ZuvDocValue owned;
    if (value.isText())
        owned = zuvParseDocJson(value.text().toUtf8());
    // Refers to one of the two values without copying. For text it must be `owned` itself, because
    // the cells are later moved out of that very object.
    const ZuvDocValue& decoded = value.isText() ? owned : value;
    if (!decoded.isMap())
        fail("Neispravna tabela");
    const ZuvDocMap& map = decoded.map();
    const ZuvDocValue* version = map.find(QStringLiteral("version"));
    if (!version || !version->isNumber() || version->number() != 1)
        fail("Neispravna tabela");
    // An unknown key is refused rather than dropped, since toJson() would not write it back and
    // its content would be lost on saving.
    for (const auto& entry : map.entries())
        if (entry.first != u"version" && entry.first != u"widths" && entry.first != u"rows")
            fail("Neispravna tabela");
    const ZuvDocValue* widths = map.find(QStringLiteral("widths"));
    const ZuvDocValue* rows = map.find(QStringLiteral("rows"));
    if (!widths || !widths->isList() || widths->list().empty() || widths->list().size() > 20
        || !rows || !rows->isList() || rows->list().empty() || rows->list().size() > 1000)
        fail("Tabela može imati do 1000 redova i 20 kolona");
    ZuvHelpTable table;
    for (const ZuvDocValue& width : widths->list()) {
        // Positive finite widths keep the sums in widthFraction() and resize() above zero and
        // usable as divisors.
        if (!width.isNumber() || !std::isfinite(width.number()) || width.number() <= 0
            || width.number() > 100000)
            fail("Tabela može imati do 1000 redova i 20 kolona");
        table.widths.append(width.number());
    }
    qint64 characters = 0;
    table.rows.reserve(rows->list().size());
    // A writable way into the list that `rows` also points to. It stays null when the caller's
    // value was passed in, as that one must not be emptied.
    ZuvDocList* const ownRows = value.isText() ? &owned.map().find(QStringLiteral("rows"))->list() : nullptr;
    for (size_t r = 0; r < rows->list().size(); ++r) {
        const ZuvDocValue& row = rows->list()[r];
        // Ties the row length to the number of widths, so a column index that fits one fits the
        // other.
        if (!row.isList() || row.list().size() != size_t(table.widths.size()))
            fail("Neispravan red tabele");
        Row parsed;
        parsed.reserve(row.list().size());
        for (size_t c = 0; c < row.list().size(); ++c) {
            const ZuvDocValue& cell = row.list()[c];
            // A cell needs at least one operation, because the check of its ending below calls
            // back() on the list.
            if (!cell.isList() || cell.list().empty())
                fail("Neispravna ćelija");
            for (const ZuvDocValue& op : cell.list()) {
                if (!op.isMap())
                    fail("Ćelija podržava formatirani tekst");
                const ZuvDocValue* insert = op.map().find(QStringLiteral("insert"));
                if (!insert || !insert->isText())
                    fail("Ćelija podržava formatirani tekst");
                for (const auto& entry : op.map().entries()) {
                    // "attributes" must be a map, and apart from it only "insert" may appear. So
                    // {"insert":"a","attributes":{}} passes, while an added "retain" fails.
                    if (entry.first == u"attributes" ? !entry.second.isMap() : entry.first != u"insert")
                        fail("Ćelija podržava formatirani tekst");
                }
                // Counts UTF-16 units, closing line breaks included, over the whole table and not
                // for each cell.
                characters += insert->text().size();
            }
            const ZuvDocValue* last = cell.list().back().map().find(QStringLiteral("insert"));
            // This break marks the end of the cell. Search leaves it out of hits and
            // zuvHelpCellSpan() cuts it off.
            if (!last->text().endsWith(u'\n'))
                fail("Nedostaje kraj ćelije");
            // Moving empties the source cell, so the checks and the count above must come first;
            // `cell` and `last` are not to be read after this.
            if (ownRows)
                parsed.push_back(std::move((*ownRows)[r].list()[c].list()));
            else
                parsed.push_back(cell.list());
        }
        table.rows.push_back(std::move(parsed));
    }
    if (characters > kMaxCharacters)
        fail("Tabela je prevelika");
    return table;
}

// Builds the table as a value tree, with the cells copied; encode() writes text directly instead.
ZuvDocValue ZuvHelpTable::toJson() const
{
    ZuvDocList widthList;
    for (double width : widths)
        widthList.emplace_back(width);
    ZuvDocList rowList;
    rowList.reserve(rows.size());
    for (const Row& row : rows) {
        ZuvDocList cells;
        cells.reserve(row.size());
        for (const Cell& cell : row)
            cells.emplace_back(cell);
        rowList.emplace_back(std::move(cells));
    }
    ZuvDocMap map;
    map.set(QStringLiteral("version"), 1);
    map.set(QStringLiteral("widths"), std::move(widthList));
    map.set(QStringLiteral("rows"), std::move(rowList));
    return ZuvDocValue(std::move(map));
}

// The index is not checked and must be below rows.size(). The result is one complete JSON array,
// the piece encodeRows() expects.
QByteArray ZuvHelpTable::rowJson(size_t row) const
{
    QByteArray out;
    out.append('[');
    bool first = true;
    for (const Cell& cell : rows[row]) {
        if (!first)
            out.append(',');
        first = false;
        zuvAppendDocJson(out, cell);
    }
    out.append(']');
    return out;
}

// Row texts go in unchecked, so each must be a full JSON array such as rowJson() returns. A caller
// that keeps them can write the table again after an edit by renewing just the changed rows.
QByteArray ZuvHelpTable::encodeRows(const std::vector<QByteArray>& rowTexts) const
{
    // The head exactly as toJson() writes it, the rows as given.
    ZuvDocList widthList;
    for (double width : widths)
        widthList.emplace_back(width);
    // An estimate of the head plus a comma for each row. It only saves reallocations; the array
    // still grows if the widths need more.
    qsizetype size = 64;
    for (const QByteArray& row : rowTexts)
        size += row.size() + 1;
    QByteArray out;
    out.reserve(size);
    out.append(R"({"version":1,"widths":)");
    zuvAppendDocJson(out, widthList);
    out.append(R"(,"rows":[)");
    bool first = true;
    for (const QByteArray& row : rowTexts) {
        if (!first)
            out.append(',');
        first = false;
        out.append(row);
    }
    out.append("]}");
    return out;
}

QString ZuvHelpTable::encode() const
{
    std::vector<QByteArray> rowTexts;
    rowTexts.reserve(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        rowTexts.push_back(rowJson(r));
    return QString::fromUtf8(encodeRows(rowTexts));
}

// The table goes in as one string, not as a nested map, which is why parse() has to accept text.
ZuvDocValue ZuvHelpTable::embed() const
{
    ZuvDocMap map;
    map.set(QStringLiteral("help-table"), encode());
    return ZuvDocValue(std::move(map));
}

// Share of the full width, where a sum of 9000 or more is 1. Sums below 1000 are taken as mere
// proportions and fill the width: widths 1 and 1 give 1, while 2000 and 2500 give 4500 / 9000 =
// 0.5.
double ZuvHelpTable::widthFraction() const
{
    double sum = 0;
    for (double width : widths)
        sum += width;
    // NaN needs its own test: it is not less than 1000, and clamp would pass it on.
    if (std::isnan(sum) || sum < 1000)
        return 1;
    return std::clamp(sum / 9000, 0.1, 1.0);
}

// A cell's background is kept on its last operation, the one that holds the closing line break, so
// colours on earlier operations are not looked at. No result for a place outside the table.
std::optional<QString> ZuvHelpTable::cellBackground(int row, int column) const
{
    if (row < 0 || size_t(row) >= rows.size() || column < 0 || size_t(column) >= rows[row].size())
        return std::nullopt;
    const Cell& cell = rows[row][column];
    if (cell.empty())
        return std::nullopt;
    const ZuvDocValue* attributes = cell.back().map().find(QStringLiteral("attributes"));
    const ZuvDocValue* background = attributes ? attributes->map().find(QStringLiteral("background")) : nullptr;
    if (!background || !background->isText())
        return std::nullopt;
    return background->text();
}

// The header is not stored as a flag: the first row is one when all its cells have this grey, in
// either letter case. One cell of another colour is enough to end it.
bool ZuvHelpTable::hasHeader() const
{
    if (rows.empty())
        return false;
    for (size_t column = 0; column < rows[0].size(); ++column) {
        const auto background = cellBackground(0, int(column));
        if (!background || background->toUpper() != u"#E0E0E0")
            return false;
    }
    return true;
}

// Writes to the last operation, where cellBackground() reads. No colour removes the attribute; a
// place outside the table is ignored.
void ZuvHelpTable::setCellBackground(int row, int column, const std::optional<QString>& colour)
{
    if (row < 0 || size_t(row) >= rows.size() || column < 0 || size_t(column) >= rows[row].size())
        return;
    Cell& cell = rows[row][column];
    if (cell.empty())
        return;
    // Works on copies and puts the finished operation back at the end, leaving its text and other
    // attributes as they were.
    ZuvDocMap op = cell.back().map();
    ZuvDocMap attributes;
    if (const ZuvDocValue* old = op.find(QStringLiteral("attributes")))
        attributes = old->map();
    if (colour)
        attributes.set(QStringLiteral("background"), *colour);
    else
        attributes.remove(QStringLiteral("background"));
    // An emptied attribute map is dropped, so a cell that is coloured and then cleared does not
    // keep an empty "attributes" entry.
    if (attributes.isEmpty())
        op.remove(QStringLiteral("attributes"));
    else
        op.set(QStringLiteral("attributes"), std::move(attributes));
    cell.back() = ZuvDocValue(std::move(op));
}

// Equal widths of 1.0, which widthFraction() reads as a full-width table. Negative counts are
// taken as zero; upper limits are not applied here.
ZuvHelpTable ZuvHelpTable::empty(int rowCount, int columnCount)
{
    ZuvHelpTable table;
    for (int column = 0; column < columnCount; ++column)
        table.widths.append(1.0);
    ZuvDocMap lineBreak;
    lineBreak.set(QStringLiteral("insert"), QStringLiteral("\n"));
    // A lone line break is the smallest cell parse() accepts.
    table.rows.assign(size_t(std::max(0, rowCount)), Row(size_t(std::max(0, columnCount)), Cell{ZuvDocValue(lineBreak)}));
    return table;
}

void ZuvHelpTable::setHeader(bool on)
{
    if (rows.empty())
        return;
    for (int column = 0; column < int(rows[0].size()); ++column) {
        if (on) {
            // Replaces whatever colour the cell had, so switching the header off later does not
            // bring the old colour back.
            setCellBackground(0, column, QStringLiteral("#E0E0E0"));
        } else if (const auto background = cellBackground(0, column); background && background->toUpper() == u"#E0E0E0") {
            // Cells of another colour are left alone, as that colour did not come from the header.
            setCellBackground(0, column, std::nullopt);
        }
    }
}

// Scales the columns to a sum of the wanted share of 9000, keeping their proportions. Widths 1 and
// 3 at 0.5 become 1125 and 3375, which widthFraction() reads as 0.5.
void ZuvHelpTable::resize(double fraction)
{
    double sum = 0;
    for (double width : widths)
        sum += width;
    if (sum <= 0)
        return;
    // The lowest sum is 0.2 * 9000 = 1800. That stays above the 1000 under which widthFraction()
    // would take the widths as proportions and report a full-width table.
    const double target = std::clamp(fraction, 0.2, 1.0) * 9000;
    for (double& width : widths)
        width = width * target / sum;
}

// `at` may equal the row count, which adds the row at the end. False means nothing changed.
bool ZuvHelpTable::insertRow(int at)
{
    if (int(rows.size()) >= kMaxRows || at < 0 || at > int(rows.size()))
        return false;
    // The new row gets one blank cell for each width, which keeps the row length parse() insists
    // on.
    rows.insert(rows.begin() + at, empty(1, int(widths.size())).rows.front());
    return true;
}

// The last row cannot be removed, because parse() refuses a table without rows.
bool ZuvHelpTable::removeRow(int at)
{
    if (rows.size() <= 1 || at < 0 || at >= int(rows.size()))
        return false;
    rows.erase(rows.begin() + at);
    return true;
}

bool ZuvHelpTable::insertColumn(int at)
{
    if (widths.size() >= kMaxColumns || at < 0 || at > widths.size())
        return false;
    // The new column takes the mean width, so a table in twips keeps its unit.
    double sum = 0;
    for (double width : widths)
        sum += width;
    // Widths 2000 and 4000 gain a column of 3000, so the sum grows from 6000 to 9000 and the table
    // gets wider; the others are not shrunk to make room.
    widths.insert(at, widths.isEmpty() ? 1.0 : sum / widths.size());
    const Cell blank = empty(1, 1).rows.front().front();
    // A row shorter than `at` gets the blank cell at its end, since inserting past the end would
    // be undefined.
    for (Row& row : rows)
        row.insert(row.begin() + std::min<size_t>(size_t(at), row.size()), blank);
    return true;
}

// Takes the width and the cells out together, so they stay matched. The remaining widths are not
// stretched: 3000 three times becomes a sum of 6000.
bool ZuvHelpTable::removeColumn(int at)
{
    if (widths.size() <= 1 || at < 0 || at >= widths.size())
        return false;
    widths.removeAt(at);
    for (Row& row : rows)
        if (size_t(at) < row.size())
            row.erase(row.begin() + at);
    return true;
}

// Placement comes from the style, but the width is overwritten with a percentage from the columns,
// so a width given in the style has no effect.
ZuvHelpImageLayout zuvTableLayout(const ZuvHelpTable& table, const ZuvDocValue& style)
{
    ZuvHelpImageLayout layout = ZuvHelpImageLayout::parse(style);
    layout.width = table.widthFraction() * 100;
    return layout;
}

// Turns a cell into plain text plus format ranges over it. Unlike parse() it skips operations it
// cannot read instead of throwing.
ZuvHelpCellText zuvHelpCellSpan(const ZuvHelpTable::Cell& cell)
{
    // Compiled once and reused. \z matches at the very end, where $ would also accept a line break
    // after the six digits.
    static const QRegularExpression colour(QStringLiteral("^#[0-9A-Fa-f]{6}\\z"));
    ZuvHelpCellText shown;
    for (size_t i = 0; i < cell.size(); ++i) {
        const ZuvDocValue& op = cell[i];
        if (!op.isMap())
            continue;
        const ZuvDocValue* insert = op.map().find(QStringLiteral("insert"));
        if (!insert || !insert->isText())
            continue;
        QString text = insert->text();
        // Just the break that ends the cell is cut; breaks inside the text are content and stay.
        if (i == cell.size() - 1 && text.endsWith(u'\n'))
            text.chop(1);
        if (text.isEmpty())
            continue;
        QTextCharFormat format;
        if (const ZuvDocValue* attributes = op.map().find(QStringLiteral("attributes")); attributes && attributes->isMap()) {
            const ZuvDocMap& a = attributes->map();
            const auto isTrue = [&a](const char* key) {
                const ZuvDocValue* value = a.find(QString::fromLatin1(key));
                return value && value->isTrue();
            };
            if (isTrue("bold"))
                format.setFontWeight(QFont::Bold);
            if (isTrue("italic"))
                format.setFontItalic(true);
            if (isTrue("underline"))
                format.setFontUnderline(true);
            if (const ZuvDocValue* font = a.find(QStringLiteral("font")); font && font->isText() && !font->text().isEmpty())
                format.setFontFamilies({font->text()});
            if (const ZuvDocValue* size = a.find(QStringLiteral("size")); size && !size->isNull()) {
                // "small", "large" and "huge" read as no number: the default size stays.
                bool number = false;
                const double points = size->textForm().toDouble(&number);
                // Zero and negative sizes also leave the default in place.
                if (number && points > 0)
                    format.setFontPointSize(points);
            }
            if (const ZuvDocValue* color = a.find(QStringLiteral("color")); color && color->isText() && colour.match(color->text()).hasMatch())
                format.setForeground(QColor(color->text()));
        }
        // The range starts at the length so far, so it must be recorded before the text is added.
        // Bold "ab" and then "c\n" give ranges (0,2) and (2,1) over "abc".
        shown.formats.append({int(shown.text.size()), int(text.size()), format});
        shown.text += text;
    }
    return shown;
}

} // namespace zuv
