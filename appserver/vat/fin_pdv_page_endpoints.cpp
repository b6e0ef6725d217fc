// The VAT page's server side: the period's ledger snapshot as a stream of JSON lines (every row
// with its fingerprint, the whole with a receipt only this server can make), the sealed
// calculations of the firm and year, the firm's VAT parameter file, and the approval that writes
// the calculation's changes into the one ledger fin_glk. The approval trusts nothing it is sent:
// the receipt is checked, the period's ledger is fingerprinted again (an edit since the snapshot
// refuses it all), each change must name a row of the snapshot with its current fingerprint and
// touch only the four VAT fields, amounts are exact decimal text, the archive must match its
// manifest and the DBF's own digest, its PDFs be PDFs and its prepared reports be of this
// calculation, and the calculation run here must give the same changes and the same table as the
// DBF sent. One transaction; the same id answers its first result.

#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"
#include "appserver/ledger/ledger.h"
#include "appserver/vat/fin_pdv_recalculation.h"
#include "appserver/vat/fin_pdv_sealed_files.h"
#include "appserver/vat/fin_pdv_sealed_prints.h"
#include "appserver/vat/fin_pdv_sealed_recap.h"
#include "appserver/vat/fin_pdv_support.h"
#include "platform/decimal/zuv_decimal.h"
#include "vat/engine/pdv_bundle.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

namespace zuv::appserver {

namespace {

using pdv::Period;

struct Column
{
    const char* name;
    const char* type;
    const char* sql;
};

// The ledger item as the VAT programs read it (GLK); keys trimmed as the workstation compares them.
const Column kGlk[] = {{"VNAL", "varchar(2)", "TRIM(g.vnal)"},
                       {"NALOG", "varchar(8)", "TRIM(g.nalog)"},
                       {"RBR", "int(11)", "g.rbr"},
                       {"KONTO", "varchar(10)", "TRIM(g.konto)"},
                       {"SUBANAL", "varchar(10)", "TRIM(g.subanal)"},
                       {"SIFPP", "varchar(10)", "g.sifpp"},
                       {"BRDOK", "varchar(30)", "g.brdok"},
                       {"DATUM", "date", "g.datum"},
                       {"DATVAL", "date", "g.datval"},
                       {"DUG", "decimal(15,2)", "g.dug"},
                       {"POT", "decimal(15,2)", "g.pot"},
                       {"POPDV_STAV", "varchar(10)", "g.popdv_stav"},
                       {"IOS_DUG", "decimal(15,2)", "'0'"},
                       {"OSN_POR", "decimal(15,2)", "g.osn_por"},
                       {"OSN_PORP", "decimal(15,2)", "g.osn_porp"},
                       {"SEF", "varchar(20)", "g.sef"},
                       {"SEF_BOX", "varchar(2)", "g.sef_box"},
                       {"NE_U_PDV", "tinyint(1)", "g.ne_u_pdv"},
                       {"OPIS", "varchar(60)", "g.opis"},
                       {"VD_ROB", "varchar(4)", "g.vd_rob"},
                       // The posting text whose marks steer the passes, the date of receipt and the unit.
                       {"VK", "varchar(128)", "g.vk"},
                       {"DATPRIJ", "date", "g.datprij"},
                       {"SIFOJ", "varchar(5)", "g.sifoj"}};

// The fields an approval may change, with their columns.
const QHash<QString, QString>& changeableFields()
{
    static const QHash<QString, QString> fields{{QStringLiteral("POPDV_STAV"), QStringLiteral("popdv_stav")},
                                                {QStringLiteral("OSN_POR"), QStringLiteral("osn_por")},
                                                {QStringLiteral("OSN_PORP"), QStringLiteral("osn_porp")},
                                                {QStringLiteral("SEF"), QStringLiteral("sef")}};
    return fields;
}

QString hexDigest(const unsigned char (&digest)[crypto_hash_sha256_BYTES])
{
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return QString::fromLatin1(hex, crypto_hash_sha256_BYTES * 2);
}

// libsodium's SHA-256: a month's rows are hashed one by one, at twice the speed of Qt's.
QString sha256(QByteArrayView bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long long>(bytes.size()));
    return hexDigest(digest);
}

QJsonValue typedValue(const char* type, const QString& value)
{
    const QByteArray t(type);
    if (t.startsWith("decimal"))
        return value.trimmed().isEmpty() ? QStringLiteral("0") : value.trimmed();
    if (t.startsWith("int"))
        return value.toLongLong();
    if (t.startsWith("tinyint")) {
        // A code list's mark as the firm's tables keep it ("D"/"N" for a partner in VAT among them).
        static const QStringList truths{QStringLiteral("1"), QStringLiteral("T"), QStringLiteral(".T."), QStringLiteral("TRUE"),
                                        QStringLiteral("D"), QStringLiteral("DA"), QStringLiteral("Y"), QString(QChar(1))};
        return truths.contains(value.trimmed().toUpper()) ? 1 : 0;
    }
    return value;
}

// A text as a JSON string exactly as Qt's compact JSON writes it: the quote, the backslash and the
// control characters escaped (the short forms where JSON has them), everything else as it is.
void appendJsonString(QString& out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    out.append(u'"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != u'"' && u != u'\\') {
            out.append(c);
            continue;
        }
        out.append(u'\\');
        switch (u) {
        case u'"': out.append(u'"'); break;
        case u'\\': out.append(u'\\'); break;
        case 0x08: out.append(u'b'); break;
        case 0x0c: out.append(u'f'); break;
        case 0x0a: out.append(u'n'); break;
        case 0x0d: out.append(u'r'); break;
        case 0x09: out.append(u't'); break;
        default:
            out.append(QLatin1String("u00"));
            out.append(QLatin1Char(hex[u >> 4]));
            out.append(QLatin1Char(hex[u & 0xf]));
        }
    }
    out.append(u'"');
}

// One value of a ledger row as `ledgerRowJson` writes it, from its text.
QString ledgerValueJson(const Column& c, const QString& value)
{
    QString out;
    const QByteArrayView type(c.type);
    if (type.startsWith("decimal")) {
        const QString trimmed = value.trimmed();
        appendJsonString(out, trimmed.isEmpty() ? QStringLiteral("0") : trimmed);
    } else if (type.startsWith("int")) {
        out.append(QString::number(value.toLongLong()));
    } else if (type.startsWith("tinyint")) {
        const QString v = value.trimmed().toUpper();
        out.append(v == u"1" || v == u"T" || v == u"TRUE" ? u'1' : u'0');
    } else {
        appendJsonString(out, value);
    }
    return out;
}

