// Received fiscal receipts of a firm and year: each stored with its shared e-invoice register row
// (eserv F, box I) and its file; listed whole for the duplicate check and the workstations' copy;
// deleted while not posted. Also the verification of a receipt's link with the parser of the
// verification page, whose answers carry this server's signature so that a save can tell
// verified data from data a client made up.

#include "platform/sql/sifarnik_schema.h"
#include "fiscal/buyer_identity/fiscal_buyer_identity.h"
#include "appserver/erac/erac_register.h"
#include "appserver/fiscal/fisk_receipts.h"
#include "appserver/fiscal/fisk_verification_page.h"
#include "appserver/http/request_context.h"
#include "app/server/http_client.h"
#include "legacy/interpreter/zuv_number.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

#include <optional>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// The columns a workstation keeps of a receipt, in their order; the server adds the file.
const QStringList kColumns{"auto",  "user_id", "oper_id", "firm_id", "id",    "pib",  "jbkjs",   "pfr",     "url",
                           "fpib",  "fnaziv",  "brojac",  "tip",     "iznos", "vreme", "datum", "dt_last", "raw_json"};

} // namespace

void zuv::appserver::ensureFiscalReceiptTable(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS fisk(auto INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL DEFAULT '', "
        "oper_id TEXT NOT NULL DEFAULT '', firm_id TEXT NOT NULL, id TEXT NOT NULL DEFAULT '', pib TEXT NOT NULL DEFAULT '', "
        "jbkjs TEXT NOT NULL DEFAULT '', pfr TEXT NOT NULL, url TEXT NOT NULL DEFAULT '', fpib TEXT NOT NULL DEFAULT '', "
        "fnaziv TEXT NOT NULL DEFAULT '', brojac TEXT NOT NULL DEFAULT '', tip TEXT NOT NULL DEFAULT '', "
        "iznos TEXT NOT NULL DEFAULT '', vreme TEXT NOT NULL DEFAULT '', datum TEXT NOT NULL DEFAULT '', "
        "dt_last TEXT NOT NULL DEFAULT '', raw_json TEXT NOT NULL DEFAULT '{}', file_type TEXT NOT NULL DEFAULT '', "
        "file_content TEXT NOT NULL DEFAULT '', _rev INTEGER NOT NULL DEFAULT 0, UNIQUE(firm_id, pfr))"));
    ensureEracTables(db);
}

namespace {

void requireFiscalApp(const RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'x'))
        throw HttpError(403, QStringLiteral("Nemate pravo na fiskalne račune ove firme."));
}

QString checkedPfr(const QString& pfr)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    const QString p = pfr.trimmed();
    if (p.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje broj fiskalnog računa (pfr)."));
    if (!pattern.match(p).hasMatch())
        throw HttpError(400, QStringLiteral("Broj fiskalnog računa nije ispravan."));
    return p;
}

// The three parts of a full PFR: the register row's id_parent is the first two, its id the third.
QStringList pfrParts(const QString& pfr)
{
    const QStringList parts = pfr.split(u'-');
    if (parts.size() != 3 || parts.contains(QString()))
        throw HttpError(400, QStringLiteral("Neispravan puni PFR: ") + pfr);
    return parts;
}

QString text(const QJsonObject& o, const char* key)
{
    return sifarnik::jsonText(o.value(QLatin1StringView(key))).trimmed();
}

QString firstText(const QJsonObject& o, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const QString t = text(o, key); !t.isEmpty())
            return t;
    return {};
}

QString digitsOnly(QString t)
{
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    return t.remove(nonDigits);
}

// The buyer on the receipt: its identity, with the PIB of `buyer_pib` when given, digits only.
FiscalBuyerIdentity buyerOf(const QJsonObject& data)
{
    FiscalBuyerIdentity b = FiscalBuyerIdentity::fromText(text(data, "id_kupca"));
    if (const QString given = text(data, "buyer_pib"); !given.isEmpty())
        b.pib = given;
    b.pib = digitsOnly(b.pib);
    return b;
}

// ---- the receipt's XML, made from its journal
//
// The verification page gives the journal as the cash register printed it: the items (a name with
// the tax label in brackets, then price, quantity and total, on the name's line or the next) and
// the tax recapitulation (label, name, rate in percent, tax). The receipt is kept as the XML a
// posting reads, made from them; a journal without items, labels or recapitulation gives none.

