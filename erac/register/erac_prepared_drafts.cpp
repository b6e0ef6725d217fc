// The prepared drafts: the device's draft folder mirrored from the server, the CRF choices, the
// drafts' detail, their sending and deletion.

#include "erac/register/erac_prepared_drafts.h"

#include "app/local_db/local_db.h"
#include "erac/register/erac_register_requests.h"
#include "erac/register/erac_ubl.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"

#include <pugixml.hpp>

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace zuv {

namespace {

using namespace erac_register;
using server::HttpRequest;
using server::HttpResponse;

constexpr int kSendTimeoutMs = 240000;
constexpr int kDeleteTimeoutMs = 90000;

// What a draft's XML says of its buyer beyond the list summary: a budget user's number among the
// party's identifiers (4 to 8 digits, not the PIB) and the amount to pay as written.
struct DraftFacts
{
    QString jbkjsCandidate;
    QString payableText;
    QString typeCode; // InvoiceTypeCode, else CreditNoteTypeCode, directly under the root
};

QString localNameOf(const pugi::xml_node& n)
{
    const QString name = QString::fromUtf8(n.name());
    return name.section(u':', -1);
}

pugi::xml_node firstNamed(const pugi::xml_node& below, const QString& name)
{
    for (pugi::xml_node n = below.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (localNameOf(n) == name)
            return n;
        if (const pugi::xml_node found = firstNamed(n, name))
            return found;
    }
    return {};
}

DraftFacts draftFacts(const QByteArray& xml)
{
    DraftFacts facts;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.constData(), size_t(xml.size())))
        return facts;
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_node customer = firstNamed(root, QStringLiteral("AccountingCustomerParty"));
    pugi::xml_node party = firstNamed(customer ? customer : root, QStringLiteral("Party"));
    if (!party)
        party = customer;
    static const QRegularExpression budgetNumber(QStringLiteral("^(?:JBKJS:)?([0-9]{4,8})$"));
    QString pib;
    const std::function<void(const pugi::xml_node&)> walk = [&](const pugi::xml_node& n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const QString name = localNameOf(c);
            const QString text = QString::fromUtf8(c.child_value()).trimmed();
            if (!text.isEmpty()) {
                if (name == u"CompanyID" && pib.isEmpty()) {
                    pib = text;
                } else if (name == u"ID" && text != pib && facts.jbkjsCandidate.isEmpty()) {
                    const auto m = budgetNumber.match(text);
                    if (m.hasMatch())
                        facts.jbkjsCandidate = m.captured(1);
                }
            }
            walk(c);
        }
    };
    if (party)
        walk(party);
    for (const char* name : {"InvoiceTypeCode", "CreditNoteTypeCode"})
        for (pugi::xml_node c = root.first_child(); c && facts.typeCode.isEmpty(); c = c.next_sibling())
            if (c.type() == pugi::node_element && localNameOf(c) == QLatin1String(name))
                facts.typeCode = QString::fromUtf8(c.child_value()).trimmed();
    if (const pugi::xml_node payable = firstNamed(root, QStringLiteral("PayableAmount")))
        facts.payableText = QString::fromUtf8(payable.child_value()).trimmed();
    return facts;
}

// The CRF choices of drafts without a server record, from file name to "D", "N" or "" (not
// chosen); a state that cannot be read counts as empty.
QMap<QString, QString> readPreparedCrfState(const QString& path)
{
    QMap<QString, QString> state;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return state;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return state;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString v = it.value().toVariant().toString().trimmed().toUpper();
        if (v.isEmpty() || v == u"D" || v == u"N")
            state.insert(it.key(), v);
    }
    return state;
}