enum class ValueKind { Decimal, Integer, Flag, Text };

ValueKind valueKind(const Column& c)
{
    const QByteArrayView type(c.type);
    if (type.startsWith("decimal"))
        return ValueKind::Decimal;
    if (type.startsWith("int"))
        return ValueKind::Integer;
    if (type.startsWith("tinyint"))
        return ValueKind::Flag;
    return ValueKind::Text;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char b : bytes)
        if (uchar(b) >= 0x80)
            return false;
    return true;
}

// What QString::trimmed takes off an ASCII text: the space and the controls from tab to return.
QByteArrayView trimmedAscii(QByteArrayView bytes)
{
    const auto space = [](char b) { return b == ' ' || (b >= '\t' && b <= '\r'); };
    qsizetype from = 0;
    qsizetype to = bytes.size();
    while (from < to && space(bytes[from]))
        ++from;
    while (to > from && space(bytes[to - 1]))
        --to;
    return bytes.sliced(from, to - from);
}

// An ASCII text as appendJsonString writes it.
void appendJsonAscii(std::string& out, QByteArrayView text)
{
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar u = uchar(text[i]);
        if (u >= 0x20 && u != '"' && u != '\\')
            continue;
        out.append(text.data() + plain, size_t(i - plain));
        plain = i + 1;
        out.push_back('\\');
        switch (u) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 0x08: out.push_back('b'); break;
        case 0x0c: out.push_back('f'); break;
        case 0x0a: out.push_back('n'); break;
        case 0x0d: out.push_back('r'); break;
        case 0x09: out.push_back('t'); break;
        default:
            out.append("u00");
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 0xf]);
        }
    }
    out.append(text.data() + plain, size_t(text.size() - plain));
    out.push_back('"');
}

// One ledger row's compact JSON as the stream sends and fingerprints it: the members in the order
// of their names (as a JSON object keeps them), each value typed as `typedValue` types it. Written
// directly from the row's UTF-8 bytes: a month of a large firm has hundreds of thousands of rows.
// An ASCII value (nearly all) is written from its bytes; any other goes through its text, so that
// trimming and invalid bytes come out as they always did.
QByteArray ledgerRowJson(const std::vector<int>& order, const sql::Statement& row, std::string& out)
{
    // Each column's member name and kind, once.
    static const auto columns = [] {
        std::array<std::pair<std::string, ValueKind>, std::size(kGlk)> named;
        for (size_t i = 0; i < std::size(kGlk); ++i)
            named[i] = {'"' + std::string(kGlk[i].name) + "\":", valueKind(kGlk[i])};
        return named;
    }();
    out.clear();
    out.push_back('{');
    for (size_t k = 0; k < order.size(); ++k) {
        const Column& c = kGlk[order[k]];
        if (k > 0)
            out.push_back(',');
        out.append(columns[order[k]].first);
        const QByteArrayView value = row.utf8(order[k]);
        if (!isAscii(value)) {
            const QByteArray text = ledgerValueJson(c, QString::fromUtf8(value)).toUtf8();
            out.append(text.constData(), size_t(text.size()));
            continue;
        }
        switch (columns[order[k]].second) {
        case ValueKind::Decimal: {
            const QByteArrayView trimmed = trimmedAscii(value);
            appendJsonAscii(out, trimmed.isEmpty() ? QByteArrayView("0") : trimmed);
            break;
        }
        case ValueKind::Integer: {
            // Plain digits (the stored whole number) are copied without their leading zeros.
            const bool digits = !value.isEmpty() && value.size() <= 18
                                && std::all_of(value.begin(), value.end(), [](char b) { return b >= '0' && b <= '9'; });
            if (!digits) {
                const QByteArray text = ledgerValueJson(c, QString::fromLatin1(value)).toLatin1();
                out.append(text.constData(), size_t(text.size()));
                break;
            }
            qsizetype first = 0;
            while (first + 1 < value.size() && value[first] == '0')
                ++first;
            out.append(value.data() + first, size_t(value.size() - first));
            break;
        }
        case ValueKind::Flag: {
            const QByteArrayView v = trimmedAscii(value);
            out.push_back(v.compare("1", Qt::CaseInsensitive) == 0 || v.compare("T", Qt::CaseInsensitive) == 0
                                  || v.compare("TRUE", Qt::CaseInsensitive) == 0
                              ? '1'
                              : '0');
            break;
        }
        case ValueKind::Text:
            appendJsonAscii(out, value);
            break;
        }
    }
    out.push_back('}');
    return QByteArray(out.data(), qsizetype(out.size()));
}

struct PeriodLedger
{
    // Each row's compact JSON, as it is sent and fingerprinted.
    std::vector<QByteArray> ledger;
    QStringList fingerprints;
    QJsonArray headers;
    // "VNAL|NALOG|RBR" to the row's index, when asked for.
    QHash<QString, int> index;
};

QString rowKey(const QString& vnal, const QString& nalog, const QString& rbr)
{
    return vnal.trimmed() + u'\x1f' + nalog.trimmed() + u'\x1f' + rbr.trimmed();
}

// The lines of the period (by their own date or their order's), each with the SHA-256 of its
// compact JSON as sent, and the headers of their orders; the rows' index only for an approval.
PeriodLedger periodLedger(sql::Database& db, const Period& p, bool withIndex)
{
    QStringList select;
    for (const Column& c : kGlk)
        select.append(QString::fromLatin1(c.sql));
    PeriodLedger out;
    std::vector<int> order(std::size(kGlk));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [](int a, int b) { return std::strcmp(kGlk[a].name, kGlk[b].name) < 0; });
    // The orders of the period are found once, not once per line; the rows are read one by one.
    sql::Statement rows(db, QStringLiteral("SELECT %1 FROM fin_glk g WHERE substr(g.datum, 1, 10) BETWEEN ?1 AND ?2 OR TRIM(g.vnal) || char(31) || TRIM(g.nalog) IN "
                                           "(SELECT TRIM(n.vnal) || char(31) || TRIM(n.brnal) FROM f_nalog n WHERE substr(n.datum, 1, 10) BETWEEN ?1 AND ?2) "
                                           "ORDER BY TRIM(g.vnal), TRIM(g.nalog), g.rbr, g.id")
                                .arg(select.join(u',')));
    rows.bind(1, p.dateFrom());
    rows.bind(2, p.dateTo());
    std::string buffer;
    buffer.reserve(1024);
    while (rows.step()) {
        if (withIndex)
            out.index.insert(rowKey(rows.text(0), rows.text(1), rows.text(2)), int(out.ledger.size()));
        QByteArray text = ledgerRowJson(order, rows, buffer);
        out.fingerprints.append(sha256(text));
        out.ledger.push_back(std::move(text));
    }
    // An order's STATUS as its one-character field holds it: a blank for an order not yet official,
    // which the programs' "STATUS<>' '" leaves out.
    for (const QStringList& h : db.query(
             QStringLiteral("SELECT TRIM(n.vnal), TRIM(n.brnal), MIN(n.datum), MIN(n.opis), substr(MIN(n.status) || ' ', 1, 1) FROM f_nalog n WHERE EXISTS (SELECT 1 FROM fin_glk g "
                            "WHERE TRIM(n.vnal) = TRIM(g.vnal) AND TRIM(n.brnal) = TRIM(g.nalog) AND (substr(g.datum, 1, 10) BETWEEN ?1 AND ?2 "
                            "OR substr(n.datum, 1, 10) BETWEEN ?1 AND ?2)) GROUP BY TRIM(n.vnal), TRIM(n.brnal) ORDER BY 1, 2"),
             {p.dateFrom(), p.dateTo()}))
        out.headers.append(
            QJsonObject{{"VNAL", h.value(0)}, {"NALOG", h.value(1)}, {"DATUM", h.value(2)}, {"OPIS", h.value(3)}, {"STATUS", h.value(4)}});
    return out;
}

