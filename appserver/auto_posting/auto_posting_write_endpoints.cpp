// The write side of automatic posting: the posting schemas and the firm's settings sections, each
// saved whole against the revision it was read with; legacy schema files converted for a review
// before they are saved; and deletion groups of imported documents, whose documents are kept so
// that the undo can bring the whole group back.
//
// Tables of the family in the firm-year database (besides those of auto_posting_endpoints.cpp):
// ap_deleted_docs (what a deletion group removed, as the undo lists it) and ap_deleted_rows (every
// table row it removed, as JSON, for the undo to put back). A deletion group is an ap_batches row
// with action "delete"; it stays open (finished 0) from "delete/begin" to "delete/finish".

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/auto_posting/bank_source.h"
#include "appserver/http/request_context.h"

#include "auto_posting/engine/auto_posting_setup_schema.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_json_number.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Requests are checked as far as possible before the firm's data is touched, and a refusal is
// thrown as an HttpError, so a transaction open at that moment is left without its commit. Schemas
// travel from legacyPreview, which stores nothing, through the client to rulesSave, which checks
// them again. Deletions go from deleteBegin, which hands out a group number, through
// documentsDelete, which copies rows into the group before removing them, to deleteFinish.
// deletionUndoPreview and deletionUndoApply work from those copies. Posting batches and deletion
// groups share the table ap_batches and are told apart by its action column.
constexpr qsizetype kLegacySchemaLimit = 2 * 1024 * 1024;

QString compact(const QJsonValue& value)
{
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// A revision as the client sends it back: the text it was read as, or a number.
QString sentRevision(RequestContext& ctx)
{
    // A missing revision ends up as empty text. That equals no stored revision, since
    // autoPostingRevision answers "0" at the least, so a save without one gets the conflict answer
    // and never overwrites unseen.
    const QJsonValue value = ctx.body().value(QStringLiteral("revision"));
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return value.toString().trimmed();
}

// ---- posting schemas ----------------------------------------------------------------------------

bool maySaveRules(RequestContext& ctx, const QString& scope)
{
    // Either letter is enough for the firm's schemas. The USER scope also asks for the main
    // operator, because its rules are not those of one firm alone.
    const bool any = !ctx.access.readonly && (ctx.access.apl.contains(u'e') || ctx.access.apl.contains(u'F'));
    return scope == u"USER" ? any && ctx.isMainOperator() : any;
}

// One rule as it is stored: the fields the client sent, less the server's own `id` and `scope`.
QJsonObject checkedRule(const QJsonValue& value, qsizetype index)
{
    // The index counts from zero while the message counts from one: the rule at index 0 is
    // reported as "Šema 1".
    const QString where = QStringLiteral("Šema ") + QString::number(index + 1) + QStringLiteral(": ");
    if (!value.isObject())
        throw HttpError(400, where + QStringLiteral("mora biti objekat."));
    QJsonObject rule = value.toObject();
    // Both are put back by storedRules from the table's own columns. Left in the JSON, a copy sent
    // by the client could disagree with the row it is stored in.
    rule.remove(QStringLiteral("id"));
    rule.remove(QStringLiteral("scope"));
    if (postingPartnerKey(ZuvValue(rule.value(QStringLiteral("partner")).toString())).trimmed().isEmpty())
        throw HttpError(400, where + QStringLiteral("nije naveden partner (PIB[:JBKJS])."));
    static const QStringList types{QStringLiteral("380"), QStringLiteral("381"), QStringLiteral("383"), QStringLiteral("386")};
    // The type must arrive as text. The JSON number 380 reads as empty text here and is refused
    // like an unknown type.
    if (!types.contains(rule.value(QStringLiteral("document_type")).toString()))
        throw HttpError(400, where + QStringLiteral("nepoznata vrsta dokumenta ") + rule.value(QStringLiteral("document_type")).toString() + u'.');
    const QString destination = rule.value(QStringLiteral("destination")).toString();
    // An empty or absent destination passes, unlike in a legacy file, where convertLegacySchemas
    // insists on F or R.
    if (!destination.isEmpty() && destination != u"F" && destination != u"R")
        throw HttpError(400, where + QStringLiteral("aplikacija mora biti F ili R."));
    const QJsonValue entries = rule.value(QStringLiteral("entries"));
    // A rule without entries, or with null, is accepted and stored as it came. When the list is
    // there, only its shape is checked: the fields inside an entry are not looked at.
    if (!entries.isUndefined() && !entries.isNull()) {
        if (!entries.isArray())
            throw HttpError(400, where + QStringLiteral("stavke moraju biti lista."));
        for (const QJsonValue& entry : entries.toArray()) {
            if (!entry.isObject())
                throw HttpError(400, where + QStringLiteral("svaka stavka mora biti objekat."));
        }
    }
    return rule;
}

// Identifies a schema within one scope: a partner may have one schema for each document type. The
// partner goes through postingPartnerKey first, so two spellings that give the same key count as
// the same partner.
QString schemaKey(const QJsonObject& rule)
{
    return postingPartnerKey(ZuvValue(rule.value(QStringLiteral("partner")).toString())) + u'|'
        + rule.value(QStringLiteral("document_type")).toString();
}

// Gives the rules in the order they were inserted, which is the order of the client's list. The id
// and scope come from the row and are laid over the JSON; the id is text.
QJsonArray storedRules(sql::Database& db, const QString& scope)
{
    QJsonArray rules;
    for (const QStringList& row :
         db.query(QStringLiteral("SELECT id, rule_json FROM ap_rules WHERE scope = ? ORDER BY id"), {scope})) {
        QJsonObject rule = QJsonDocument::fromJson(row[1].toUtf8()).object();
        rule.insert(QStringLiteral("id"), row[0]);
        rule.insert(QStringLiteral("scope"), scope);
        rules.append(rule);
    }
    return rules;
}

// The whole rule list of one scope replaces the stored one, once, and only over the revision it
// was read with; the reply is the scope as it is now stored.
Reply rulesSave(RequestContext& ctx)
{
    // The list is checked in full before the transaction opens, so a bad rule anywhere in it
    // leaves the stored schemas alone. An empty list is valid and clears the scope.
    ctx.requireWritable(QStringLiteral("eF"));
    const QString scope = ctx.bodyString(QStringLiteral("scope"));
    if (scope != u"FIRM" && scope != u"USER")
        throw HttpError(400, QStringLiteral("Nepoznat opseg šema: ") + scope);
    if (!maySaveRules(ctx, scope))
        throw HttpError(403, scope == u"USER" ? QStringLiteral("Nemate pravo da menjate globalne šeme agencije.")
                                              : QStringLiteral("Nemate pravo da menjate šeme firme."));
    std::vector<QJsonObject> rules;
    QSet<QString> keys;
    const QJsonArray sent = ctx.bodyArray(QStringLiteral("rules"));
    for (qsizetype i = 0; i < sent.size(); ++i) {
        QJsonObject rule = checkedRule(sent[i], i);
        // Refused rather than merged, because the save could not tell which of the two schemas the
        // operator means to keep.
        if (keys.contains(schemaKey(rule)))
            throw HttpError(400, QStringLiteral("Partner ") + rule.value(QStringLiteral("partner")).toString()
                                     + QStringLiteral(" ima više šema za vrstu dokumenta ")
                                     + rule.value(QStringLiteral("document_type")).toString() + u'.');
        keys.insert(schemaKey(rule));
        rules.push_back(std::move(rule));
    }
    // Each scope has its own counter, "rules:FIRM" or "rules:USER", so a save in one scope does
    // not make the other scope's readers stale.
    const QString revisionName = QStringLiteral("rules:") + scope;
    sql::Database& db = ctx.firmDb();
    ensureAutoPostingTables(db);
    sql::Transaction tx(db);
    // The comparison belongs inside the transaction with the delete and the bump. Done earlier,
    // another save could slip in between and be overwritten. For example, two clients read
    // revision "4"; the first save makes it "5", and the second, still sending "4", is refused.
    if (sentRevision(ctx) != autoPostingRevision(db, revisionName))
        throw HttpError(409, QStringLiteral("Šeme su u međuvremenu promenjene na drugom mestu. Osvežite ih i pokušajte ponovo."));
    db.execute(QStringLiteral("DELETE FROM ap_rules WHERE scope = ?"), {scope});
    for (const QJsonObject& rule : rules)
        db.execute(QStringLiteral("INSERT INTO ap_rules(scope, rule_json) VALUES(?, ?)"), {scope, compact(rule)});
    const QString revision = bumpAutoPostingRevision(db, revisionName);
    // Read back before the commit, so the reply carries the ids the new rows were given and
    // matches the revision beside it. The ids sent by the client were dropped, so it must go on
    // with the ones from this reply.
    const QJsonArray stored = storedRules(db, scope);
    tx.commit();
    return Reply::ok({{"document", QJsonObject{{"rules", stored}, {"revision", revision}}}});
}

// ---- settings sections --------------------------------------------------------------------------

void checkExclusions(const QJsonObject& values)
{
    // An absent or null list is accepted, as is an empty one. The pib has to be text: a JSON
    // number reads as empty here and is refused.
    const QJsonValue list = values.value(QStringLiteral("separate_partners"));
    if (list.isUndefined() || list.isNull())
        return;
    if (!list.isArray())
        throw HttpError(400, QStringLiteral("Izuzeci moraju biti lista partnera."));
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject() || entry.toObject().value(QStringLiteral("pib")).toString().trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Svaki izuzetak mora imati PIB partnera."));
    }
}

} // namespace