// Written beside and then moved onto the state file, so that a failed write leaves the old one.
void writePreparedCrfState(const QString& path, const QMap<QString, QString>& state)
{
    QJsonObject o;
    for (auto it = state.begin(); it != state.end(); ++it)
        o.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // The list is read every few seconds: a state that says this already is left as it is.
    if (QFile current(path); current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return;
    const QString temporary = path + QStringLiteral(".tmp");
    writeFlushed(temporary, bytes);
    if (QFile::exists(path) && !QFile::remove(path))
        throw AppError(QStringLiteral("Fajl %1 ne može da se zameni.").arg(path));
    if (!QFile::rename(temporary, path))
        throw AppError(QStringLiteral("Fajl %1 ne može da se upiše.").arg(path));
}

QByteArray readAllOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Fajl %1 ne može da se pročita: %2").arg(path, f.errorString()));
    return f.readAll();
}

qint64 sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// The digest of a file in the draft folder, computed again only when its size or time changed:
// the list is refreshed every few seconds and a draft may carry megabytes of attachments.
QString fileDigest(const QString& path)
{
    struct Known
    {
        qint64 size = -1;
        QDateTime modified;
        QString sha256;
    };
    static QHash<QString, Known> known;
    const QFileInfo info(path);
    Known& k = known[path];
    if (k.size == info.size() && k.modified == info.lastModified() && !k.sha256.isEmpty())
        return k.sha256;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    k = {info.size(), info.lastModified(), QString::fromLatin1(hash.result().toHex())};
    return k.sha256;
}

void removeDraftFiles(const QString& xmlPath)
{
    for (const QString& path : {xmlPath, xmlPath + u'2'})
        if (QFileInfo::exists(path))
            QFile::remove(path);
}

// One entry of the server's list of drafts.
struct ListedDraft
{
    QString name;
    QString sha256;
    QJsonObject record;
    bool plain = false;
};

// The server's names in its order; a name that is not a plain ".xml" file name is listed as
// unreadable and never used as a path ("../x.xml" never becomes "x.xml").
QList<ListedDraft> listedDrafts(const QJsonObject& listed)
{
    QList<ListedDraft> drafts;
    for (const QJsonValue& v : listed.value(QStringLiteral("drafts")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject entry = v.toObject();
        ListedDraft d{entry.value(QStringLiteral("filename")).toVariant().toString(), entry.value(QStringLiteral("sha256")).toString(),
            entry.value(QStringLiteral("erac")).toObject()};
        if (d.name.isEmpty())
            continue;
        const std::optional<QString> name = preparedXmlName(d.name);
        d.plain = name && *name == d.name;
        drafts.append(d);
    }
    return drafts;
}

// The folder follows the server: what it no longer lists goes, the CRF state stays.
void removeUnlisted(const QDir& dir, const QList<ListedDraft>& drafts)
{
    QSet<QString> plainNames;
    for (const ListedDraft& d : drafts)
        if (d.plain)
            plainNames.insert(d.name);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        if (name == QLatin1String(EracRepository::kPreparedStateName))
            continue;
        const QString xmlName = name.endsWith(QLatin1String(".xml2"), Qt::CaseInsensitive) ? name.chopped(1) : name;
        if (!plainNames.contains(xmlName))
            QFile::remove(info.filePath());
    }
}