// The SHA-256 of "from\x1fto\x1f" and the rows' fingerprints joined by line ends, fed piece by
// piece rather than joined first.
QString snapshotFingerprint(const Period& p, const QStringList& rows)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    const auto feed = [&state](QByteArrayView bytes) {
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long long>(bytes.size()));
    };
    feed((p.dateFrom() + u'\x1f' + p.dateTo() + u'\x1f').toUtf8());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            feed("\n");
        feed(rows[i].toUtf8());
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return hexDigest(digest);
}

// The key of this server's receipts: made once from the secure source, kept in the central database.
QByteArray receiptKey(ServerState& server)
{
    sql::Database& central = server.central();
    central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_receipt_key(id INTEGER PRIMARY KEY CHECK(id = 1), k TEXT NOT NULL)"));
    QByteArray fresh(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(fresh.data()), fresh.size() / 4);
    central.execute(QStringLiteral("INSERT OR IGNORE INTO _zuv_pdv_receipt_key(id, k) VALUES(1, ?)"), {QString::fromLatin1(fresh.toHex())});
    return QByteArray::fromHex(central.scalar(QStringLiteral("SELECT k FROM _zuv_pdv_receipt_key WHERE id = 1")).toLatin1());
}

// Compared in time independent of where the texts differ.
bool sameText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= char16_t(a[i].unicode() ^ b[i].unicode());
    return diff == 0;
}

QString receipt(RequestContext& ctx, const Period& p, const QString& fingerprint)
{
    const QString text = QStringList{ctx.firmId, ctx.posGod, p.dateFrom(), p.dateTo(), ctx.operId.trimmed(), fingerprint}.join(u'\x1f');
    return QString::fromLatin1(QMessageAuthenticationCode::hash(text.toUtf8(), receiptKey(ctx.server), QCryptographicHash::Sha256).toHex());
}

QJsonArray dictionaryRows(sql::Database& db, const QString& table, const QList<Column>& columns, QJsonObject& schemas)
{
    QJsonObject schema;
    QStringList select;
    for (const Column& c : columns) {
        schema.insert(QString::fromLatin1(c.name), QJsonObject{{"Type", QString::fromLatin1(c.type)}});
        select.append(QString::fromLatin1(c.sql));
    }
    schemas.insert(table, schema);
    QJsonArray out;
    if (!db.tableExists(table.toLower()))
        return out;
    // A column an older firm's table lacks reads as empty rather than stopping the whole stream.
    const QStringList have = db.columns(table.toLower());
    static const QRegularExpression bare(QStringLiteral("^[a-z_0-9]+$"));
    for (QString& s : select)
        if (bare.match(s).hasMatch() && !have.contains(s))
            s = QStringLiteral("''");
    for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM %2").arg(select.join(u','), table.toLower()))) {
        QJsonObject row;
        for (qsizetype i = 0; i < columns.size(); ++i)
            row.insert(QString::fromLatin1(columns[i].name), typedValue(columns[i].type, r.value(i)));
        out.append(row);
    }
    return out;
}

QJsonObject firmGlobals(sql::Database& db)
{
    QJsonObject globals;
    if (!db.tableExists(QStringLiteral("fglobal")))
        return globals;
    const QStringList columns = db.columns(QStringLiteral("fglobal"));
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT * FROM fglobal WHERE id = '*'"));
    if (rows.isEmpty())
        return globals;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (!columns[i].startsWith(u'_'))
            globals.insert(columns[i].toUpper(), rows[0].value(i));
    return globals;
}

void writeLine(QFile& file, const QJsonObject& event)
{
    file.write(QJsonDocument(event).toJson(QJsonDocument::Compact));
    file.write("\n");
}