// A journal amount, "5.440,00" or "2350.00"; none for anything else.
std::optional<ZuvNumber> journalAmount(QString t)
{
    t = t.trimmed();
    if (t.endsWith(u'%'))
        t.chop(1);
    if (t.contains(u',')) {
        t.remove(u'.');
        t.replace(u',', u'.');
    }
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,15}(\\.[0-9]{1,6})?$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    return ZuvNumber::parse(t);
}

QString xmlText(const QString& t)
{
    return t.toHtmlEscaped();
}

std::optional<QString> receiptXmlFromJournal(const QString& firmId, const QJsonObject& data)
{
    struct Item
    {
        QString name;
        QString label;
        ZuvNumber quantity;
        ZuvNumber total;
    };
    static const QRegularExpression rule(QStringLiteral("^[-=]{10,}$"));
    static const QRegularExpression itemsHeading(QStringLiteral("^(Артикли|Artikli)$"));
    static const QRegularExpression columns(QStringLiteral("^(Назив|Naziv)\\s"));
    static const QRegularExpression amounts(QStringLiteral("^(.*?)\\s*(-?[0-9.,]+)\\s+(-?[0-9.,]+)\\s+(-?[0-9.,]+)$"));
    static const QRegularExpression labelled(QStringLiteral("^(.*?)\\s*\\(([^()]+)\\)$"));
    static const QRegularExpression taxHeading(QStringLiteral("^(Ознака|Oznaka)\\s"));
    static const QRegularExpression taxLine(QStringLiteral("^(\\S+)\\s+(.+?)\\s+(-?[0-9.,]+%)\\s+(-?[0-9.,]+)$"));
    // The page's text as written there: its few entities read back.
    QString journal = text(data, "journal");
    for (const auto& [entity, character] : {std::pair{"&lt;", u'<'}, std::pair{"&gt;", u'>'}, std::pair{"&quot;", u'"'},
                                            std::pair{"&#39;", u'\''}, std::pair{"&amp;", u'&'}})
        journal.replace(QLatin1StringView(entity), QChar(character));
    QStringList lines;
    for (const QString& line : journal.split(u'\n'))
        lines.append(line.trimmed());
    // The first line from `from` on that the pattern finds something in, or -1.
    const auto lineOf = [&lines](const QRegularExpression& pattern, qsizetype from) -> qsizetype {
        for (qsizetype i = from; i < lines.size(); ++i)
            if (pattern.match(lines[i]).hasMatch())
                return i;
        return -1;
    };
    std::vector<Item> items;
    QMap<QString, std::pair<ZuvNumber, ZuvNumber>> taxes; // label -> rate, tax
    qsizetype at = lineOf(itemsHeading, 0);
    if (at < 0)
        return std::nullopt;
    for (++at; at < lines.size() && (rule.match(lines[at]).hasMatch() || columns.match(lines[at]).hasMatch()); ++at) {
    }
    QString pending;
    for (; at < lines.size() && !rule.match(lines[at]).hasMatch(); ++at) {
        const QRegularExpressionMatch m = amounts.match(lines[at]);
        if (!m.hasMatch()) {
            pending = (pending + u' ' + lines[at]).trimmed();
            continue;
        }
        const QString name = (pending + u' ' + m.captured(1)).trimmed();
        pending.clear();
        const QRegularExpressionMatch named = labelled.match(name);
        const std::optional<ZuvNumber> quantity = journalAmount(m.captured(3));
        const std::optional<ZuvNumber> total = journalAmount(m.captured(4));
        if (!named.hasMatch() || !quantity || !total)
            return std::nullopt;
        items.push_back({named.captured(1), named.captured(2).trimmed(), *quantity, *total});
    }
    if (items.empty() || !pending.isEmpty())
        return std::nullopt;
    at = lineOf(taxHeading, at);
    if (at < 0)
        return std::nullopt;
    for (++at; at < lines.size() && !rule.match(lines[at]).hasMatch(); ++at) {
        const QRegularExpressionMatch m = taxLine.match(lines[at]);
        const std::optional<ZuvNumber> rate = m.hasMatch() ? journalAmount(m.captured(3)) : std::nullopt;
        const std::optional<ZuvNumber> tax = m.hasMatch() ? journalAmount(m.captured(4)) : std::nullopt;
        if (!rate || !tax || taxes.contains(m.captured(1)))
            return std::nullopt;
        taxes.insert(m.captured(1), {*rate, *tax});
    }
    const FiscalBuyerIdentity buyer = buyerOf(data);
    const QString pfr = firstText(data, {"pfr", "broj_racuna"});
    const QString fpib = digitsOnly(firstText(data, {"fpib", "seller_pib", "pib_prodavca"}));
    const QString total = firstText(data, {"za_uplatu", "iznos"});
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FiskalniRacun version=\"1\"><Meta><pfr>%1</pfr>"
                                 "<firm_id>%2</firm_id><fpib>%3</fpib><tip>%4</tip><datum>%5</datum><iznos>%6</iznos></Meta>"
                                 "<Data><pib_prodavca>%3</pib_prodavca><naziv_prodavca>%7</naziv_prodavca><buyer_pib>%8</buyer_pib>")
                      .arg(xmlText(pfr), xmlText(firmId), xmlText(fpib), xmlText(firstText(data, {"tip", "vrsta_racuna"})),
                           xmlText(text(data, "datum")), xmlText(total), xmlText(firstText(data, {"fnaziv", "seller_name", "naziv_prodavca"})),
                           xmlText(buyer.pib));
    if (!buyer.jbkjs.isEmpty())
        xml += QStringLiteral("<buyer_jbkjs>%1</buyer_jbkjs>").arg(xmlText(buyer.jbkjs));
    xml += QStringLiteral("<za_uplatu>%1</za_uplatu><stavke>").arg(xmlText(total));
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    QMap<QString, ZuvNumber> labelTotals;
    int number = 0;
    for (const Item& item : items) {
        const auto tax = taxes.constFind(item.label);
        if (tax == taxes.constEnd())
            return std::nullopt;
        const ZuvNumber rate = tax->first;
        // The register prints the tax per label only; an item's share is its total's tax at the rate.
        const ZuvNumber itemTax = (item.total * rate / (hundred + rate)).round(2);
        labelTotals[item.label] = labelTotals.value(item.label, ZuvNumber()) + item.total;
        xml += QStringLiteral("<item><rbr>%1</rbr><naziv>%2</naziv><jm></jm><kolicina>%3</kolicina><iznos>%4</iznos>"
                              "<porez>%5</porez><stopa>%6</stopa><poreska_kategorija>%7</poreska_kategorija></item>")
                   .arg(QString::number(++number), xmlText(item.name), item.quantity.toString(), item.total.fixed(2), itemTax.fixed(2),
                        rate.toString(), xmlText(item.label));
    }
    xml += QStringLiteral("</stavke><porezi>");
    for (auto it = taxes.cbegin(); it != taxes.cend(); ++it) {
        if (!labelTotals.contains(it.key()))
            continue;
        xml += QStringLiteral("<item><oznaka>%1</oznaka><stopa>%2</stopa><ukupno_iznos>%3</ukupno_iznos><ukupno_porez>%4</ukupno_porez></item>")
                   .arg(xmlText(it.key()), it->first.toString(), labelTotals.value(it.key()).fixed(2), it->second.fixed(2));
    }
    xml += QStringLiteral("</porezi></Data></FiskalniRacun>\n");
    return xml;
}