// A listed draft's row as its local file shows it; unreadable, saying why, when the posting
// reader would refuse it. The facts are read for a readable one only.
EracPreparedRow draftRow(const ListedDraft& d, const QDir& dir, DraftFacts& facts)
{
    EracPreparedRow row;
    row.fileName = d.name;
    if (!d.plain) {
        row.error = QStringLiteral("Neispravan XML");
        return row;
    }
    const QString xmlPath = dir.filePath(d.name);
    row.file = sizeOf(xmlPath + u'2') > 0 ? xmlPath + u'2' : xmlPath;
    QByteArray xml;
    try {
        xml = readAllOf(row.file);
    } catch (const AppError& e) {
        row.error = e.message();
    }
    const QVariantMap summary = ubl::summary(xml, QStringLiteral("OUT"));
    if (summary.isEmpty() || summary.contains(QStringLiteral("amountUnreadable"))) {
        // Shown as the posting reader would refuse it, never with a total it would not read.
        if (row.error.isEmpty())
            row.error = ubl::unreadable(xml);
        if (row.error.isEmpty())
            row.error = QStringLiteral("Nije pronađen UBL Invoice/CreditNote.");
        return row;
    }
    row.readable = true;
    row.number = summary.value(QStringLiteral("invoiceNo")).toString();
    row.partnerName = summary.value(QStringLiteral("partner")).toString();
    row.pib = komerNormPib(summary.value(QStringLiteral("pib")).toString());
    row.issueDate = summary.value(QStringLiteral("issueDate")).toString();
    row.currency = summary.value(QStringLiteral("currency")).toString();
    if (summary.contains(QStringLiteral("totalAmount")))
        row.payableAmount = ubl::amountOf(summary.value(QStringLiteral("totalAmount")).toString());
    row.supplyDate = summary.value(QStringLiteral("supplyDate")).toString();
    row.place = summary.value(QStringLiteral("partnerPlace")).toString();
    facts = draftFacts(xml);
    row.payableText = facts.payableText;
    row.typeCode = facts.typeCode;
    return row;
}

// The rows in file name order, with what names their buyers: the server's records and the budget
// numbers the drafts name, by file name.
struct ReadDrafts
{
    QList<EracPreparedRow> rows;
    QHash<QString, QJsonObject> records;
    QHash<QString, QString> candidates;
};

ReadDrafts readDrafts(QList<ListedDraft> drafts, const QDir& dir)
{
    std::sort(drafts.begin(), drafts.end(), [](const ListedDraft& a, const ListedDraft& b) { return a.name < b.name; });
    ReadDrafts read;
    for (const ListedDraft& d : std::as_const(drafts)) {
        DraftFacts facts;
        EracPreparedRow row = draftRow(d, dir, facts);
        if (row.readable) {
            read.candidates.insert(row.fileName, facts.jbkjsCandidate);
            if (!d.record.isEmpty()) {
                read.records.insert(row.fileName, d.record);
                row.autoNumber = d.record.value(QStringLiteral("auto")).toVariant().toInt();
            }
        }
        read.rows.append(row);
    }
    return read;
}

// A draft's buyer in the local partner list.
struct Buyer
{
    QString jbkjs;
    QString crf;
    QString name;
};
using WantedBuyers = QList<std::tuple<QString, QString, QString>>; // file, PIB, candidate

// The drafts without a server record whose buyer the local partner list names.
WantedBuyers wantedBuyers(const ReadDrafts& read)
{
    WantedBuyers wanted;
    for (const EracPreparedRow& r : read.rows)
        if (r.readable && !r.pib.isEmpty() && !read.records.contains(r.fileName))
            wanted.append({r.fileName, r.pib, read.candidates.value(r.fileName)});
    return wanted;
}

// The local partner of that PIB whose JBKJS the draft names, else the partner of the PIB.
QFuture<QHash<QString, Buyer>> readBuyers(WantedBuyers wanted)
{
    return LocalDb::instance().run([wanted](sql::Database& db) {
        QHash<QString, Buyer> out;
        if (!db.tableExists(QStringLiteral("s_pp")))
            return out;
        for (const auto& [file, pib, candidate] : wanted) {
            QList<QStringList> found;
            if (!candidate.isEmpty())
                found = db.query(QStringLiteral("SELECT id, crf, naziv FROM s_pp WHERE trim(pib) = ? AND trim(id) = ? LIMIT 1"), {pib, candidate});
            if (found.isEmpty())
                found = db.query(QStringLiteral("SELECT id, crf, naziv FROM s_pp WHERE trim(pib) = ? LIMIT 1"), {pib});
            if (!found.isEmpty())
                out.insert(file, {found[0].value(0).trimmed(), found[0].value(1).trimmed(), found[0].value(2).trimmed()});
        }
        return out;
    });
}