// The snapshot's closing data over the period's ledger: the code lists with their schemas, the
// firm's globals, the ledger's fingerprint and this server's receipt of it; each code list told to
// `onDictionary` once read.
QJsonObject snapshotData(RequestContext& ctx, sql::Database& db, const Period& period, const PeriodLedger& ledger,
                         const std::function<void(const QString& table)>& onDictionary)
{
    QJsonObject schemas;
    QJsonObject dictionaries;
    const auto dictionary = [&](const char* name, const QList<Column>& columns) {
        const QString table = QString::fromLatin1(name);
        dictionaries.insert(table, dictionaryRows(db, table, columns, schemas));
        if (onDictionary)
            onDictionary(table);
    };
    dictionary("S_TBR", {{"TIP", "varchar(1)", "tip"}, {"SIFRA", "varchar(4)", "sifra"}, {"SIFOJ", "varchar(5)", "sifoj"},
                         {"DATUM", "date", "datum"}, {"STOPA", "decimal(6,2)", "stopa"}, {"KONTO_U1", "varchar(8)", "konto_u1"},
                         {"KONTO_I1", "varchar(8)", "konto_i1"}, {"KONTO_U2", "varchar(8)", "konto_u2"},
                         {"KONTO_I2", "varchar(8)", "konto_i2"}, {"KONTO_U3", "varchar(8)", "konto_u3"},
                         {"KONTO_I3", "varchar(8)", "konto_i3"}});
    dictionary("S_SS", {{"TIP", "varchar(1)", "tip"}, {"SIFRA", "varchar(3)", "sifra"}, {"DATUM", "date", "datum"},
                        {"STOPA", "decimal(6,2)", "stopa"}});
    // Codes trimmed as the ledger's are: a partner found by the line's SUBANAL in the list of its
    // account's analytic group, or among the partners.
    dictionary("S_KP", {{"SIFRA", "varchar(8)", "TRIM(sifra)"}, {"AMG", "varchar(4)", "TRIM(amg)"}, {"NAZIV", "varchar(60)", "naziv"}});
    // A partner's name, address, place, tax number and VAT mark as the books print them.
    dictionary("S_PP", {{"SIFRA", "varchar(5)", "TRIM(sifra)"}, {"NAZIV", "varchar(60)", "naziv"}, {"ADRESA", "varchar(40)", "adresa"},
                        {"POSTA", "varchar(30)", "posta"}, {"PIB", "varchar(13)", "pib"}, {"PDV", "tinyint(1)", "pdv"}});
    dictionary("S_SUB", {{"TIP", "varchar(4)", "TRIM(tip)"}, {"SIFRA", "varchar(3)", "TRIM(sifra)"}, {"NAZIV", "varchar(60)", "naziv"},
                         {"ADRESA", "varchar(60)", "adresa"}, {"POSTA", "varchar(40)", "posta"}, {"PIB", "varchar(13)", "pib"},
                         {"PDV", "tinyint(1)", "pdv"}});
    const QJsonObject globals = firmGlobals(db);
    QJsonObject glkSchema;
    for (const Column& c : kGlk)
        glkSchema.insert(QString::fromLatin1(c.name), QJsonObject{{"Type", QString::fromLatin1(c.type)}});
    schemas.insert(QStringLiteral("GLK"), glkSchema);
    schemas.insert(QStringLiteral("F_NALOG"), QJsonObject{{"VNAL", QJsonObject{{"Type", "varchar(2)"}}},
                                                          {"NALOG", QJsonObject{{"Type", "varchar(8)"}}},
                                                          {"DATUM", QJsonObject{{"Type", "date"}}},
                                                          {"OPIS", QJsonObject{{"Type", "varchar(60)"}}},
                                                          {"STATUS", QJsonObject{{"Type", "varchar(1)"}}}});
    const QString fingerprint = snapshotFingerprint(period, ledger.fingerprints);
    return QJsonObject{
        {"ok", true},
        {"firm_id", ctx.firmId},
        {"pos_god", ctx.posGod},
        {"parameters", QJsonObject{{"date_from", period.dateFrom()}, {"date_to", period.dateTo()}, {"excluded_vnal", QJsonArray()}}},
        {"row_fingerprints", QJsonArray::fromStringList(ledger.fingerprints)},
        {"fingerprint", fingerprint},
        {"receipt", receipt(ctx, period, fingerprint)},
        {"schemas", schemas},
        {"dictionaries", dictionaries},
        {"globals", QJsonArray{globals}},
        {"legacy_variables", QJsonObject{{"G_FNAME", globals.value(QStringLiteral("GNAZIV"))},
                                         {"G_PIB", globals.value(QStringLiteral("GPIB"))},
                                         {"G_ADRESA", globals.value(QStringLiteral("GADRESA"))},
                                         {"G_POSTA", globals.value(QStringLiteral("GPOSTA"))}}},
        {"application_rights", ctx.access.apl},
    };
}

Reply snapshotStreamRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    const Period period = pdv::requestPeriod(ctx);
    sql::Database& db = ctx.firmDb();
    pdv::ensureLedgerColumns(db);

    // The lines go out one event at a time from a file, so that a large year never sits twice in memory.
    auto file = std::make_shared<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("zuv-pdv-stream-XXXXXX")));
    if (!file->open())
        throw HttpError(500, QStringLiteral("PDV prenos nije pripremljen."));
    writeLine(*file, {{"event", "progress"}, {"stage", "connecting"}});
    const PeriodLedger ledger = periodLedger(db, period, false);
    const QJsonObject data = snapshotData(ctx, db, period, ledger, [&](const QString& table) {
        writeLine(*file, {{"event", "progress"}, {"stage", "dictionary"}, {"table", table}, {"rows", 0}});
    });
    writeLine(*file, {{"event", "progress"}, {"stage", "parameters"}});
    constexpr qsizetype kChunk = 500;
    for (qsizetype at = 0; at < ledger.headers.size(); at += kChunk) {
        QJsonArray part;
        for (qsizetype i = at; i < std::min(at + kChunk, ledger.headers.size()); ++i)
            part.append(ledger.headers[i]);
        writeLine(*file, {{"event", "rows"}, {"table", "headers"}, {"rows", part}});
    }
    const qsizetype total = qsizetype(ledger.ledger.size());
    for (qsizetype at = 0; at < total; at += kChunk) {
        const qsizetype end = std::min(at + kChunk, total);
        writeLine(*file, {{"event", "progress"}, {"stage", "ledger"}, {"orders", ledger.headers.size()},
                          {"total_orders", ledger.headers.size()}, {"rows", end}});
        // The rows exactly as they were fingerprinted.
        file->write(R"({"event":"rows","table":"ledger","rows":[)");
        for (qsizetype i = at; i < end; ++i) {
            if (i > at)
                file->write(",");
            file->write(ledger.ledger[size_t(i)]);
        }
        file->write("]}\n");
    }
    writeLine(*file, {{"event", "complete"}, {"data", data}});
    file->flush();
    file->seek(0);
    return Reply::stream(file, "application/x-ndjson");
}

QJsonObject archiveRecord(const QStringList& r)
{
    // id, date_from, date_to, created_at, sealed_at, operator, operator_name, revision, status, supersedes, changes, dbf_sha256
    return {{"id", r.value(0)},
            {"parameters", QJsonObject{{"date_from", r.value(1)}, {"date_to", r.value(2)}}},
            {"created_at", r.value(3)},
            {"sealed_at", r.value(4)},
            {"operator", r.value(5)},
            {"operator_name", r.value(6)},
            {"revision", r.value(7).toLongLong()},
            {"status", r.value(8)},
            {"supersedes", r.value(9).isEmpty() ? QJsonValue() : QJsonValue(r.value(9))},
            {"changes", r.value(10).toLongLong()},
            {"dbf_sha256", r.value(11)}};
}

const char* const kRecordColumns =
    "id, date_from, date_to, created_at, sealed_at, operator, operator_name, revision, status, supersedes, changes, dbf_sha256";

bool canCorrect(const RequestContext& ctx)
{
    return !ctx.access.readonly;
}

