/*
 * Turns the embedded JSON description of the setup screens into typed sections, fields, tables and
 * columns, and answers lookups in them. The first access to the schema parses the whole resource
 * and keeps the result; section lookups and defaults then read that one instance. A broken
 * resource raises std::logic_error, an unknown section key std::invalid_argument, and an unknown
 * field or table key gives a null pointer.
 */
#include "auto_posting/engine/auto_posting_setup_schema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace zuv {

namespace {

// A list of choices: either inline [[code, caption], ...] or the name of a shared set.
QList<AutoPostingSetupChoice> choicesOf(const QJsonValue& value, const QJsonObject& sets)
{
    // A missing value is neither string nor array and gives an empty list, so fields without
    // choices need no entry in the JSON. A named set that is absent or empty is an error instead,
    // which catches a misspelt name at the first load.
    const QJsonArray pairs = value.isString() ? sets.value(value.toString()).toArray() : value.toArray();
    if (value.isString() && pairs.isEmpty())
        throw std::logic_error("auto-posting setup schema: unknown choice set " + value.toString().toStdString());
    QList<AutoPostingSetupChoice> out;
    for (const QJsonValue& pair : pairs)
        out.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
    return out;
}

// Missing keys in the JSON are not reported: they become empty texts, zero limits or empty lists.
// Only an unreadable resource, a syntax error or an unknown choice set throws.
QMap<QString, AutoPostingSetupSection> parseSchema()
{
    QFile file(QStringLiteral(":/zuv/auto_posting/auto_posting_setup_schema.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("auto-posting setup schema is not linked in");
    QJsonParseError error;
    // On a syntax error the document is null and the object merely empty, so the error has to be
    // checked before root is used.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError)
        throw std::logic_error("auto-posting setup schema: " + error.errorString().toStdString());
    const QJsonObject sets = root.value(QStringLiteral("choice_sets")).toObject();
    QMap<QString, AutoPostingSetupSection> schema;
    for (const QJsonValue& sectionValue : root.value(QStringLiteral("sections")).toArray()) {
        const QJsonObject s = sectionValue.toObject();
        AutoPostingSetupSection section;
        section.key = s.value(QStringLiteral("key")).toString();
        section.title = s.value(QStringLiteral("title")).toString();
        for (const QJsonValue& fieldValue : s.value(QStringLiteral("fields")).toArray()) {
            const QJsonObject f = fieldValue.toObject();
            AutoPostingSetupField field;
            field.key = f.value(QStringLiteral("key")).toString();
            field.label = f.value(QStringLiteral("label")).toString();
            const QJsonValue def = f.value(QStringLiteral("default"));
            // The JSON type decides the type of the default, and isBoolean() later goes by it.
            // Everything but a bool is read as text, so a number must be quoted: "20" stays 20,
            // while an unquoted 20 would become an empty string.
            field.defaultValue = def.isBool() ? QVariant(def.toBool()) : QVariant(def.toString());
            field.limit = f.value(QStringLiteral("limit")).toInt();
            field.status = f.value(QStringLiteral("status")).toString();
            field.choices = choicesOf(f.value(QStringLiteral("choices")), sets);
            field.entity = f.value(QStringLiteral("entity")).toString();
            section.fields.append(field);
        }
        for (const QJsonValue& tableValue : s.value(QStringLiteral("tables")).toArray()) {
            const QJsonObject t = tableValue.toObject();
            AutoPostingSetupTable table;
            table.key = t.value(QStringLiteral("key")).toString();
            table.label = t.value(QStringLiteral("label")).toString();
            table.status = t.value(QStringLiteral("status")).toString();
            table.merge = t.value(QStringLiteral("merge")).toString();
            for (const QJsonValue& columnValue : t.value(QStringLiteral("columns")).toArray()) {
                const QJsonObject c = columnValue.toObject();
                // The values are matched to the members of AutoPostingSetupColumn by position.
                // Swapping two QString members in the struct would still compile and mix up the
                // columns.
                table.columns.append({c.value(QStringLiteral("key")).toString(), c.value(QStringLiteral("label")).toString(),
                                      c.value(QStringLiteral("limit")).toInt(), c.value(QStringLiteral("default")).toString(),
                                      choicesOf(c.value(QStringLiteral("choices")), sets), c.value(QStringLiteral("entity")).toString()});
            }
            section.tables.append(table);
        }
        // The map sorts by key and so loses the order of the JSON; a repeated section key replaces
        // the earlier section.
        schema.insert(section.key, section);
    }
    return schema;
}

} // namespace

QString AutoPostingSetupField::caption(const QString& code) const
{
    for (const AutoPostingSetupChoice& choice : choices)
        if (choice.first == code)
            return choice.second;
    return code;
}

// The pointer leads into this section's own list, so it holds only while the section exists and
// its fields are not changed.
const AutoPostingSetupField* AutoPostingSetupSection::field(const QString& fieldKey) const
{
    for (const AutoPostingSetupField& f : fields)
        if (f.key == fieldKey)
            return &f;
    return nullptr;
}

const AutoPostingSetupTable* AutoPostingSetupSection::table(const QString& tableKey) const
{
    for (const AutoPostingSetupTable& t : tables)
        if (t.key == tableKey)
            return &t;
    return nullptr;
}

// The menu order is kept here because the schema map would give BANK, FISK, OTHER, OUT, SEF. A new
// section has to be added both here and in the JSON.
const QStringList& autoPostingSetupSections()
{
    static const QStringList keys{QStringLiteral("SEF"), QStringLiteral("FISK"), QStringLiteral("OUT"), QStringLiteral("BANK"),
                                  QStringLiteral("OTHER")};
    return keys;
}

const QMap<QString, AutoPostingSetupSection>& autoPostingSetupSchema()
{
    // Initialisation happens once even with several threads calling. If parsing throws, nothing is
    // stored and the next call parses again.
    static const QMap<QString, AutoPostingSetupSection> schema = parseSchema();
    return schema;
}

const AutoPostingSetupSection& autoPostingSetupSection(const QString& section)
{
    const auto& schema = autoPostingSetupSchema();
    // The comparison is case-sensitive. The returned reference points into the static map, so
    // callers may keep it.
    const auto it = schema.constFind(section);
    if (it == schema.constEnd())
        throw std::invalid_argument("not an auto-posting setup section: " + section.toStdString());
    return *it;
}

// Fields and tables share one flat map, so their keys must differ within a section: a table with a
// field's key would replace that field's default. OUT, with 53 fields and 4 tables, gives 57
// entries.
QVariantMap autoPostingSetupDefaults(const QString& section)
{
    const AutoPostingSetupSection& s = autoPostingSetupSection(section);
    QVariantMap defaults;
    for (const AutoPostingSetupField& field : s.fields)
        defaults.insert(field.key, field.defaultValue);
    for (const AutoPostingSetupTable& table : s.tables)
        defaults.insert(table.key, QVariantList());
    return defaults;
}

} // namespace zuv