// The key this server signs its verification answers with: made once, kept in the central
// database so that every worker and every restart agrees.
QByteArray signingKey(sql::Database& central)
{
    central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_fisk_key(id INTEGER PRIMARY KEY CHECK (id = 1), key TEXT NOT NULL)"));
    QByteArray fresh(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(fresh.data()), fresh.size() / 4);
    central.execute(QStringLiteral("INSERT OR IGNORE INTO _zuv_fisk_key(id, key) VALUES(1, ?)"), {QString::fromLatin1(fresh.toHex())});
    return QByteArray::fromHex(central.scalar(QStringLiteral("SELECT key FROM _zuv_fisk_key WHERE id = 1")).toLatin1());
}

QString signatureOf(sql::Database& central, QJsonObject data)
{
    data.remove(QStringLiteral("signature"));
    return QString::fromLatin1(QMessageAuthenticationCode::hash(QJsonDocument(data).toJson(QJsonDocument::Compact),
                                                                signingKey(central), QCryptographicHash::Sha256)
                                   .toHex());
}

QJsonObject signedAnswer(RequestContext& ctx, QJsonObject answer)
{
    if (answer.value(QStringLiteral("ok")).toBool() && answer.value(QStringLiteral("exists")).toBool())
        answer.insert(QStringLiteral("signature"), signatureOf(ctx.server.central(), answer));
    return answer;
}