Reply archivesRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    sql::Database& db = ctx.firmDb();
    pdv::ensureLedgerColumns(db);
    QJsonArray archives, pending;
    // Newest first: a correction is the period's matching calculation.
    for (const QStringList& r :
         db.query(QStringLiteral("SELECT %1 FROM _zuv_pdv_archives ORDER BY created_at DESC, rowid DESC").arg(QLatin1String(kRecordColumns))))
        (r.value(8) == u"approved" ? archives : pending).append(archiveRecord(r));
    return Reply::ok({{"archives", archives}, {"pending", pending}, {"can_correct", canCorrect(ctx)}});
}

// The firm's VAT parameter file PDV.INI, in the signed tree's SYS area: the firm's version
// (FIRMA_<firm>), else the user's (USER_<user>), else the shared file; the first present is the one
// a calculation uses. "save" writes the firm's or the user's version, "delete" removes it, both only
// against the revision the caller was shown (the effective file's scope and digest), never over the
// shared file, never in a read-only firm.
struct PdvConfigFile
{
    QString scope; // "firm", "user", "shared"
    QString name;  // under the asset root
};

QList<PdvConfigFile> pdvConfigFiles(RequestContext& ctx)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(ctx.firmId).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan ID firme."));
    if (!digits.match(ctx.userId).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan ID korisnika."));
    return {{QStringLiteral("firm"), QStringLiteral("SYS/FIRMA_") + ctx.firmId.rightJustified(5, u'0') + QStringLiteral("/PDV.INI")},
            {QStringLiteral("user"), QStringLiteral("SYS/USER_") + ctx.userId.rightJustified(5, u'0') + QStringLiteral("/PDV.INI")},
            {QStringLiteral("shared"), QStringLiteral("SYS/PDV.INI")}};
}

std::optional<QByteArray> readConfigFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// One parameter per line: a "NAME=value" line is named by its name, a ";" line is a note; every
// value is the line's whole text, written back as it is.
QJsonArray configFields(const QString& text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList lines = plain.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QJsonArray fields;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(u'=');
        QString label;
        if (line.trimmed().startsWith(u';'))
            label = QStringLiteral("Napomena");
        else if (eq > 0)
            label = line.left(eq).trimmed();
        else
            label = QStringLiteral("Red %1").arg(i + 1);
        fields.append(QJsonObject{{"label", label}, {"kind", "text"}, {"value", line}});
    }
    return fields;
}

QJsonObject configObject(RequestContext& ctx)
{
    const QString assets = QDir(ctx.server.config().dataDir).filePath(QStringLiteral("assets"));
    QJsonObject targets;
    std::optional<std::pair<PdvConfigFile, QByteArray>> effective;
    for (const PdvConfigFile& file : pdvConfigFiles(ctx)) {
        const std::optional<QByteArray> bytes = readConfigFile(QDir(assets).filePath(file.name));
        if (!bytes)
            continue;
        if (file.scope != u"shared")
            targets.insert(file.scope, QJsonObject{{"revision", file.scope + u':' + sha256(*bytes)}});
        if (!effective)
            effective = std::make_pair(file, *bytes);
    }
    const PdvConfigFile shown = effective ? effective->first : PdvConfigFile{QStringLiteral("shared"), QStringLiteral("SYS/PDV.INI")};
    const QByteArray bytes = effective ? effective->second : QByteArray();
    const QString text = QString::fromUtf8(bytes);
    return QJsonObject{{"scope", shown.scope},
                      {"file", shown.name},
                      {"text", text},
                      {"source_sha256", sha256(bytes)},
                      {"fields", configFields(text)},
                      {"readonly", ctx.access.readonly},
                      {"revision", shown.scope + u':' + sha256(bytes)},
                      {"targets", targets}};
}

Reply configReply(RequestContext& ctx)
{
    return Reply::ok(configObject(ctx));
}

Reply configRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    const QString action = ctx.bodyString(QStringLiteral("action"));
    if (action == u"read")
        return configReply(ctx);
    if (action != u"save" && action != u"delete")
        throw HttpError(400, QStringLiteral("Nepoznata PDV akcija konfiguracije."));
    ctx.requireWritable();
    const QString scope = ctx.bodyString(QStringLiteral("scope"));
    if (scope != u"firm" && scope != u"user")
        throw HttpError(400, QStringLiteral("PDV.INI se čuva samo kao FIRMA ili USER verzija."));
    // The caller must have been shown the file as it is now.
    if (ctx.body().value(QStringLiteral("revision")) != configObject(ctx).value(QStringLiteral("revision")))
        throw HttpError(409, QStringLiteral("PDV.INI je u međuvremenu promenjen. Ponovo učitajte parametre."));
    const QString assets = QDir(ctx.server.config().dataDir).filePath(QStringLiteral("assets"));
    QString name;
    for (const PdvConfigFile& file : pdvConfigFiles(ctx))
        if (file.scope == scope)
            name = file.name;
    const QString path = QDir(assets).filePath(name);
    if (action == u"delete") {
        if (!ctx.bodyBool(QStringLiteral("confirmed")))
            throw HttpError(400, QStringLiteral("Brisanje PDV.INI nije potvrđeno."));
        if (QFile::exists(path) && !QFile::remove(path))
            throw HttpError(500, QStringLiteral("PDV.INI nije obrisan."));
        return configReply(ctx);
    }
    const QJsonValue text = ctx.body().value(QStringLiteral("text"));
    if (!text.isString())
        throw HttpError(400, QStringLiteral("Nedostaje sadržaj PDV.INI."));
    const QByteArray bytes = text.toString().toUtf8();
    if (bytes.size() > 256 * 1024)
        throw HttpError(413, QStringLiteral("PDV.INI je prevelik."));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw HttpError(500, QStringLiteral("PDV.INI nije sačuvan."));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw HttpError(500, QStringLiteral("PDV.INI nije sačuvan."));
    return configReply(ctx);
}

QString archiveId(RequestContext& ctx)
{
    const QString id = ctx.bodyString(QStringLiteral("archive_id"));
    if (!QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan ID odobrenja PDV obračuna."));
    return id;
}

std::optional<QStringList> storedArchive(sql::Database& db, const QString& id)
{
    const QList<QStringList> rows =
        db.query(QStringLiteral("SELECT %1 FROM _zuv_pdv_archives WHERE id = ?").arg(QLatin1String(kRecordColumns)), {id});
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0];
}

// The answer of an approval already stored under this id: its first result, or 409 while it is
// not finished.
std::optional<Reply> repeatedApproval(sql::Database& db, const QString& id)
{
    const std::optional<QStringList> stored = storedArchive(db, id);
    if (!stored)
        return std::nullopt;
    if (stored->value(8) != u"approved")
        throw HttpError(409, QStringLiteral("Odobrenje sa ovim ID-om nije dovršeno. Proverite status."));
    return Reply::ok({{"archive", archiveRecord(*stored)}, {"repeated", true}});
}