namespace zuv::appserver {

// Lets account numbers be compared whatever separators they are written with: "160-12-7" and "160
// 127" both become "160127". Text without digits gives an empty string, which documentsDelete
// takes as no account sent.
QString autoPostingDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// A name that was never bumped has no row and counts as revision "0". A client can therefore read
// an empty section, send "0" back and make the first save.
QString autoPostingRevision(sql::Database& db, const QString& name)
{
    const QString value = db.scalar(QStringLiteral("SELECT revision FROM ap_revisions WHERE name = ?"), {name});
    return value.isNull() ? QStringLiteral("0") : value;
}

// The first bump inserts 1, which follows on from the "0" that autoPostingRevision reports for a
// missing row; later ones add one. Call it in the transaction that compared the revision and wrote
// the data, or the number may advance without the change it stands for.
QString bumpAutoPostingRevision(sql::Database& db, const QString& name)
{
    db.execute(QStringLiteral("INSERT INTO ap_revisions(name, revision) VALUES(?, 1) "
                              "ON CONFLICT(name) DO UPDATE SET revision = revision + 1"),
               {name});
    return autoPostingRevision(db, name);
}

// Reshapes the stored document for the client. Each section appears twice: under its own name, for
// direct access, and as an entry of "rules". For example, a SEF section is both firm["SEF"] and
// {"section": "SEF", "values": ...} in the list.
QJsonObject autoPostingFirmSettings(const QJsonObject& firmDocument)
{
    QJsonObject firm;
    QJsonArray sections;
    for (const QJsonValue& entry : firmDocument.value(QStringLiteral("rules")).toArray()) {
        const QString section = entry.toObject().value(QStringLiteral("section")).toString();
        // BANK has its own reading (source BANK); the document's revision is one for all.
        if (section == u"BANK")
            continue;
        const QJsonObject values = entry.toObject().value(QStringLiteral("values")).toObject();
        firm.insert(section, values);
        sections.append(QJsonObject{{"section", section}, {"values", values}});
    }
    firm.insert(QStringLiteral("rules"), sections);
    // Sent as text, the form in which revisions are handed to clients elsewhere in these
    // endpoints.
    firm.insert(QStringLiteral("revision"), QString::number(firmDocument.value(QStringLiteral("revision")).toInteger()));
    return firm;
}

namespace {

// A stored setting as text: texts as they are, numbers in their shortest form.
std::optional<QString> settingText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return zuvJsonNumberText(value.toDouble());
    return std::nullopt;
}

} // namespace