bool signatureHolds(RequestContext& ctx, const QJsonObject& data)
{
    const QByteArray given = data.value(QStringLiteral("signature")).toString().toLatin1();
    const QByteArray expected = signatureOf(ctx.server.central(), data).toLatin1();
    if (given.size() != expected.size())
        return false;
    char diff = 0; // the whole length compared, so that the time tells nothing
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= given[i] ^ expected[i];
    return diff == 0;
}

QJsonObject receiptRow(const QStringList& columns, const QStringList& r)
{
    QJsonObject row;
    for (qsizetype i = 0; i < columns.size() && i < r.size(); ++i)
        row.insert(columns[i], r[i]);
    return row;
}

QString selectColumns()
{
    return kColumns.join(u',');
}

QJsonObject firmIdentity(RequestContext& ctx, const QString& firmId)
{
    const auto f = ctx.server.central().query(QStringLiteral("SELECT naziv, pib FROM firms WHERE firm_id = ?"), {firmId});
    return f.isEmpty() ? QJsonObject{} : QJsonObject{{"firm_naziv", f[0][0]}, {"firm_pib", f[0][1]}};
}

const QStringList kEracColumns{"eserv", "box", "id_parent", "id", "brdok", "pib", "naziv", "iznos", "datizd",
                               "tip", "user_id", "dt_last", "jbkjs"};

// The receipt's row of the shared e-invoice register.
QJsonArray eracRowsOf(sql::Database& db, const QString& pfr)
{
    const QStringList parts = pfrParts(pfr);
    QJsonArray out;
    for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM erac WHERE eserv = 'F' AND box = 'I' AND id_parent = ? AND id = ?")
                                             .arg(kEracColumns.join(u',')),
                                         {parts[0] + u'-' + parts[1], parts[2]}))
        out.append(receiptRow(kEracColumns, r));
    return out;
}


} // namespace

void zuv::appserver::storeFiscalReceipt(sql::Database& db, const StoredFiscalReceipt& s)
{
    const QString pfr = firstText(s.data, {"pfr", "broj_racuna"});
    const QStringList parts = pfrParts(pfr);
    const FiscalBuyerIdentity buyer = buyerOf(s.data);
    const QString stamp = eracNextChangeStamp(db);
    const QString fpib = digitsOnly(firstText(s.data, {"fpib", "seller_pib", "pib_prodavca"}));
    const QString fnaziv = firstText(s.data, {"fnaziv", "seller_name", "naziv_prodavca"});
    const QString brojac = text(s.data, "brojac");
    const QString tip = firstText(s.data, {"tip", "vrsta_racuna"});
    const QString iznos = firstText(s.data, {"za_uplatu", "iznos"});
    const QString datum = text(s.data, "datum");
    db.execute(QStringLiteral("INSERT INTO fisk(user_id, oper_id, firm_id, id, pib, jbkjs, pfr, url, fpib, fnaziv, brojac, tip, "
                              "iznos, vreme, datum, dt_last, raw_json, file_type, file_content, _rev) "
                              "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {s.userId, s.operId, s.firmId, buyer.typeCode, buyer.pib, buyer.jbkjs, pfr, firstText(s.data, {"url", "link"}), fpib,
                fnaziv, brojac, tip, iznos, text(s.data, "vreme"), datum, stamp,
                QString::fromUtf8(QJsonDocument(s.data).toJson(QJsonDocument::Compact)), s.fileType, s.fileContent,
                ServerState::nextRevision(db)});
    const qint64 next = db.scalar(QStringLiteral("SELECT coalesce(max(CAST(auto AS INTEGER)), 0) + 1 FROM erac")).toLongLong();
    db.execute(QStringLiteral("DELETE FROM erac WHERE eserv = 'F' AND box = 'I' AND id_parent = ? AND id = ?"),
               {parts[0] + u'-' + parts[1], parts[2]});
    db.execute(QStringLiteral("INSERT INTO erac(auto, eserv, box, id_parent, id, brdok, pib, naziv, iznos, datizd, tip, "
                              "user_id, dt_last, jbkjs) VALUES(?, 'F', 'I', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {QString::number(next), parts[0] + u'-' + parts[1], parts[2], brojac.isEmpty() ? pfr : brojac, fpib, fnaziv, iznos,
                datum, tip, s.userId, stamp, buyer.jbkjs});
}