// A fault a test set for a step of the approval (only with --test-faults).
std::optional<Reply> faultAt(RequestContext& ctx, const char* step)
{
    const std::optional<Fault> fault = ctx.server.takeFault(QStringLiteral("POST"), QStringLiteral("/fin/pdv/approve#") + QLatin1String(step));
    if (!fault)
        return std::nullopt;
    return Reply::raw(fault->status, fault->body, fault->contentType);
}

Reply approveRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    ctx.requireWritable();
    if (!ctx.bodyBool(QStringLiteral("confirmed")))
        throw HttpError(400, QStringLiteral("Odobrenje PDV obračuna nije potvrđeno."));
    const QString id = archiveId(ctx);
    sql::Database& db = ctx.firmDb();
    pdv::ensureLedgerColumns(db);
    // The same id answers its first result and writes nothing again.
    if (std::optional<Reply> first = repeatedApproval(db, id))
        return *first;
    const Period period = pdv::requestPeriod(ctx);
    const QString fingerprint = ctx.bodyString(QStringLiteral("fingerprint"));
    const QString sentReceipt = ctx.bodyString(QStringLiteral("receipt"));
    const QString expected = receipt(ctx, period, fingerprint);
    if (!sameText(sentReceipt, expected))
        throw HttpError(403, QStringLiteral("PDV obračun nije napravljen nad podacima ovog servera. Ponovite obračun."));

    const QJsonArray changes = ctx.bodyArray(QStringLiteral("changes"));
    const QByteArray dbf = QByteArray::fromBase64(ctx.bodyString(QStringLiteral("dbf")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (dbf.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje DBF obračuna."));
    if (const std::optional<QString> problem = pdv::dbfProblem(dbf))
        throw HttpError(409, *problem);
    const QString dbfSha = sha256(dbf);
    const QByteArray bundle =
        QByteArray::fromBase64(ctx.bodyString(QStringLiteral("report_bundle")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    PdvBundleEntries entries;
    QString bundlePib;
    try {
        PdvBundle read = pdvReadBundle(bundle, qint64(256) * 1024 * 1024);
        if (!pdvBundleBelongsTo(read.manifest, {ctx.firmId, QString(), period.dateFrom(), period.dateTo(), dbfSha}))
            throw HttpError(400, QStringLiteral("Arhiva obračuna ne odgovara manifestu."));
        entries = std::move(read.entries);
        bundlePib = read.manifest.value(QStringLiteral("pib")).toString();
    } catch (const std::runtime_error& e) {
        throw HttpError(400, QString::fromUtf8(e.what()));
    }
    // The archive is sealed in the firm's name: its tax number is the register's, never the one
    // the workstation wrote.
    const QString firmPib = pdv::firmPib(ctx);
    if (bundlePib != firmPib)
        throw HttpError(400, QStringLiteral("Polje pib manifesta arhive obračuna (\"%1\") nije PIB firme (%2).")
                                 .arg(bundlePib, firmPib.isEmpty() ? QStringLiteral("firma nema PIB") : firmPib));
    const bool hasRecap = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.first == u"pripremljeni/Rekapitulacija.pdf"; });
    if (!hasRecap)
        throw HttpError(400, QStringLiteral("Pre zaključavanja pripremite REKAPITULACIJU ovog obračuna. Arhiviranje je ne obračunava ponovo."));
    const auto dbfEntry = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == u"obracun.dbf"; });
    if (dbfEntry == entries.end() || dbfEntry->second != dbf)
        throw HttpError(400, QStringLiteral("Arhiva obračuna ne odgovara manifestu."));
    if (const std::optional<QString> problem = pdv::archiveProblem(entries, dbfSha))
        throw HttpError(409, *problem);

    // What the server's own recapitulation reads besides the calculation, gathered before the
    // approval's transaction: the firm's SEF records are kept (seeded) on their first read.
    const QJsonObject recapChoices = pdv::recapChoices(entries);
    const bool sefPeriod = period.from.day() == 1
                           && (period.to == period.from.addMonths(1).addDays(-1)
                               || ((period.from.month() - 1) % 3 == 0 && period.to == period.from.addMonths(3).addDays(-1)));
    const pdv::RecapSetup recapSetup{QDir(ctx.server.config().dataDir).filePath(QStringLiteral("assets")),
                                     ctx.firmId,
                                     ctx.userId,
                                     period.from,
                                     period.to,
                                     pdv::reportContext(ctx, period),
                                     sefPeriod ? std::optional<QJsonObject>(pdv::inputInvoices(ctx, period)) : std::nullopt,
                                     pdv::chosenReturn(ctx, period, recapChoices)};

    const QString supersedes = ctx.bodyString(QStringLiteral("supersedes"));
    sql::Transaction tx(db);
    // Asked again under the write lock: the same approval sent twice at once is sealed by the one
    // that came first, and the other answers with its result.
    if (std::optional<Reply> first = repeatedApproval(db, id))
        return *first;
    // A sealed period is replaced only by a correction of its newest seal, where corrections are allowed.
    const QString sealed = db.scalar(QStringLiteral("SELECT id FROM _zuv_pdv_archives WHERE status = 'approved' AND date_from = ? "
                                                    "AND date_to = ? ORDER BY created_at DESC, rowid DESC LIMIT 1"),
                                     {period.dateFrom(), period.dateTo()});
    if (!sealed.isEmpty() && (supersedes != sealed || !canCorrect(ctx)))
        throw HttpError(409, QStringLiteral("Za izabrani period već postoji odobren obračun PDV-a."));
    if (sealed.isEmpty() && !supersedes.isEmpty())
        throw HttpError(409, QStringLiteral("Obračun koji se ispravlja nije poslednji odobreni obračun perioda."));

    // The ledger as it is now: any edit since the snapshot refuses the whole approval.
    const PeriodLedger now = periodLedger(db, period, true);
    if (snapshotFingerprint(period, now.fingerprints) != fingerprint)
        throw HttpError(409, QStringLiteral("GLK stavke perioda su izmenjene posle preuzimanja. Ponovite obračun."));
    struct Update
    {
        QString vnal, nalog;
        qint64 rbr;
        QList<std::pair<QString, QString>> values;
    };
    std::vector<Update> updates;
    QSet<QString> seen;
    for (const QJsonValue& v : changes) {
        const QJsonObject c = v.toObject();
        const QJsonValue rbrValue = c.value(QStringLiteral("RBR"));
        if (!c.value(QStringLiteral("VNAL")).isString() || !c.value(QStringLiteral("NALOG")).isString() || !rbrValue.isDouble()
            || rbrValue.toDouble() != double(rbrValue.toInteger()))
            throw HttpError(400, QStringLiteral("Neispravna izmena GLK stavke."));
        const QString vnal = c.value(QStringLiteral("VNAL")).toString();
        const QString nalog = c.value(QStringLiteral("NALOG")).toString();
        const QString key = rowKey(vnal, nalog, QString::number(rbrValue.toInteger()));
        const auto at = now.index.constFind(key);
        if (at == now.index.constEnd() || seen.contains(key))
            throw HttpError(400, QStringLiteral("Izmena ne pripada preuzetim GLK stavkama: ") + vnal + u'/' + nalog + u'/'
                                     + QString::number(rbrValue.toInteger()));
        seen.insert(key);
        if (c.value(QStringLiteral("fingerprint")).toString() != now.fingerprints[*at])
            throw HttpError(409, QStringLiteral("GLK stavka je izmenjena posle preuzimanja: ") + vnal + u'/' + nalog + u'/'
                                     + QString::number(rbrValue.toInteger()));
        Update u{vnal, nalog, rbrValue.toInteger(), {}};
        const QJsonObject values = c.value(QStringLiteral("values")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const auto column = changeableFields().constFind(it.key());
            if (column == changeableFields().constEnd())
                throw HttpError(400, QStringLiteral("PDV obračun ne menja polje ") + it.key() + u'.');
            if (!it.value().isString())
                throw HttpError(400, QStringLiteral("Neispravna vrednost polja ") + it.key() + u'.');
            QString text = it.value().toString();
            if (it.key().startsWith(u"OSN_")) {
                // Plain decimal text only: no exponent, no blanks inside, at most the ledger's two places.
                static const QRegularExpression plain(QStringLiteral("^-?[0-9]{1,13}(\\.[0-9]{1,2})?$"));
                try {
                    if (!plain.match(text.trimmed()).hasMatch())
                        throw std::invalid_argument("amount");
                    text = ZuvDecimal::parse(text.trimmed()).toFixed(2);
                } catch (const std::exception&) {
                    throw HttpError(400, QStringLiteral("Neispravan iznos polja ") + it.key() + QStringLiteral(": ") + text);
                }
            } else if (text.size() > 20) {
                throw HttpError(400, QStringLiteral("Predugačka vrednost polja ") + it.key() + u'.');
            }
            u.values.append({*column, text});
        }
        if (u.values.isEmpty())
            throw HttpError(400, QStringLiteral("Izmena GLK stavke ne menja nijedno polje."));
        updates.push_back(std::move(u));
    }

    // The firm's calculation run again here over the ledger just fingerprinted: what is written
    // and sealed is the server's own result, never only the workstation's word.
    QByteArray sealedBundle;
    {
        const QJsonObject config = configObject(ctx);
        pdv::Recalculation run{snapshotData(ctx, db, period, now, {}),
                               now.headers,
                               now.ledger,
                               now.fingerprints,
                               QDir(ctx.server.config().dataDir).filePath(QStringLiteral("assets")),
                               ctx.firmId,
                               ctx.userId,
                               ctx.posGod,
                               config.value(QStringLiteral("file")).toString(),
                               config.value(QStringLiteral("text")).toString(),
                               ctx.bodyObject(QStringLiteral("options")),
                               ctx.bodyArray(QStringLiteral("answers"))};
        const pdv::Recalculated made = pdv::recalculate(run);
        if (const std::optional<QString> difference = pdv::changesDifference(made.changes, changes))
            throw HttpError(409, QStringLiteral("Server je ponovio PDV obračun i dobio drugačiji rezultat. Prva razlika: ") + *difference);
        // The DBF sealed is the server's table: the sent one only where every record is the same.
        if (const std::optional<QString> difference = pdv::dbfDifference(made.dbf, dbf))
            throw HttpError(409, *difference);
        // The recapitulation sealed beside the table shows the table's figures, read back here,
        // and reads line for line as the firm's REKAPITULACIJA run here with what the
        // workstation's run took; the server's print is the one sealed.
        const auto recap = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == u"pripremljeni/Rekapitulacija.pdf"; });
        if (const std::optional<QString> problem = pdv::recapProblem(recap->first, recap->second, made.dbf))
            throw HttpError(409, *problem);
        const QByteArray ownRecap = pdv::serverRecapitulation(recapSetup, made.result, recapChoices);
        if (const std::optional<QString> difference = pdv::recapLineDifference(ownRecap, recap->second))
            throw HttpError(409, *difference);
        entries = pdv::withServerRecapitulation(entries, ownRecap);
        // The books' and forms' prints sealed are the server's own, printed from this very run.
        const pdv::SealedPrints prints({run.assets, ctx.firmId, ctx.userId, period.from,
                                        period.to,
                                        run.data.value(QStringLiteral("legacy_variables")).toObject()},
                                       made.result);
        const PdvBundleEntries sealedEntries = prints.sealed(entries);
        try {
            sealedBundle = pdvWriteBundle(sealedEntries, {ctx.firmId, firmPib, period.dateFrom(), period.dateTo(), dbfSha});
        } catch (const std::runtime_error& e) {
            throw HttpError(400, QString::fromUtf8(e.what()));
        }
    }

    for (const Update& u : updates)
        for (const auto& [column, value] : u.values)
            // The column comes from the fixed list above, never from the request.
            db.execute(QStringLiteral("UPDATE fin_glk SET %1 = ? WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND rbr = ?").arg(column),
                       {value, u.vnal.trimmed(), u.nalog.trimmed(), u.rbr});
    const qint64 revision =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM _zuv_pdv_archives WHERE date_from = ? AND date_to = ?"), {period.dateFrom(), period.dateTo()})
            .toLongLong()
        + 1;
    const QString now8601 = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QString operatorName = ctx.server.central().scalar(QStringLiteral("SELECT fullname FROM operators WHERE user_id = ? AND oper_id = ?"),
                                                             {ctx.userId, ctx.operId});
    db.execute(QStringLiteral("INSERT INTO _zuv_pdv_archives(id, date_from, date_to, created_at, sealed_at, operator, operator_name, revision, "
                              "status, supersedes, changes, dbf, dbf_sha256, bundle, companions, source_hashes, fingerprint) "
                              "VALUES(?,?,?,?,?,?,?,?,'committing',?,?,?,?,?,?,?,?)"),
               {id, period.dateFrom(), period.dateTo(), now8601, QString(), ctx.operId.trimmed(), operatorName, revision, supersedes,
                qint64(updates.size()), QString::fromLatin1(dbf.toBase64()), dbfSha, QString::fromLatin1(sealedBundle.toBase64()),
                QString::fromUtf8(QJsonDocument(ctx.bodyObject(QStringLiteral("companions"))).toJson(QJsonDocument::Compact)),
                QString::fromUtf8(QJsonDocument(ctx.bodyObject(QStringLiteral("source_hashes"))).toJson(QJsonDocument::Compact)), fingerprint});
    // A test may leave the approval in its last step: the ledger written, the seal not yet published.
    if (std::optional<Reply> fault = faultAt(ctx, "committing")) {
        tx.commit();
        return *fault;
    }
    db.execute(QStringLiteral("UPDATE _zuv_pdv_archives SET status = 'approved', sealed_at = ? WHERE id = ?"), {now8601, id});
    tx.commit();
    // A test may drop the answer of an approval that was written.
    if (std::optional<Reply> fault = faultAt(ctx, "reply"))
        return *fault;
    return Reply::ok({{"archive", archiveRecord(*storedArchive(db, id))}});
}

