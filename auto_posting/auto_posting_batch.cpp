// Posting a batch from the window: every document prepared on the workstation, its target order
// resolved from the local headers, the group reviewed, the targets checked once more on the
// server, one write, then the result, the announcements to the goods and finance windows and the
// undo group.

#include "auto_posting/auto_posting_batch_dialog.h"
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_dictionary.h"
#include "auto_posting/auto_posting_partner_choice.h"
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/auto_posting_stock_preview.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_tab_support.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/desktop/zuv_native_preview.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_local_targets.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "auto_posting/engine/auto_posting_prerequisites.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "goods/auto_posting_stock_navigation.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/table/zuv_table_dialogs.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

struct BatchEntry
{
    int display = 0; // index of its batch row
    ZuvRecord proposal;
    ZuvRecord request;
    QVariantMap row;
};

QString textOf(const QVariantMap& map, const char* upper, const char* lower)
{
    const QString first = map.value(QLatin1String(upper)).toString();
    return first.isEmpty() ? map.value(QLatin1String(lower)).toString() : first;
}

ZuvRecord recordOf(const QVariantMap& map)
{
    const ZuvValue value = apFromJson(QJsonValue::fromVariant(QVariant(map)));
    return value.isRecord() && value.record() ? value.record() : apMap();
}

QVariantMap mapOf(const ZuvValue& value)
{
    return apToJson(value).toObject().toVariantMap();
}

ZuvRecord recordAt(const ZuvRecord& map, QStringView key)
{
    const ZuvValue& value = apGet(map, key);
    return value.isRecord() && value.record() ? value.record() : apMap();
}

// Eight digits as a date, or a date already written with hyphens; none for anything else.
QString isoOrderDate(const QString& value)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{8}$"));
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString t = value.trimmed();
    if (digits.match(t).hasMatch())
        return t.left(4) + u'-' + t.mid(4, 2) + u'-' + t.mid(6, 2);
    if (iso.match(t).hasMatch())
        return t;
    return {};
}

// The order date or method the setup gives the destination and source ("date" or "method").
QString orderSetting(const ZuvRecord& settings, const QString& destination, const QString& name, const QString& source,
                     const QString& documentType)
{
    const ZuvRecord section = recordAt(recordAt(settings, u"effective"), source);
    QString value;
    if (source == u"OUT" && name == u"method" && !documentType.isEmpty())
        value = Engine::s(apGet(section, QString(documentType + QStringLiteral("_method"))));
    if (value.isEmpty())
        value = Engine::s(apGet(section, QString(destination + u'_' + name)));
    if (value.isEmpty())
        value = name == u"method" ? QStringLiteral("last") : QStringLiteral("document");
    return value;
}

QString orderDate(const ZuvRecord& settings, const QVariantMap& row, const ZuvRecord& proposal, const QString& destination)
{
    const QString source = row.value(QStringLiteral("source")).toString();
    const QString documentDate = Engine::s(apGet(apGet(proposal, u"document"), u"date"));
    if (orderSetting(settings, destination, QStringLiteral("date"), source, {}) == u"today")
        return QDate::currentDate().toString(Qt::ISODate);
    if (source == u"SEF") {
        const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
        const QString point = textOf(raw, "PEROBRP", "perobrp").trimmed();
        const QString date = point == u"3" ? textOf(raw, "DATIZD", "datizd")
                             : point == u"432" ? textOf(raw, "DATPL", "datpl")
                                               : textOf(raw, "DATPROM", "datprom");
        const QString iso = isoOrderDate(date);
        if (!iso.isEmpty())
            return iso;
    }
    return documentDate;
}

QString findingsText(const ZuvValue& findings)
{
    QStringList parts;
    for (const ZuvValue& finding : apItems(findings)) {
        const QString message = finding.isRecord() ? Engine::s(apGet(finding, u"message")) : Engine::s(finding);
        if (!message.isEmpty())
            parts << message;
    }
    return parts.join(QStringLiteral("; "));
}

// Why a proposal cannot be written, as the server says it: a statement whose questions are open
// says so first, with the way on.
QString controlStatus(const ZuvRecord& proposal)
{
    QString findings = findingsText(apGet(proposal, u"findings"));
    if (!apItems(apGet(proposal, u"bank_resolutions")).empty()) {
        const QString open = QStringLiteral("Izvod ima otvorena pitanja. Otvorite izvod (Enter) i odgovorite na njih.");
        findings = findings.isEmpty() ? open : open + QStringLiteral("; ") + findings;
    }
    return QStringLiteral("Kontrola: ") + findings;
}

// The target query of one entry: its proposal's order kind and dates, the request's choices.
ZuvRecord targetQuery(const BatchEntry& entry)
{
    const ZuvRecord document = recordAt(entry.proposal, u"document");
    ZuvRecord query = apMap({{"destination", apGet(entry.proposal, u"destination")},
                             {"vnal", apGet(entry.proposal, u"vnal")},
                             {"document_date", apGet(document, u"date")},
                             {"source", apGet(entry.proposal, u"source")}});
    if (Engine::s(apGet(entry.proposal, u"source")) == u"BANK")
        query->set(QStringLiteral("statement_number"), apGet(document, u"number"));
    for (const char* key : {"mode", "datum", "order_method", "target_vnal", "nalog"}) {
        const QString name = QString::fromLatin1(key);
        if (std::as_const(*entry.request).find(name))
            query->set(name, apGet(entry.request, name));
    }
    return query;
}

// The answer of a target lookup written into the entries and their rows.
void applyTargets(std::vector<BatchEntry>& entries, QList<QVariantMap>& rows, const ZuvRecord& answer)
{
    const ZuvList results = Engine::maps(apGet(answer, u"results"));
    if (results.size() != entries.size())
        throw AppError(QStringLiteral("Nepotpun pregled naloga. Ponovite pripremu."));
    ZuvList targets;
    for (size_t i = 0; i < entries.size(); ++i) {
        BatchEntry& entry = entries[i];
        QVariantMap& row = rows[entry.display];
        const ZuvValue& result = results[i];
        std::vector<ZuvRecordData::Field>& fields = entry.request->editFields();
        fields.erase(std::remove_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == u"expected_target"; }),
                     fields.end());
        if (apGet(result, u"ok").isLogical() && apGet(result, u"ok").logical()) {
            const ZuvRecord target = apCopy(recordAt(result.record(), u"target"));
            entry.request->set(QStringLiteral("expected_target"), ZuvValue(target));
            row.insert(QStringLiteral("vnal"), Engine::s(apGet(target, u"vnal")).trimmed());
            row.insert(QStringLiteral("nalog"), Engine::s(apGet(target, u"nalog")).trimmed());
            row.insert(QStringLiteral("datum"), Engine::s(apGet(target, u"datum")));
            row.insert(QStringLiteral("operation"),
                       Engine::s(apGet(target, u"operation")) == u"new" ? QStringLiteral("Novi") : QStringLiteral("Dopuna"));
            row.insert(QStringLiteral("status"), QStringLiteral("Spremno"));
            targets.push_back(ZuvValue(target));
        } else {
            row.insert(QStringLiteral("nalog"), QString());
            row.insert(QStringLiteral("datum"), QString());
            row.insert(QStringLiteral("operation"), QString());
            row.insert(QStringLiteral("status"), Engine::s(apGet(result, u"error")));
            targets.push_back(ZuvValue());
        }
    }
    const QStringList labels = postingOrderDisplayOperations(targets);
    for (size_t i = 0; i < entries.size() && qsizetype(i) < labels.size(); ++i) {
        if (!labels[qsizetype(i)].isEmpty())
            rows[entries[i].display].insert(QStringLiteral("operation"), labels[qsizetype(i)]);
    }
}

