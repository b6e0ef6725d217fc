/*
 * Converts posting-rule templates between JSON text, QVariant rows and the draft values of the
 * outgoing setup, and refuses malformed ones with an AppError. Incoming text goes through
 * parsedTemplate, which limits its size and parses it, before importOutgoingSetupTemplate or
 * decodeRuleTemplateFile looks at the version and the rules. In the other direction
 * exportOutgoingSetupTemplate builds the object and runs it through the import, and
 * autoPostingTemplateText prints it in a fixed key order. The import checks entry cells against
 * the setup schema, while autoPostingRuleTemplate checks just the outer shape of the rules. Both
 * directions rely on the same static lists of columns, portable keys and types.
 */
#include "auto_posting/engine/auto_posting_setup_template.h"

#include "auto_posting/engine/auto_posting_setup_schema.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "platform/app_error.h"

#include <QFile>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

namespace zuv {

namespace {

// Throws instead of returning, so a failed check leaves the calling function at once and its
// partly built result is dropped.
[[noreturn]] void fail(const QString& text)
{
    throw AppError(text);
}

// A missing map key arrives as an invalid QVariant and a JSON null as a null one; both become an
// empty text here, so callers can test with isEmpty() alone.
QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// The entry columns of the outgoing tables, as a template names them (ledger travels as account).
struct EntryColumn
{
    QString key;      // in the template
    QString draftKey; // in the setup
    QString label;
    // Compared with QString::size(), which counts UTF-16 units, so a character outside the basic
    // plane takes two.
    int limit = 0;
    // Empty when the column has no choice list; then any text within the limit is accepted.
    QStringList allowed;
};

// Reads the columns of the 380 table and uses them for the entries of the other three types too,
// so the four entry tables must keep the same columns.
const QList<EntryColumn>& entryColumns()
{
    // The lambda runs once, on the first call; later calls return the same list.
    static const QList<EntryColumn> columns = [] {
        QList<EntryColumn> list;
        const AutoPostingSetupTable* table = autoPostingSetupSection(QStringLiteral("OUT")).table(QStringLiteral("entries_380"));
        for (const AutoPostingSetupColumn& column : table->columns) {
            // Example: the schema column `ledger` gets key `account` and draftKey `ledger`, while
            // `amount` keeps its name in both.
            EntryColumn entry{column.key == u"ledger" ? QStringLiteral("account") : column.key, column.key, column.label, column.limit, {}};
            // The first part of a choice is the text the import compares a cell with; the second
            // part is not needed here.
            for (const AutoPostingSetupChoice& choice : column.choices)
                entry.allowed.append(choice.first);
            list.append(entry);
        }
        return list;
    }();
    return columns;
}

// A present key holds text within its limit; an absent one gives the fallback.
QString field(const QJsonObject& rule, const QString& key, int limit, const QString& fallback)
{
    const auto it = rule.constFind(key);
    // Absence alone brings the fallback: a key that holds "" keeps its empty text.
    if (it == rule.constEnd())
        return fallback;
    // A number or null under a present key is refused, not converted: "warehouse": 1 fails, while
    // a missing warehouse gives the fallback.
    if (!it->isString() || it->toString().size() > limit)
        fail(QStringLiteral("Neispravno polje šablona: ") + key + QStringLiteral("."));
    return it->toString();
}

// Compact or two-space indented JSON with the keys of `order` first, in that order, then the rest.
void writeJson(const QJsonValue& value, int depth, bool indented, const QStringList& order, QByteArray& out)
{
    // Does nothing in compact mode, so the calls below need no test of their own. Level 2 gives a
    // line break and four blanks.
    const auto newline = [&](int level) {
        if (indented) {
            out += '\n';
            out += QByteArray(level * 2, ' ');
        }
    };
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QStringList keys;
        // Listed keys that this object lacks are skipped. `order` must not repeat a key, as this
        // loop would then write it twice.
        for (const QString& key : order) {
            if (object.contains(key))
                keys.append(key);
        }
        // Unlisted keys are still written; QJsonObject returns them sorted, so the same value
        // gives the same text each time.
        for (const QString& key : object.keys()) {
            if (!keys.contains(key))
                keys.append(key);
        }
        out += '{';
        for (int i = 0; i < keys.size(); ++i) {
            if (i)
                out += ',';
            newline(depth + 1);
            // The key is wrapped in a one-element array so that Qt does the quoting and escaping:
            // ["vnal"] without its first and last character is "vnal" in quotes.
            out += QJsonDocument(QJsonArray{keys.at(i)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            out += indented ? ": " : ":";
            writeJson(object.value(keys.at(i)), depth + 1, indented, order, out);
        }
        // An empty object stays {} on one line even when indented; the array branch does the same
        // with [].
        if (!keys.isEmpty())
            newline(depth);
        out += '}';
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        out += '[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i)
                out += ',';
            newline(depth + 1);
            writeJson(array.at(i), depth + 1, indented, order, out);
        }
        if (!array.isEmpty())
            newline(depth);
        out += ']';
    } else {
        // Texts, numbers, booleans and null take the same way through a one-element array: 1
        // becomes [1], then 1 again.
        out += QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
}

// Works both as the filter of autoPostingPortableRule and as the written order of a rule, so a key
// added here also starts to travel in rule files and in the stored library.
const QStringList& portableKeys()
{
    static const QStringList keys{QStringLiteral("document_type"), QStringLiteral("destination"),   QStringLiteral("vnal"),
                                  QStringLiteral("financial_vnal"), QStringLiteral("stock_vnal"),    QStringLiteral("no_input_vat"),
                                  QStringLiteral("warehouse"),      QStringLiteral("document_kind"), QStringLiteral("stock_sign"),
                                  QStringLiteral("order_method"),   QStringLiteral("entries")};
    return keys;
}

// One flat list covers the top object, its rules and their entries, because writeJson applies it
// at each depth and picks the keys it finds there.
QStringList fileKeyOrder()
{
    QStringList order{QStringLiteral("version"), QStringLiteral("rules"), QStringLiteral("name")};
    order += portableKeys();
    for (const EntryColumn& column : entryColumns())
        order.append(column.key);
    return order;
}

// A template file's text: at most 8 MiB, then JSON (the parser's message when it is not).
QJsonDocument parsedTemplate(const QByteArray& utf8)
{
    // Measured in bytes and before parsing, so an oversized text costs no parse. Exactly 8388608
    // bytes still pass.
    if (utf8.size() > kAutoPostingTemplateMaxBytes)
        fail(QStringLiteral("JSON šablon je prevelik."));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        fail(error.errorString());
    return document;
}

} // namespace

const QStringList& autoPostingTemplateTypes()
{
    static const QStringList types{QStringLiteral("380"), QStringLiteral("381"), QStringLiteral("383"), QStringLiteral("386")};
    return types;
}

// Works in one pass and throws at the first error, so the caller gets the values of all four types
// or none.
QVariantMap importOutgoingSetupTemplate(const QJsonValue& document)
{
    const QJsonObject top = document.toObject();
    // toObject() gives an empty object for another kind of value, which is why it may run before
    // this test. The version must be a JSON number: 1 and 1.0 pass, "1" does not.
    if (!document.isObject() || !top.value(QStringLiteral("version")).isDouble() || top.value(QStringLiteral("version")).toDouble() != 1
        || !top.value(QStringLiteral("rules")).isArray())
        fail(QStringLiteral("Nepodržan format šablona (potrebna je verzija 1)."));
    const QJsonArray rules = top.value(QStringLiteral("rules")).toArray();
    // Exactly four rules, together with the refusal of unknown and repeated types below, means
    // that each type occurs once.
    if (rules.size() != 4)
        fail(QStringLiteral("Šablon mora sadržati sva četiri tipa dokumenta."));
    QVariantMap values;
    QSet<QString> seen;
    for (const QJsonValue& item : rules) {
        const QJsonObject rule = item.toObject();
        const QJsonValue typeValue = rule.value(QStringLiteral("document_type"));
        // A numeric 380 becomes an empty text here, which is not in the type list and so fails the
        // next check.
        const QString type = typeValue.isString() ? typeValue.toString() : QString();
        if (!item.isObject() || !autoPostingTemplateTypes().contains(type) || seen.contains(type))
            fail(QStringLiteral("Tipovi 380, 381, 383 i 386 moraju biti navedeni po jednom."));
        seen.insert(type);
        if (!rule.contains(QStringLiteral("destination")))
            fail(QStringLiteral("Izaberite Finansijsko ili Robno."));
        const QString destination = field(rule, QStringLiteral("destination"), 1, {});
        // A longer text such as "FF" has already failed in field() under the key's name; a single
        // wrong letter is caught here.
        if (destination != u"F" && destination != u"R")
            fail(QStringLiteral("Izaberite Finansijsko ili Robno."));
        const QString vnal = field(rule, QStringLiteral("vnal"), 8, {});
        // `vnal` is the older single kind and fills in for the kind that fits the destination.
        // With destination "R", vnal "10" and neither newer key, stock becomes "10" and financial
        // stays empty; a newer key that is present wins.
        const QString financial = field(rule, QStringLiteral("financial_vnal"), 8, destination == u"F" ? vnal : QString());
        const QString stock = field(rule, QStringLiteral("stock_vnal"), 8, destination == u"R" ? vnal : QString());
        const QString warehouse = field(rule, QStringLiteral("warehouse"), 4, {});
        const QString kind = field(rule, QStringLiteral("document_kind"), 1, {});
        const QString sign = field(rule, QStringLiteral("stock_sign"), 2, QStringLiteral("1"));
        const QString method = field(rule, QStringLiteral("order_method"), 5, QStringLiteral("last"));
        // The fallbacks "1" and "last" pass this test, but a sign or method that is present and
        // empty does not.
        if ((sign != u"1" && sign != u"-1") || (method != u"last" && method != u"date" && method != u"empty"))
            fail(QStringLiteral("Neispravan znak količine ili izbor naloga."));
        const QJsonValue entriesValue = rule.value(QStringLiteral("entries"));
        // A missing key is no array and is refused; an empty array is accepted, and so are exactly
        // 1000 entries.
        if (!entriesValue.isArray() || entriesValue.toArray().size() > 1000)
            fail(QStringLiteral("Neispravni stavovi šablona (najviše 1000)."));
        QVariantList rows;
        for (const QJsonValue& entryValue : entriesValue.toArray()) {
            if (!entryValue.isObject())
                fail(QStringLiteral("Neispravan stav šablona."));
            const QJsonObject entry = entryValue.toObject();
            QVariantMap row;
            for (const EntryColumn& column : entryColumns()) {
                // A missing cell reads as undefined, which is no string, so an entry must name
                // each schema column even when its text is empty. Extra keys are ignored because
                // the loop walks the columns, not the entry.
                const QJsonValue cell = entry.value(column.key);
                if (!cell.isString() || cell.toString().size() > column.limit
                    || (!column.allowed.isEmpty() && !column.allowed.contains(cell.toString())))
                    fail(QStringLiteral("Neispravan stav: ") + column.label + QStringLiteral("."));
                // Stored under the draft name, which turns `account` back into `ledger`.
                row.insert(column.draftKey, cell.toString());
            }
            // Trimming serves this test alone; the row keeps the text with its blanks.
            if (row.value(QStringLiteral("ledger")).toString().trimmed().isEmpty()
                || row.value(QStringLiteral("amount")).toString().trimmed().isEmpty())
                fail(QStringLiteral("Konto i izraz iznosa su obavezni."));
            rows.append(row);
        }
        values.insert(type + QStringLiteral("_destination"), destination);
        // The older kind has already gone into one of the two newer ones. Left filled, it would be
        // picked up by the export as soon as the matching newer kind is empty.
        values.insert(type + QStringLiteral("_vnal"), QString());
        values.insert(type + QStringLiteral("_financial_vnal"), financial);
        values.insert(type + QStringLiteral("_stock_vnal"), stock);
        values.insert(type + QStringLiteral("_warehouse"), warehouse);
        values.insert(type + QStringLiteral("_document_kind"), kind);
        values.insert(type + QStringLiteral("_stock_sign"), sign);
        values.insert(type + QStringLiteral("_method"), method);
        values.insert(QStringLiteral("entries_") + type, rows);
    }
    return values;
}

QVariantMap decodeOutgoingSetupTemplate(const QByteArray& utf8)
{
    const QJsonDocument document = parsedTemplate(utf8);
    // An array at the root is handed on as an array, so the import refuses it with its own message
    // about the format.
    return importOutgoingSetupTemplate(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
}

QJsonObject exportOutgoingSetupTemplate(const QVariantMap& values)
{
    QJsonArray rules;
    for (const QString& type : autoPostingTemplateTypes()) {
        const QString destination = textOf(values.value(type + QStringLiteral("_destination")));
        const QString older = textOf(values.value(type + QStringLiteral("_vnal")));
        QString financial = textOf(values.value(type + QStringLiteral("_financial_vnal")));
        // An empty newer kind takes the older one if the destination matches. With "F", `_vnal`
        // "77" and no financial kind, financial becomes "77" and stock is not touched by it.
        if (financial.isEmpty())
            financial = destination == u"F" ? older : QString();
        QString stock = textOf(values.value(type + QStringLiteral("_stock_vnal")));
        if (stock.isEmpty())
            stock = destination == u"R" ? older : QString();
        QJsonArray entries;
        for (const QVariant& value : values.value(QStringLiteral("entries_") + type).toList()) {
            QJsonObject entry;
            const QVariantMap row = value.toMap();
            // Copies each key of the row, not just the schema columns, and keeps the value's type.
            // A cell that is not text or a column that is absent is therefore refused by the
            // import at the end.
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                entry.insert(it.key() == u"ledger" ? QStringLiteral("account") : it.key(), QJsonValue::fromVariant(it.value()));
            entries.append(entry);
        }
        // `vnal` repeats the kind of the chosen destination, since autoPostingRuleTemplate
        // requires that key as text. Missing draft values are written as "", a present key for the
        // import: no fallback applies, so the draft must hold a sign and an order method.
        rules.append(QJsonObject{{QStringLiteral("document_type"), type},
                                 {QStringLiteral("destination"), destination},
                                 {QStringLiteral("vnal"), destination == u"F" ? financial : stock},
                                 {QStringLiteral("financial_vnal"), financial},
                                 {QStringLiteral("stock_vnal"), stock},
                                 {QStringLiteral("warehouse"), textOf(values.value(type + QStringLiteral("_warehouse")))},
                                 {QStringLiteral("document_kind"), textOf(values.value(type + QStringLiteral("_document_kind")))},
                                 {QStringLiteral("stock_sign"), textOf(values.value(type + QStringLiteral("_stock_sign")))},
                                 {QStringLiteral("order_method"), textOf(values.value(type + QStringLiteral("_method")))},
                                 {QStringLiteral("entries"), entries}});
    }
    const QJsonObject document{{QStringLiteral("version"), 1}, {QStringLiteral("rules"), rules}};
    importOutgoingSetupTemplate(document); // nothing is written that would not load again
    return document;
}

QByteArray autoPostingTemplateText(const QJsonValue& value, bool indented)
{
    QByteArray out;
    writeJson(value, 0, indented, fileKeyOrder(), out);
    // Indented text ends with a line break; compact text ends at its closing bracket.
    if (indented)
        out += '\n';
    return out;
}

QVariantMap autoPostingPortableRule(const QVariantMap& rule)
{
    QVariantMap portable;
    // An absent key stays absent instead of becoming a null value, which matters because the
    // import's fallbacks apply to absent keys. The map sorts its keys, so the written order comes
    // back in writeJson.
    for (const QString& key : portableKeys()) {
        if (rule.contains(key))
            portable.insert(key, rule.value(key));
    }
    return portable;
}

QVariantList autoPostingPortableRules(const QVariantList& rules)
{
    QVariantList portable;
    // A value that is no map becomes an empty one, so the list keeps its length.
    for (const QVariant& rule : rules)
        portable.append(autoPostingPortableRule(rule.toMap()));
    return portable;
}

QHash<QString, QVariantMap> autoPostingRuleTemplate(const QVariantList& rules)
{
    const QString refused = QStringLiteral("Šablon mora sadržati ispravne postavke za sva četiri tipa.");
    QHash<QString, QVariantMap> byType;
    for (const QVariant& value : rules) {
        if (value.typeId() != QMetaType::QVariantMap)
            fail(refused);
        const QVariantMap rule = autoPostingPortableRule(value.toMap());
        // A repeated type overwrites the earlier rule, and the smaller hash reveals it in the
        // count below.
        byType.insert(textOf(rule.value(QStringLiteral("document_type"))), rule);
    }
    // Both counts are needed: four rules with 380 twice give 4 and 3, while five rules with 380
    // twice give 5 and 4.
    if (rules.size() != 4 || byType.size() != 4)
        fail(refused);
    // Four different types may still include an unknown one, so each expected type is looked up by
    // name.
    for (const QString& type : autoPostingTemplateTypes()) {
        const auto it = byType.constFind(type);
        if (it == byType.cend())
            fail(refused);
        const QVariant destination = it->value(QStringLiteral("destination"));
        const QVariant vnal = it->value(QStringLiteral("vnal"));
        const QVariant entries = it->value(QStringLiteral("entries"));
        // The stored types are compared because toString() would also turn a number into text: a
        // `vnal` of 10 is refused, "10" passes, and "" passes too. The content of the entries is
        // not looked at here.
        if (destination.typeId() != QMetaType::QString || (destination.toString() != u"F" && destination.toString() != u"R")
            || vnal.typeId() != QMetaType::QString || entries.typeId() != QMetaType::QVariantList)
            fail(refused);
    }
    return byType;
}

QVariantList decodeRuleTemplateFile(const QByteArray& utf8)
{
    const QJsonDocument document = parsedTemplate(utf8);
    const QJsonValue version = document.object().value(QStringLiteral("version"));
    if (!document.isObject() || !version.isDouble() || version.toDouble() != 1)
        fail(QStringLiteral("Nepodržana verzija šablona."));
    QVariantList rules;
    // Values that are no objects are passed over and a missing `rules` gives an empty list.
    // Whether four proper rules are left is for autoPostingRuleTemplate to decide.
    for (const QJsonValue& rule : document.object().value(QStringLiteral("rules")).toArray()) {
        if (rule.isObject())
            rules.append(rule.toObject().toVariantMap());
    }
    return rules;
}

QByteArray encodeRuleTemplateFile(const QVariantList& portableRules)
{
    // Writes the rules as given: a key such as `partner` would follow the known ones in the text,
    // so callers pass rules already reduced by autoPostingPortableRules.
    const QJsonObject document{{QStringLiteral("version"), 1}, {QStringLiteral("rules"), QJsonArray::fromVariantList(portableRules)}};
    return autoPostingTemplateText(document, false);
}

QHash<QString, QVariantList> decodeStandardRuleTemplate(const QByteArray& bytes)
{
    // The position is the meaning: cell 0 of a row is the mode and cell 6 the condition, so this
    // order must stay that of the binary rows.
    static const QStringList keys{QStringLiteral("mode"),    QStringLiteral("category"), QStringLiteral("rate"),
                                  QStringLiteral("account"), QStringLiteral("side"),     QStringLiteral("amount"),
                                  QStringLiteral("condition")};
    // One character per byte, as the legacy string holds it.
    const QVariant decoded = ZuvXbaseBinary(100000, 64, 16777216).decode(QString::fromLatin1(bytes)).toVariant();
    QHash<QString, QVariantList> byType;
    // A decoded value that is no list gives an empty list here, and the check of the types at the
    // end then refuses it.
    for (const QVariant& pair : decoded.toList()) {
        const QVariantList items = pair.toList();
        QVariantList rows;
        for (const QVariant& cells : items.value(1).toList()) {
            const QVariantList values = cells.toList();
            QVariantMap row;
            // value(i) gives an invalid QVariant past the end, so a short row ends in empty texts
            // instead of an access out of range.
            for (int i = 0; i < keys.size(); ++i)
                row.insert(keys.at(i), textOf(values.value(i)));
            // The binary rows have no cell for the description, so it is added empty and the row
            // gets the same keys as an entry of a JSON template.
            row.insert(QStringLiteral("description"), QString());
            rows.append(row);
        }
        // A second pair for the same type replaces the rows of the first.
        byType.insert(textOf(items.value(0)), rows);
    }
    for (const QString& type : autoPostingTemplateTypes()) {
        if (byType.value(type).isEmpty())
            fail(QStringLiteral("Šablon mora sadržati sva četiri tipa dokumenta."));
    }
    return byType;
}

QByteArray autoPostingStandardTemplateAsset()
{
    // The ":/" prefix reads from the Qt resources, not from the disk. The bytes are still encoded
    // and are meant for decodeStandardRuleTemplate.
    QFile asset(QStringLiteral(":/zuv/assets/ERAC_URK.VAR"));
    if (!asset.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Standardni šablon nije ugrađen u program."));
    return asset.readAll();
}

QJsonArray checkedAutoPostingTemplateLibrary(const QJsonValue& templates)
{
    if (!templates.isArray())
        fail(QStringLiteral("Biblioteka šablona mora biti lista."));
    // Filled entry by entry, but one bad entry throws, so a library is accepted as a whole or not
    // at all.
    QJsonArray stored;
    for (const QJsonValue& value : templates.toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonValue name = entry.value(QStringLiteral("name"));
        // A name of blanks is refused, yet the name is measured and stored untrimmed.
        if (!value.isObject() || !name.isString() || name.toString().trimmed().isEmpty() || name.toString().size() > 100)
            fail(QStringLiteral("Šablon mora imati naziv do 100 znakova."));
        if (!entry.value(QStringLiteral("rules")).isArray())
            fail(QStringLiteral("Šablon ") + name.toString() + QStringLiteral(": šablon mora sadržati ispravne postavke za sva četiri tipa."));
        const QVariantList rules = entry.value(QStringLiteral("rules")).toArray().toVariantList();
        // Run for its exception alone. The catch puts the template's name before the message, so
        // the user can tell which entry of the library is meant.
        try {
            autoPostingRuleTemplate(rules);
        } catch (const AppError& e) {
            fail(QStringLiteral("Šablon ") + name.toString() + QStringLiteral(": ") + e.message());
        }
        // Built anew from two keys, so anything else in the entry is dropped, along with the
        // non-portable keys of its rules.
        stored.append(QJsonObject{{QStringLiteral("name"), name},
                                  {QStringLiteral("rules"), QJsonArray::fromVariantList(autoPostingPortableRules(rules))}});
    }
    // Measures the reduced list that will be stored, not the list received, so dropped keys do not
    // count towards the limit.
    if (QJsonDocument(stored).toJson(QJsonDocument::Compact).size() > kAutoPostingTemplateMaxBytes)
        fail(QStringLiteral("Biblioteka šablona je prevelika (najviše 8 MB)."));
    return stored;
}

} // namespace zuv
