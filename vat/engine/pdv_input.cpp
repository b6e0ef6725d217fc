/*
 * Turns a VAT snapshot into typed records, and can hold the snapshot compactly as text until then.
 * PdvSnapshot::fromMap() cuts the ledger and header rows out of the parsed map and leaves empty
 * lists behind; json() splices the texts back at those places. PdvInput::build() reads either
 * form: it finds a kind for each schema field, decodes the rows by kind, and last turns a few mark
 * fields into logical values, which needs the tables and empty records filled. Bad input ends in a
 * ZuvError thrown out of the constructor.
 */
#include "vat/engine/pdv_input.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"

#include <QDate>

namespace zuv {

namespace {

QString where(const QString& table, const QString& field)
{
    return table + QLatin1Char('.') + field;
}

[[noreturn]] void unsupported(const QString& table, const QString& field)
{
    throw ZuvError(QStringLiteral("PDV: nepodržan tip ") + where(table, field));
}

const ZuvJsonMap& member(const ZuvJsonMap& snapshot, const char* name)
{
    const ZuvJsonValue* value = snapshot.find(QString::fromLatin1(name));
    if (!value || !value->isMap())
        throw ZuvError(QStringLiteral("PDV: snimak nema objekat ") + QString::fromLatin1(name));
    return value->map();
}

enum class FieldKind { Number, Bit, Date, Text };

// Matching by prefix lets a type keep its size, as in "decimal(15,2)", but "int" also takes in
// "integer" and "interval". `type` must already be lower case.
bool isNumericType(const QString& type)
{
    static const char* prefixes[] = {"decimal", "numeric", "float", "double", "tinyint",
                                     "smallint", "mediumint", "int", "bigint"};
    for (const char* prefix : prefixes) {
        if (type.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// A missing or non-text Type matches no prefix and ends as Text, as does a type such as "time".
// Lowering the case first makes "DATE" a Date.
FieldKind kindOf(const ZuvJsonMap& description)
{
    const ZuvJsonValue* typeValue = description.find(QStringLiteral("Type"));
    const QString type = typeValue && typeValue->isText() ? typeValue->text().toLower() : QString();
    if (isNumericType(type))
        return FieldKind::Number;
    if (type.startsWith(QLatin1String("bit")))
        return FieldKind::Bit;
    if (type.startsWith(QLatin1String("date")) || type.startsWith(QLatin1String("timestamp")))
        return FieldKind::Date;
    return FieldKind::Text;
}

// yyyy-MM-dd, alone or followed by a time after "T" or a blank.
bool dayShape(const QString& text)
{
    static constexpr int digits[] = {0, 1, 2, 3, 5, 6, 8, 9};
    // The length test comes first because it keeps the indexes 4, 7 and, in the loop, up to 9
    // inside the text. "2025-03-31x" fails on its eleventh character.
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-' || (text.size() > 10 && text[10] != u'T' && text[10] != u' '))
        return false;
    for (int i : digits) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

ZuvValue decodeDate(const QString& table, const QString& field, const ZuvJsonValue& value)
{
    if (value.isNull())
        return ZuvEmptyDate{};
    if (!value.isText())
        unsupported(table, field);
    const QString& text = value.text();
    if (text.isEmpty() || text.startsWith(QLatin1String("0000-")))
        return ZuvEmptyDate{};
    // The day is the text's first ten characters: a time and a zone after them never move it.
    auto digitsAt = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i)
            v = v * 10 + (text[i].unicode() - u'0');
        return v;
    };
    // digitsAt() checks nothing and relies on dayShape() having passed: for "2025-03-31",
    // digitsAt(5, 2) goes 0, then 0 * 10 + 3 = 3. The shape alone makes no day: "2025-02-30"
    // passes it, and the QDate is then invalid.
    const QDate date = dayShape(text) ? QDate(digitsAt(0, 4), digitsAt(5, 2), digitsAt(8, 2)) : QDate();
    if (!date.isValid())
        throw ZuvError(QStringLiteral("PDV: neispravan datum ") + where(table, field) + QStringLiteral(": ") + text);
    return date;
}

// Nothing but true or exactly 1 counts as set, so the number 2, the text "2" and an empty text are
// false.
bool flagTrue(const ZuvValue& v)
{
    return (v.isLogical() && v.logical()) || (v.isNumber() && v.number() == ZuvNumber::fromInt(1))
           || (v.isText() && v.text() == u"1");
}

} // namespace

namespace {

// Null becomes the kind's empty value: 0, false, the empty date or an empty text. Number, Date and
// Text refuse JSON types they do not expect, while Bit does not refuse: whatever is not true, 1,
// "1" or the character U+0001 is false.
ZuvValue decodeAs(FieldKind kind, const QString& table, const QString& field, const ZuvJsonValue& value)
{
    switch (kind) {
    case FieldKind::Number:
        if (value.isNull())
            return ZuvNumber::fromInt(0);
        if (value.isInteger())
            return ZuvNumber::fromInt(value.toInteger());
        if (!value.isText())
            unsupported(table, field);
        try {
            return ZuvNumber::parse(value.text().trimmed());
        } catch (const ZuvNumberError&) {
            throw ZuvError::argument(QStringLiteral("PDV: neispravan broj ") + where(table, field) + QStringLiteral(": ")
                           + value.text());
        }
    case FieldKind::Bit:
        return (value.isBool() && value.toBool()) || (value.isInteger() && value.toInteger() == 1)
               || (value.isText() && (value.text() == u"1" || value.text() == QString(QChar(1))));
    case FieldKind::Date:
        return decodeDate(table, field, value);
    case FieldKind::Text:
        break;
    }
    if (value.isNull())
        return QString();
    if (!value.isText())
        unsupported(table, field);
    return value.text();
}

} // namespace

ZuvValue PdvInput::decode(const QString& table, const QString& field, const ZuvJsonMap& description,
                          const ZuvJsonValue& value)
{
    return decodeAs(kindOf(description), table, field, value);
}

PdvInput::PdvInput(const ZuvJsonMap& snapshot)
{
    build(snapshot, nullptr);
}

PdvInput::PdvInput(const PdvSnapshot& snapshot)
{
    build(snapshot.data, &snapshot);
}

void PdvInput::build(const ZuvJsonMap& snapshot, const PdvSnapshot* rowTexts)
{
    const ZuvJsonMap& schemas = member(snapshot, "schemas");
    const ZuvJsonMap& dictionaries = member(snapshot, "dictionaries");
    // Both hashes point into the caller's snapshot, which must outlive this call. `texts` stays
    // empty when the snapshot came as one map.
    QHash<QString, const ZuvJsonValue*> sources;
    QHash<QString, const std::vector<QByteArray>*> texts;
    if (const ZuvJsonValue* ledger = snapshot.find(QStringLiteral("ledger"))) {
        sources.insert(QStringLiteral("GLK"), ledger);
        if (rowTexts)
            texts.insert(QStringLiteral("GLK"), &rowTexts->ledger);
    }
    if (const ZuvJsonValue* headers = snapshot.find(QStringLiteral("headers"))) {
        sources.insert(QStringLiteral("F_NALOG"), headers);
        if (rowTexts)
            texts.insert(QStringLiteral("F_NALOG"), &rowTexts->headers);
    }
    for (const ZuvJsonMapEntry& entry : dictionaries.entries())
        sources.insert(entry.key, &entry.value);

    for (const ZuvJsonMapEntry& schemaEntry : schemas.entries()) {
        const QString& table = schemaEntry.key;
        if (!schemaEntry.value.isMap())
            throw ZuvError(QStringLiteral("PDV: neispravna šema tabele ") + table);
        const ZuvJsonMap& schema = schemaEntry.value.map();
        static const ZuvJsonMap noDescription;
        // Each field's kind once, not at every value.
        QHash<QString, FieldKind> kinds;
        kinds.reserve(schema.size());
        std::vector<ZuvRecordData::Field> empty;
        empty.reserve(size_t(schema.size()));
        for (const ZuvJsonMapEntry& field : schema.entries()) {
            const FieldKind kind = kindOf(field.value.isMap() ? field.value.map() : noDescription);
            kinds.insert(field.key, kind);
            // A default ZuvJsonValue decodes like null, so the empty record holds what a row with
            // nothing but nulls would hold.
            empty.emplace_back(field.key, decodeAs(kind, table, field.key, ZuvJsonValue()));
        }
        // Checked for text rows too: fromMap() leaves an empty list under the key, so a source
        // that is missing or no list means the snapshot has no such rows.
        const ZuvJsonValue* source = sources.value(table);
        if (!source || !source->isList())
            throw ZuvError(QStringLiteral("PDV: snimak nema redove tabele ") + table);
        // Short texts that recur from row to row (kinds of order, accounts, marks) are held once; the
        // names are the schema's own.
        QHash<QString, QString> shortTexts;
        // Rows with the same fields in the same order (nearly all of a table) share their names.
        ZuvRecordShapes shapes;
        // Pointers to the keys of `kinds`, which must not change while rows are read: an insert
        // could rehash and leave them dangling.
        std::vector<const QString*> names;
        const auto row = [&](const ZuvJsonValue& element) {
            if (!element.isMap())
                throw ZuvError(QStringLiteral("PDV: red tabele ") + table + QStringLiteral(" nije objekat"));
            const auto& entries = element.map().entries();
            names.clear();
            auto values = std::make_unique<ZuvValue[]>(entries.size());
            size_t at = 0;
            for (const ZuvJsonMapEntry& value : entries) {
                const auto kind = kinds.constFind(value.key);
                if (kind == kinds.constEnd())
                    throw ZuvError(QStringLiteral("PDV: nepoznato polje ") + where(table, value.key));
                ZuvValue typed = decodeAs(*kind, table, value.key, value.value);
                // Once 65536 distinct texts are held, lookups stop as well, and later values keep
                // their own copies. This affects memory, not results.
                if (typed.isText() && !typed.text().isEmpty() && typed.text().size() <= 16 && shortTexts.size() < 65536) {
                    const auto known = shortTexts.constFind(typed.text());
                    if (known != shortTexts.constEnd())
                        typed = ZuvValue(*known);
                    else
                        shortTexts.insert(typed.text(), typed.text());
                }
                names.push_back(&kind.key());
                values[at++] = std::move(typed);
            }
            // The value at index i belongs to the name at i. Without a shared shape the row gets
            // its own field list, built from the same two sequences.
            if (const std::shared_ptr<const ZuvRecordShape> shape = shapes.of(names))
                return std::make_shared<ZuvRecordData>(shape, std::move(values));
            std::vector<ZuvRecordData::Field> fields;
            fields.reserve(names.size());
            for (size_t i = 0; i < names.size(); ++i)
                fields.emplace_back(*names[i], std::move(values[i]));
            return zuvNewRecord(std::move(fields));
        };
        std::vector<ZuvRecord> rows;
        // `element` lives for one pass, so one parsed row is held at a time. A line that is no
        // JSON gives the same message as JSON that is no object.
        if (const std::vector<QByteArray>* lines = texts.value(table)) {
            rows.reserve(lines->size());
            for (const QByteArray& line : *lines) {
                ZuvJsonValue element;
                try {
                    element = zuvParseJson(line);
                } catch (const ZuvJsonFormatError&) {
                    throw ZuvError(QStringLiteral("PDV: red tabele ") + table + QStringLiteral(" nije objekat"));
                }
                rows.push_back(row(element));
            }
        } else {
            rows.reserve(source->list().size());
            for (const ZuvJsonValue& element : source->list())
                rows.push_back(row(element));
        }
        tableNames.append(table);
        tables.insert(table, std::move(rows));
        emptyRecords.insert(table, zuvNewRecord(std::move(empty)));
    }

    // Marks the programs test as logical values, whatever SQL type carries them.
    static const std::pair<const char*, const char*> flags[] = {{"GLK", "NE_U_PDV"}, {"S_PP", "PDV"}, {"S_SUB", "PDV"}};
    // Done after decoding because the SQL types differ: GLK.NE_U_PDV as the number 1 and S_PP.PDV
    // as the text "1" both end as true. The static decode() lacks this step, so there a tinyint(1)
    // stays a number.
    for (const auto& [tableName, fieldName] : flags) {
        const QString table = QString::fromLatin1(tableName);
        const QString field = QString::fromLatin1(fieldName);
        const ZuvRecord empty = emptyRecords.value(table);
        if (!empty || !empty->contains(field))
            continue;
        // The record is shared with `emptyRecords`, so setting it here changes the stored one.
        // Rows that lack the field are left without it.
        empty->set(field, false);
        for (const ZuvRecord& row : tables[table]) {
            if (ZuvValue* v = row->find(field))
                *v = ZuvValue(flagTrue(*v));
        }
    }
}

namespace {

// fromMap() compares the addresses of these keys, so this must keep returning a reference to its
// one static string, not a copy.
const QString& headersKey()
{
    static const QString key = QStringLiteral("headers");
    return key;
}

const QString& ledgerKey()
{
    static const QString key = QStringLiteral("ledger");
    return key;
}

const QString& fingerprintsKey()
{
    static const QString key = QStringLiteral("row_fingerprints");
    return key;
}

// Joins row texts into a JSON list without checking them. The reserve counts a comma for each row,
// one more than needed: two rows "{}" reserve 2 + 3 + 3 = 8 bytes for the 7 of "[{},{}]".
QByteArray listText(const std::vector<QByteArray>& rows)
{
    qsizetype size = 2;
    for (const QByteArray& r : rows)
        size += r.size() + 1;
    QByteArray out;
    out.reserve(size);
    out.append('[');
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(rows[i]);
    }
    out.append(']');
    return out;
}

} // namespace

QByteArray PdvSnapshot::rowText(const ZuvJsonValue& row)
{
    QByteArray text = zuvCompactJson(row);
    // The writer starts with room for a large document; a row keeps only its own bytes.
    text.squeeze();
    return text;
}

PdvSnapshot PdvSnapshot::fromMap(ZuvJsonMap whole)
{
    PdvSnapshot out;
    for (const QString* key : {&headersKey(), &ledgerKey()}) {
        const ZuvJsonValue* list = whole.find(*key);
        if (!list || !list->isList())
            continue;
        std::vector<QByteArray>& rows = key == &headersKey() ? out.headers : out.ledger;
        rows.reserve(list->list().size());
        for (const ZuvJsonValue& row : list->list())
            rows.push_back(rowText(row));
        // Must follow the copying of the rows, since it replaces the very list that `list` points
        // to.
        whole.set(*key, ZuvJsonList{});
    }
    // An empty list is kept as the text "[]", which is not empty, so json() can tell it from a
    // snapshot without fingerprints.
    if (const ZuvJsonValue* prints = whole.find(fingerprintsKey()); prints && prints->isList()) {
        out.fingerprintsText = rowText(*prints);
        whole.set(fingerprintsKey(), ZuvJsonList{});
    }
    out.data = std::move(whole);
    return out;
}

ZuvJsonMap PdvSnapshot::toMap() const
{
    return zuvParseJson(json()).map();
}

// `data` tells whether a key was there, as an empty `headers` vector could mean a list without
// rows or no list at all. The order of the keys comes from `data` too.
QByteArray PdvSnapshot::json() const
{
    QHash<QString, QByteArray> raw;
    if (data.contains(headersKey()))
        raw.insert(headersKey(), listText(headers));
    if (data.contains(ledgerKey()))
        raw.insert(ledgerKey(), listText(ledger));
    if (!fingerprintsText.isEmpty())
        raw.insert(fingerprintsKey(), fingerprintsText);
    return spliced(data, raw);
}

// The texts in `raw` go in unchecked, so they must be valid JSON. `room` is a first estimate that
// leaves out the keys and the other values; the buffer grows for those.
QByteArray PdvSnapshot::spliced(const ZuvJsonMap& map, const QHash<QString, QByteArray>& raw)
{
    qsizetype room = 2;
    for (const QByteArray& text : raw)
        room += text.size();
    QByteArray out;
    out.reserve(room);
    // The first entry writes the opening brace as its separator, later ones a comma. An empty map
    // never enters the loop, hence the brace added after it.
    const char* separator = "{";
    for (const ZuvJsonMapEntry& entry : map.entries()) {
        const auto given = raw.constFind(entry.key);
        out.append(separator).append(zuvCompactJson(ZuvJsonValue(entry.key))).append(':');
        out.append(given == raw.constEnd() ? zuvCompactJson(entry.value) : *given);
        separator = ",";
    }
    if (map.isEmpty())
        out.append('{');
    return out.append('}');
}

ZuvJsonList PdvSnapshot::fingerprints() const
{
    if (fingerprintsText.isEmpty())
        return {};
    const ZuvJsonValue list = zuvParseJson(fingerprintsText);
    return list.list();
}


// m_utf8 is built from m_message, which works because the class declares m_message first: members
// are initialised in declaration order. what() points into m_utf8, so its text lives as long as
// the exception object.
PdvInputDownloadFailure::PdvInputDownloadFailure(const QString& causeDetails)
    : m_message(QStringLiteral("Za ovaj pregled potrebna je lista ulaznih računa sa SEF-a. Preuzimanje nije "
                               "uspelo. Pogledajte detalje greške."))
    , m_details(QStringLiteral("Korak: preuzimanje liste ulaznih računa sa SEF-a.\nPoziv: /fin/pdv/sef-input-csv "
                               "(čitanje).\n")
                + causeDetails)
    , m_utf8(m_message.toStdString())
{}

QString pdvWorkflowAscii(const QString& text)
{
    static const QHash<QChar, QString> latin = [] {
        // The two lists run in parallel and must keep the same length and order: the loop stops at
        // the end of `cyrillic` and indexes `forms` without a check. A two-letter form has one
        // capital whatever follows, so "ЉУБА" becomes "LjUBA".
        const char16_t* cyrillic = u"АБВГДЂЕЖЗИЈКЛЉМНЊОПРСТЋУФХЦЧЏШабвгдђежзијклљмнњопрстћуфхцчџш";
        const char* forms[] = {"A", "B", "V", "G", "D", "Dj", "E", "Z", "Z", "I", "J", "K", "L", "Lj", "M",
                               "N", "Nj", "O", "P", "R", "S", "T", "C", "U", "F", "H", "C", "C", "Dz", "S",
                               "a", "b", "v", "g", "d", "dj", "e", "z", "z", "i", "j", "k", "l", "lj", "m",
                               "n", "nj", "o", "p", "r", "s", "t", "c", "u", "f", "h", "c", "c", "dz", "s"};
        QHash<QChar, QString> map;
        for (int i = 0; cyrillic[i]; ++i)
            map.insert(QChar(cyrillic[i]), QString::fromLatin1(forms[i]));
        return map;
    }();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const auto it = latin.find(c);
        if (it == latin.end())
            out += c;
        else
            out += *it;
    }
    return out;
}

} // namespace zuv