Reply statusRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    const QString id = archiveId(ctx);
    sql::Database& db = ctx.firmDb();
    pdv::ensureLedgerColumns(db);
    const std::optional<QStringList> stored = storedArchive(db, id);
    if (!stored)
        return Reply::ok({{"status", "absent"}});
    return Reply::ok({{"status", stored->value(8)}, {"archive", archiveRecord(*stored)}});
}

// Publishes an approval left in its last step; its ledger changes were written with it and are
// not written again.
Reply recoverRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    ctx.requireWritable();
    if (!ctx.bodyBool(QStringLiteral("confirmed")))
        throw HttpError(400, QStringLiteral("Dovršavanje odobrenja nije potvrđeno."));
    const QString id = archiveId(ctx);
    sql::Database& db = ctx.firmDb();
    pdv::ensureLedgerColumns(db);
    sql::Transaction tx(db);
    const std::optional<QStringList> stored = storedArchive(db, id);
    if (!stored)
        throw HttpError(404, QStringLiteral("Odobrenje sa ovim ID-om ne postoji."));
    if (stored->value(8) == u"committing")
        db.execute(QStringLiteral("UPDATE _zuv_pdv_archives SET status = 'approved', sealed_at = ? WHERE id = ?"),
                   {QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), id});
    tx.commit();
    return Reply::ok({{"status", "approved"}, {"archive", archiveRecord(*storedArchive(db, id))}});
}