// The targets compared by their fields, whatever order they came in: the server's answer has its
// keys sorted, the window's own resolution keeps the order it built them in.
QString expectedTargets(const std::vector<BatchEntry>& entries)
{
    ZuvList targets;
    for (const BatchEntry& entry : entries)
        targets.push_back(apGet(entry.request, u"expected_target"));
    return QString::fromUtf8(QJsonDocument(apToJson(apList(std::move(targets))).toArray()).toJson(QJsonDocument::Compact));
}

bool ready(const BatchEntry& entry)
{
    return apGet(entry.request, u"expected_target").isRecord();
}

// The row of the result dialog and report for one written (or refused) document.
QVariantMap committedRow(const QVariantMap& display, const ZuvValue& result, const ZuvValue& expected)
{
    const bool written = apGet(result, u"ok").isLogical() && apGet(result, u"ok").logical();
    const QString vnal = Engine::s(apGet(result, u"vnal"));
    const QString nalog = Engine::s(apGet(result, u"nalog"));
    const bool same = vnal.trimmed() == Engine::s(apGet(expected, u"vnal")).trimmed()
                      && nalog.trimmed() == Engine::s(apGet(expected, u"nalog")).trimmed();
    QVariantMap row = display;
    row.insert(QStringLiteral("vnal"), vnal);
    row.insert(QStringLiteral("nalog"), nalog);
    row.insert(QStringLiteral("datum"), written && same ? Engine::s(apGet(expected, u"datum")) : QString());
    row.insert(QStringLiteral("operation"), !written || !same                             ? QString()
                                            : Engine::s(apGet(expected, u"operation")) == u"new" ? QStringLiteral("Nov")
                                                                                               : QStringLiteral("Dopuna"));
    QString status = QStringLiteral("Proknjiženo");
    if (!written) {
        status = Engine::s(apGet(result, u"error"));
        if (status.isEmpty())
            status = QStringLiteral("Upis nije potvrđen");
    }
    row.insert(QStringLiteral("status"), status);
    return row;
}

void announce(const AppSession& session, const ZuvValue& result, const QString& destination)
{
    if (destination == u"R")
        AutoPostingStockNavigation::open(session, mapOf(result));
    else if (destination == u"F")
        ZuvPostingRefresh::committed(zuvDesktopSession(session), Engine::s(apGet(result, u"vnal")),
                                     Engine::s(apGet(result, u"nalog")));
}

QString orderDestination(const ZuvValue& document)
{
    return Engine::s(apGet(document, u"destination")) == u"F" ? QStringLiteral("F") : QStringLiteral("R");
}

QString headerTable(const QString& destination)
{
    return destination == u"F" ? QStringLiteral("f_nalog") : QStringLiteral("r_nalog");
}

QString destinationLabel(const QString& destination)
{
    return destination == u"F" ? QStringLiteral("Finansijsko") : QStringLiteral("Robno");
}

// Adds the report's missing rows to the collection, each once (accounts by code, partners by
// PIB and JBKJS); a partner asked about by any document is asked about.
void collectMissing(QList<QVariantMap>& collected, const ZuvValue& rows, bool accounts, bool askBeforeAdd)
{
    for (const ZuvValue& value : Engine::maps(rows)) {
        QVariantMap row = mapOf(value);
        const QString key = accounts ? row.value(QStringLiteral("sifra")).toString()
                                     : row.value(QStringLiteral("pib")).toString() + u':' + row.value(QStringLiteral("id")).toString();
        const auto same = [&](const QVariantMap& r) {
            return (accounts ? r.value(QStringLiteral("sifra")).toString()
                             : r.value(QStringLiteral("pib")).toString() + u':' + r.value(QStringLiteral("id")).toString())
                   == key;
        };
        auto it = std::find_if(collected.begin(), collected.end(), same);
        if (it == collected.end()) {
            if (!accounts)
                row.insert(QStringLiteral("_ask_before_add"), askBeforeAdd);
            collected.append(row);
        } else if (!accounts) {
            it->insert(QStringLiteral("_ask_before_add"), it->value(QStringLiteral("_ask_before_add")).toBool() || askBeforeAdd);
            if (row.value(QStringLiteral("pdv")).toString() == u"D")
                it->insert(QStringLiteral("pdv"), QStringLiteral("D"));
        }
    }
}

QList<QVariantMap> partnersAsked(const QList<QVariantMap>& partners, bool asked)
{
    QList<QVariantMap> out;
    for (const QVariantMap& p : partners) {
        if (p.value(QStringLiteral("_ask_before_add")).toBool() == asked)
            out.append(p);
    }
    return out;
}

struct PartnerCheck
{
    bool confirmed = true;
    QStringList refused; // partner keys whose PIB is no PIB
};

// Right before the write: every partner of the batch is in the local list, or is added after
// confirmation. Items: `partner` (the key) and `naziv`.
QCoro::Task<PartnerCheck> checkPostingPartners(QPointer<QWidget> context, AppSession session, QList<QVariantMap> items)
{
    PartnerCheck check;
    const SifarnikRepository dictionaries(session);
    const int known = co_await dictionaries.getLocalCount(QStringLiteral("s_pp"));
    if (known == 0) {
        QFuture<SifarnikSyncResult> loading = dictionaries.syncTable(QStringLiteral("s_pp"), true);
        co_await loading;
    }
    QList<QVariantMap> missing;
    QStringList seen;
    for (const QVariantMap& item : items) {
        const QString key = postingPartnerKey(ZuvValue(item.value(QStringLiteral("partner")).toString()));
        const QString pib = key.section(u':', 0, 0);
        if (!postingPibAccepted(pib)) {
            check.refused << key;
            continue;
        }
        if (seen.contains(key))
            continue;
        seen << key;
        const QVariantList likes{pib + u'%', QStringLiteral("RS") + pib + u'%'};
        const QList<QVariantMap> partners = co_await dictionaries.loadRows(QStringLiteral("s_pp"), QStringLiteral("pib LIKE ? OR pib LIKE ?"), likes);
        ZuvList local;
        for (const QVariantMap& partner : partners)
            local.push_back(ZuvValue(recordOf(partner)));
        if (matchingPostingPartners(local, ZuvValue(key)).empty())
            missing.append({{QStringLiteral("pib"), pib},
                            {QStringLiteral("id"), key.section(u':', 1)},
                            {QStringLiteral("naziv"), item.value(QStringLiteral("naziv"))},
                            {QStringLiteral("pdv"), QStringLiteral("D")}});
    }
    check.confirmed = co_await provisionAutoPostingDictionaryRows(context, session, missing, false);
    co_return check;
}

// A request about the whole batch: the setup's revisions and one map per document.
ZuvRecord batchRequest(const ZuvRecord& settingsRevision, ZuvList documents)
{
    return apMap({{"settings_revision", ZuvValue(settingsRevision)}, {"documents", apList(std::move(documents))}});
}