// Checks values against the section's schema and throws at the first one that does not fit. It
// changes nothing, so the caller stores exactly what was sent. Absent and null values pass, which
// lets a client send only part of a section.
void checkAutoPostingSetupValues(const QString& section, const QJsonObject& values)
{
    // The lookup by name runs only after contains() has confirmed the section, so an unknown name
    // turns into a 400 answer.
    const AutoPostingSetupSection* schema = autoPostingSetupSchema().contains(section) ? &autoPostingSetupSection(section) : nullptr;
    if (!schema)
        throw HttpError(400, QStringLiteral("Nepoznata sekcija podešavanja: ") + section);
    const auto tooLong = [](const QString& label, int limit) {
        return HttpError(400, label + QStringLiteral(": najviše ") + QString::number(limit) + QStringLiteral(" znakova."));
    };
    for (const AutoPostingSetupField& field : schema->fields) {
        const QJsonValue value = values.value(field.key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (field.isBoolean()) {
            if (!value.isBool())
                throw HttpError(400, field.label + QStringLiteral(": vrednost mora biti da ili ne."));
            // A boolean has neither a length nor choices, so the text checks below are skipped.
            continue;
        }
        // Numbers are measured and compared by their text: 10 is two characters long and matches a
        // choice "10". Booleans, lists and objects have no text form and are refused.
        const std::optional<QString> text = settingText(value);
        if (!text)
            throw HttpError(400, field.label + QStringLiteral(": vrednost mora biti tekst."));
        if (text->size() > field.limit)
            throw tooLong(field.label, field.limit);
        // Empty text is accepted even for a field with choices, as the state in which nothing is
        // chosen.
        if (!field.choices.isEmpty() && !text->isEmpty()
            && std::none_of(field.choices.begin(), field.choices.end(), [&](const AutoPostingSetupChoice& c) { return c.first == *text; }))
            throw HttpError(400, field.label + QStringLiteral(": nepoznata vrednost ") + *text + u'.');
    }
    for (const AutoPostingSetupTable& table : schema->tables) {
        const QJsonValue rows = values.value(table.key);
        if (rows.isUndefined() || rows.isNull())
            continue;
        if (!rows.isArray())
            throw HttpError(400, table.label + QStringLiteral(": očekuje se lista redova."));
        const QJsonArray list = rows.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!list[i].isObject())
                throw HttpError(400, table.label + QStringLiteral(": red ") + QString::number(i + 1) + QStringLiteral(" nije ispravan."));
            const QJsonObject row = list[i].toObject();
            for (const AutoPostingSetupColumn& column : table.columns) {
                // A cell that is absent gives no text and is passed over, so rows need not carry
                // every column. For cells, only the length is checked.
                const std::optional<QString> cell = settingText(row.value(column.key));
                if (cell && cell->size() > column.limit)
                    throw tooLong(table.label + QStringLiteral(", red ") + QString::number(i + 1) + QStringLiteral(", ") + column.label,
                                  column.limit);
            }
        }
    }
}

// settings/save of the firm's scope of every source but BANK: one section of the firm's document,
// over the revision it was read with.
Reply autoPostingSettingsSave(RequestContext& ctx)
{
    // The section, scope and right are settled before the values are looked at, so an operator
    // without the right is told so instead of getting a complaint about a field.
    ctx.requireWritable(QStringLiteral("exFR"));
    const QString section = ctx.bodyString(QStringLiteral("section"));
    static const QStringList sections{QStringLiteral("SEF"), QStringLiteral("OUT"), QStringLiteral("FISK"), QStringLiteral("OTHER")};
    if (!sections.contains(section))
        throw HttpError(400, QStringLiteral("Nepoznata sekcija podešavanja: ") + section);
    const QString scope = ctx.bodyString(QStringLiteral("scope"));
    // An empty scope means the firm's.
    if (!scope.isEmpty() && scope != u"FIRM")
        throw HttpError(400, QStringLiteral("Nepoznat opseg podešavanja: ") + scope);
    // The same right as settings/read's can_save_firm; the partner exceptions live in OTHER.
    if (!autoPostingCanSaveFirm(ctx))
        throw HttpError(403, section == u"OTHER" ? QStringLiteral("Nema prava za izmenu izuzetaka firme.")
                                                 : QStringLiteral("Nemate pravo da menjate podešavanja firme."));
    const QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
    // The partner exceptions get their own check first, because they need a rule the general one
    // does not make: each entry must carry a pib.
    if (section == u"OTHER")
        checkExclusions(values);
    checkAutoPostingSetupValues(section, values);
    ensureAutoPostingTables(ctx.firmDb());
    return Reply::ok({{"document", autoPostingFirmSettings(autoPostingSaveSection(ctx, QStringLiteral("FIRM"), section, values))}});
}

} // namespace zuv::appserver