Reply downloadRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    const QString id = ctx.bodyString(QStringLiteral("archive_id"));
    sql::Database& db = ctx.firmDb();
    pdv::ensureLedgerColumns(db);
    const QList<QStringList> rows =
        db.query(QStringLiteral("SELECT %1, dbf, bundle, companions FROM _zuv_pdv_archives WHERE id = ? AND status = 'approved'")
                     .arg(QLatin1String(kRecordColumns)),
                 {id});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Odobreni PDV obračun nije pronađen."));
    const QStringList& r = rows[0];
    return Reply::ok({{"archive", archiveRecord(r)},
                      {"dbf", r.value(12)},
                      {"report_bundle", r.value(13)},
                      {"companions", QJsonDocument::fromJson(r.value(14).toUtf8()).object()}});
}

} // namespace

ZUV_SERVER_ROUTES(fin_pdv_page)
{
    routes.post(QStringLiteral("/fin/pdv/snapshot-stream"), Access::Firm, snapshotStreamRoute, {Lane::Long});
    routes.post(QStringLiteral("/fin/pdv/archives"), Access::Firm, archivesRoute);
    routes.post(QStringLiteral("/fin/pdv/config"), Access::Firm, configRoute);
    routes.post(QStringLiteral("/fin/pdv/approve"), Access::Firm, approveRoute,
                // the DBF and the report archive of the period; a change per ledger line at most
                RouteOptions{Lane::Long, mebibytes(64), 200'000});
    routes.post(QStringLiteral("/fin/pdv/status"), Access::Firm, statusRoute);
    routes.post(QStringLiteral("/fin/pdv/recover"), Access::Firm, recoverRoute);
    routes.post(QStringLiteral("/fin/pdv/download"), Access::Firm, downloadRoute);
}

namespace pdv {

// The VAT fields the ledger lacked in older firm years join it; lines are kept. The first requests
// of such a year come at once, each on its own connection: the upgrade then runs under the
// database's write lock and reads the structure again once it holds it, so one request adds the
// columns and the others find them. A year already upgraded takes no lock.
void ensureLedgerColumns(sql::Database& db)
{
    static const char* const kVatColumns[] = {"osn_por", "osn_porp", "ne_u_pdv", "popdv_stav", "sef", "sef_box"};
    const auto complete = [&db] {
        const QStringList have = db.columns(QStringLiteral("fin_glk"));
        // The ledger's own later columns too: its upgrade adds them by the same read and write.
        QStringList wanted = ledgerDetailColumns();
        wanted.append(QStringLiteral("izvor"));
        for (const char* column : kVatColumns)
            wanted.append(QLatin1String(column));
        return std::all_of(wanted.begin(), wanted.end(), [&](const QString& c) { return have.contains(c); })
               && db.tableExists(QStringLiteral("_zuv_pdv_archives")) && !db.tableExists(QStringLiteral("ap_order_rows"));
    };
    std::optional<sql::Transaction> upgrade;
    // Inside a caller's transaction that transaction holds the lock already.
    if (!complete() && sqlite3_get_autocommit(db.handle()))
        upgrade.emplace(db);
    ensureLedgerTables(db);
    const QStringList have = db.columns(QStringLiteral("fin_glk"));
    for (const char* column : kVatColumns)
        if (!have.contains(QLatin1String(column)))
            db.execute(QStringLiteral("ALTER TABLE fin_glk ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(QLatin1String(column)));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_archives(id TEXT PRIMARY KEY, date_from TEXT NOT NULL, "
                              "date_to TEXT NOT NULL, created_at TEXT NOT NULL, sealed_at TEXT NOT NULL DEFAULT '', "
                              "operator TEXT NOT NULL, operator_name TEXT NOT NULL DEFAULT '', revision INTEGER NOT NULL, "
                              "status TEXT NOT NULL, supersedes TEXT NOT NULL DEFAULT '', changes INTEGER NOT NULL, "
                              "dbf TEXT NOT NULL, dbf_sha256 TEXT NOT NULL, bundle TEXT NOT NULL, companions TEXT NOT NULL, "
                              "source_hashes TEXT NOT NULL, fingerprint TEXT NOT NULL)"));
    if (upgrade)
        upgrade->commit();
}

} // namespace pdv

} // namespace zuv::appserver