void applyServerRecord(EracPreparedRow& r, const QJsonObject& record)
{
    r.jbkjs = record.value(QStringLiteral("jbkjs")).toString().trimmed();
    const QString pib = komerNormPib(record.value(QStringLiteral("pib")).toString());
    if (!pib.isEmpty())
        r.pib = pib;
    const QString name = record.value(QStringLiteral("naziv")).toString().trimmed();
    if (!name.isEmpty())
        r.partnerName = name;
    r.crf = r.jbkjs.isEmpty() ? QString() : crfValue(record.value(QStringLiteral("crf")).toString());
}

void applyLocalBuyer(EracPreparedRow& r, const Buyer& buyer, const QMap<QString, QString>& state)
{
    r.jbkjs = buyer.jbkjs;
    if (!buyer.name.isEmpty())
        r.partnerName = buyer.name;
    if (r.jbkjs.isEmpty())
        return;
    // A choice the user made wins over the partner's usual one, also when it was "not chosen".
    r.crf = crfValue(state.contains(r.fileName) ? state.value(r.fileName) : buyer.crf);
}

// The buyer: the server's record of the draft decides; without one the local partner list, unless
// that list is another server's, firm's or year's (foreign says why): such drafts are unreadable.
void nameBuyers(ReadDrafts& read, const QHash<QString, Buyer>& buyers, const QString& foreign, const QMap<QString, QString>& state)
{
    for (EracPreparedRow& r : read.rows) {
        if (!r.readable)
            continue;
        if (!foreign.isEmpty() && !r.pib.isEmpty() && !read.records.contains(r.fileName)) {
            EracPreparedRow unreadable;
            unreadable.fileName = r.fileName;
            unreadable.file = r.file;
            unreadable.error = foreign;
            r = unreadable;
            continue;
        }
        if (read.records.contains(r.fileName))
            applyServerRecord(r, read.records.value(r.fileName));
        else
            applyLocalBuyer(r, buyers.value(r.fileName), state);
    }
}

// Choices of drafts no longer listed are forgotten.
void keepListedChoices(const QString& statePath, const QMap<QString, QString>& state, const QList<EracPreparedRow>& rows)
{
    QMap<QString, QString> kept;
    for (const EracPreparedRow& r : rows)
        if (state.contains(r.fileName))
            kept.insert(r.fileName, state.value(r.fileName));
    writePreparedCrfState(statePath, kept);
}

} // namespace

EracPreparedDrafts::EracPreparedDrafts(EracRepository repository)
    : m_repository(std::move(repository))
{
}

QCoro::Task<bool> EracPreparedDrafts::sendingEnabled() const
{
    QCoro::Task<QJsonObject> asking = m_repository.getJson(QStringLiteral("/erac/capabilities"));
    const QJsonObject reply = co_await asking;
    co_return reply.value(QStringLiteral("prepared_sending")) == QJsonValue(true);
}

QString EracPreparedDrafts::firmFolder() const
{
    QString digits;
    for (const QChar c : m_repository.session().firmId())
        if (c.isDigit())
            digits += c;
    return digits.rightJustified(5, u'0');
}