namespace {

// ---- legacy schema files ------------------------------------------------------------------------

// A legacy value as rule text: text trimmed, a number in its shortest form, anything else empty.
QString legacyText(const ZuvValue& value)
{
    // Never fails: a date, a list or an empty value simply gives empty text, and
    // convertLegacySchemas decides whether the field may be empty.
    if (value.isText())
        return value.text().trimmed();
    if (value.isNumber())
        return value.number().toString().trimmed();
    return {};
}

// Gives nullptr for anything that is not an array, so callers test the shape and fetch the list in
// one step. The pointer leads into the value's own list and must not outlive the value.
const ZuvList* legacyItems(const ZuvValue& value)
{
    return value.isArray() && value.array() ? &value.array()->items : nullptr;
}

// The mapping is in appserver/README.md: partners {PIB[:JBKJS], name, schemas}, schemas
// {document type, application, order kind, entries}, entries {account, side, mode, amount,
// condition, description}.
struct LegacySchemas
{
    // Counts partners whose key and schema list could be read, even if every one of their schemas
    // was then refused.
    int partners = 0;
    QJsonArray rules;
    QJsonArray findings;

    // A finding does not stop the conversion, but a single one is enough for legacyPreview to
    // answer can_save false.
    void finding(const QString& message) { findings.append(QJsonObject{{"message", message}}); }
};

// Walks partners, their schemas and the schemas' entries, and collects problems instead of
// throwing, so the operator sees them all in one pass. A part that cannot be read is skipped
// together with what hangs under it, and its neighbours are still converted. Positions in the
// messages count from one.
LegacySchemas convertLegacySchemas(const ZuvValue& root)
{
    LegacySchemas out;
    const ZuvList* partners = legacyItems(root);
    if (!partners) {
        out.finding(QStringLiteral("VAR ne sadrži niz partnera."));
        return out;
    }
    static const QStringList types{QStringLiteral("380"), QStringLiteral("381"), QStringLiteral("383"), QStringLiteral("386")};
    QSet<QString> keys;
    for (size_t p = 0; p < partners->size(); ++p) {
        const QString where = QStringLiteral("Partner ") + QString::number(p + 1);
        const ZuvList* partner = legacyItems((*partners)[p]);
        // The three places are read by index further down, so the length is tested before any of
        // them is touched.
        if (!partner || partner->size() < 3) {
            out.finding(where + QStringLiteral(": očekuje se {PIB, naziv, šeme}."));
            continue;
        }
        const QString key = postingPartnerKey(ZuvValue(legacyText((*partner)[0])));
        const ZuvList* schemas = legacyItems((*partner)[2]);
        if (key.isEmpty() || !schemas) {
            out.finding(where + QStringLiteral(": nedostaje PIB ili lista šema."));
            continue;
        }
        ++out.partners;
        for (size_t s = 0; s < schemas->size(); ++s) {
            const QString at = where + QStringLiteral(" (") + key + QStringLiteral("), šema ") + QString::number(s + 1) + QStringLiteral(": ");
            const ZuvList* schema = legacyItems((*schemas)[s]);
            // The fourth place must itself be a list, and this is what allows the entries to be
            // dereferenced below without another test. An empty list is accepted and gives a rule
            // without entries.
            if (!schema || schema->size() < 4 || !legacyItems((*schema)[3])) {
                out.finding(at + QStringLiteral("očekuje se {vrsta dokumenta, aplikacija, vrsta naloga, stavke}."));
                continue;
            }
            const QString type = legacyText((*schema)[0]);
            // Raised to capitals before the comparison, so "f" in the file is read as F.
            const QString destination = legacyText((*schema)[1]).toUpper();
            if (!types.contains(type)) {
                out.finding(at + QStringLiteral("nepoznata vrsta dokumenta ") + type + u'.');
                continue;
            }
            if (destination != u"F" && destination != u"R") {
                out.finding(at + QStringLiteral("aplikacija mora biti F ili R."));
                continue;
            }
            // The first schema for a partner and type wins. Later ones are reported and not
            // converted, because rulesSave would refuse a list holding two of them.
            if (keys.contains(key + u'|' + type)) {
                out.finding(at + QStringLiteral("šema za ovu vrstu dokumenta je već pročitana."));
                continue;
            }
            // Noted before the entries are read. If this schema turns out to have a bad entry, a
            // second one for the same type is still reported as a repeat and does not quietly take
            // its place.
            keys.insert(key + u'|' + type);
            QJsonArray entries;
            bool entriesOk = true;
            const ZuvList& stavke = *legacyItems((*schema)[3]);
            for (size_t e = 0; e < stavke.size(); ++e) {
                const ZuvList* entry = legacyItems(stavke[e]);
                // Side and mode stay empty when the entry is no list or is too short, so the test
                // below can run without reading past the end.
                const QString side = entry && entry->size() >= 4 ? legacyText((*entry)[1]).toUpper() : QString();
                const QString mode = entry && entry->size() >= 4 ? legacyText((*entry)[2]).toUpper() : QString();
                if (!entry || entry->size() < 4 || legacyText((*entry)[0]).isEmpty() || (side != u"D" && side != u"P")
                    || (mode != u"L" && mode != u"S" && mode != u"A")) {
                    out.finding(at + QStringLiteral("stavka ") + QString::number(e + 1)
                                + QStringLiteral(" mora biti {konto, D/P, L/S/A, iznos[, uslov, opis]}."));
                    // The loop goes on, so each bad entry of the schema gets its own finding.
                    entriesOk = false;
                    continue;
                }
                // The entry {"2020", "d", "s", "nIzn"} becomes account "2020", side "D", mode "S"
                // and amount "nIzn". It has only four places, so condition and description are
                // stored as empty text.
                entries.append(QJsonObject{{"account", legacyText((*entry)[0])},
                                           {"side", side},
                                           {"mode", mode},
                                           {"amount", legacyText((*entry)[3])},
                                           {"condition", entry->size() > 4 ? legacyText((*entry)[4]) : QString()},
                                           {"description", entry->size() > 5 ? legacyText((*entry)[5]) : QString()}});
            }
            // A schema is taken whole or not at all: with one entry missing, it would post
            // something other than what the file describes.
            if (!entriesOk)
                continue;
            const QString vnal = legacyText((*schema)[2]);
            // The order kind is written twice: as "vnal", and under the name that belongs to the
            // destination. With "F" and "10" the rule gets vnal "10" and financial_vnal "10"; with
            // "R" the second field is stock_vnal.
            out.rules.append(QJsonObject{{"partner", key},
                                         {"name", legacyText((*partner)[1])},
                                         {"document_type", type},
                                         {"destination", destination},
                                         {"vnal", vnal},
                                         {destination == u"F" ? "financial_vnal" : "stock_vnal", vnal},
                                         {"entries", entries}});
        }
    }
    return out;
}

// Converts only: nothing is stored until the client saves the rules it was shown. It is the first
// step of a save, so an operator who may not write is refused here already.
Reply legacyPreview(RequestContext& ctx)
{
    // The size is tested twice, on the encoded text and on the decoded bytes. At the limit of
    // 2097152 bytes the encoding takes 2796204 characters; the first test allows four more, so the
    // exact decision is left to the second.
    ctx.requireWritable(QStringLiteral("eF"));
    const QString encoded = ctx.bodyString(QStringLiteral("content_base64"));
    // Base64 holds three bytes in four characters: a text too long for 2 MiB is refused unread.
    if (encoded.size() > (kLegacySchemaLimit + 2) / 3 * 4 + 4)
        throw HttpError(413, QStringLiteral("VAR je veći od dozvoljena 2 MB."));
    // Stops at the first character that is not base64. The lenient mode would skip it and hand
    // damaged bytes on to the decoder.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw HttpError(400, QStringLiteral("Sadržaj VAR fajla nije ispravno kodiran."));
    if (decoded.decoded.size() > kLegacySchemaLimit)
        throw HttpError(413, QStringLiteral("VAR je veći od dozvoljena 2 MB."));
    if (decoded.decoded.isEmpty())
        throw HttpError(400, QStringLiteral("VAR fajl je prazan."));
    ZuvValue root;
    try {
        // Latin-1 maps each byte to the character of the same number, so the binary file passes
        // through a QString without loss. UTF-8 would merge or replace bytes above 127.
        root = ZuvXbaseBinary().decode(QString::fromLatin1(decoded.decoded));
    } catch (const ZuvError& e) {
        throw HttpError(400, QStringLiteral("VAR fajl nije ispravan: ") + e.message());
    }
    LegacySchemas converted = convertLegacySchemas(root);
    // Without this finding, a file with no schemas would be answered as ready to save, and saving
    // its empty list would clear the firm's schemas.
    if (converted.findings.isEmpty() && converted.rules.isEmpty())
        converted.finding(QStringLiteral("VAR ne sadrži nijednu šemu."));
    // A missing right is told as a finding, which turns can_save off while the converted rules are
    // still shown.
    if (!maySaveRules(ctx, QStringLiteral("FIRM")))
        converted.finding(QStringLiteral("Nemate pravo da menjate šeme."));
    return Reply::ok({{"partners", converted.partners},
                      {"rules", converted.rules},
                      {"findings", converted.findings},
                      {"can_save", converted.findings.isEmpty()}});
}

// ---- deletion groups ----------------------------------------------------------------------------

void ensureDeletionTables(sql::Database& db)
{
    ensureAutoPostingTables(db);
}

// The open deletion group the request names, or 0 when it names none.
qint64 namedOpenGroup(RequestContext& ctx, sql::Database& db)
{
    // Returning 0 means that the deletion belongs to no group and nothing is kept for an undo, so
    // callers test the number before they record anything.
    const QString named = ctx.param(QStringLiteral("delete_batch")).trimmed();
    if (named.isEmpty())
        return 0;
    // Another operator's group is his deletion under way: nobody else adds to it.
    const QString finished = db.scalar(QStringLiteral("SELECT finished FROM ap_batches WHERE batch_id = ? AND action = 'delete' "
                                                      "AND undone = 0 AND oper_id = ?"),
                                       {named.toLongLong(), ctx.operId});
    // One comparison covers every refusal. A closed group gives "1"; an unknown number, an undone
    // group or one of another operator finds no row and gives no value. A name that is not a
    // number is looked up as 0 and ends the same way.
    if (finished != u"0")
        throw HttpError(409, QStringLiteral("Grupa brisanja ") + named + QStringLiteral(" nije otvorena."));
    return named.toLongLong();
}

// Closes the operator's own open groups (a deletion he left unfinished); another operator's group
// is his deletion under way and stays open. Those that deleted nothing leave no trace (there is
// nothing to undo).
void closeOwnOpenGroups(sql::Database& db, const QString& operId)
{
    // The two statements must stay in this order. Once the update has set finished to 1, the empty
    // groups would no longer match the delete and would remain as groups with nothing to undo.
    db.execute(QStringLiteral("DELETE FROM ap_batches WHERE action = 'delete' AND finished = 0 AND oper_id = ? AND NOT EXISTS "
                              "(SELECT 1 FROM ap_deleted_docs d WHERE d.batch_id = ap_batches.batch_id)"),
               {operId});
    db.execute(QStringLiteral("UPDATE ap_batches SET finished = 1 WHERE action = 'delete' AND finished = 0 AND oper_id = ?"), {operId});
}

// Opens a group and gives its number to the client, which sends it as delete_batch with each
// deletion and with the finish. Closing the operator's earlier groups in the same transaction
// leaves him with one open group at a time.
Reply deleteBegin(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("FR"));
    // The group is opened from the window of one source: a code the window offers, and one the
    // operator's letters reach, is what the group keeps.
    const QString source = ctx.bodyString(QStringLiteral("source")).trimmed();
    if (!ctx.access.apl.contains(autoPostingSourceLetter(source)))
        throw HttpError(403, QStringLiteral("Nemate pravo na knjiženje dokumenata izvora ") + source + u'.');
    sql::Database& db = ctx.firmDb();
    ensureDeletionTables(db);
    sql::Transaction tx(db);
    closeOwnOpenGroups(db, ctx.operId);
    db.execute(QStringLiteral("INSERT INTO ap_batches(created, oper_id, source, action, finished) VALUES(?,?,?,'delete',0)"),
               {QDateTime::currentDateTimeUtc().toString(Qt::ISODate), ctx.operId, source});
    // Must be read straight after the insert, since another insert on this connection would change
    // it.
    const qint64 group = db.lastInsertRowId();
    tx.commit();
    return Reply::ok({{"delete_batch", QString::number(group)}});
}