// The batch row of a document: what its list row shows, the rest filled later.
QVariantMap batchRow(const QVariantMap& row)
{
    // `_source_document` names the listed row, so that the review can open it.
    QVariantMap display{{QStringLiteral("document"), row.value(QStringLiteral("document"))},
                        {QStringLiteral("partner"), row.value(QStringLiteral("partner"))},
                        {QStringLiteral("pib"), row.value(QStringLiteral("pib"))},
                        {QStringLiteral("_source_document"), AutoPostingApp::rowKey(row)}};
    for (const char* key : {"destination", "vnal", "nalog", "datum", "operation", "status"})
        display.insert(QLatin1String(key), QString());
    return display;
}

// What the proposal will write, for the review's report: the ledger lines of a financial proposal
// (account, description, debit, credit), the items of a goods document (article, name, quantity,
// base, VAT), amounts as exact decimal texts.
QVariantList proposalLines(const ZuvRecord& proposal)
{
    QVariantList lines;
    const bool goods = Engine::s(apGet(proposal, u"destination")) == u"R";
    for (const ZuvValue& row : apItems(apGet(proposal, u"rows"))) {
        if (goods)
            lines.append(QVariantMap{{QStringLiteral("account"), Engine::s(apGet(row, u"sifra")).trimmed()},
                                     {QStringLiteral("description"), Engine::s(apGet(row, u"source_name"))},
                                     {QStringLiteral("quantity"), Engine::s(apGet(row, u"quantity"))},
                                     {QStringLiteral("debit"), Engine::s(apGet(row, u"base"))},
                                     {QStringLiteral("credit"), Engine::s(apGet(row, u"tax"))}});
        else
            lines.append(QVariantMap{{QStringLiteral("account"), Engine::s(apGet(row, u"account")).trimmed()},
                                     {QStringLiteral("description"), Engine::s(apGet(row, u"description"))},
                                     {QStringLiteral("debit"), Engine::s(apGet(row, u"debit"))},
                                     {QStringLiteral("credit"), Engine::s(apGet(row, u"credit"))}});
    }
    return lines;
}

// Which document of which source, in which environment; a receipt is always "UF".
ZuvRecord postingIdentity(const QVariantMap& row)
{
    const QString source = row.value(QStringLiteral("source")).toString();
    ZuvRecord identity = apMap();
    identity->set(QStringLiteral("source"), source);
    identity->set(QStringLiteral("invoice_id"), row.value(QStringLiteral("id")).toString());
    identity->set(QStringLiteral("eserv"), source == u"FISK" ? QStringLiteral("UF") : row.value(QStringLiteral("eserv")).toString());
    if (source == u"BANK") {
        identity->set(QStringLiteral("bank_account"), row.value(QStringLiteral("bank_account")).toString());
        identity->set(QStringLiteral("bank_choices"), ZuvValue(apMap()));
    }
    return identity;
}

// Rows by destination, order kind, order number and document, as texts.
std::vector<int> displayOrder(const QList<QVariantMap>& rows)
{
    std::vector<int> order(size_t(rows.size()));
    for (int i = 0; i < int(order.size()); ++i)
        order[size_t(i)] = i;
    const auto key = [&](int i) {
        const QVariantMap& r = rows[i];
        return QStringList{r.value(QStringLiteral("destination")).toString(), r.value(QStringLiteral("vnal")).toString(),
                           r.value(QStringLiteral("nalog")).toString(), r.value(QStringLiteral("document")).toString()};
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    return order;
}

QList<QVariantMap> inOrder(const QList<QVariantMap>& rows, const std::vector<int>& order)
{
    QList<QVariantMap> sorted;
    for (int i : order)
        sorted.append(rows[i]);
    return sorted;
}

bool cleanProposal(const BatchEntry& e)
{
    return apGet(e.proposal, u"can_post").isLogical() && apGet(e.proposal, u"can_post").logical()
           && apItems(apGet(e.proposal, u"findings")).empty();
}

// What "prepare" and "prerequisites" are sent about a list row: its identity, the row itself and
// its document type.
ZuvRecord preparationArguments(const QVariantMap& row)
{
    const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    ZuvRecord arguments = postingIdentity(row);
    arguments->set(QStringLiteral("row"), ZuvValue(recordOf(raw)));
    arguments->set(QStringLiteral("document_type"), textOf(raw, "CODE", "code"));
    return arguments;
}

bool isFalse(const ZuvValue& value)
{
    return value.isLogical() && !value.logical();
}

bool isTrue(const ZuvValue& value)
{
    return value.isLogical() && value.logical();
}

// "stock/create-goods" for the proposal's new articles: the identity with their indexes, and the
// chosen partner; none when nothing is to be created.
ZuvRecord goodsToCreate(const ZuvRecord& identity, const ZuvRecord& proposal)
{
    ZuvList indexes;
    for (const ZuvValue& item : Engine::maps(apGet(proposal, u"new_goods")))
        indexes.push_back(apGet(item, u"index"));
    if (indexes.empty())
        return {};
    ZuvRecord request = apCopy(identity);
    request->set(QStringLiteral("indexes"), apList(std::move(indexes)));
    if (!apGet(proposal, u"selected_partner_code").isNil())
        request->set(QStringLiteral("selected_partner_code"), apGet(proposal, u"selected_partner_code"));
    return request;
}

// A bank statement names no partner of its own: its items' partners were answered in the
// statement and the server checks them.
bool isStatement(const BatchEntry& entry)
{
    return Engine::s(apGet(entry.proposal, u"source")) == u"BANK";
}

// The partners of the ready documents once more, right before the write.
QCoro::Task<PartnerCheck> recheckPartners(QPointer<QWidget> context, AppSession session, std::vector<BatchEntry> entries)
{
    QList<QVariantMap> partnerItems;
    for (const BatchEntry& entry : entries) {
        if (ready(entry) && !isStatement(entry))
            partnerItems.append({{QStringLiteral("partner"), Engine::s(apGet(apGet(entry.proposal, u"document"), u"partner"))},
                                 {QStringLiteral("naziv"), entry.row.value(QStringLiteral("partner"))}});
    }
    QCoro::Task<PartnerCheck> checking = checkPostingPartners(context, session, partnerItems);
    const PartnerCheck checked = co_await checking;
    co_return checked;
}

// A document of a refused partner is not written: it loses its target and its row says why.
void markRefusedPartners(const PartnerCheck& checked, std::vector<BatchEntry>& entries, QList<QVariantMap>& rows)
{
    for (BatchEntry& entry : entries) {
        const QString key = postingPartnerKey(apGet(apGet(entry.proposal, u"document"), u"partner"));
        if (!ready(entry) || isStatement(entry) || !checked.refused.contains(key))
            continue;
        std::vector<ZuvRecordData::Field>& fields = entry.request->editFields();
        fields.erase(std::remove_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == u"expected_target"; }),
                     fields.end());
        rows[entry.display].insert(QStringLiteral("status"), QStringLiteral("Neispravan PIB partnera: ") + key);
    }
}

// A document ready to be written: who it is, its proposal with the review's choices, its row.
struct ReadyDocument
{
    ZuvRecord identity;
    ZuvRecord proposal;
    ZuvRecord choices;
    QVariantMap row;
    QString source;
    QString destination;
};