QString EracPreparedDrafts::directory() const
{
    QString base = m_repository.session().eracDraftXmlDir.trimmed();
    while (base.endsWith(u'\\') || base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        throw AppError(QStringLiteral("U ROZERAD.INI nedostaje [GENERAL] erac_draft_xml_dir."));
    const QString folder = base + u'/' + firmFolder();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Folder %1 ne može da se napravi.").arg(QDir::toNativeSeparators(folder)));
    return folder;
}

QString EracPreparedDrafts::stateFile(const QString& folder) const
{
    return folder + u'/' + QLatin1String(EracRepository::kPreparedStateName);
}

QString EracPreparedDrafts::foreignDatabase() const
{
    try {
        m_repository.requireLocal();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

QCoro::Task<HttpResponse> EracPreparedDrafts::fetchFile(QString fileName) const
{
    HttpRequest r;
    r.url = m_repository.uri(QStringLiteral("/erac/drafts/file"), {{QStringLiteral("filename"), fileName}});
    r.headers = m_repository.headers(false);
    r.timeoutMs = kPostTimeoutMs;
    QCoro::Task<HttpResponse> fetching = performed(r);
    const HttpResponse reply = co_await fetching;
    co_return reply;
}

QCoro::Task<void> EracPreparedDrafts::refresh(QString xmlPath, QString fileName, QString sha256) const
{
    const QString copyPath = xmlPath + u'2';
    // Without a digest (an older server) a draft on disk is taken as it is.
    const bool stale = sizeOf(xmlPath) == 0 || (!sha256.isEmpty() && fileDigest(xmlPath) != sha256.toLower());
    QByteArray xml;
    if (stale) {
        QCoro::Task<HttpResponse> fetching = fetchFile(fileName);
        const HttpResponse reply = co_await fetching;
        if (reply.status < 200 || reply.status > 299)
            throw AppError(QStringLiteral("Ne mogu da preuzmem pripremljeni XML %1: HTTP %2").arg(fileName).arg(reply.status));
        writeFlushed(xmlPath, reply.body);
        // The copy belongs to the download it was made from.
        if (QFileInfo::exists(copyPath))
            QFile::remove(copyPath);
        xml = reply.body;
    }
    if (sizeOf(copyPath) == 0)
        writeFlushed(copyPath, ubl::withoutAttachments(stale ? xml : readAllOf(xmlPath)));
}

QCoro::Task<QList<EracPreparedRow>> EracPreparedDrafts::rows() const
{
    const QString folder = directory();
    const QString statePath = stateFile(folder);
    QCoro::Task<QJsonObject> listing = m_repository.getJson(QStringLiteral("/erac/drafts"));
    const QList<ListedDraft> drafts = listedDrafts(co_await listing);
    const QDir dir(folder);
    removeUnlisted(dir, drafts);
    for (const ListedDraft& d : drafts) {
        if (!d.plain)
            continue;
        QCoro::Task<void> refreshing = refresh(dir.filePath(d.name), d.name, d.sha256);
        co_await refreshing;
    }
    const QMap<QString, QString> state = readPreparedCrfState(statePath);
    ReadDrafts read = readDrafts(drafts, dir);
    const WantedBuyers wanted = wantedBuyers(read);
    const QString foreign = wanted.isEmpty() ? QString() : foreignDatabase();
    QHash<QString, Buyer> buyers;
    if (!wanted.isEmpty() && foreign.isEmpty()) {
        QFuture<QHash<QString, Buyer>> reading = readBuyers(wanted);
        co_await reading;
        buyers = reading.result();
    }
    nameBuyers(read, buyers, foreign, state);
    keepListedChoices(statePath, state, read.rows);
    const QList<EracPreparedRow> rows = read.rows;
    co_return rows;
}

QCoro::Task<QByteArray> EracPreparedDrafts::originalXmlBytes(EracPreparedRow row) const
{
    if (!row.readable)
        throw AppError(row.error.isEmpty() ? QStringLiteral("Neispravan XML") : row.error);
    const QString xmlPath = QDir(directory()).filePath(row.fileName);
    if (sizeOf(xmlPath) > 0)
        co_return readAllOf(xmlPath);
    QCoro::Task<HttpResponse> fetching = fetchFile(row.fileName);
    const HttpResponse reply = co_await fetching;
    if (reply.status < 200 || reply.status > 299 || reply.body.isEmpty())
        throw AppError(QStringLiteral("Ne mogu da preuzmem izvorni pripremljeni XML sa servera: HTTP %1").arg(reply.status));
    writeFlushed(xmlPath, reply.body);
    co_return readAllOf(xmlPath);
}

QCoro::Task<QJsonObject> completeAcceptedEracSend(QJsonObject reply, std::function<QCoro::Task<void>()> followUp)
{
    QString failure;
    try {
        QCoro::Task<void> running = followUp();
        co_await running;
    } catch (const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        failure = app ? app->message() : QString::fromUtf8(e.what());
    }
    if (failure.isNull())
        co_return reply;
    QJsonArray warnings = reply.value(QStringLiteral("warnings")).toArray();
    warnings.append(QStringLiteral("SEF je prihvatio dokument. Naknadna lokalna obrada nije završena: ") + failure);
    reply.insert(QStringLiteral("warnings"), warnings);
    co_return reply;
}

QCoro::Task<EracDetail> EracPreparedDrafts::detail(EracPreparedRow row) const
{
    QCoro::Task<QByteArray> reading = originalXmlBytes(row);
    const QByteArray xml = co_await reading;
    const QVariantMap summary = ubl::summary(xml, QStringLiteral("OUT"));
    if (summary.isEmpty())
        throw AppError(QStringLiteral("Nije pronađen UBL Invoice/CreditNote."));
    // The list's row names the draft as the list shows it (its subject, its buyer from the server's
    // record or the partner list); the XML completes the rest.
    EracRow draft;
    draft.direction = QStringLiteral("OUT");
    draft.invoiceNo = row.number;
    draft.statusText = QStringLiteral("Pripremljen za slanje");
    draft.subject = row.subject();
    draft.partnerName = row.partnerName;
    draft.pib = row.pib;
    draft.jbkjs = row.jbkjs;
    draft.partnerAddress = row.place;
    draft.issueDate = row.issueDate;
    draft.supplyDate = row.supplyDate;
    draft.totalAmount = row.payableAmount;
    draft.raw.insert(QStringLiteral("DRAFT"), true);
    EracDetail d;
    d.row = ubl::mergeSummary(draft, summary);
    d.partnerAddress = summary.value(QStringLiteral("partnerAddress")).toString().trimmed();
    d.references = ubl::references(xml);
    d.advances = ubl::advances(xml);
    d.amounts = ubl::amounts(xml, d.row.currency);
    d.hasEmbeddedAttachments = ubl::hasEmbeddedAttachments(xml);
    d.lines = ubl::lines(xml);
    co_return d;
}

QCoro::Task<EracPreparedRow> EracPreparedDrafts::updateCrf(EracPreparedRow row, QString crf) const
{
    if (row.jbkjs.trimmed().isEmpty() || !row.readable)
        co_return row;
    const QString choice = crfValue(crf);
    if (row.autoNumber < 1) {
        const QString statePath = stateFile(directory());
        QMap<QString, QString> state = readPreparedCrfState(statePath);
        state.insert(row.fileName, choice);
        writePreparedCrfState(statePath, state);
        row.crf = choice;
        co_return row;
    }
    // The record's number names the draft; its file name lets an older server find it too.
    const QString path = QStringLiteral("/erac/prepared/crf");
    const QJsonObject body{{"auto", row.autoNumber}, {"filename", row.fileName}, {"crf", choice}};
    QCoro::Task<QJsonObject> posting = m_repository.postJson(path, body);
    const QJsonObject reply = co_await posting;
    const QJsonValue item = reply.value(QStringLiteral("item"));
    if (!item.isObject())
        throw AppError(QStringLiteral("Server nije vratio izmenjeni CRF."));
    row.crf = crfValue(item.toObject().value(QStringLiteral("crf")).toString());
    co_return row;
}

QCoro::Task<QJsonObject> EracPreparedDrafts::send(EracPreparedRow row) const
{
    if (!row.readable)
        throw AppError(row.error.isEmpty() ? QStringLiteral("Neispravan XML") : row.error);
    if (!row.jbkjs.isEmpty() && crfValue(row.crf).isEmpty())
        throw AppError(QStringLiteral("CRF nije definisan. Izaberite Da ili Ne pre slanja budžetskom korisniku."));
    // The firm's legacy programs read a copy of every sent invoice; it is fetched before sending,
    // so that a draft that cannot be read is not sent without it.
    QByteArray legacyCopy;
    if (!m_repository.session().zuvEracDir.trimmed().isEmpty()) {
        QCoro::Task<QByteArray> reading = originalXmlBytes(row);
        legacyCopy = co_await reading;
    }
    const QByteArray boundary = "zuvEracSend" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    QByteArray body;
    const auto field = [&](const QByteArray& name, const QString& value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    };
    field("crf", !row.jbkjs.isEmpty() && row.crf == u"D" ? QStringLiteral("D") : QStringLiteral("N"));
    field("draft_filename", row.fileName);
    body += "--" + boundary + "--\r\n";
    HttpRequest r;
    r.method = "POST";
    r.url = m_repository.uri(QStringLiteral("/erac/draft/send"));
    r.headers = m_repository.headers(false);
    r.headers.append(qMakePair(QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary));
    r.body = body;
    r.timeoutMs = kSendTimeoutMs;
    QCoro::Task<HttpResponse> sending = performed(r);
    const HttpResponse reply = co_await sending;
    if (reply.status < 200 || reply.status > 299)
        throw AppError(EracRepository::httpError(reply.status, reply.body));
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    if (o.value(QStringLiteral("ok")) != QJsonValue(true))
        throw AppError(o.value(QStringLiteral("detail")).isString() ? o.value(QStringLiteral("detail")).toString() : QStringLiteral("Slanje nije uspelo."));
    const QString id = o.value(QStringLiteral("invoice_id")).toVariant().toString().trimmed();
    if (id.isEmpty())
        throw AppError(QStringLiteral("SEF nije vratio ID poslatog dokumenta."));
    QJsonObject accepted = o;
    accepted.insert(QStringLiteral("invoice_id"), id);
    // SEF has the invoice by now: a copy that cannot be written or a draft that cannot be removed
    // must not turn the sending into a failure the user would repeat; the user is told of it.
    const EracPreparedDrafts self = *this;
    const bool demo = o.value(QStringLiteral("eserv")).toString().trimmed().toUpper() == u"D";
    const QString fileName = row.fileName;
    QCoro::Task<QJsonObject> completing = completeAcceptedEracSend(accepted, [self, demo, id, legacyCopy, fileName]() -> QCoro::Task<void> {
        if (!legacyCopy.isEmpty())
            writeFlushed(self.m_repository.legacyFile(true, demo, id, QStringLiteral(".xml"), true), legacyCopy);
        self.forgetLocally(fileName);
        co_return;
    });
    const QJsonObject completed = co_await completing;
    co_return completed;
}

QCoro::Task<void> EracPreparedDrafts::remove(EracPreparedRow row) const
{
    if (!row.readable)
        throw AppError(QStringLiteral("Neispravan XML se ne briše."));
    HttpRequest r;
    r.method = "DELETE";
    r.url = m_repository.uri(QStringLiteral("/erac/drafts"), {{QStringLiteral("filename"), row.fileName}});
    r.headers = m_repository.headers(false);
    r.timeoutMs = kDeleteTimeoutMs;
    QCoro::Task<HttpResponse> sending = performed(r);
    const HttpResponse reply = co_await sending;
    if (reply.status < 200 || reply.status > 299)
        throw AppError(QStringLiteral("HTTP %1: ").arg(reply.status) + QString::fromUtf8(reply.body));
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    if (o.value(QStringLiteral("ok")) != QJsonValue(true) || o.value(QStringLiteral("deleted")) != QJsonValue(true)
        || o.value(QStringLiteral("filename")).toString() != row.fileName)
        throw AppError(QStringLiteral("Server nije potvrdio brisanje izabranog XML fajla."));
    forgetLocally(row.fileName);
}

void EracPreparedDrafts::forgetLocally(const QString& fileName) const
{
    const QString folder = directory();
    removeDraftFiles(QDir(folder).filePath(fileName));
    const QString statePath = stateFile(folder);
    QMap<QString, QString> state = readPreparedCrfState(statePath);
    if (state.remove(fileName) > 0)
        writePreparedCrfState(statePath, state);
}

} // namespace zuv