namespace {

// The firm of this server, other than the target, that the caller can open with the receipts
// application and that stored this PFR in the year already; empty when none.
QString storedElsewhere(RequestContext& ctx, const QString& pfr)
{
    const auto firms = ctx.server.central().query(
        QStringLiteral("SELECT a.firm_id FROM firm_access a JOIN firm_years y ON y.firm_id = a.firm_id AND y.year = ? "
                       "WHERE a.user_id = ? AND a.oper_id = ? AND a.firm_id <> ? AND instr(a.apl, 'x') > 0 ORDER BY a.firm_id"),
        {ctx.posGod, ctx.userId, ctx.operId, ctx.firmId});
    for (const QStringList& f : firms) {
        sql::Database& other = ctx.server.firmDb(f[0], ctx.posGod);
        if (other.tableExists(QStringLiteral("fisk"))
            && !other.scalar(QStringLiteral("SELECT 1 FROM fisk WHERE pfr = ?"), {pfr}).isNull())
            return f[0];
    }
    return {};
}

// The receipt file as a workstation caches it: the XML text, else the verified data itself.
QJsonObject fileObject(const QString& pfr, const QString& type, const QString& content)
{
    if (type == u"xml")
        return {{"ok", true}, {"pfr", pfr}, {"type", "xml"}, {"raw", content}};
    return {{"ok", true}, {"pfr", pfr}, {"type", "json"}, {"data", QJsonDocument::fromJson(content.toUtf8()).object()}};
}

// The host of the state's verification site, whose links the demo receipts carry.
constexpr char kStateSiteHost[] = "suf.purs.gov.rs";

// Pages a test gave the played site (test-fault mode only), by vl.
struct TestPages
{
    QMutex mutex;
    QHash<QString, QByteArray> pages;
};

TestPages& testPages()
{
    static TestPages pages;
    return pages;
}

// A page of the verification site played from our own pages: the one named by the link's vl, or
// the site's page without a receipt.
QByteArray sitePage(const QString& vl)
{
    {
        QMutexLocker lock(&testPages().mutex);
        if (const auto given = testPages().pages.constFind(vl); given != testPages().pages.cend())
            return *given;
    }
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    QFile page(QStringLiteral(":/zuv_server/fisk/") + (name.match(vl).hasMatch() ? vl : QStringLiteral("missing")) + QStringLiteral(".html"));
    if (page.open(QIODevice::ReadOnly))
        return page.readAll();
    QFile missing(QStringLiteral(":/zuv_server/fisk/missing.html"));
    missing.open(QIODevice::ReadOnly);
    return missing.readAll();
}

bool verificationLink(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && url.hasQuery() && url.userInfo().isEmpty();
}

QString hostOf(const QUrl& url)
{
    return url.port() == -1 ? url.host() : url.host() + u':' + QString::number(url.port());
}

// A stand-in of the verification site that a test started beside this server: only in the
// test-fault mode, only on loopback, announced in the data folder (its file holds the test
// authority's certificate file, which this server then trusts). Empty when there is none.
std::optional<QString> standInAuthority(RequestContext& ctx, const QUrl& url)
{
    if (!ctx.server.config().testFaults || !zuv::server::HttpClient::isLoopbackHost(url.host()) || url.port() <= 0)
        return std::nullopt;
    QFile announced(QDir(ctx.server.config().dataDir).filePath(QStringLiteral("fisk-verification-sites/") + QString::number(url.port())));
    if (!announced.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(announced.readAll()).trimmed();
}

bool isStateSite(const QUrl& url)
{
    return url.host() == QLatin1StringView(kStateSiteHost) && url.port() == -1;
}

QString otherHostText(const QUrl& url)
{
    return QStringLiteral("Link ne vodi na sajt za proveru fiskalnih računa (") + hostOf(url) + QStringLiteral(").");
}

// The site gave no usable page. Its reason tells the workstation whether reading the page
// itself may help: "site_unreachable" when no reply came at all (no connection, no address, no
// secure channel, no answer in time), "site_refused" when the site answered with something else.
QJsonObject unreachable(const QString& why, const char* reason = "site_refused")
{
    return {{"ok", false},
            {"exists", false},
            {"error", QStringLiteral("TaxCore sistem nije dostupan (") + why + QStringLiteral(").")},
            {"reason", QLatin1String(reason)}};
}

// The receipt of a verification link, read by this server from the verification site itself and
// signed only then: a page a workstation sends is never read, so no one can have a page of their
// own making signed. A link to any other host is refused.
QJsonObject verifiedLink(RequestContext& ctx, const QString& link)
{
    if (!verificationLink(link))
        return {{"ok", false}, {"exists", false}, {"error", "Link nije ispravan link za proveru fiskalnog računa."}};
    const QUrl url(link.trimmed());
    const bool stateSite = isStateSite(url);
    const std::optional<QString> authority = stateSite ? std::nullopt : standInAuthority(ctx, url);
    if (!stateSite && !authority)
        return {{"ok", false}, {"exists", false}, {"error", otherHostText(url)}};
    QString page;
    if (stateSite && ctx.server.config().verificationSite) {
        // Playing the state's site, this server reads the links of that site from its own pages.
        if (url.path() != u"/v/")
            return unreachable(QStringLiteral("nepoznata stranica"));
        page = QString::fromUtf8(sitePage(QUrlQuery(url).queryItemValue(QStringLiteral("vl"))));
    } else {
        zuv::server::HttpRequest request;
        request.url = url;
        if (authority)
            request.extraCaBundle = *authority;
        request.headers = {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
                           {"Accept-Language", "sr-RS,sr;q=0.9,en;q=0.7"}};
        request.timeoutMs = 25000;
        request.connectTimeoutMs = 8000;
        request.maxBodyBytes = 2 * 1024 * 1024;
        try {
            const zuv::server::HttpResponse response = zuv::server::HttpClient::perform(request);
            if (response.status < 200 || response.status > 299)
                return unreachable(QStringLiteral("HTTP ") + QString::number(response.status));
            page = QString::fromUtf8(response.body);
        } catch (const zuv::server::HttpError& error) {
            using Kind = zuv::server::HttpError::Kind;
            const Kind kind = error.kind();
            const bool noReply = kind == Kind::Timeout || kind == Kind::Connection || kind == Kind::NameLookup || kind == Kind::Tls;
            return unreachable(error.message(), noReply ? "site_unreachable" : "site_refused");
        }
    }
    QJsonObject reply = parseVerificationPage(page);
    reply.insert(QStringLiteral("url"), link.trimmed());
    return signedAnswer(ctx, reply);
}

} // namespace

ZUV_SERVER_ROUTES(fisk)
{
    routes.get(QStringLiteral("/fisk/list"), Access::Firm, [](RequestContext& ctx) {
        requireFiscalApp(ctx);
        sql::Database& db = ctx.firmDb();
        ensureFiscalReceiptTable(db);
        const QString pfr = ctx.query(QStringLiteral("pfr")).trimmed();
        const QString from = ctx.query(QStringLiteral("date_from")).trimmed();
        const QString to = ctx.query(QStringLiteral("date_to")).trimmed();
        const QString pib = ctx.query(QStringLiteral("pib")).trimmed();
        const QJsonObject firm = firmIdentity(ctx, ctx.firmId);
        QJsonArray rows;
        // The whole answer in one reply: the duplicate check must see every receipt.
        for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM fisk WHERE firm_id = ? AND (? = '' OR pfr = ?) "
                                                            "AND (? = '' OR datum >= ?) AND (? = '' OR datum <= ?) AND (? = '' OR fpib = ?) "
                                                            "ORDER BY datum DESC, vreme DESC, auto DESC")
                                                 .arg(selectColumns()),
                                             {ctx.firmId, pfr, pfr, from, from, to, to, pib, pib})) {
            QJsonObject row = receiptRow(kColumns, r);
            for (auto it = firm.begin(); it != firm.end(); ++it)
                row.insert(it.key(), it.value());
            rows.append(row);
        }
        return Reply::ok({{"rows", rows}, {"count", rows.size()}, {"complete", true}});
    });

    routes.post(QStringLiteral("/fisk/save"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("x"));
        const QJsonObject data = ctx.bodyObject(QStringLiteral("data"));
        const QString pfr = checkedPfr(firstText(data, {"pfr", "broj_racuna"}));
        pfrParts(pfr);
        if (!signatureHolds(ctx, data) || !data.value(QStringLiteral("ok")).toBool() || !data.value(QStringLiteral("exists")).toBool())
            throw HttpError(400, QStringLiteral("Podaci računa nisu potvrđeni na ovom serveru. Ponovo očitajte račun."));
        // The link kept with the receipt is one of the verification site's, as the verification read it.
        const QString link = firstText(data, {"url", "link"});
        if (!verificationLink(link))
            throw HttpError(400, QStringLiteral("Link nije ispravan link za proveru fiskalnog računa."));
        if (const QUrl url(link); !isStateSite(url) && !standInAuthority(ctx, url))
            throw HttpError(400, otherHostText(url));
        const QString buyer = buyerOf(data).pib;
        const QString firmPib = digitsOnly(firmIdentity(ctx, ctx.firmId).value(QStringLiteral("firm_pib")).toString());
        if (buyer.isEmpty() || buyer != firmPib)
            throw HttpError(403, QStringLiteral("Račun ne pripada ovoj firmi. PIB firme: ") + firmPib + QStringLiteral(", ID kupca/PIB: ") + buyer);
        if (const QString other = storedElsewhere(ctx, pfr); !other.isEmpty())
            throw HttpError(409, QStringLiteral("Fiskalni račun ") + pfr + QStringLiteral(" je već sačuvan u firmi ") + other + u'.');
        // The receipt's XML is the one its journal gives; a client's own XML is not taken.
        const std::optional<QString> made = receiptXmlFromJournal(ctx.firmId, data);
        const QString xml = made.value_or(QString());
        const bool isXml = made.has_value();
        sql::Database& db = ctx.firmDb();
        ensureFiscalReceiptTable(db);
        // Two saves of one receipt: the transaction waits for the other, then finds its row.
        sql::Transaction tx(db);
        if (!db.scalar(QStringLiteral("SELECT 1 FROM fisk WHERE firm_id = ? AND pfr = ?"), {ctx.firmId, pfr}).isNull())
            throw HttpError(409, QStringLiteral("Fiskalni račun ") + pfr + QStringLiteral(" je već sačuvan u ovoj firmi."));
        const QString type = isXml ? QStringLiteral("xml") : QStringLiteral("json");
        const QString content = isXml ? xml : QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
        storeFiscalReceipt(db, {ctx.firmId, ctx.userId, ctx.operId, data, type, content});
        tx.commit();
        const auto stored = db.query(QStringLiteral("SELECT %1 FROM fisk WHERE firm_id = ? AND pfr = ?").arg(selectColumns()), {ctx.firmId, pfr});
        return Reply::ok({{"row", receiptRow(kColumns, stored[0])}, {"erac_rows", eracRowsOf(db, pfr)},
                          {"file_content", fileObject(pfr, type, content)}, {"pfr", pfr}});
    });

    routes.post(QStringLiteral("/fisk/delete"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("x"));
        const QString pfr = checkedPfr(ctx.bodyString(QStringLiteral("pfr")));
        const QStringList parts = pfrParts(pfr);
        sql::Database& db = ctx.firmDb();
        ensureFiscalReceiptTable(db);
        sql::Transaction tx(db);
        const auto rows = db.query(QStringLiteral("SELECT raw_json FROM fisk WHERE firm_id = ? AND pfr = ?"), {ctx.firmId, pfr});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Fiskalni račun ") + pfr + QStringLiteral(" ne postoji."));
        const QJsonValue links = QJsonDocument::fromJson(rows[0][0].toUtf8()).object().value(QStringLiteral("posting_links"));
        if (!links.toArray().isEmpty())
            throw HttpError(409, QStringLiteral("Račun je proknjižen i ne može se obrisati."));
        db.execute(QStringLiteral("DELETE FROM fisk WHERE firm_id = ? AND pfr = ?"), {ctx.firmId, pfr});
        db.execute(QStringLiteral("DELETE FROM erac WHERE eserv = 'F' AND box = 'I' AND id_parent = ? AND id = ?"),
                   {parts[0] + u'-' + parts[1], parts[2]});
        tx.commit();
        return Reply::ok({{"pfr", pfr}, {"deleted", true}});
    });

    routes.get(QStringLiteral("/fisk/file"), Access::Firm, [](RequestContext& ctx) {
        requireFiscalApp(ctx);
        const QString pfr = checkedPfr(ctx.query(QStringLiteral("pfr")));
        sql::Database& db = ctx.firmDb();
        ensureFiscalReceiptTable(db);
        const auto rows = db.query(QStringLiteral("SELECT file_type, file_content FROM fisk WHERE firm_id = ? AND pfr = ?"), {ctx.firmId, pfr});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Fiskalni račun ") + pfr + QStringLiteral(" ne postoji."));
        if (ctx.query(QStringLiteral("prefer_xml")) == u"true" && rows[0][0] == u"xml")
            return Reply::raw(200, rows[0][1].toUtf8(), "application/xml; charset=utf-8");
        return Reply::json(fileObject(pfr, rows[0][0], rows[0][1]));
    });

    routes.get(QStringLiteral("/fisk/schema"), Access::FirmAnyYear, [](RequestContext& ctx) {
        requireFiscalApp(ctx);
        QJsonArray columns;
        for (const QString& c : kColumns)
            columns.append(QJsonObject{{"name", c}, {"type", c == u"auto" ? "N" : "C"}});
        return Reply::ok({{"table", "fisk"}, {"columns", columns}});
    });

    // The firm's whole receipt state at once: its receipts, their register rows; deletions are
    // applied by removing the rows, so nothing is listed as deleted.
    routes.post(QStringLiteral("/fisk/erac-state"), Access::Firm, [](RequestContext& ctx) {
        requireFiscalApp(ctx);
        sql::Database& db = ctx.firmDb();
        ensureFiscalReceiptTable(db);
        QJsonArray receipts;
        for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM fisk WHERE firm_id = ? ORDER BY auto").arg(selectColumns()), {ctx.firmId}))
            receipts.append(receiptRow(kColumns, r));
        QJsonArray rows;
        for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM erac WHERE eserv = 'F' AND box = 'I' ORDER BY id_parent, id")
                                                 .arg(kEracColumns.join(u','))))
            rows.append(receiptRow(kEracColumns, r));
        return Reply::ok({{"complete", true}, {"count", receipts.size()}, {"rows", rows}, {"fisk_rows", receipts}, {"deleted", QJsonArray()}});
    });

    // In the verification-site mode this server also plays the state's site: the page of a link
    // comes from the pages of our own, chosen by the link's vl; a vl without a page gets the
    // site's "not found" page.
    routes.get(QStringLiteral("/v/"), Access::Public, [](RequestContext& ctx) {
        if (!ctx.server.config().verificationSite)
            throw HttpError(404, QStringLiteral("Not found"));
        return Reply::raw(200, sitePage(ctx.query(QStringLiteral("vl"))), "text/html; charset=utf-8");
    });

    // Test-fault mode of the played site only: a page of the test's own under a vl.
    routes.post(QStringLiteral("/__faults/fisk-page"), Access::Public, [](RequestContext& ctx) {
        if (!ctx.server.config().testFaults || !ctx.server.config().verificationSite)
            throw HttpError(404, QStringLiteral("Not found"));
        QMutexLocker lock(&testPages().mutex);
        testPages().pages.insert(ctx.bodyString(QStringLiteral("vl")), ctx.bodyString(QStringLiteral("html")).toUtf8());
        return Reply::ok({});
    });

    routes.get(QStringLiteral("/utility/fisk/verify"), Access::Authenticated, [](RequestContext& ctx) {
        return Reply::json(verifiedLink(ctx, ctx.query(QStringLiteral("url"))));
    });

    // An older workstation's second way: it read the page itself and sends it. The page it sends is
    // not read; the link is, from the verification site, exactly as the verification above.
    routes.post(QStringLiteral("/utility/fisk/parse-html"), Access::Authenticated, [](RequestContext& ctx) {
        const QJsonObject& b = ctx.body();
        if (b.value(QStringLiteral("html")).toString().size() > 2 * 1024 * 1024)
            throw HttpError(413, QStringLiteral("Stranica računa je prevelika."));
        if (b.value(QStringLiteral("url")).toString().trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Nedostaje link računa."));
        return Reply::json(verifiedLink(ctx, b.value(QStringLiteral("url")).toString()));
    });
}