// The write of a ready document: its proposal as reviewed, into the order it was dropped on, a
// statement's own date and number, or the order the setup names with the setup's date.
ZuvRecord writeRequest(const ReadyDocument& ready, const ZuvRecord& settings, const std::optional<AutoPostingDropTarget>& dropped)
{
    const ZuvRecord& proposal = ready.proposal;
    ZuvRecord request = apCopy(ready.identity);
    request->set(QStringLiteral("proposal_revision"), apGet(proposal, u"proposal_revision"));
    request->set(QStringLiteral("local_proposal"), ZuvValue(proposal));
    if (ready.choices && !ready.choices->fields().empty())
        request->set(QStringLiteral("choices"), ZuvValue(ready.choices));
    request->set(QStringLiteral("mode"), QStringLiteral("auto"));
    if (dropped && ready.source != u"BANK") {
        request->set(QStringLiteral("mode"), QStringLiteral("selected"));
        request->set(QStringLiteral("target_vnal"), dropped->order.vnal);
        request->set(QStringLiteral("nalog"), dropped->order.nalog);
    } else if (ready.source == u"BANK") {
        request->set(QStringLiteral("datum"), apGet(apGet(proposal, u"document"), u"date"));
        request->set(QStringLiteral("statement_number"), apGet(apGet(proposal, u"document"), u"number"));
        if (dropped) {
            request->set(QStringLiteral("target_vnal"), dropped->order.vnal);
            request->set(QStringLiteral("nalog"), dropped->order.nalog);
        }
    } else {
        request->set(QStringLiteral("datum"), orderDate(settings, ready.row, proposal, ready.destination));
        request->set(QStringLiteral("order_method"),
                     orderSetting(settings, ready.destination, QStringLiteral("method"), ready.source,
                                  Engine::s(apGet(apGet(proposal, u"document"), u"code"))));
    }
    return request;
}

// The proposal as the goods review reads it: with the document's source.
QVariantMap reviewedGoodsProposal(const ZuvRecord& proposal, const QString& source)
{
    QVariantMap goods = mapOf(ZuvValue(proposal));
    if (goods.value(QStringLiteral("source")).toString().isEmpty())
        goods.insert(QStringLiteral("source"), source);
    return goods;
}

} // namespace

void AutoPostingApp::setProgress(const QString& text)
{
    m_progress = text;
    redraw();
}

QCoro::Task<ZuvRecord> AutoPostingApp::localTargets(ZuvRecord request) const
{
    const SifarnikRepository repository(m_session);
    // The local copy first catches up with the server's headers (a no-op while it is fresh).
    co_await repository.syncOrderHeaders(false);
    const ZuvList documents = Engine::maps(apGet(request, u"documents"));
    // Whether an order is filled comes from its header; one without that flag is a copy older
    // than the server's, read once more before the targets are refused.
    QHash<QString, std::vector<PostingOrderHeader>> headers;
    for (int attempt = 0; attempt < 2; ++attempt) {
        headers.clear();
        bool unflagged = false;
        for (const ZuvValue& document : documents) {
            const QString destination = orderDestination(document);
            if (headers.contains(destination))
                continue;
            const QString table = headerTable(destination);
            const QList<QVariantMap> rows = co_await repository.loadRows(table);
            std::vector<PostingOrderHeader> list;
            for (const QVariantMap& row : rows) {
                QString number = textOf(row, "nalog", "NALOG").trimmed();
                if (number.isEmpty())
                    number = textOf(row, "brnal", "BRNAL").trimmed();
                const QString filled = textOf(row, "has_items", "HAS_ITEMS").trimmed().toUpper();
                unflagged = unflagged || filled.isEmpty();
                list.push_back({textOf(row, "vnal", "VNAL"), number.rightJustified(5, u' '),
                                postingDay(ZuvValue(textOf(row, "datum", "DATUM"))), textOf(row, "status", "STATUS"),
                                filled == u"T" || filled == u"1" || filled == u"TRUE"});
            }
            headers.insert(destination, std::move(list));
        }
        if (!unflagged)
            break;
        if (attempt == 1)
            throw AppError(QStringLiteral("Zaglavlja naloga nemaju podatak o popunjenosti. Osvežite sinhronizaciju."));
        co_await repository.syncOrderHeaders(true);
    }
    ZuvList targets = localPostingTargets(documents, headers);
    co_return apMap({{"results", apList(std::move(targets))}});
}

QCoro::Task<bool> AutoPostingApp::reviewBatch(QList<QVariantMap> rows, int readyCount, QString targetLabel)
{
    AutoPostingBatchView view;
    view.session = m_session;
    view.rows = std::move(rows);
    view.readyCount = readyCount;
    view.targetLabel = std::move(targetLabel);
    view.firmName = m_session.displayFirmName();
    view.year = m_session.displayPosGod();
    const QPointer<AutoPostingApp> guard(this);
    view.onOpenRow = [guard](const QVariantMap& row, QDialog* review) {
        if (guard)
            guard->openBatchReviewDocument(row, review);
    };
    QDialog* dialog = autoPostingBatchDialog(this, view);
    const int answer = co_await zuvExecDialog(dialog, this);
    if (std::exchange(m_reviewStale, false))
        throw AppError(QStringLiteral("Dokument ili šema su promenjeni. Ponovite pripremu knjiženja."));
    co_return answer == QDialog::Accepted;
}

QString AutoPostingApp::rulesText() const
{
    return m_schemas ? QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m_schemas->rulesRecord())).toJson(QJsonDocument::Compact))
                     : QString();
}

QCoro::Task<void> AutoPostingApp::openBatchReviewDocument(QVariantMap row, QPointer<QDialog> review)
{
    const QString key = row.value(QStringLiteral("_source_document")).toString();
    const auto shownIndex = [this, &key] {
        for (int i = 0; i < m_shown.size(); ++i) {
            if (rowKey(m_shown.at(i)) == key)
                return i;
        }
        return -1;
    };
    const int index = shownIndex();
    if (index < 0 || !review)
        co_return;
    // A statement's questions are answered in its own dialog, which also posts it: the review
    // gives way, and the statement opens once the batch has ended.
    if (rowSource(m_shown.at(index)) == u"BANK") {
        m_reviewStatement = key;
        review->reject();
        co_return;
    }
    const QPointer<AutoPostingApp> guard(this);
    const QString rulesBefore = rulesText();
    co_await openDocument(index, true);
    if (!guard || !review)
        co_return;
    if (shownIndex() < 0 || rulesText() != rulesBefore) {
        m_reviewStale = true;
        review->reject();
    }
}

QCoro::Task<void> AutoPostingApp::showBatchResult(QList<QVariantMap> rows, ZuvRecord settings)
{
    const bool showResult = !(apGet(apGet(apGet(settings, u"effective"), u"OTHER"), u"show_posting_result").isLogical()
                              && !apGet(apGet(apGet(settings, u"effective"), u"OTHER"), u"show_posting_result").logical());
    const bool allWritten = std::all_of(rows.begin(), rows.end(),
                                        [](const QVariantMap& r) { return r.value(QStringLiteral("status")).toString() == u"Proknjiženo"; });
    if (!showResult && allWritten)
        co_return;
    AutoPostingBatchView view;
    view.session = m_session;
    view.resultMode = true;
    view.readyCount = int(std::count_if(rows.begin(), rows.end(),
                                        [](const QVariantMap& r) { return r.value(QStringLiteral("status")).toString() == u"Proknjiženo"; }));
    view.rows = std::move(rows);
    view.firmName = m_session.displayFirmName();
    view.year = m_session.displayPosGod();
    view.showResult = showResult;
    // The check box changes the firm's setting; a refusal keeps its value and says why.
    const QPointer<AutoPostingApp> guard(this);
    auto shown = std::make_shared<QPointer<QDialog>>();
    if (isTrue(apGet(settings, u"can_save_firm")))
        view.onShowResultChanged = [guard, shown](bool value) {
            if (guard)
                guard->setShowPostingResult(value, *shown);
        };
    QDialog* dialog = autoPostingBatchDialog(this, view);
    *shown = dialog;
    co_await zuvExecDialog(dialog, this);
}

