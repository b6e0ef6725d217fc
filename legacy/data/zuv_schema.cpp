/*
 * Turns raw row values into legacy ones by a table and field list built once from the INI
 * definitions. The constructor fills a hash of tables keyed by upper-case name, and nothing
 * changes it afterwards. convert() finds the field there and picks a converter by its type letter;
 * row() puts a record's values through convert(), and empty() builds a blank record from the same
 * list. Format errors of the parser and number errors leave here as ZuvError.
 */
#include "legacy/data/zuv_schema.h"

#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

namespace zuv {

namespace {

// Nil, dates and texts outside the list count as false, so an L field ends up logical whatever
// came in.
bool isLogicalTrue(const ZuvValue& v)
{
    if (v.isLogical())
        return v.logical();
    if (v.isNumber())
        return v.number() == ZuvNumber::fromInt(1);
    if (v.isText()) {
        const QString t = v.text().toUpper();
        return t == u"T" || t == u".T." || t == u"TRUE" || t == u"1";
    }
    return false;
}

ZuvValue toNumber(const ZuvValue& v)
{
    // Nil and blank text become zero before the parse, which would otherwise be handed an empty
    // string.
    if (v.isNil() || (v.isText() && v.text().trimmed().isEmpty()))
        return ZuvNumber::fromInt(0);
    if (v.isNumber())
        return v;
    try {
        return zuvNumberFrom(v.isText() ? ZuvValue(v.text().trimmed()) : ZuvValue(zuvDisplayText(v)));
    } catch (const ZuvNumberError& e) {
        throw ZuvError(e.message());
    }
}

ZuvValue toDate(const QString& table, const QString& field, const ZuvValue& v)
{
    if (!v.isText())
        return v;
    const QString text = v.text().trimmed();
    // Empty text and a year of 0000, as in 0000-00-00, mean no date and give nil. QDate has no
    // year 0, so the latter would otherwise end in the error below.
    if (text.isEmpty() || text.startsWith(QLatin1StringView("0000-")))
        return ZuvValue();
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-?([0-9]{2})-?([0-9]{2})(?:[T ].*)?$"));
    static const QRegularExpression local(QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})$"));
    QDate date;
    if (const auto m = iso.match(text); m.hasMatch())
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    else if (const auto l = local.match(text); l.hasMatch())
        date = QDate(l.captured(3).toInt(), l.captured(2).toInt(), l.captured(1).toInt());
    // The patterns check digits only and QDate checks the calendar: 2024-02-30 matches the first
    // pattern and still ends here, as does text that fits neither.
    if (!date.isValid())
        throw ZuvError(QStringLiteral("Neispravan datum u ") + table + u'.' + field + QStringLiteral(": ") + v.text());
    return date;
}

} // namespace

const ZuvSchema::Field* ZuvSchema::Table::field(const QString& upperName) const
{
    // The key must already be upper case. The pointer returned leads into this table's own list
    // and is valid only as long as that list.
    const auto it = byName.constFind(upperName);
    return it == byName.constEnd() ? nullptr : &fields[*it];
}

ZuvSchema::ZuvSchema(const TableDefs& tables)
{
    for (const TableDef& def : tables) {
        Table table;
        table.name = def.name.toUpper();
        for (const FieldDef& f : def.fields) {
            const QChar type = f.type.size() == 1 ? f.type[0] : QChar();
            if (!QStringLiteral("CNFDLM").contains(type) || type.isNull())
                continue;
            const QString name = f.name.toUpper();
            // The index is taken before the append, so it is the place the field is about to get.
            // For a repeated name the lookup gives the last one, while the list keeps both.
            table.byName.insert(name, table.fields.size());
            table.fields.append(Field{name, type, f.width, f.decimals});
        }
        // A table left without a usable field is not stored, so it counts as unknown everywhere
        // else.
        if (!table.fields.isEmpty())
            m_tables.insert(table.name, table);
    }
}

std::shared_ptr<const ZuvSchema> ZuvSchema::fromText(const QString& baseSqlIni)
{
    try {
        return std::make_shared<const ZuvSchema>(BaseSqlParser::parse(baseSqlIni));
    } catch (const BaseSqlFormatError& e) {
        throw ZuvError(e.message());
    }
}

const ZuvSchema::Table* ZuvSchema::table(const QString& name) const
{
    const auto it = m_tables.constFind(name.toUpper());
    return it == m_tables.constEnd() ? nullptr : &*it;
}

ZuvValue ZuvSchema::convert(const QString& tableName, const QString& upperField, const ZuvValue& value) const
{
    const Table* t = table(tableName);
    const Field* f = t ? t->field(upperField) : nullptr;
    if (f == nullptr)
        return value;
    switch (f->type.unicode()) {
    case u'L':
        return isLogicalTrue(value);
    case u'N':
    case u'F':
        return toNumber(value);
    case u'D':
        return toDate(tableName, upperField, value);
    // C and M values pass as they came: a number in a C field stays a number.
    default:
        return value;
    }
}

ZuvRecord ZuvSchema::row(const QString& tableName, const ZuvRecord& raw) const
{
    auto result = zuvNewRecord();
    if (!raw)
        return result;
    for (const auto& [key, value] : raw->fields()) {
        const QString name = key.toUpper();
        if (name == u"RAW_JSON")
            continue;
        result->set(name, convert(tableName, name, value));
    }
    return result;
}

std::optional<ZuvRecord> ZuvSchema::empty(const QString& tableName) const
{
    const Table* t = table(tableName);
    if (t == nullptr)
        return std::nullopt;
    std::vector<ZuvRecordData::Field> fields;
    fields.reserve(size_t(t->fields.size()));
    for (const Field& f : t->fields) {
        switch (f.type.unicode()) {
        case u'C':
            // Blanks fill the whole width: a C field of width 6 starts as six spaces, while a memo
            // starts as empty text.
            fields.emplace_back(f.name, QString(f.width, u' '));
            break;
        case u'M':
            fields.emplace_back(f.name, QString());
            break;
        case u'L':
            fields.emplace_back(f.name, false);
            break;
        case u'D':
            fields.emplace_back(f.name, ZuvValue());
            break;
        default:
            fields.emplace_back(f.name, ZuvNumber::fromInt(0));
            break;
        }
    }
    return zuvNewRecord(std::move(fields));
}

} // namespace zuv
