// The acceptance of a goods posting runs the posting engine itself over the same tables the
// preparation handed out and takes the workstation's lines only when they are the server's own.

#include "appserver/goods_posting/rob_kontiranje_check.h"

#include "appserver/goods/rob_support.h"
#include "appserver/http/zuv_server_routes.h"
#include "goods/posting/rob_kontiranje_engine.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/sql/base_sql_parser.h"
#include "platform/sql/sqlite_db.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace zuv::appserver {

namespace {

// The firm's identity as legacy variables beside the FGLOBAL fields that hold it, as the
// workstation gives them to a run.
constexpr std::pair<const char*, const char*> kIdentityVariables[] = {
    {"GNAZIV", "G_FNAME"}, {"GPIB", "G_PIB"},     {"GMATBR", "G_MATBR"}, {"GZ_PIME", "G_PIME"}, {"GADRESA", "G_ADRESA"},
    {"GPOSTA", "G_POSTA"}, {"GTEL1", "G_TEL1"}, {"GEMAIL", "G_EMAIL"}, {"GWEB", "G_WEB"},
};

// The workstation runs over the one FGLOBAL row of the firm (ID "*"), its identity also as
// settings variables.
void completeGlobals(QJsonObject& tables)
{
    QJsonObject global;
    for (const QJsonValue& r : tables.value(QStringLiteral("FGLOBAL")).toArray()) {
        if (r.toObject().value(QStringLiteral("ID")).toString().trimmed() == u"*") {
            global = r.toObject();
            break;
        }
    }
    if (global.isEmpty())
        throw HttpError(409, QStringLiteral("Na serveru nedostaje FGLOBAL ID=*."));
    tables.insert(QStringLiteral("FGLOBAL"), QJsonArray{global});
    QJsonObject settings = tables.value(QStringLiteral("SETTINGS")).toArray().first().toObject();
    for (const auto& [field, variable] : kIdentityVariables) {
        const QJsonValue v = global.value(QLatin1String(field));
        if (!v.isUndefined())
            settings.insert(QLatin1String(variable), v.isNull() ? QString() : v.toString());
    }
    tables.insert(QStringLiteral("SETTINGS"), QJsonArray{settings});
}

// A code, date or number as text; a JSON number (never what a run gives) is shown as sent.
QString textOf(const QJsonValue& value)
{
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.isString() ? value.toString() : QString();
}

// The fields a posting line is compared by: what the ledger keeps of it besides its number and
// description, with the name the message gives each.
struct Compared
{
    const char* field;
    const char* name;
    bool amount;
};
constexpr Compared kCompared[] = {
    {"NALOG", "nalog", false},
    {"KONTO", "konto", false},
    {"DUG", "duguje", true},
    {"POT", "potražuje", true},
    {"VDUG", "devizno duguje", true},
    {"VPOT", "devizno potražuje", true},
    {"SUBANAL", "partner", false},
    {"SIFOJ", "organizaciona jedinica", false},
    {"POPDV_STAV", "POPDV pozicija", false},
    {"BRDOK", "broj dokumenta", false},
    {"VD_ROB", "robni dokument", false},
    {"DATUM", "datum", false},
    {"DATVAL", "datum valute", false},
    {"DATPRIJ", "datum prijema", false},
};

// An amount exactly as it was sent, blank as 0; nothing when it is not a number. Amounts travel as
// exact decimal text, so a JSON number is never taken for one.
std::optional<ZuvNumber> amountOf(const QJsonValue& value)
{
    if (value.isDouble())
        return std::nullopt;
    const QString text = textOf(value).trimmed();
    if (text.isEmpty())
        return ZuvNumber::fromInt(0);
    try {
        return ZuvNumber::parse(text);
    } catch (...) {
        return std::nullopt;
    }
}

bool sameField(const QJsonObject& a, const QJsonObject& b, const Compared& c)
{
    const QLatin1String key(c.field);
    if (c.amount) {
        const std::optional<ZuvNumber> x = amountOf(a.value(key)), y = amountOf(b.value(key));
        return x && y && *x == *y;
    }
    // Codes are kept padded; the padding is no difference.
    return textOf(a.value(key)).trimmed() == textOf(b.value(key)).trimmed();
}

QString shown(const QJsonValue& value, bool amount)
{
    const QString text = textOf(value).trimmed();
    if (amount && value.isDouble())
        return text + QStringLiteral(" (broj umesto tačnog iznosa)");
    if (amount && text.isEmpty())
        return QStringLiteral("0");
    return text.isEmpty() ? QStringLiteral("(prazno)") : text;
}

// "stav 2 naloga 7 (konto 2700)"
QString lineName(const QJsonObject& line, qsizetype index)
{
    const qint64 rbr = line.value(QStringLiteral("RBR")).toInteger();
    return QStringLiteral("stav %1 naloga %2 (konto %3)")
        .arg(rbr > 0 ? rbr : qint64(index + 1))
        .arg(textOf(line.value(QStringLiteral("NALOG"))).trimmed(), textOf(line.value(QStringLiteral("KONTO"))).trimmed());
}

[[noreturn]] void refuseLines(const QString& what)
{
    throw HttpError(409, QStringLiteral("Stavke knjiženja se ne slažu sa obračunom servera: ") + what);
}

QString documentKey(const QJsonObject& u)
{
    return QStringLiteral("%1-%2/%3").arg(textOf(u.value(QStringLiteral("VRSTA"))).trimmed(),
                                          textOf(u.value(QStringLiteral("SIFOJ"))).trimmed(),
                                          textOf(u.value(QStringLiteral("BROJ"))).trimmed());
}

} // namespace