QCoro::Task<void> AutoPostingApp::setShowPostingResult(bool value, QPointer<QDialog> dialog)
{
    const QPointer<AutoPostingApp> guard(this);
    QString failure;
    try {
        const AutoPostingRepository gateway = api(QString());
        const ZuvRecord settings = co_await gateway.call(QStringLiteral("settings/read"));
        if (!isTrue(apGet(settings, u"can_save_firm")))
            throw AppError(QStringLiteral("Nema prava izmene postavki firme."));
        const ZuvRecord firm = recordAt(settings, u"firm");
        ZuvRecord values = apMap();
        for (const ZuvValue& rule : Engine::maps(apGet(firm, u"rules")))
            if (Engine::s(apGet(rule, u"section")) == u"OTHER") {
                values = apCopy(recordAt(rule.record(), u"values"));
                break;
            }
        values->set(QStringLiteral("show_posting_result"), ZuvValue(value));
        const ZuvRecord arguments = apMap({{"scope", ZuvValue(QStringLiteral("FIRM"))},
                                           {"section", ZuvValue(QStringLiteral("OTHER"))},
                                           {"revision", apGet(firm, u"revision")},
                                           {"values", ZuvValue(values)}});
        co_await gateway.call(QStringLiteral("settings/save"), arguments);
        ZuvRecord reread = apMap();
        reread->set(QStringLiteral("refresh"), true);
        co_await gateway.call(QStringLiteral("settings/read"), reread);
    } catch (const AppError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty() || !guard || !dialog)
        co_return;
    if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("autoPostingShowResult"))) {
        const QSignalBlocker quiet(box);
        box->setChecked(!value);
    }
    if (auto* notice = dialog->findChild<QLabel*>(QStringLiteral("autoPostingBatchNotice"))) {
        notice->setText(failure);
        notice->show();
    }
}

QCoro::Task<bool> AutoPostingApp::ensurePostingDictionaries(QList<QVariantMap> group)
{
    const QPointer<QObject> guard(this);
    m_rowProblems.clear();
    m_rowSchemaSelections.clear();
    QList<QVariantMap> accounts;
    QList<QVariantMap> partners;
    const int n = int(group.size());
    for (int i = 0; i < n; ++i) {
        if (!guard)
            co_return false;
        const QVariantMap& row = group[i];
        const QString source = row.value(QStringLiteral("source")).toString();
        // Statements are checked by the service itself when it prepares them.
        if (source == u"BANK")
            continue;
        setProgress(QStringLiteral("Provera šifarnika %1/%2: %3").arg(i + 1).arg(n).arg(row.value(QStringLiteral("document")).toString()));
        try {
            ZuvRecord arguments = preparationArguments(row);
            addPostingPartnerChoice(arguments, m_partnerChoices, row);
            if (m_bankChoices.contains(rowKey(row)))
                arguments->set(QStringLiteral("bank_choices"), m_bankChoices.value(rowKey(row)));
            const AutoPostingRepository rowGateway = api(source);
            const ZuvRecord report = co_await rowGateway.call(QStringLiteral("prerequisites"), arguments);
            if (!guard)
                co_return false;
            const QString partnerError = Engine::s(apGet(report, u"partner_error"));
            // Several partners of the document's PIB: the operator says which; no answer stops.
            if (const ZuvList& matches = apItems(apGet(report, u"partner_matches")); matches.size() >= 2) {
                QVariantMap asked = row;
                asked.insert(QStringLiteral("source"), source);
                const std::optional<QString> chosen =
                    co_await choosePostingPartner(this, matches, Engine::s(apGet(report, u"partner_identity")), asked);
                if (!guard || !chosen)
                    co_return false;
                m_partnerChoices.insert(postingPartnerChoiceKey(row), *chosen);
            } else if (!partnerError.isEmpty()) {
                m_rowProblems.insert(rowKey(row), partnerError);
            }
            collectMissing(accounts, apGet(report, u"accounts"), true, true);
            collectMissing(partners, apGet(report, u"partners"), false, !isFalse(apGet(report, u"ask_add_partner")));
        } catch (const AutoPostingSchemaSelectionError& e) {
            m_rowProblems.insert(rowKey(row), e.message());
            m_rowSchemaSelections.insert(rowKey(row), e.noMatch());
        } catch (const AppError& e) {
            m_rowProblems.insert(rowKey(row), e.message());
        }
    }
    setProgress(QString());
    const bool accountsAdded = co_await provisionAutoPostingDictionaryRows(this, m_session, accounts, true);
    if (!guard || !accountsAdded)
        co_return false;
    const QList<QVariantMap> asked = partnersAsked(partners, true);
    const bool askedAdded = co_await provisionAutoPostingDictionaryRows(this, m_session, asked, false, true);
    if (!guard || !askedAdded)
        co_return false;
    const QList<QVariantMap> direct = partnersAsked(partners, false);
    const bool directAdded = co_await provisionAutoPostingDictionaryRows(this, m_session, direct, false, false);
    co_return guard && directAdded;
}

// An RI-ZUZ export still waiting in the container opens in the fiscal sales import, where its cash
// registers are linked to warehouses.
QCoro::Task<void> AutoPostingApp::importStagedFiscalSales(QVariantMap row)
{
    const QPointer<QObject> guard(this);
    const AutoPostingServices::FiscalSalesImport import =
        autoPostingNeeded(this, &AutoPostingServices::fiscalSalesImport, "Uvoz fiskalne prodaje");
    const AutoPostingRepository gateway = api(QStringLiteral("RIZUZ"));
    ZuvRecord arguments = apMap();
    arguments->set(QStringLiteral("id"), ZuvValue(row.value(QStringLiteral("id")).toString()));
    const QString operation = QStringLiteral("fiscal-sales/read");
    const ZuvRecord reply = co_await gateway.call(operation, arguments);
    if (!guard)
        co_return;
    // The import dialog reads the export from a file of its own folder, removed afterwards.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zuv-rizuz-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("prodaja.xml"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(AutoPostingLocalEngine::s(apGet(reply, u"xml")).toUtf8()) < 0)
        throw AppError(QStringLiteral("Izvoz fiskalne prodaje nije zapisan za uvoz."));
    file.close();
    const bool imported = co_await import(this, m_session, path);
    if (guard && imported)
        m_reloadPending = true;
}

bool AutoPostingApp::fiscalSalesPending(const QVariantMap& row)
{
    return row.value(QStringLiteral("id")).toString().startsWith(QLatin1String("staged-"))
           || row.value(QStringLiteral("raw")).toMap().value(QStringLiteral("pending")).toBool();
}