// Can be repeated without harm. A group 12 with three documents is marked finished and answers 3,
// and a second call answers 3 again. If it held none, its row is removed, and a second call takes
// the branch for a missing group and still answers 0.
Reply deleteFinish(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("FR"));
    sql::Database& db = ctx.firmDb();
    ensureDeletionTables(db);
    const QString named = ctx.param(QStringLiteral("delete_batch")).trimmed();
    sql::Transaction tx(db);
    const QList<QStringList> group = db.query(QStringLiteral("SELECT finished, oper_id FROM ap_batches WHERE batch_id = ? AND action = 'delete'"),
                                              {named.toLongLong()});
    // Ownership matters only while the group is open. For a closed one nothing is written below,
    // so another operator merely gets its count.
    if (!group.isEmpty() && group[0][0] == u"0" && group[0][1] != ctx.operId)
        throw HttpError(409, QStringLiteral("Grupa brisanja ") + named + QStringLiteral(" nije otvorena."));
    const qint64 documents =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM ap_deleted_docs WHERE batch_id = ?"), {named.toLongLong()}).toLongLong();
    if (group.isEmpty()) {
        // An empty group is dropped when it closes; closing it again is no fault.
        if (documents == 0 && !named.isEmpty())
            return Reply::ok({{"delete_batch", named}, {"documents", 0}});
        throw HttpError(404, QStringLiteral("Grupa brisanja ") + named + QStringLiteral(" ne postoji."));
    }
    if (group[0][0] == u"0") {
        // An empty group is removed for the same reason as in closeOwnOpenGroups: it would offer
        // an undo with nothing in it.
        if (documents == 0)
            db.execute(QStringLiteral("DELETE FROM ap_batches WHERE batch_id = ?"), {named.toLongLong()});
        else
            db.execute(QStringLiteral("UPDATE ap_batches SET finished = 1 WHERE batch_id = ?"), {named.toLongLong()});
    }
    tx.commit();
    return Reply::ok({{"delete_batch", named}, {"documents", documents}});
}

