/*
 * Turns server replies into rows of texts ready for SQLite. cutArray finds the items in the reply
 * body without parsing it, prepareRows normalises them into one cell per stored column, in
 * parallel slices when there are many, and insertRows or replaceAllRows writes them. A flat item
 * is read straight from its text, and one that the quick reader refuses goes through the JSON
 * reader. Cells are kept both as QString and as UTF-8 views for binding; the views point into the
 * reply body or into buffers that travel with the rows, so both must live until the insert is
 * done.
 */
#include "app/local_db/sifarnik_reply_rows.h"

#include "app/server/api_client.h"
#include "platform/app_error.h"

#include <QHash>
#include <QJsonValue>
#include <QStringEncoder>

#include <charconv>
#include <exception>
#include <future>
#include <vector>

namespace zuv::sifarnik_reply {

namespace {

// ---- raw item texts ----
// raw_json keeps each row exactly as the server sent it; cutting the items out of the body is
// also far cheaper than writing every parsed row again.

qsizetype skipWs(const QByteArray& b, qsizetype i)
{
    while (i < b.size() && (b[i] == ' ' || b[i] == '\n' || b[i] == '\r' || b[i] == '\t'))
        ++i;
    return i;
}

qsizetype skipString(const QByteArray& b, qsizetype i) // b[i] == '"'
{
    // The character after a backslash is stepped over, so an escaped quote does not end the text.
    // Returns the place after the closing quote, or -1 if there is none.
    for (++i; i < b.size(); ++i) {
        if (b[i] == '\\')
            ++i;
        else if (b[i] == '"')
            return i + 1;
    }
    return -1;
}

qsizetype skipValue(const QByteArray& b, qsizetype i)
{
    // Finds only where a value ends and does not check that it is valid JSON; that is left to
    // whoever reads the item. -1 means the value is cut off.
    if (i >= b.size())
        return -1;
    if (b[i] == '"')
        return skipString(b, i);
    if (b[i] == '{' || b[i] == '[') {
        // Both kinds of bracket share one counter, and texts are skipped whole, so a bracket
        // inside a text does not count.
        int depth = 0;
        while (i < b.size()) {
            const char c = b[i];
            if (c == '"') {
                i = skipString(b, i);
                if (i < 0)
                    return -1;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
            ++i;
        }
        return -1;
    }
    // A number or literal runs to the next separator. With nothing there the start comes back
    // unchanged, which cutArray takes as an error.
    while (i < b.size() && b[i] != ',' && b[i] != '}' && b[i] != ']' && b[i] != ' ' && b[i] != '\n' && b[i] != '\r'
           && b[i] != '\t')
        ++i;
    return i;
}

QStringList storedColumns(const TableDef& def)
{
    QStringList columns;
    for (const FieldDef& f : def.fields) {
        if (f.name != u"raw_json" && !columns.contains(f.name))
            columns.append(f.name);
    }
    // raw_json is put last whatever its place in the definition; the code below relies on this
    // when it treats the first n - 1 cells as plain columns.
    columns.append(QStringLiteral("raw_json"));
    return columns;
}

// ---- flat rows read straight from their text ----
// Code-list rows are flat objects. Such a row is read here without building a JSON document; any
// row outside the plain shape (a key written with escapes, in another case or twice, a nested
// value, a \u surrogate, text that is no strict JSON) is left to the JSON reader, so that both
// ways give the same values.

qsizetype flatWs(QByteArrayView t, qsizetype i)
{
    while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t'))
        ++i;
    return i;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A JSON text starting at t[i] == '"': its value in out, i past the closing quote; false when it
// is not one the reader here takes.
bool flatString(QByteArrayView t, qsizetype& i, QString& out)
{
    const qsizetype start = ++i;
    bool escaped = false;
    while (i < t.size() && t[i] != '"') {
        if (t[i] == '\\') {
            escaped = true;
            // Steps over the escaped character too; if that passes the end, the check after the
            // loop refuses the text.
            ++i;
        }
        ++i;
    }
    if (i >= t.size())
        return false;
    const QByteArrayView body = t.sliced(start, i - start);
    ++i;
    if (!escaped) {
        out = QString::fromUtf8(body);
        return true;
    }
    // Unescaping works on UTF-8 bytes, so characters of several bytes are copied through unchanged
    // and decoded once at the end.
    QByteArray plain;
    plain.reserve(body.size());
    for (qsizetype k = 0; k < body.size(); ++k) {
        if (body[k] != '\\') {
            plain.append(body[k]);
            continue;
        }
        if (++k >= body.size())
            return false;
        switch (body[k]) {
        case '"': plain.append('"'); break;
        case '\\': plain.append('\\'); break;
        case '/': plain.append('/'); break;
        case 'b': plain.append('\b'); break;
        case 'f': plain.append('\f'); break;
        case 'n': plain.append('\n'); break;
        case 'r': plain.append('\r'); break;
        case 't': plain.append('\t'); break;
        case 'u': {
            if (k + 4 >= body.size())
                return false;
            char32_t code = 0;
            for (int d = 1; d <= 4; ++d) {
                const int h = hexDigit(body[k + d]);
                if (h < 0)
                    return false;
                code = code * 16 + char32_t(h);
            }
            if (code >= 0xD800 && code <= 0xDFFF)
                return false; // surrogates: the JSON reader's rules
            k += 4;
            plain.append(QString(QChar(char16_t(code))).toUtf8());
            break;
        }
        default:
            return false;
        }
    }
    out = QString::fromUtf8(plain);
    return true;
}

// A strict JSON number at t[i], in the text form the JSON reader's value gives (jsonText).
bool flatNumber(QByteArrayView t, qsizetype& i, QString& out)
{
    const qsizetype start = i;
    bool integral = true;
    if (i < t.size() && t[i] == '-')
        ++i;
    if (i >= t.size() || !(t[i] >= '0' && t[i] <= '9'))
        return false;
    // A leading zero stands alone. For 012 only the 0 is taken, and readFlatRow then refuses the
    // row because a digit follows where a comma or brace must be.
    if (t[i] == '0')
        ++i;
    else
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
    if (i < t.size() && t[i] == '.') {
        integral = false;
        if (++i >= t.size() || !(t[i] >= '0' && t[i] <= '9'))
            return false;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        integral = false;
        if (++i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (i >= t.size() || !(t[i] >= '0' && t[i] <= '9'))
            return false;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
    }
    const char* first = t.data() + start;
    const char* last = t.data() + i;
    // A whole number that fits keeps every digit, as the JSON reader keeps it as an integer.
    qint64 whole = 0;
    // For example 9007199254740993 keeps its last digit here, which a double would lose. A whole
    // number too large for 64 bits goes on to the double below.
    if (integral && std::from_chars(first, last, whole).ec == std::errc()) {
        out = sifarnik::jsonText(QJsonValue(whole));
        return true;
    }
    double d = 0;
    // A number outside the range of a double is left to the JSON reader.
    if (std::from_chars(first, last, d).ec != std::errc())
        return false;
    out = sifarnik::jsonText(QJsonValue(d));
    return true;
}

bool flatLiteral(QByteArrayView t, qsizetype& i, QByteArrayView word)
{
    // On a mismatch i stays where it was and the whole row is refused.
    if (t.sliced(i).startsWith(word)) {
        i += word.size();
        return true;
    }
    return false;
}

// The values of the columns in a flat row; false to leave the row to the JSON reader.
bool readFlatRow(QByteArrayView t, const QHash<QByteArray, int>& columnOf, QVector<QString>& values, QVector<bool>& seen)
{
    if (!t.isValidUtf8())
        return false;
    qsizetype i = flatWs(t, 0);
    if (i >= t.size() || t[i] != '{')
        return false;
    i = flatWs(t, i + 1);
    // An empty object is a valid row with all columns blank, provided nothing but white space
    // follows.
    if (i < t.size() && t[i] == '}')
        return flatWs(t, i + 1) == t.size();
    for (;;) {
        if (i >= t.size() || t[i] != '"')
            return false;
        const qsizetype keyStart = i + 1;
        qsizetype keyEnd = keyStart;
        while (keyEnd < t.size() && t[keyEnd] != '"') {
            const char c = t[keyEnd];
            if (c == '\\' || (c >= 'A' && c <= 'Z') || uchar(c) >= 0x80)
                return false; // escapes, other cases and other letters: the JSON reader's matching
            ++keyEnd;
        }
        if (keyEnd >= t.size())
            return false;
        // The key is looked up without copying its bytes; the temporary array is not kept beyond
        // the lookup.
        const auto found = columnOf.constFind(QByteArray::fromRawData(t.data() + keyStart, keyEnd - keyStart));
        // A key that is no column still has its value read, so that the syntax of the whole row is
        // checked, but the value is dropped.
        const int c = found == columnOf.constEnd() ? -1 : *found;
        if (c >= 0 && seen[c])
            return false; // a key twice
        i = flatWs(t, keyEnd + 1);
        if (i >= t.size() || t[i] != ':')
            return false;
        i = flatWs(t, i + 1);
        if (i >= t.size())
            return false;
        QString value;
        // The first character chooses the reader. A nested object or array ends up in flatNumber,
        // which refuses it at its first character; null leaves the value empty.
        const char v = t[i];
        bool ok;
        if (v == '"')
            ok = flatString(t, i, value);
        else if (v == 't')
            ok = flatLiteral(t, i, "true"), value = QStringLiteral("true");
        else if (v == 'f')
            ok = flatLiteral(t, i, "false"), value = QStringLiteral("false");
        else if (v == 'n')
            ok = flatLiteral(t, i, "null");
        else
            ok = flatNumber(t, i, value);
        if (!ok)
            return false;
        if (c >= 0) {
            values[c] = std::move(value);
            seen[c] = true;
        }
        i = flatWs(t, i);
        if (i < t.size() && t[i] == ',') {
            // The loop then demands a quote, so a comma before the closing brace is refused.
            i = flatWs(t, i + 1);
            continue;
        }
        // Text after the closing brace also sends the row to the JSON reader.
        if (i < t.size() && t[i] == '}')
            return flatWs(t, i + 1) == t.size();
        return false;
    }
}

// Normalises the items [begin, end) of a reply; with skipBlankKey, rows whose record key is blank
// are left out.
PreparedRows prepareRowRange(const TableDef& def, const ReplyItems& items, qsizetype begin, qsizetype end, bool skipBlankKey,
                             bool objectsOnly)
{
    const bool useRaw = items.hasRaw();
    PreparedRows out;
    out.columns = storedColumns(def);
    const QString key = sifarnik::recordKeyField(def);
    // -1 when the table has no record key; no row is then left out for a blank one.
    const int keyIndex = key.isEmpty() ? -1 : int(out.columns.indexOf(key));
    const int n = int(out.columns.size());
    out.cells.reserve((end - begin) * n);
    QHash<QString, int> columnOf; // exact names first; other spellings are matched ignoring case
    const QString table = def.name.toLower();
    QVector<bool> keepBlanks(n - 1);
    for (int c = 0; c < n - 1; ++c) {
        columnOf.insert(out.columns[c], c);
        keepBlanks[c] = sifarnik::keepsBlanks(table, out.columns[c].toLower());
    }
    QVector<QString> values(n - 1);
    QVector<bool> exact(n - 1);
    QVector<bool> seen(n - 1);
    // The UTF-8 of every cell but a raw_json taken from the body: offsets first, views at the end.
    QByteArray utf8;
    QVector<qsizetype> spans; // start and length per cell; start -1: the raw item text
    spans.reserve((end - begin) * n * 2);
    QStringEncoder encoder(QStringEncoder::Utf8);
    const auto encode = [&](const QString& text) {
        const qsizetype start = utf8.size();
        // A UTF-16 unit takes at most three bytes in UTF-8, so the buffer is grown for the worst
        // case and cut back after. A text of 2 units grows it by 6 bytes; if 3 are used, 3 are
        // given back.
        utf8.resize(start + text.size() * 3);
        char* stop = encoder.appendToBuffer(utf8.data() + start, text);
        utf8.resize(stop - utf8.constData());
        spans.append(start);
        spans.append(utf8.size() - start);
    };
    // One normalised row (values) out, with raw_json: the item's text, or the row written again.
    const auto storeRow = [&](qsizetype i, const QJsonObject* row) {
        if (utf8.isEmpty())
            utf8.reserve((end - begin) * 256);
        for (int c = 0; c < n - 1; ++c) {
            encode(values[c]);
            out.cells.append(values[c]);
        }
        if (useRaw) {
            // The item's text is not encoded again: the span notes only its index, and the bound
            // view later points into the reply body.
            out.cells.append(QString::fromUtf8(items.raw->at(i)));
            spans.append(-1);
            spans.append(i);
        } else {
            out.cells.append(QString::fromUtf8(QJsonDocument(*row).toJson(QJsonDocument::Compact)));
            encode(out.cells.back());
        }
        ++out.rows;
    };
    QHash<QByteArray, int> flatColumnOf;
    for (int c = 0; c < n - 1; ++c)
        flatColumnOf.insert(out.columns[c].toUtf8(), c);
    // The quick reader is used only when the items come as texts alone. With a parsed array given,
    // its values are the ones to be stored.
    const bool flat = items.raw && !items.data;
    for (qsizetype i = begin; i < end; ++i) {
        if (flat) {
            values.fill(QString());
            seen.fill(false);
            if (readFlatRow(items.raw->at(i), flatColumnOf, values, seen)) {
                for (int c = 0; c < n - 1; ++c) {
                    // Columns marked as keeping blanks are left untrimmed, as in the JSON path
                    // below.
                    if (!keepBlanks[c])
                        values[c] = std::move(values[c]).trimmed();
                }
                // Tested after trimming, so a key made only of blanks counts as blank unless its
                // column keeps them.
                if (!(skipBlankKey && keyIndex >= 0 && values[keyIndex].isEmpty()))
                    storeRow(i, nullptr);
                // The row is finished here whether stored or left out; going on would read it a
                // second time.
                continue;
            }
        }
        const std::optional<QJsonValue> read = items.at(i);
        // The index counts within the whole reply, also in a later slice, so the message names the
        // item's real place, counted from 1.
        if (!read)
            throw objectsOnly ? AppError(QStringLiteral("Neispravan delta odgovor za ") + def.name)
                              : server::ReplyFormatError(QStringLiteral("Odgovor servera nije ispravan JSON (stavka ")
                                                         + QString::number(i + 1) + QStringLiteral(")."));
        const QJsonValue item = *read;
        if (!item.isObject()) {
            // With objectsOnly an item that is no object fails the whole reply; otherwise it is
            // passed over.
            if (objectsOnly)
                throw AppError(QStringLiteral("Neispravan delta odgovor za ") + def.name);
            continue;
        }
        const QJsonObject row = item.toObject();
        // Cleared again because the quick reader may have filled some columns before it gave up.
        values.fill(QString());
        exact.fill(false);
        seen.fill(false);
        // One pass over the row: an exact key wins over a key that differs only in case.
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            const QString name = it.key();
            auto found = columnOf.constFind(name);
            const bool isExact = found != columnOf.constEnd();
            if (!isExact)
                found = columnOf.constFind(name.toLower());
            if (found == columnOf.constEnd())
                continue;
            const int c = *found;
            // With "SIFRA": 1 and "sifra": 2 for a column sifra, the 1 is taken first and then
            // overwritten by the exact key. An exact value is not replaced, and of two inexact
            // spellings the first one met stays.
            if (exact[c] || (seen[c] && !isExact))
                continue;
            QString text = sifarnik::jsonText(it.value());
            values[c] = keepBlanks[c] ? std::move(text) : std::move(text).trimmed();
            seen[c] = true;
            exact[c] = isExact;
        }
        if (skipBlankKey && keyIndex >= 0 && values[keyIndex].isEmpty())
            continue;
        storeRow(i, &row);
    }
    // The views are made only now that utf8 has stopped growing; a view taken earlier could point
    // at memory given up by a resize.
    out.bound.reserve(spans.size() / 2);
    for (qsizetype k = 0; k < spans.size(); k += 2) {
        out.bound.append(spans[k] < 0 ? items.raw->at(spans[k + 1]) : QByteArrayView(utf8.constData() + spans[k], spans[k + 1]));
    }
    // The buffer goes along with the rows because the views in bound point into it.
    out.utf8.append(std::move(utf8));
    return out;
}

} // namespace

// Cuts the array under key out of a top-level object. For key data, {"n":2,"data":[1,2]} gives the
// items 1 and 2 and the envelope {"n":2,"data":[]}. The items are views into b, which must outlive
// them. No result means that the body does not have the expected shape.
std::optional<CutArray> cutArray(const QByteArray& b, QByteArrayView key)
{
    CutArray out;
    qsizetype contentBegin = -1, contentEnd = -1;
    qsizetype i = skipWs(b, 0);
    if (i >= b.size() || b[i] != '{')
        return std::nullopt;
    i = skipWs(b, i + 1);
    while (i < b.size() && b[i] == '"') {
        const qsizetype keyEnd = skipString(b, i);
        if (keyEnd < 0)
            return std::nullopt;
        // The name leaves out both quotes and is compared byte for byte, so a key written with
        // escapes does not match.
        const QByteArrayView name(b.constData() + i + 1, keyEnd - i - 2);
        i = skipWs(b, keyEnd);
        if (i >= b.size() || b[i] != ':')
            return std::nullopt;
        i = skipWs(b, i + 1);
        if (name == key) {
            // A second array under the same key, or a value that is no array, is refused, as one
            // envelope can stand for only one cut.
            if (contentBegin >= 0 || i >= b.size() || b[i] != '[')
                return std::nullopt;
            contentBegin = i + 1;
            i = skipWs(b, i + 1);
            while (i < b.size() && b[i] != ']') {
                const qsizetype end = skipValue(b, i);
                // An unchanged position means that there was no value, as in [,1].
                if (end < 0 || end == i)
                    return std::nullopt;
                out.items.append(QByteArrayView(b.constData() + i, end - i));
                i = skipWs(b, end);
                if (i < b.size() && b[i] == ',') {
                    i = skipWs(b, i + 1);
                    if (i < b.size() && b[i] == ']')
                        return std::nullopt; // a trailing comma is no JSON
                } else if (i < b.size() && b[i] != ']') {
                    // Two items without a comma between them.
                    return std::nullopt;
                }
            }
            if (i >= b.size())
                return std::nullopt;
            contentEnd = i;
            ++i;
        } else {
            i = skipValue(b, i);
            if (i < 0)
                return std::nullopt;
        }
        i = skipWs(b, i);
        if (i < b.size() && b[i] == ',')
            i = skipWs(b, i + 1);
    }
    if (contentBegin < 0)
        return std::nullopt;
    // The first part ends with the opening bracket and the second begins with the closing one, so
    // the array stays in place but empty. Whatever follows it is not checked here and remains in
    // the envelope.
    out.envelope = b.left(contentBegin) + b.mid(contentEnd);
    return out;
}

PreparedRows prepareRows(const TableDef& def, const ReplyItems& items, bool skipBlankKey, bool objectsOnly)
{
    // A large reply is normalised in a few slices side by side, joined again in reply order.
    constexpr qsizetype kSlice = 25000;
    const qsizetype size = items.size();
    // Rounded up and held at four: 25,000 items make one slice, 60,000 make three of 20,000, and
    // 200,000 make four of 50,000. An empty reply gives 0 and takes the direct path.
    const qsizetype slices = std::min<qsizetype>(4, (size + kSlice - 1) / kSlice);
    if (slices <= 1)
        return prepareRowRange(def, items, 0, size, skipBlankKey, objectsOnly);
    const qsizetype per = (size + slices - 1) / slices;
    std::vector<std::future<PreparedRows>> parts;
    // The first slice is left for the calling thread, which would otherwise only wait.
    for (qsizetype k = 1; k < slices; ++k) {
        const qsizetype begin = k * per;
        const qsizetype end = std::min(size, begin + per);
        // def and items are used by reference, which holds because every part is waited for before
        // this method returns.
        parts.push_back(std::async(std::launch::async, [&, begin, end] {
            return prepareRowRange(def, items, begin, end, skipBlankKey, objectsOnly);
        }));
    }
    std::exception_ptr failure;
    PreparedRows out;
    try {
        out = prepareRowRange(def, items, 0, per, skipBlankKey, objectsOnly);
    } catch (...) {
        // Kept rather than thrown at once, so that the other slices are collected first.
        failure = std::current_exception();
    }
    for (auto& part : parts) {
        try {
            PreparedRows p = part.get();
            // The parts are joined in slice order, which keeps the reply order; a later duplicate
            // can then replace an earlier one on insert.
            out.cells.append(std::move(p.cells));
            out.bound.append(std::move(p.bound));
            out.utf8.append(std::move(p.utf8));
            out.rows += p.rows;
        } catch (...) {
            // Only the first failure in slice order is kept, so the error reported is that of the
            // earliest bad item, whichever thread finished first.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return out;
}

PreparedRows prepareRows(const TableDef& def, const QJsonArray& data, bool skipBlankKey, bool objectsOnly,
                         const QList<QByteArrayView>& raw)
{
    ReplyItems items;
    // Both pointers refer to the caller's objects and are needed only during the call. Since data
    // is set, the rows are read from the parsed values and not by the quick reader.
    items.data = &data;
    items.raw = &raw;
    return prepareRows(def, items, skipBlankKey, objectsOnly);
}

void insertRows(sql::Database& db, const QString& table, const PreparedRows& rows)
{
    if (rows.rows == 0)
        return;
    const int n = int(rows.columns.size());
    // A row that meets an existing one on a primary or unique key replaces it, so among duplicates
    // in one reply the last stays.
    sql::Statement insert(db, QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                  .arg(table, rows.columns.join(u','), QStringList(n, QStringLiteral("?")).join(u',')));
    // The prepared UTF-8 is used only if there is one view per cell; otherwise the texts are bound
    // from cells.
    const bool prebound = rows.bound.size() == rows.cells.size();
    for (qsizetype r = 0; r < rows.rows; ++r) {
        for (int c = 0; c < n; ++c) {
            // Parameters count from 1 and cells from 0 in one long list: with five columns, the
            // second column of the third row is cell 2 * 5 + 1 = 11, bound as parameter 2.
            if (prebound)
                insert.bindStatic(c + 1, rows.bound[r * n + c]);
            else
                insert.bind(c + 1, QStringView(rows.cells[r * n + c]));
        }
        insert.exec();
    }
}

// Replaces every row of a table. A large reload drops the table's secondary indexes first and
// builds them again afterwards: one sorted build is much cheaper than 100,000 index updates.
void replaceAllRows(sql::Database& db, const QString& table, const PreparedRows& rows)
{
    QList<QStringList> indexes;
    // SQLite keeps no SQL text for the indexes behind PRIMARY KEY and UNIQUE, and these cannot be
    // dropped, so they are left out. Up to 5,000 rows the list stays empty and the indexes are
    // updated row by row.
    if (rows.rows > 5000)
        indexes = db.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name=? AND sql IS NOT NULL"),
                           {table});
    for (const QStringList& ix : indexes)
        db.execute(QStringLiteral("DROP INDEX ") + ix[0]);
    // No transaction is opened here: the emptying and refilling form one step only inside a
    // transaction of the caller.
    db.execute(QStringLiteral("DELETE FROM ") + table);
    insertRows(db, table, rows);
    // The stored CREATE INDEX text was read before the drop, since it leaves sqlite_master
    // together with the index.
    for (const QStringList& ix : indexes)
        db.execute(ix[1]);
}

} // namespace zuv::sifarnik_reply