// Imported RI-ZUZ documents are posted by the fiscal sales posting dialog, into the goods order
// they were dropped on, else as the setup says, automated and reported as the firm chose.
QCoro::Task<void> AutoPostingApp::postFiscalSales(QList<QVariantMap> group, std::optional<AutoPostingDropTarget> dropped)
{
    const QPointer<QObject> guard(this);
    if (std::any_of(group.begin(), group.end(), fiscalSalesPending))
        throw AppError(QStringLiteral("Otvorite XML i povežite kase sa magacinima pre knjiženja."));
    AutoPostingServices::FiscalSalesRun run;
    for (const QVariantMap& row : group)
        run.ids.append(row.value(QStringLiteral("id")).toString());
    if (dropped && dropped->destination == u"R") {
        if (dropped->order.nalog.trimmed().isEmpty())
            throw AppError(QStringLiteral("Izaberite neozvaničeni robni nalog."));
        run.target = std::pair{dropped->order.vnal, dropped->order.nalog};
    }
    const AutoPostingServices::FiscalSalesPosting posting =
        autoPostingNeeded(this, &AutoPostingServices::fiscalSalesPosting, "Knjiženje fiskalne prodaje");
    // The rules and setup as the server has them now, as the other sources' posting reads them.
    const AutoPostingRepository gateway = api(QStringLiteral("RIZUZ"));
    ZuvRecord reread = apMap();
    reread->set(QStringLiteral("refresh"), true);
    QCoro::Task<ZuvRecord> rereading = gateway.call(QStringLiteral("rules/read"), reread);
    co_await rereading;
    QCoro::Task<ZuvRecord> reading = gateway.call(QStringLiteral("settings/read"));
    const ZuvRecord settings = co_await reading;
    if (!guard)
        co_return;
    const ZuvValue other = apGet(apGet(settings, u"effective"), u"OTHER");
    run.automate = isTrue(apGet(other, u"automate_posting"));
    const ZuvValue show = apGet(other, u"show_posting_result");
    run.showResult = !(show.isLogical() && !show.logical());
    const std::optional<QVariantMap> answer = co_await posting(this, m_session, run);
    if (guard && answer)
        recordFiscalSales(group, *answer, run.target.has_value());
}

// The goods window reloads every order the fiscal sales went into, without opening a document;
// the written documents become the last batch, for its report and its undo.
void AutoPostingApp::recordFiscalSales(const QList<QVariantMap>& group, const QVariantMap& answer, bool targeted)
{
    QList<QVariantMap> committed;
    ZuvList recorded;
    for (const QVariant& item : answer.value(QStringLiteral("results")).toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap result = item.toMap();
        QVariantMap refresh = result;
        refresh.insert(QStringLiteral("refresh_only"), true);
        AutoPostingStockNavigation::open(m_session, refresh);
        const QString id = result.value(QStringLiteral("invoice_id")).toString();
        const auto source = std::find_if(group.begin(), group.end(),
                                         [&](const QVariantMap& r) { return r.value(QStringLiteral("id")).toString() == id; });
        QVariantMap row = source == group.end() ? QVariantMap() : *source;
        row.insert(result);
        row.insert(QStringLiteral("destination"), QStringLiteral("R"));
        row.insert(QStringLiteral("datum"), source == group.end() ? QVariant(QString())
                                                                  : source->value(QStringLiteral("raw")).toMap().value(QStringLiteral("date")));
        row.insert(QStringLiteral("status"), QStringLiteral("Proknjiženo"));
        row.insert(QStringLiteral("operation"), targeted ? QStringLiteral("Dopuna") : QStringLiteral("Nov"));
        committed.append(row);
        recorded.push_back(ZuvValue(recordOf(row)));
    }
    m_lastReport = committed;
    m_results.record(recorded, ZuvValue(answer.value(QStringLiteral("batch_id")).toString()));
    m_reloadPending = true;
}

QList<QVariantMap> AutoPostingApp::postingGroup(const std::optional<ReviewedPosting>& reviewed) const
{
    QList<QVariantMap> group;
    if (reviewed) {
        if (m_selected < 0 && m_marks.isEmpty())
            return {};
        const QVariantMap& proposal = reviewed->proposal;
        QString proposalSource = proposal.value(QStringLiteral("source")).toString();
        if (proposalSource.isEmpty())
            proposalSource = QStringLiteral("SEF");
        for (const QVariantMap& row : std::as_const(m_shown)) {
            if (row.value(QStringLiteral("id")).toString() == proposal.value(QStringLiteral("invoice_id")).toString()
                && row.value(QStringLiteral("source")).toString() == proposalSource
                && row.value(QStringLiteral("eserv")).toString() == proposal.value(QStringLiteral("eserv")).toString())
                group.append(row);
        }
        if (group.size() != 1)
            throw AppError(QStringLiteral("Dokument nije više dostupan. Ponovo otvorite listu."));
    } else if (m_dropTarget) {
        // The rows dragged onto an order list, as they are shown now.
        const QSet<QString> keys(m_dropTarget->keys.begin(), m_dropTarget->keys.end());
        for (const QVariantMap& row : std::as_const(m_shown))
            if (keys.contains(rowKey(row)))
                group.append(row);
        if (group.isEmpty() || group.size() < keys.size())
            throw AppError(QStringLiteral("Izbor dokumenata se promenio. Ponovite prevlačenje."));
    } else {
        group = batchRows();
    }
    return group;
}