// Removes one imported bank statement. The request must agree with the stored row before anything
// is deleted, because the client's list may be out of date. Copy and deletion share one
// transaction, so a statement is never gone from the store without the copy its group promised.
Reply documentsDelete(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    const QString source = ctx.bodyString(QStringLiteral("source"));
    if (source != u"BANK")
        throw HttpError(400, QStringLiteral("Ovde se brišu samo uvezeni izvodi."));
    if (!ctx.bodyBool(QStringLiteral("confirmed")))
        throw HttpError(400, QStringLiteral("Brisanje nije potvrđeno."));
    // The statement list names a statement "B" and its number in the store; the deletion group
    // keeps the listed name.
    QString id = ctx.param(QStringLiteral("invoice_id")).trimmed();
    // Both "B17" and "17" are taken. The bare 17 finds the row in bank_statements and ap_posted,
    // while "B17" is the name written to the deletion group.
    if (id.startsWith(u'B'))
        id.remove(0, 1);
    const QString listed = u'B' + id;
    sql::Database& db = ctx.firmDb();
    ensureDeletionTables(db);
    ensureBankStatementTables(db);
    sql::Transaction tx(db);
    // Checked before the statement is looked up, so a request naming a closed group is refused and
    // does not delete without an undo.
    const qint64 group = namedOpenGroup(ctx, db);
    const QList<QStringList> rows =
        db.query(QStringLiteral("SELECT account, number, posted_nalog FROM bank_statements WHERE id = ?"), {id.toLongLong()});
    if (rows.isEmpty()) {
        // The same delete again (a repeated request of the same group) changes nothing.
        if (group && !db.scalar(QStringLiteral("SELECT 1 FROM ap_deleted_docs WHERE batch_id = ? AND source = 'BANK' AND doc_id = ?"),
                                {group, listed})
                          .isNull())
            return Reply::ok({{"deleted", false}, {"repeated", true}});
        throw HttpError(404, QStringLiteral("Izvod ne postoji."));
    }
    const QString account = rows[0][0];
    const QString number = rows[0][1];
    // The account and number are a cross-check and may be left out. Accounts are compared by
    // digits alone and statement numbers by value, so "007" agrees with "7".
    const QString sentAccount = autoPostingDigits(ctx.param(QStringLiteral("bank_account")));
    const QString sentNumber = ctx.param(QStringLiteral("document_number")).trimmed();
    if ((!sentAccount.isEmpty() && sentAccount != autoPostingDigits(account))
        || (!sentNumber.isEmpty() && sentNumber.toLongLong() != number.trimmed().toLongLong()))
        throw HttpError(409, QStringLiteral("Izvod se ne slaže sa izabranim dokumentom. Osvežite listu."));
    // Two signs of posting are looked at, the order number on the statement and the record in
    // ap_posted. Either one is enough to refuse, since the order would otherwise refer to a
    // statement that is gone.
    if (!rows[0][2].trimmed().isEmpty()
        || !db.scalar(QStringLiteral("SELECT 1 FROM ap_posted WHERE source = 'BANK' AND invoice_id = ?"), {id}).isNull())
        throw HttpError(409, QStringLiteral("Izvod ") + number + QStringLiteral(" je proknjižen i ne može se obrisati."));
    // This has to come before the DELETE, because the copy is selected from the row that is still
    // in the table. Without a group the statement is deleted for good.
    if (group) {
        keepDeletedForUndo(db, group, {QStringLiteral("BANK"), listed, QStringLiteral("IZVOD ") + number, account},
                           {{QStringLiteral("bank_statements"), QStringLiteral("id = ?"), {id.toLongLong()}}});
    }
    db.execute(QStringLiteral("DELETE FROM bank_statements WHERE id = ?"), {id.toLongLong()});
    tx.commit();
    return Reply::ok({{"deleted", true}});
}

} // namespace