QJsonArray robCachedCodeList(sql::Database& db, const TableDef& def)
{
    QJsonArray rows;
    if (!db.tableExists(def.name))
        return rows;
    const QStringList stored = db.columns(def.name);
    QList<FieldDef> fields;
    for (const FieldDef& f : def.fields) {
        if (stored.contains(f.name))
            fields.append(f);
    }
    if (fields.isEmpty())
        return rows;
    QStringList names;
    for (const FieldDef& f : fields)
        names << f.name;
    // The table's name comes from the server's own schema; the columns from the table itself.
    for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM %2").arg(names.join(u','), def.name))) {
        QJsonObject row;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString name = fields[i].name.toUpper();
            const QString& text = r[i];
            if (fields[i].name == u"auto")
                row.insert(name, text.toLongLong());
            else if ((fields[i].type == u"D" || fields[i].type == u"T") && !text.trimmed().isEmpty())
                row.insert(name, QJsonObject{{QStringLiteral("$date"), text}});
            else
                row.insert(name, text.isNull() ? QString() : text);
        }
        rows.append(row);
    }
    return rows;
}

RobServerPosting robServerPosting(QJsonObject tables, bool official)
{
    completeGlobals(tables);
    RobKontiranjeEngine::Options options;
    for (const QJsonValue& r : tables.value(QStringLiteral("SOURCES")).toArray())
        options.sources.insert(r.toObject().value(QStringLiteral("NAME")).toString(), r.toObject().value(QStringLiteral("SOURCE")).toString());
    PostingResult result;
    try {
        RobKontiranjeEngine run(tables, official, std::move(options));
        result = run.prepare();
    } catch (const ZuvError& e) {
        throw HttpError(409, QStringLiteral("Obračun kontiranja na serveru nije uspeo: ") + e.message());
    }
    if (!result.errors.isEmpty())
        throw HttpError(409, QStringLiteral("Obračun kontiranja na serveru ima grešaka: ") + result.errors.first());
    return {result.payload(), result.updatesPayload()};
}

void requireSamePostingLines(const QJsonArray& sent, const QJsonArray& own)
{
    const qsizetype common = std::min(sent.size(), own.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QJsonObject s = sent[i].toObject(), o = own[i].toObject();
        for (const Compared& c : kCompared) {
            if (sameField(s, o, c))
                continue;
            const QLatin1String key(c.field);
            refuseLines(QStringLiteral("%1: %2 %3, a server %4.")
                            .arg(lineName(o, i), QString::fromUtf8(c.name), shown(s.value(key), c.amount),
                                 shown(o.value(key), c.amount)));
        }
    }
    if (own.size() > common)
        refuseLines(QStringLiteral("nedostaje %1.").arg(lineName(own[common].toObject(), common)));
    if (sent.size() > common)
        refuseLines(QStringLiteral("%1 nije u obračunu servera.").arg(lineName(sent[common].toObject(), common)));
}

void requireSameDocumentUpdates(const QJsonArray& sent, const QJsonArray& own)
{
    QHash<QString, QString> given;
    for (const QJsonValue& v : sent)
        given.insert(documentKey(v.toObject()), textOf(v.toObject().value(QStringLiteral("POPDV_STAV"))).trimmed());
    const auto refuse = [](const QString& what) {
        throw HttpError(409, QStringLiteral("Izmene dokumenata se ne slažu sa obračunom servera: ") + what);
    };
    for (const QJsonValue& v : own) {
        const QString key = documentKey(v.toObject());
        const QString position = textOf(v.toObject().value(QStringLiteral("POPDV_STAV"))).trimmed();
        const auto it = given.constFind(key);
        if (it == given.constEnd())
            refuse(QStringLiteral("nedostaje POPDV pozicija %1 dokumenta %2.").arg(position, key));
        if (*it != position)
            refuse(QStringLiteral("dokument %1 ima POPDV poziciju %2, a server %3.").arg(key, it->isEmpty() ? QStringLiteral("(prazno)") : *it, position));
        given.erase(it);
    }
    if (!given.isEmpty()) {
        QStringList extra = given.keys();
        std::sort(extra.begin(), extra.end());
        refuse(QStringLiteral("dokument %1 nema izmenu u obračunu servera.").arg(extra.first()));
    }
}

} // namespace zuv::appserver