QCoro::Task<void> AutoPostingApp::postNow()
{
    const QPointer<QObject> guard(this);
    // A reviewed proposal is written as it stands: only its own document, nothing prepared again.
    const std::optional<ReviewedPosting> reviewed = std::exchange(m_reviewed, std::nullopt);
    const QList<QVariantMap> group = postingGroup(reviewed);
    if (group.isEmpty())
        co_return;
    // A drop names the application and the order the documents go into.
    const std::optional<AutoPostingDropTarget> dropped = reviewed ? std::nullopt : m_dropTarget;
    if (group.size() > kBatchLimit)
        throw AppError(QStringLiteral("Jedna obrada prima najviše 200 dokumenata. Smanjite izbor."));
    const bool fiscalSales = std::any_of(group.begin(), group.end(),
                                         [](const QVariantMap& r) { return r.value(QStringLiteral("source")).toString() == u"RIZUZ"; });
    if (fiscalSales) {
        if (std::any_of(group.begin(), group.end(), [](const QVariantMap& r) { return r.value(QStringLiteral("source")).toString() != u"RIZUZ"; }))
            throw AppError(QStringLiteral("RI-ZUZ dokumenta označite za zasebnu robnu obradu."));
        if (dropped && dropped->destination == u"F")
            throw AppError(QStringLiteral("RI-ZUZ dokumenta se knjiže kroz Robno poslovanje."));
        co_await postFiscalSales(group, dropped);
        co_return;
    }

    if (dropped && dropped->order.nalog.trimmed().isEmpty())
        throw AppError(QStringLiteral("Izaberite neozvaničeni nalog u odgovarajućem poslovanju."));

    // The rules and setup as the server has them now.
    const QString firstSource = group.first().value(QStringLiteral("source")).toString();
    const AutoPostingRepository gateway = api(firstSource);
    ZuvRecord reread = apMap();
    reread->set(QStringLiteral("refresh"), true);
    const ZuvRecord rules = co_await gateway.call(QStringLiteral("rules/read"), reread);
    const ZuvRecord settings = co_await gateway.call(QStringLiteral("settings/read"));
    if (!guard)
        co_return;
    const bool dictionariesReady = co_await ensurePostingDictionaries(group);
    if (!guard || !dictionariesReady)
        co_return;
    const ZuvRecord settingsRevision = apMap({{"USER", apGet(apGet(settings, u"user"), u"revision")},
                                              {"FIRM", apGet(apGet(settings, u"firm"), u"revision")}});

    QList<QVariantMap> rows;
    std::vector<BatchEntry> entries;
    const int n = int(group.size());
    for (int i = 0; i < n; ++i) {
        if (!guard)
            co_return;
        const QVariantMap& row = group[i];
        setProgress(QStringLiteral("Analiza dokumenta %1/%2: %3").arg(i + 1).arg(n).arg(row.value(QStringLiteral("document")).toString()));
        QVariantMap display = batchRow(row);
        const QString source = row.value(QStringLiteral("source")).toString();
        const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
        ZuvRecord identity = postingIdentity(row);
        addPostingPartnerChoice(identity, m_partnerChoices, row);
        // The one document's window posts to the application the operator chose for it.
        if (m_single)
            identity->set(QStringLiteral("application"), singleApplication());
        // The statement's answers go with its write too: the server prepares it again from them,
        // and without them its revision would never match the one reviewed.
        if (m_bankChoices.contains(rowKey(row)))
            identity->set(QStringLiteral("bank_choices"), m_bankChoices.value(rowKey(row)));
        if (m_rowProblems.contains(rowKey(row))) {
            display.insert(QStringLiteral("status"), m_rowProblems.value(rowKey(row)));
            rows.append(display);
            continue;
        }
        try {
            ZuvRecord arguments = preparationArguments(row);
            addPostingPartnerChoice(arguments, m_partnerChoices, row);
            if (m_single)
                arguments->set(QStringLiteral("application"), singleApplication());
            if (m_bankChoices.contains(rowKey(row)))
                arguments->set(QStringLiteral("bank_choices"), m_bankChoices.value(rowKey(row)));
            const AutoPostingRepository rowGateway = api(source);
            ZuvRecord proposal;
            ZuvRecord choices;
            if (reviewed) {
                proposal = recordOf(reviewed->proposal);
                if (!reviewed->choices.isEmpty())
                    choices = recordOf(reviewed->choices);
                identity->set(QStringLiteral("application"), apGet(proposal, u"destination"));
                if (!apGet(proposal, u"selected_partner_code").isNil())
                    identity->set(QStringLiteral("selected_partner_code"), apGet(proposal, u"selected_partner_code"));
            } else {
                proposal = co_await rowGateway.call(QStringLiteral("prepare"), arguments);
                if (!guard)
                    co_return;
            }
            // Articles the proposal suggests are created first; the document is prepared again with them.
            const ZuvRecord create = reviewed ? ZuvRecord() : goodsToCreate(identity, proposal);
            if (create) {
                co_await autoPostingStockCall(m_session, source, QStringLiteral("stock/create-goods"), create);
                proposal = co_await rowGateway.call(QStringLiteral("prepare"), arguments);
                if (!guard)
                    co_return;
            }
            const QVariantMap goods = reviewedGoodsProposal(proposal, source);
            if (!reviewed
                && shouldReviewIncomingStock(goods, !isFalse(apGet(recordAt(recordAt(settings, u"effective"), source), u"check_stock_items")))) {
                setProgress(QString());
                const std::optional<QVariantMap> reviewed = co_await reviewIncomingStock(this, m_session, goods, mapOf(ZuvValue(arguments)));
                if (!guard || !reviewed)
                    co_return;
                proposal = recordOf(reviewed->value(QStringLiteral("proposal")).toMap());
                choices = recordOf(reviewed->value(QStringLiteral("choices")).toMap());
            }
            const QString destination = Engine::s(apGet(proposal, u"destination"));
            display.insert(QStringLiteral("destination"), destinationLabel(destination));
            display.insert(QStringLiteral("lines"), proposalLines(proposal));
            display.insert(QStringLiteral("vnal"), dropped ? dropped->order.vnal : Engine::s(apGet(proposal, u"vnal")));
            if (dropped && dropped->destination != destination) {
                display.insert(QStringLiteral("status"), QStringLiteral("Drugo poslovanje — ostaje neobrađeno"));
            } else if (!isTrue(apGet(proposal, u"can_post"))) {
                display.insert(QStringLiteral("status"), controlStatus(proposal));
            } else {
                const ZuvRecord request = writeRequest({identity, proposal, choices, row, source, destination}, settings, dropped);
                entries.push_back(BatchEntry{int(rows.size()), proposal, request, row});
            }
        } catch (const AppError& e) {
            display.insert(QStringLiteral("status"), e.message());
        }
        rows.append(display);
    }

    if (!entries.empty()) {
        ZuvList queries;
        for (const BatchEntry& entry : entries)
            queries.push_back(ZuvValue(targetQuery(entry)));
        const ZuvRecord lookup = batchRequest(settingsRevision, std::move(queries));
        const ZuvRecord local = co_await localTargets(lookup);
        applyTargets(entries, rows, local);
    }
    if (!guard)
        co_return;
    setProgress(QString());
    // The review shows the rows by order; the entries keep pointing at their own rows.
    const std::vector<int> order = displayOrder(rows);
    const int readyCount = int(std::count_if(entries.begin(), entries.end(), ready));
    const ZuvRecord other = recordAt(recordAt(settings, u"effective"), u"OTHER");
    const bool automate = !(reviewed && reviewed->forceOrderReview) && isTrue(apGet(other, u"automate_posting")) && int(entries.size()) == n && readyCount == n
                          && std::all_of(entries.begin(), entries.end(), cleanProposal);
    if (!automate) {
        const QList<QVariantMap> shown = inOrder(rows, order);
        const QString label = dropped ? (dropped->destination == u"F" ? QStringLiteral("Finansijsko ") : QStringLiteral("Robno "))
                + dropped->order.vnal.trimmed() + u'/' + dropped->order.nalog.trimmed()
                                      : QStringLiteral("prema Setup-u");
        const bool accepted = co_await reviewBatch(shown, readyCount, label);
        if (!guard || !accepted)
            co_return;
    }

    QCoro::Task<PartnerCheck> checking = recheckPartners(this, m_session, entries);
    const PartnerCheck partnersChecked = co_await checking;
    if (!guard)
        co_return;
    markRefusedPartners(partnersChecked, entries, rows);
    if (!partnersChecked.confirmed)
        throw AppError(QStringLiteral("Dodavanje partnera nije potvrđeno. Knjiženje nije pokrenuto."));

    // The server's own headers decide at the end; a changed target is reviewed once more.
    std::vector<BatchEntry> pending;
    for (const BatchEntry& entry : entries) {
        if (ready(entry))
            pending.push_back(entry);
    }
    if (pending.empty())
        co_return;
    setProgress(QStringLiteral("Završna provera naloga na serveru…"));
    const QString before = expectedTargets(pending);
    ZuvList checks;
    for (const BatchEntry& entry : pending)
        checks.push_back(ZuvValue(targetQuery(entry)));
    const ZuvRecord check = batchRequest(settingsRevision, std::move(checks));
    const ZuvRecord checked = co_await gateway.call(QStringLiteral("post/preview"), check);
    if (!guard)
        co_return;
    applyTargets(pending, rows, checked);
    std::vector<BatchEntry> confirmed;
    for (const BatchEntry& entry : pending) {
        if (ready(entry))
            confirmed.push_back(entry);
    }
    setProgress(QString());
    if (expectedTargets(pending) != before) {
        const QList<QVariantMap> shown = inOrder(rows, order);
        const bool again = co_await reviewBatch(shown, int(confirmed.size()), QStringLiteral("posle završne serverske provere"));
        if (!guard || !again)
            co_return;
    }
    if (confirmed.empty())
        co_return;

    const int count = int(confirmed.size());
    setProgress(QStringLiteral("Upis %1 dokumenata…").arg(count));
    m_results.invalidate(QStringLiteral("Novo knjiženje još nije potvrđeno."));
    ZuvList documents;
    for (const BatchEntry& entry : confirmed)
        documents.push_back(ZuvValue(entry.request));
    const ZuvRecord write = batchRequest(settingsRevision, std::move(documents));
    const ZuvRecord answer = co_await gateway.call(QStringLiteral("post/batch"), write);
    const ZuvList results = Engine::maps(apGet(answer, u"results"));
    if (!guard)
        co_return;
    setProgress(QString());
    if (int(results.size()) != count) {
        // The write may have happened (the gateway resynchronised the headers already): the lists
        // are read again and the group stays known for the undo; the message stays on the screen.
        const ZuvValue batchId = apGet(answer, u"batch_id");
        co_await loadNow(true);
        if (guard)
            m_results.record({}, ZuvValue(Engine::s(batchId)));
        throw AppError(QStringLiteral("Nepotpun odgovor upisa. Osvežite listu pre ponavljanja."));
    }
    QList<QVariantMap> committed;
    ZuvList recorded;
    for (int i = 0; i < count; ++i) {
        const BatchEntry& entry = confirmed[size_t(i)];
        const ZuvValue& result = results[size_t(i)];
        QVariantMap reportRow = committedRow(rows[entry.display], result, apGet(entry.request, u"expected_target"));
        QString destination = Engine::s(apGet(result, u"destination"));
        if (destination.isEmpty())
            destination = Engine::s(apGet(entry.proposal, u"destination"));
        if (isTrue(apGet(result, u"ok")))
            announce(m_session, result, destination);
        if (reviewed && reviewed->onCommitted)
            reviewed->onCommitted(mapOf(result));
        if (!guard)
            continue;
        const QString key = rowKey(entry.row);
        m_postedOrder = mapOf(result);
        m_marks.remove(key);
        // The one document's window keeps its document; it closes once the document is written.
        if (!m_single) {
            m_shown.removeIf([&](const QVariantMap& r) { return rowKey(r) == key; });
            m_loaded.removeIf([&](const QVariantMap& r) { return rowKey(r) == key; });
            m_selected = -1;
        }
        ZuvRecord kept = recordOf(reportRow);
        kept->set(QStringLiteral("invoice_id"), apGet(entry.request, u"invoice_id"));
        recorded.push_back(ZuvValue(kept));
        committed.append(reportRow);
    }
    if (!guard)
        co_return;
    m_lastReport = committed;
    m_results.record(recorded, ZuvValue(Engine::s(apGet(answer, u"batch_id"))));
    redraw();
    co_await refreshUndoAvailability();
    if (!guard)
        co_return;
    co_await showBatchResult(committed, settings);
    if (guard && m_single
        && std::any_of(committed.begin(), committed.end(),
                       [](const QVariantMap& r) { return r.value(QStringLiteral("status")).toString() == u"Proknjiženo"; }))
        closeSingleDocument(true);
}