namespace zuv::appserver {

// Sets neither action nor finished. The defaults ensureAutoPostingDeletionTables gives those
// columns make the row a finished "post" batch, so the queries for open deletion groups pass it
// by.
qint64 openAutoPostingBatch(sql::Database& db, const QString& operId, const QString& source)
{
    db.execute(QStringLiteral("INSERT INTO ap_batches(created, oper_id, source) VALUES(?,?,?)"),
               {QDateTime::currentDateTimeUtc().toString(Qt::ISODate), operId, source});
    return db.lastInsertRowId();
}

// A row that clashes with one already recorded is ignored, so the `created` noted first stands.
// The numbers are stored trimmed.
void recordAutoPostingBatchOrder(sql::Database& db, qint64 batch, const QString& vnal, const QString& nalog, bool created)
{
    db.execute(QStringLiteral("INSERT OR IGNORE INTO ap_batch_orders(batch_id, vnal, nalog, created) VALUES(?,?,?,?)"),
               {batch, vnal.trimmed(), nalog.trimmed(), created ? 1 : 0});
}

// documentsDelete looks this record up by source and invoice id to refuse the deletion of a posted
// statement, and autoPostingBatchPostings finds it by batch, vnal and nalog.
void recordAutoPostingPosted(sql::Database& db, qint64 batch, const PostedDocument& posted)
{
    // A document is posted once at a time; a record an older removal left behind gives way.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_posted(source, invoice_id, batch_id, vnal, nalog, document, partner, destination) "
                              "VALUES(?,?,?,?,?,?,?,?)"),
               {posted.source, posted.id, batch, posted.vnal, posted.nalog, posted.document, posted.partner, posted.destination});
}

// The list is never empty, for the batch's own mark comes first. For batch 12 with the bank
// statements 17 and 18 on the order it gives "ap:12", "17", "18"; documents of other sources are
// covered by the mark alone. Both sides are trimmed, so padded order numbers still match.
QStringList autoPostingBatchPostings(sql::Database& db, qint64 batch, const QString& vnal, const QString& nalog)
{
    QStringList postings{QStringLiteral("ap:") + QString::number(batch)};
    for (const QStringList& r : db.query(QStringLiteral("SELECT invoice_id FROM ap_posted WHERE batch_id = ? AND source = 'BANK' "
                                                        "AND TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY rowid"),
                                         {batch, vnal.trimmed(), nalog.trimmed()}))
        postings.append(r[0]);
    return postings;
}

// Needs ap_batches to exist already, since it reads and extends that table. It can run on each
// request: the tables are created only if absent, and the columns are added only when missing.
void ensureAutoPostingDeletionTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS ap_deleted_docs(batch_id INTEGER NOT NULL, source TEXT NOT NULL, doc_id TEXT NOT NULL,"
        " document TEXT NOT NULL, partner TEXT NOT NULL, PRIMARY KEY(batch_id, source, doc_id));"
        "CREATE TABLE IF NOT EXISTS ap_deleted_rows(id INTEGER PRIMARY KEY AUTOINCREMENT, batch_id INTEGER NOT NULL,"
        " tab TEXT NOT NULL, row_json TEXT NOT NULL);"));
    const QStringList have = db.columns(QStringLiteral("ap_batches"));
    if (!have.contains(QLatin1String("action")))
        db.execute(QStringLiteral("ALTER TABLE ap_batches ADD COLUMN action TEXT NOT NULL DEFAULT 'post'"));
    // Rows that were there before the column count as finished. With a default of 0, a group would
    // look like a deletion still under way.
    if (!have.contains(QLatin1String("finished")))
        db.execute(QStringLiteral("ALTER TABLE ap_batches ADD COLUMN finished INTEGER NOT NULL DEFAULT 1"));
}

// Every column of the table, checked against the database's own schema.
static QStringList keptColumns(sql::Database& db, const QString& table)
{
    const QStringList columns = db.columns(table);
    // Column names cannot be bound as parameters and are written into the SQL text and into JSON
    // paths. A quote or a dot in a name would change the statement or the path, so other names
    // stop the request.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (const QString& column : columns) {
        if (!plain.match(column).hasMatch())
            throw HttpError(500, QStringLiteral("Tabela ") + table + QStringLiteral(" ima kolonu neobičnog naziva."));
    }
    return columns;
}

// Copies the rows into the group as JSON, and must run before the caller deletes them and within
// the same transaction. The table and the condition go into the SQL as they stand, so they have to
// be texts fixed in the code; only the values in `args` are bound.
void keepDeletedForUndo(sql::Database& db, qint64 group, const DeletedDocument& document, const QList<DeletedRows>& rows)
{
    // A document already in the group is ignored here, under the key of batch, source and id.
    db.execute(QStringLiteral("INSERT OR IGNORE INTO ap_deleted_docs(batch_id, source, doc_id, document, partner) VALUES(?,?,?,?,?)"),
               {group, document.source, document.id, document.document, document.partner});
    for (const DeletedRows& kept : rows) {
        QStringList pairs;
        // Each column gives a name and a value: id and account become json_object('id',
        // id,'account', account).
        for (const QString& column : keptColumns(db, kept.table))
            pairs << QStringLiteral("'%1', %1").arg(column);
        // The order follows the question marks: the group and the table name in the SELECT list
        // come first, then those of the condition.
        QVariantList args{group, kept.table};
        args += kept.args;
        db.execute(QStringLiteral("INSERT INTO ap_deleted_rows(batch_id, tab, row_json) SELECT ?, ?, json_object(%1) FROM %2 WHERE %3")
                       .arg(pairs.join(u','), kept.table, kept.where),
                   args);
    }
}