QCoro::Task<void> AutoPostingApp::postReviewed(ReviewedPosting reviewed)
{
    if (m_busy)
        co_return;
    m_reviewed = std::move(reviewed);
    const Action posting = [this]() { return postNow(); };
    const QPointer<QObject> guard(this);
    co_await run(posting);
    if (guard)
        co_await openStatementFromReview();
}

QCoro::Task<void> AutoPostingApp::prepareProposal()
{
    const QPointer<QObject> guard(this);
    const auto remembered = std::make_shared<std::optional<QVariantMap>>();
    const Action preparing = [this, remembered]() { return prepareNow(remembered); };
    co_await run(preparing);
    // A goods proposal whose items need no check is written at once, with the order reviewed.
    if (!guard || !*remembered)
        co_return;
    ReviewedPosting reviewed;
    reviewed.proposal = **remembered;
    reviewed.forceOrderReview = true;
    co_await postReviewed(reviewed);
}

QCoro::Task<void> AutoPostingApp::prepareNow(std::shared_ptr<std::optional<QVariantMap>> remembered)
{
    const QPointer<QObject> guard(this);
    if (m_selected < 0 || m_selected >= m_shown.size())
        co_return;
    const QVariantMap row = m_shown.at(m_selected);
    const QList<QVariantMap> one{row};
    const bool ready = co_await ensurePostingDictionaries(one);
    if (!guard || !ready)
        co_return;
    // A schema selection stays one: the window offers the way to the document's schema.
    if (m_rowSchemaSelections.contains(rowKey(row)))
        throw AutoPostingSchemaSelectionError(m_rowProblems.value(rowKey(row)), m_rowSchemaSelections.value(rowKey(row)));
    if (m_rowProblems.contains(rowKey(row)))
        throw AppError(m_rowProblems.value(rowKey(row)));
    m_proposal.clear();
    m_postedOrder.reset();
    redraw();
    const QString source = row.value(QStringLiteral("source")).toString();
    ZuvRecord arguments = preparationArguments(row);
    addPostingPartnerChoice(arguments, m_partnerChoices, row);
    if (m_single)
        arguments->set(QStringLiteral("application"), singleApplication());
    const AutoPostingRepository gateway = api(source);
    const ZuvRecord proposal = co_await gateway.call(QStringLiteral("prepare"), arguments);
    const ZuvRecord settings = co_await gateway.call(QStringLiteral("settings/read"));
    if (!guard)
        co_return;
    m_proposal = reviewedGoodsProposal(proposal, source);
    m_preparation = mapOf(ZuvValue(arguments));
    m_postedOrder.reset();
    const bool goods = (source == u"SEF" || source == u"FISK") && m_proposal.value(QStringLiteral("destination")).toString() == u"R";
    if (goods) {
        const bool check = !isFalse(apGet(recordAt(recordAt(settings, u"effective"), source), u"check_stock_items"));
        m_previewing = shouldReviewIncomingStock(m_proposal, check);
        if (!m_previewing)
            *remembered = m_proposal;
    } else {
        m_previewing = true;
    }
    redraw();
}

QCoro::Task<std::optional<QVariantMap>> AutoPostingApp::postFromStockPreview(QPointer<AutoPostingApp> window, QVariantMap proposal,
                                                                            QVariantMap choices)
{
    if (!window)
        co_return std::nullopt;
    const auto last = std::make_shared<std::optional<QVariantMap>>();
    ReviewedPosting reviewed;
    reviewed.proposal = std::move(proposal);
    reviewed.choices = std::move(choices);
    reviewed.onCommitted = [last](const QVariantMap& result) { *last = result; };
    co_await window->postReviewed(reviewed);
    if (*last && !(*last)->value(QStringLiteral("ok")).toBool())
        co_return std::nullopt;
    co_return *last;
}

} // namespace zuv