// Only reads. Whether the rows still fit back is not tested here; that shows when
// deletionUndoApply inserts them. The order fields are empty because a deletion group made no
// orders, and the group number also serves as the revision.
QJsonObject deletionUndoPreview(sql::Database& db, qint64 group)
{
    QJsonArray documents;
    for (const QStringList& row : db.query(QStringLiteral("SELECT doc_id, document, partner, source FROM ap_deleted_docs WHERE batch_id = ? "
                                                          "ORDER BY rowid"),
                                           {group}))
        documents.append(QJsonObject{{"invoice_id", row[0]}, {"document", row[1]}, {"partner", row[2]}, {"source", row[3]},
                                     {"destination", row[3] == u"RIZUZ" ? "R" : "F"}, {"vnal", ""}, {"nalog", ""}});
    return QJsonObject{{"available", true}, {"action", "delete"}, {"batch_id", group}, {"revision", QString::number(group)},
                       {"results", documents}};
}

// Puts every kept row back. A statement imported again meanwhile would be a second copy: the undo
// is then refused as a whole.
QJsonObject deletionUndoApply(sql::Database& db, qint64 group)
{
    // Opens no transaction of its own. A refusal at a later table leaves the earlier ones already
    // filled, so the caller must hold a transaction that is rolled back when this throws.
    const QList<QStringList> tables =
        db.query(QStringLiteral("SELECT DISTINCT tab FROM ap_deleted_rows WHERE batch_id = ? ORDER BY tab"), {group});
    for (const QStringList& table : tables) {
        if (!db.tableExists(table[0]))
            throw HttpError(409, QStringLiteral("Tabela ") + table[0] + QStringLiteral(" više ne postoji."));
        QStringList values;
        // These are the table's columns as they are now, not as they were at the deletion. A
        // column added since has no key in the JSON and gets NULL; one dropped since is left out.
        const QStringList columns = keptColumns(db, table[0]);
        for (const QString& column : columns)
            values << QStringLiteral("json_extract(row_json, '$.%1')").arg(column);
        // The old ids are inserted too, so a row that has taken the same id, or breaks another
        // unique key, makes the insert fail. Every database error here is answered as a conflict.
        try {
            db.execute(QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM ap_deleted_rows WHERE batch_id = ? AND tab = ? ORDER BY id")
                           .arg(table[0], columns.join(u','), values.join(u',')),
                       {group, table[0]});
        } catch (const sql::SqliteError&) {
            throw HttpError(409, QStringLiteral("Obrisani dokumenti su u međuvremenu ponovo uvezeni; brisanje se ne može poništiti."));
        }
    }
    // The results have to be collected before the deletes below empty ap_deleted_docs.
    QJsonArray results;
    for (const QStringList& row : db.query(QStringLiteral("SELECT doc_id, source FROM ap_deleted_docs WHERE batch_id = ? ORDER BY rowid"), {group}))
        results.append(QJsonObject{{"invoice_id", row[0]}, {"source", row[1]}, {"destination", row[1] == u"RIZUZ" ? "R" : "F"},
                                   {"vnal", ""}, {"nalog", ""}});
    db.execute(QStringLiteral("DELETE FROM ap_deleted_rows WHERE batch_id = ?"), {group});
    db.execute(QStringLiteral("DELETE FROM ap_deleted_docs WHERE batch_id = ?"), {group});
    // The batch row stays, marked as undone. namedOpenGroup asks for undone = 0, so no further
    // deletion can join this group.
    db.execute(QStringLiteral("UPDATE ap_batches SET undone = 1 WHERE batch_id = ?"), {group});
    return QJsonObject{{"action", "delete"}, {"batch_id", group}, {"results", results}};
}

// Gives other deletions the same group check that documentsDelete uses: 0 when the request names
// no group, and a 409 answer when the named one is not open to this operator.
qint64 autoPostingOpenDeletionGroup(RequestContext& ctx, sql::Database& db)
{
    ensureDeletionTables(db);
    return namedOpenGroup(ctx, db);
}

// Lets a repeated delete be told from one for a document that never existed. The id must be in the
// form that was kept, such as "B17" for a bank statement. Group 0 is always false.
bool autoPostingDeletedInGroup(sql::Database& db, qint64 group, const QString& source, const QString& id)
{
    return group
        && !db.scalar(QStringLiteral("SELECT 1 FROM ap_deleted_docs WHERE batch_id = ? AND source = ? AND doc_id = ?"), {group, source, id})
                .isNull();
}

} // namespace zuv::appserver

ZUV_SERVER_ROUTES(auto_posting_write)
{
    routes.post(QStringLiteral("/auto-posting/rules/save"), Access::Firm, rulesSave);
    // The body limit is above the 2 MiB allowed for the file, because base64 makes it a third
    // longer and the JSON around it needs room as well.
    routes.post(QStringLiteral("/auto-posting/legacy/preview"), Access::Firm, legacyPreview, RouteOptions{Lane::Quick, mebibytes(4)});
    routes.post(QStringLiteral("/auto-posting/delete/begin"), Access::Firm, deleteBegin);
    routes.post(QStringLiteral("/auto-posting/documents/delete"), Access::Firm, documentsDelete);
    routes.post(QStringLiteral("/auto-posting/delete/finish"), Access::Firm, deleteFinish);
}
