// Posting a batch from the window: every document prepared on the workstation, its target order
// resolved from the local headers, the group reviewed, the targets checked once more on the
// server, one write, then the result, the announcements to the goods and finance windows and the
// undo group.

#include "auto_posting/auto_posting_batch.h"
#include "auto_posting/auto_posting_bank_questions.h"
#include "auto_posting/auto_posting_rows.h"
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

// What a review row opens once the window has gone: nothing.
QCoro::Task<void> nothingOpened()
{
    co_return;
}

// A document that may be written. The display index ties it to its row in the run's rows, so those
// rows must not be reordered or removed while entries exist; the review sorts a copy instead. The
// request gains and loses its expected_target as the run goes on, and that field decides whether
// the document is still written.
struct BatchEntry
{
    int display = 0; // index of its batch row
    ZuvRecord proposal;
    ZuvRecord request;
    QVariantMap row;
};

// The key given first wins, and the second is read when the first is missing or empty. With CODE
// empty and code "A1" the result is "A1"; with neither filled it is an empty string. Some callers
// pass the lower-case key first, so it is the order of the arguments that counts.
QString textOf(const QVariantMap& map, const char* upper, const char* lower)
{
    const QString first = map.value(QLatin1String(upper)).toString();
    return first.isEmpty() ? map.value(QLatin1String(lower)).toString() : first;
}

// Goes through JSON, and a value that does not come back as a record gives a new empty record.
// Callers can therefore set fields on the result without a null check.
ZuvRecord recordOf(const QVariantMap& map)
{
    const ZuvValue value = apFromJson(QJsonValue::fromVariant(QVariant(map)));
    return value.isRecord() && value.record() ? value.record() : apMap();
}

QVariantMap mapOf(const ZuvValue& value)
{
    return apToJson(value).toObject().toVariantMap();
}

// A missing or non-record field gives a new empty record, so nested lookups such as effective,
// then source, need no check in between. What is set on such an empty record does not reach the
// map it was asked from.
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
    // Both patterns test the shape of the trimmed text: "20240305" becomes "2024-03-05",
    // "2024-03-05" is returned as it is, and "5.3.2024" gives an empty string, on which orderDate
    // falls back to the document's date.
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
    // The lookup goes from the narrowest key to the default. For source OUT, destination F and
    // document type T, the method is sought under "T_method", then "F_method", and is "last" when
    // both are empty. A date skips the first step: "F_date", then "document".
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

// The setup's "today" comes before the document's own dates. Otherwise a SEF row picks its date by
// PEROBRP: "3" takes DATIZD, "432" takes DATPL, and other values take DATPROM. With PEROBRP "3"
// and DATIZD "20240305" the order date is 2024-03-05; if the picked field is no date, the
// proposal's document date is used, as it is for the other sources.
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

// A finding may be a record with a message or a plain text. Empty messages are dropped before
// joining, so the result has no stray separators and is empty when nothing is to be said.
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
    // A statement is looked up with its own number as well, which the other sources do not send.
    if (Engine::s(apGet(entry.proposal, u"source")) == u"BANK")
        query->set(QStringLiteral("statement_number"), apGet(document, u"number"));
    // Only the keys writeRequest has put into the request are copied, so a query for a dropped
    // document carries its order, and one that follows the setup carries a date and a method. A
    // key that is absent stays absent instead of being sent as an empty value.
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
    // Answers are matched by position: results[i] belongs to entries[i]. With a different count a
    // target could be given to the wrong document, so the lookup is refused before an entry or a
    // row is touched.
    const ZuvList results = Engine::maps(apGet(answer, u"results"));
    if (results.size() != entries.size())
        throw AppError(QStringLiteral("Nepotpun pregled naloga. Ponovite pripremu."));
    ZuvList targets;
    for (size_t i = 0; i < entries.size(); ++i) {
        BatchEntry& entry = entries[i];
        QVariantMap& row = rows[entry.display];
        const ZuvValue& result = results[i];
        // The previous target goes first, whatever the new answer says. A document refused this
        // time is then left without one, and ready() no longer counts it; keeping the old field
        // would let it be written on an outdated lookup.
        std::vector<ZuvRecordData::Field>& fields = entry.request->editFields();
        fields.erase(std::remove_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == u"expected_target"; }),
                     fields.end());
        // The answer counts as a success only when ok is a logical true; a missing ok or one of
        // another type is handled as a refusal.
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
            // A refused document shows no order number, date or operation, since these belonged to
            // a target it no longer has. The order kind in vnal stays, and the status takes the
            // error text.
            row.insert(QStringLiteral("nalog"), QString());
            row.insert(QStringLiteral("datum"), QString());
            row.insert(QStringLiteral("operation"), QString());
            row.insert(QStringLiteral("status"), Engine::s(apGet(result, u"error")));
            // The empty value holds the place of the refused document, so that targets and the
            // labels made from them stay in step with entries.
            targets.push_back(ZuvValue());
        }
    }
    // The labels are computed from the whole list of targets at once, so they can only be set
    // after the loop. A label that is not empty replaces the "Novi" or "Dopuna" written above; an
    // empty one leaves it.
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
    // The targets pass through JSON objects, whose keys Qt keeps sorted, so equal fields give
    // equal text. The order of the entries still counts, and an entry that lost its target
    // contributes no record, which shows up as a difference too.
    ZuvList targets;
    for (const BatchEntry& entry : entries)
        targets.push_back(apGet(entry.request, u"expected_target"));
    return QString::fromUtf8(QJsonDocument(apToJson(apList(std::move(targets))).toArray()).toJson(QJsonDocument::Compact));
}

// The one mark of a document that may be written is a record under expected_target. applyTargets
// sets or removes it, markRefusedPartners removes it, and the counts, the partner check and the
// final server check all ask here.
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
    // Order kind and number are compared trimmed, because a number may be padded: "   12" and "12"
    // are the same order.
    const bool same = vnal.trimmed() == Engine::s(apGet(expected, u"vnal")).trimmed()
                      && nalog.trimmed() == Engine::s(apGet(expected, u"nalog")).trimmed();
    QVariantMap row = display;
    row.insert(QStringLiteral("vnal"), vnal);
    row.insert(QStringLiteral("nalog"), nalog);
    // The date and operation come from the expected target and describe only that order. If the
    // document was refused or went into another order, both stay empty instead of showing details
    // of an order it is not in.
    row.insert(QStringLiteral("datum"), written && same ? Engine::s(apGet(expected, u"datum")) : QString());
    row.insert(QStringLiteral("operation"), !written || !same                             ? QString()
                                            : Engine::s(apGet(expected, u"operation")) == u"new" ? QStringLiteral("Nov")
                                                                                               : QStringLiteral("Dopuna"));
    // The text "Proknjiženo" does more than inform: showBatchResult and finishRun recognise a
    // written document by exactly this status. It has to be changed in all these places together,
    // or written documents count as failed.
    QString status = QStringLiteral("Proknjiženo");
    if (!written) {
        status = Engine::s(apGet(result, u"error"));
        if (status.isEmpty())
            status = QStringLiteral("Upis nije potvrđen");
    }
    row.insert(QStringLiteral("status"), status);
    return row;
}

// Destination R goes to the stock navigation with the whole result, and F to the posting refresh
// with the order's kind and number. Another value announces nothing. Called only for documents
// whose result says ok.
void announce(const AppSession& session, const ZuvValue& result, const QString& destination)
{
    if (destination == u"R")
        AutoPostingStockNavigation::open(session, mapOf(result));
    else if (destination == u"F")
        ZuvPostingRefresh::committed(zuvDesktopSession(session), Engine::s(apGet(result, u"vnal")),
                                     Engine::s(apGet(result, u"nalog")));
}

// Whatever is not F counts as R here, an empty destination included, so each document is given one
// of the two header tables that headerTable names.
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
        // An account is identified by its code, a partner by PIB and id joined with a colon. Two
        // partners with the same PIB but different id therefore stay two rows, while the same pair
        // reported by five documents is collected once.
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
            // Both flags only ever get stronger. If one document reports a partner as not to be
            // asked about and a later one as to be asked about, the row ends up asked; likewise a
            // "D" under pdv from one document is not taken back by another.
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

// The two results weigh differently: a false confirmed ends the whole posting, while a key in
// refused only takes the documents of that partner out of it.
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
    // An empty local list would make every partner look missing and offer them all for adding, so
    // the table is loaded before the comparison starts. A list that already has rows is used as it
    // stands.
    const int known = co_await dictionaries.getLocalCount(QStringLiteral("s_pp"));
    if (known == 0) {
        QFuture<SifarnikSyncResult> loading = dictionaries.syncTable(QStringLiteral("s_pp"), true);
        co_await loading;
    }
    QList<QVariantMap> missing;
    QStringList seen;
    for (const QVariantMap& item : items) {
        // The key has the form pib:id; the part before the first colon is checked as a PIB and
        // used for the search, and the part after it becomes the id of a partner to be added.
        const QString key = postingPartnerKey(ZuvValue(item.value(QStringLiteral("partner")).toString()));
        const QString pib = key.section(u':', 0, 0);
        // A PIB that is not accepted is neither searched nor offered for adding. The key is noted,
        // and markRefusedPartners later finds the partner's documents by it.
        if (!postingPibAccepted(pib)) {
            check.refused << key;
            continue;
        }
        if (seen.contains(key))
            continue;
        seen << key;
        // The query is deliberately wide: for PIB 123456789 it loads rows beginning with 123456789
        // or RS123456789. matchingPostingPartners then decides with the full key which of them
        // really are the partner, so a row that merely shares the beginning does not settle it.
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
    // The same envelope serves the local lookup, "post/preview" and "post/batch". localTargets
    // reads only the documents; the revisions tell the server which setup the documents were
    // prepared under.
    return apMap({{"settings_revision", ZuvValue(settingsRevision)}, {"documents", apList(std::move(documents))}});
}

// The batch row of a document: what its list row shows, the rest filled later.
QVariantMap batchRow(const QVariantMap& row)
{
    // `_source_document` names the listed row, so that the review can open it.
    QVariantMap display{{QStringLiteral("document"), row.value(QStringLiteral("document"))},
                        {QStringLiteral("partner"), postingPartnerName(row)},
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
    // Both kinds of line share their keys so that one report can show them: for goods the article
    // code stands under account, the base under debit and the tax under credit. Only goods lines
    // carry a quantity. A destination other than R is read as ledger lines.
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
        // A statement is identified by its bank account as well, and it starts with an empty
        // bank_choices record. addDocumentChoices replaces that record once answers exist, so a
        // statement sends the field even when nothing has been answered.
        identity->set(QStringLiteral("bank_account"), row.value(QStringLiteral("bank_account")).toString());
        identity->set(QStringLiteral("bank_choices"), ZuvValue(apMap()));
    }
    return identity;
}

// Rows by destination, order kind, order number and document, as texts.
std::vector<int> displayOrder(const QList<QVariantMap>& rows)
{
    // Returns indexes and leaves the rows in place, because the entries refer to them by position.
    // Rows without a destination sort first, as an empty text does. The parts are compared as
    // texts, so order 10 comes before order 9; rows with four equal parts keep the order of the
    // group.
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

// A proposal can be postable and still carry findings. Such a document may be written after a
// review, but here it does not count as clean, and one of these is enough to keep reviewGroup from
// skipping the review.
bool cleanProposal(const BatchEntry& e)
{
    return apGet(e.proposal, u"can_post").isLogical() && apGet(e.proposal, u"can_post").logical()
           && apItems(apGet(e.proposal, u"findings")).empty();
}

// What "prepare" and "prerequisites" are sent about a list row: its identity, the row itself and
// its document type.
ZuvRecord preparationArguments(const QVariantMap& row)
{
    // The raw row travels whole, and the document type is read from CODE or, when that is empty,
    // from code. Partner, application and statement answers are not included; callers add them,
    // since they can change between two calls for the same row.
    const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    ZuvRecord arguments = postingIdentity(row);
    arguments->set(QStringLiteral("row"), ZuvValue(recordOf(raw)));
    arguments->set(QStringLiteral("document_type"), textOf(raw, "CODE", "code"));
    return arguments;
}

// isFalse and isTrue are not opposites: a missing or non-logical value is neither. A setting
// tested with !isFalse is therefore on by default, such as check_stock_items, and one tested with
// isTrue is off by default, such as automate_posting.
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
    // The null record is the answer for "nothing to create" and is tested as such by
    // analyseDocument; an empty record would count as a request.
    if (indexes.empty())
        return {};
    // The identity is copied because the same record is used later for the document's write, which
    // must not carry the indexes.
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
    // Only documents that still have a target are looked at, so a document already refused cannot
    // lead to its partner being added. The entries come by value, which lets the coroutine keep
    // its own list across the awaits.
    QList<QVariantMap> partnerItems;
    for (const BatchEntry& entry : entries) {
        if (ready(entry) && !isStatement(entry))
            partnerItems.append({{QStringLiteral("partner"), Engine::s(apGet(apGet(entry.proposal, u"document"), u"partner"))},
                                 {QStringLiteral("naziv"), postingPartnerName(entry.row)}});
    }
    QCoro::Task<PartnerCheck> checking = checkPostingPartners(context, session, partnerItems);
    const PartnerCheck checked = co_await checking;
    co_return checked;
}

// A document of a refused partner is not written: it loses its target and its row says why.
void markRefusedPartners(const PartnerCheck& checked, std::vector<BatchEntry>& entries, QList<QVariantMap>& rows)
{
    for (BatchEntry& entry : entries) {
        // The key is built with postingPartnerKey as in checkPostingPartners, so both sides spell
        // a partner alike. Without that the refused documents would not be found among the
        // entries.
        const QString key = postingPartnerKey(apGet(apGet(entry.proposal, u"document"), u"partner"));
        if (!ready(entry) || isStatement(entry) || !checked.refused.contains(key))
            continue;
        // Removing the target is what keeps the document out: checkTargetsOnServer collects only
        // ready entries for the last lookup and the write.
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
    // The identity is copied and extended, so a request holds who the document is, its proposal
    // with the revision, and where it goes. The first branch below is a drop of another source
    // than BANK, the second a statement with or without a drop, the third the order that follows
    // from the setup.
    ZuvRecord request = apCopy(ready.identity);
    request->set(QStringLiteral("proposal_revision"), apGet(proposal, u"proposal_revision"));
    request->set(QStringLiteral("local_proposal"), ZuvValue(proposal));
    if (ready.choices && !ready.choices->fields().empty())
        request->set(QStringLiteral("choices"), ZuvValue(ready.choices));
    request->set(QStringLiteral("mode"), QStringLiteral("auto"));
    // A document dropped on an order names that order and switches the mode to "selected". No date
    // or method is sent, since neither is needed to find the order.
    if (dropped && ready.source != u"BANK") {
        request->set(QStringLiteral("mode"), QStringLiteral("selected"));
        request->set(QStringLiteral("target_vnal"), dropped->order.vnal);
        request->set(QStringLiteral("nalog"), dropped->order.nalog);
    } else if (ready.source == u"BANK") {
        // A statement keeps the mode "auto" even when it was dropped, and goes with its own date
        // and number instead of the setup's. A drop adds the chosen order on top of these.
        request->set(QStringLiteral("datum"), apGet(apGet(proposal, u"document"), u"date"));
        request->set(QStringLiteral("statement_number"), apGet(apGet(proposal, u"document"), u"number"));
        if (dropped) {
            request->set(QStringLiteral("target_vnal"), dropped->order.vnal);
            request->set(QStringLiteral("nalog"), dropped->order.nalog);
        }
    } else {
        // The proposal's document code is passed along because orderSetting may hold a method per
        // document type for source OUT; with code T it looks under "T_method" first.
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
    // A proposal that names its source keeps it. The fallback matters later: postingGroup finds
    // the list row of a reviewed proposal by its source, and takes an empty one for SEF.
    if (goods.value(QStringLiteral("source")).toString().isEmpty())
        goods.insert(QStringLiteral("source"), source);
    return goods;
}

} // namespace

AutoPostingBatch::AutoPostingBatch(AutoPostingHost& host, AutoPostingState& state)
    : m_host(host)
    , m_s(state)
{
}

AutoPostingBatch::~AutoPostingBatch() = default;

// An empty text clears the progress; the steps do this before a dialog opens, so that no message
// of a finished step stays behind it.
void AutoPostingBatch::setProgress(const QString& text)
{
    m_s.progress = text;
    m_host.redraw();
}

QCoro::Task<ZuvRecord> AutoPostingBatch::localTargets(ZuvRecord request) const
{
    const SifarnikRepository repository(m_s.session);
    // The local copy first catches up with the server's headers (a no-op while it is fresh).
    co_await repository.syncOrderHeaders(false);
    const ZuvList documents = Engine::maps(apGet(request, u"documents"));
    // Whether an order is filled comes from its header; one without that flag is a copy older
    // than the server's, read once more before the targets are refused.
    QHash<QString, std::vector<PostingOrderHeader>> headers;
    // Two rounds at most. If a header in the first round has no filled flag, the headers are
    // synchronised by force and read once more; if the second round still finds one, the run ends
    // with an error. An order table without rows has nothing unflagged and passes in the first
    // round.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The headers of the round before must go, because a destination already in the map is not
        // loaded again and the second round would judge the old copy.
        headers.clear();
        bool unflagged = false;
        for (const ZuvValue& document : documents) {
            const QString destination = orderDestination(document);
            // The headers are loaded once per destination in a round: fifty financial documents
            // and one for goods cause two reads, not fifty-one.
            if (headers.contains(destination))
                continue;
            const QString table = headerTable(destination);
            const QList<QVariantMap> rows = co_await repository.loadRows(table);
            std::vector<PostingOrderHeader> list;
            for (const QVariantMap& row : rows) {
                // The number is taken from nalog or, if that is empty, from brnal.
                QString number = textOf(row, "nalog", "NALOG").trimmed();
                if (number.isEmpty())
                    number = textOf(row, "brnal", "BRNAL").trimmed();
                // An empty flag is not the same as "not filled": it marks the header as unflagged
                // and causes the second round. T, 1 and TRUE in upper or lower case mean filled,
                // and another text means an order without items.
                const QString filled = textOf(row, "has_items", "HAS_ITEMS").trimmed().toUpper();
                unflagged = unflagged || filled.isEmpty();
                // Numbers are padded on the left to five characters, so "12" becomes "   12"; one
                // of five or more characters is left whole. The displayed and compared numbers are
                // trimmed again elsewhere.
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

QCoro::Task<bool> AutoPostingBatch::reviewBatch(QList<QVariantMap> rows, int readyCount, QString targetLabel)
{
    AutoPostingBatchView view;
    view.session = m_s.session;
    view.rows = std::move(rows);
    view.readyCount = readyCount;
    view.targetLabel = std::move(targetLabel);
    view.firmName = m_s.session.displayFirmName();
    view.year = m_s.session.displayPosGod();
    const QPointer<AutoPostingBatch> guard(this);
    // The callback returns the task of openBatchReviewDocument and is no coroutine itself. That
    // task takes the row and the dialog by value, so it does not depend on the callback's own
    // arguments once it is suspended. If the batch object has gone, the empty task is returned.
    view.onOpenRow = [guard](const QVariantMap& row, QDialog* review) -> QCoro::Task<void> {
        return guard ? guard->openBatchReviewDocument(row, review) : nothingOpened();
    };
    QDialog* dialog = autoPostingBatchDialog(m_host.hostWidget(), view);
    const int answer = co_await zuvExecDialog(dialog, m_host.hostWidget());
    // openBatchReviewDocument closes the dialog when a document or the rules changed and leaves
    // this flag behind. It is cleared while being read, so the next review starts without it, and
    // the exception ends the run with a reason instead of looking like an ordinary cancel.
    if (std::exchange(m_reviewStale, false))
        throw AppError(QStringLiteral("Dokument ili šema su promenjeni. Ponovite pripremu knjiženja."));
    co_return answer == QDialog::Accepted;
}

QString AutoPostingBatch::rulesText() const
{
    // The rules as one text, which makes comparing them before and after a document was open a
    // plain string comparison. The keys of a QJsonObject are sorted, so the same rules give the
    // same text.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m_host.rulesRecord())).toJson(QJsonDocument::Compact));
}

QCoro::Task<void> AutoPostingBatch::openBatchReviewDocument(QVariantMap row, QPointer<QDialog> review)
{
    const QString key = row.value(QStringLiteral("_source_document")).toString();
    // The row is found by its key and not by a remembered index, since the list can change while
    // the document is open. The same search runs again afterwards to see whether the document is
    // still listed.
    const auto shownIndex = [this, &key] {
        for (int i = 0; i < m_s.shown.size(); ++i) {
            if (AutoPostingApp::rowKey(m_s.shown.at(i)) == key)
                return i;
        }
        return -1;
    };
    // A row that is no longer listed opens nothing, and neither does a click whose review dialog
    // has already been destroyed.
    const int index = shownIndex();
    if (index < 0 || !review)
        co_return;
    // A statement's questions are answered in its own dialog, which also posts it: the review
    // gives way, and the statement opens once the batch has ended.
    if (m_host.rowSource(m_s.shown.at(index)) == u"BANK") {
        m_s.reviewStatement = key;
        review->reject();
        co_return;
    }
    const QPointer<AutoPostingBatch> guard(this);
    const QString rulesBefore = rulesText();
    co_await m_host.openDocument(index, true);
    if (!guard || !review)
        co_return;
    // The proposals in the review were prepared from the rules and the list as they were. If the
    // document has left the list or the rules text differs, they no longer hold: the flag is set
    // before the dialog is rejected, because reviewBatch reads it as soon as the dialog returns.
    if (shownIndex() < 0 || rulesText() != rulesBefore) {
        m_reviewStale = true;
        review->reject();
    }
}

QCoro::Task<void> AutoPostingBatch::showBatchResult(QList<QVariantMap> rows, ZuvRecord settings)
{
    // The result is shown unless the setting is a logical false, so a missing setting shows it.
    const bool showResult = !(apGet(apGet(apGet(settings, u"effective"), u"OTHER"), u"show_posting_result").isLogical()
                              && !apGet(apGet(apGet(settings, u"effective"), u"OTHER"), u"show_posting_result").logical());
    const bool allWritten = std::all_of(rows.begin(), rows.end(),
                                        [](const QVariantMap& r) { return r.value(QStringLiteral("status")).toString() == u"Proknjiženo"; });
    // Switching the result off hides only full success. If one document of ten was refused, the
    // dialog opens all the same, as its row is where the reason is given.
    if (!showResult && allWritten)
        co_return;
    AutoPostingBatchView view;
    view.session = m_s.session;
    view.resultMode = true;
    // The written rows are counted before the list is moved into the view two lines below;
    // afterwards rows would be empty.
    view.readyCount = int(std::count_if(rows.begin(), rows.end(),
                                        [](const QVariantMap& r) { return r.value(QStringLiteral("status")).toString() == u"Proknjiženo"; }));
    view.rows = std::move(rows);
    view.firmName = m_s.session.displayFirmName();
    view.year = m_s.session.displayPosGod();
    view.showResult = showResult;
    // The check box changes the firm's setting; a refusal keeps its value and says why.
    const QPointer<AutoPostingBatch> guard(this);
    // The callback has to be made before the dialog exists, yet needs the dialog to report a
    // failure. Both sides share this pointer, which is filled once the dialog has been built and
    // turns null when the dialog is destroyed.
    auto shown = std::make_shared<QPointer<QDialog>>();
    // Without the right to save the firm's settings no callback is set, so a change of the box
    // does not lead to a save.
    if (isTrue(apGet(settings, u"can_save_firm")))
        view.onShowResultChanged = [guard, shown](bool value) {
            if (guard)
                guard->setShowPostingResult(value, *shown);
        };
    QDialog* dialog = autoPostingBatchDialog(m_host.hostWidget(), view);
    *shown = dialog;
    co_await zuvExecDialog(dialog, m_host.hostWidget());
}

QCoro::Task<void> AutoPostingBatch::setShowPostingResult(bool value, QPointer<QDialog> dialog)
{
    const QPointer<AutoPostingBatch> guard(this);
    // The callback that starts this coroutine does not await it, so an exception would reach no
    // one who could show it. Failures are therefore caught, kept as text and written into the
    // dialog at the end.
    QString failure;
    try {
        const AutoPostingRepository gateway = m_host.api(QString());
        // The settings are read anew instead of using those of the run: the right to change them
        // is checked on the current answer, and the save carries the revision that came with it.
        const ZuvRecord settings = co_await gateway.call(QStringLiteral("settings/read"));
        if (!isTrue(apGet(settings, u"can_save_firm")))
            throw AppError(QStringLiteral("Nema prava izmene postavki firme."));
        const ZuvRecord firm = recordAt(settings, u"firm");
        ZuvRecord values = apMap();
        for (const ZuvValue& rule : Engine::maps(apGet(firm, u"rules")))
            if (Engine::s(apGet(rule, u"section")) == u"OTHER") {
                // The values the firm already has in the OTHER section are copied and one of them
                // is changed, so the save sends the rest along unchanged. Without a rule for that
                // section the record starts empty and holds just this value.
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
        // Putting the box back would send out its change signal as a click does and could start
        // another save; the blocker keeps it silent until the end of this block.
        const QSignalBlocker quiet(box);
        box->setChecked(!value);
    }
    // The box and the label are found by object name, so renaming them in the dialog makes the
    // failure invisible without a compile error.
    if (auto* notice = dialog->findChild<QLabel*>(QStringLiteral("autoPostingBatchNotice"))) {
        notice->setText(failure);
        notice->show();
    }
}

QCoro::Task<bool> AutoPostingBatch::ensurePostingDictionaries(QList<QVariantMap> group, QString destination)
{
    const QPointer<QObject> guard(this);
    // Problems of the run before must not survive: analyseDocument passes over a row with a
    // recorded problem, so a document corrected in the meantime would stay refused.
    m_s.rowProblems.clear();
    m_s.rowSchemaSelections.clear();
    QList<QVariantMap> accounts;
    QList<QVariantMap> partners;
    const int n = int(group.size());
    for (int i = 0; i < n; ++i) {
        if (!guard)
            co_return false;
        const QVariantMap& row = group[i];
        const QString source = row.value(QStringLiteral("source")).toString();
        setProgress(QStringLiteral("Provera šifarnika %1/%2: %3").arg(i + 1).arg(n).arg(row.value(QStringLiteral("document")).toString()));
        try {
            ZuvRecord arguments = preparationArguments(row);
            addPostingPartnerChoice(arguments, m_partnerChoices, row);
            // The answers already given are sent along, since the statement's prerequisites depend
            // on them. For a reviewed statement readSetup has just put them back; in other batch
            // runs it has removed them.
            if (m_s.bankChoices.contains(AutoPostingApp::rowKey(row)))
                arguments->set(QStringLiteral("bank_choices"), m_s.bankChoices.value(AutoPostingApp::rowKey(row)));
            const AutoPostingRepository rowGateway = m_host.api(source);
            const ZuvRecord report = co_await rowGateway.call(QStringLiteral("prerequisites"), arguments);
            if (!guard)
                co_return false;
            // Bound for the other books: the batch leaves it as it is, unasked.
            if (!destination.isEmpty() && Engine::s(apGet(report, u"destination")) != destination)
                continue;
            const QString partnerError = Engine::s(apGet(report, u"partner_error"));
            // Several partners of the document's PIB: the operator says which; no answer stops.
            if (const ZuvList& matches = apItems(apGet(report, u"partner_matches")); matches.size() >= 2) {
                // The choice is stored by the row's key and read again by addDocumentChoices for
                // both preparation and write. Closing the choice without an answer stops the whole
                // run, not just this document.
                QVariantMap asked = row;
                asked.insert(QStringLiteral("source"), source);
                const std::optional<QString> chosen =
                    co_await choosePostingPartner(m_host.hostWidget(), matches, Engine::s(apGet(report, u"partner_identity")), asked);
                if (!guard || !chosen)
                    co_return false;
                m_partnerChoices.insert(postingPartnerChoiceKey(row), *chosen);
            } else if (!partnerError.isEmpty()) {
                // The partner error becomes a problem only when there was no choice to offer. With
                // two or more matches the operator's choice has settled the partner, and the
                // document goes on.
                m_s.rowProblems.insert(AutoPostingApp::rowKey(row), partnerError);
            }
            collectMissing(accounts, apGet(report, u"accounts"), true, true);
            // A report that says nothing about ask_add_partner counts as "ask"; only a logical
            // false lets the partner be added without that question.
            collectMissing(partners, apGet(report, u"partners"), false, !isFalse(apGet(report, u"ask_add_partner")));
        } catch (const AutoPostingSchemaSelectionError& e) {
            m_s.rowProblems.insert(AutoPostingApp::rowKey(row), e.message());
            // Besides the message, the kind of schema failure is kept. prepareNow needs it to
            // raise the same error type again, and a map entry with either value already says that
            // the problem was a schema selection.
            m_s.rowSchemaSelections.insert(AutoPostingApp::rowKey(row), e.noMatch());
        } catch (const AppError& e) {
            // A refused document does not stop the others. Its message waits in rowProblems until
            // analyseDocument writes it into the review row.
            m_s.rowProblems.insert(AutoPostingApp::rowKey(row), e.message());
        }
    }
    setProgress(QString());
    // The missing rows of the whole group are added together after the loop, so an account used by
    // many documents comes up once. Accounts go first, then the partners to be asked about, then
    // the rest; a refusal at one stage ends the run before the next begins.
    const bool accountsAdded = co_await provisionAutoPostingDictionaryRows(m_host.hostWidget(), m_s.session, accounts, true);
    if (!guard || !accountsAdded)
        co_return false;
    const QList<QVariantMap> asked = partnersAsked(partners, true);
    const bool askedAdded = co_await provisionAutoPostingDictionaryRows(m_host.hostWidget(), m_s.session, asked, false, true);
    if (!guard || !askedAdded)
        co_return false;
    const QList<QVariantMap> direct = partnersAsked(partners, false);
    const bool directAdded = co_await provisionAutoPostingDictionaryRows(m_host.hostWidget(), m_s.session, direct, false, false);
    if (!guard || !directAdded)
        co_return false;
    // Statements go to the finance books only: a group bound for goods asks nothing of them.
    if (destination == u"R")
        co_return true;
    // askStatements calls this for each statement in each round, so it sends the choices as they
    // are at that moment. When changed rules have cleared them, the statement goes out again with
    // the empty bank_choices from postingIdentity.
    const auto identity = [this](const QVariantMap& row) {
        ZuvRecord sent = postingIdentity(row);
        addDocumentChoices(sent, row);
        return sent;
    };
    QCoro::Task<bool> answering = answerStatementQuestions(m_host, m_s, group, identity);
    co_return co_await answering;
}

// An RI-ZUZ export still waiting in the container opens in the fiscal sales import, where its cash
// registers are linked to warehouses.
QCoro::Task<void> AutoPostingBatch::importStagedFiscalSales(QVariantMap row)
{
    const QPointer<QObject> guard(this);
    const AutoPostingServices::FiscalSalesImport import =
        autoPostingNeeded(m_host.hostWidget(), &AutoPostingServices::fiscalSalesImport, "Uvoz fiskalne prodaje");
    const AutoPostingRepository gateway = m_host.api(QStringLiteral("RIZUZ"));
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
    // The path test, the opening and the writing are checked in this order in one condition, and a
    // failure of one of them ends the import before the dialog is opened.
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(AutoPostingLocalEngine::s(apGet(reply, u"xml")).toUtf8()) < 0)
        throw AppError(QStringLiteral("Izvoz fiskalne prodaje nije zapisan za uvoz."));
    // The file is closed before its path is handed over, so the complete text is on the disk when
    // the dialog reads it. The folder lives as long as this coroutine and is therefore still there
    // while the dialog is awaited.
    file.close();
    const bool imported = co_await import(m_host.hostWidget(), m_s.session, path);
    // The imported documents are not added to the list here; the flag asks for a reload, and a
    // cancelled import leaves the list alone.
    if (guard && imported)
        m_s.reloadPending = true;
}

bool AutoPostingBatch::fiscalSalesPending(const QVariantMap& row)
{
    // Two signs mark an export that has not been imported: an id beginning with "staged-", or a
    // pending flag in the raw row. One of them is enough.
    return row.value(QStringLiteral("id")).toString().startsWith(QLatin1String("staged-"))
           || row.value(QStringLiteral("raw")).toMap().value(QStringLiteral("pending")).toBool();
}

// Imported RI-ZUZ documents are posted by the fiscal sales posting dialog, into the goods order
// they were dropped on, else as the setup says, automated and reported as the firm chose.
QCoro::Task<void> AutoPostingBatch::postFiscalSales(QList<QVariantMap> group, std::optional<AutoPostingDropTarget> dropped)
{
    const QPointer<QObject> guard(this);
    // One waiting export refuses the whole group, before the posting dialog is opened, so the
    // group is not posted in part.
    if (std::any_of(group.begin(), group.end(), fiscalSalesPending))
        throw AppError(QStringLiteral("Otvorite XML i povežite kase sa magacinima pre knjiženja."));
    AutoPostingServices::FiscalSalesRun run;
    for (const QVariantMap& row : group)
        run.ids.append(row.value(QStringLiteral("id")).toString());
    if (dropped && dropped->destination == u"R") {
        // A drop without an order number has no order to go into, so it is refused here and not
        // treated as a posting by the setup. postNow has already turned away drops on the finance
        // books.
        if (dropped->order.nalog.trimmed().isEmpty())
            throw AppError(QStringLiteral("Izaberite neozvaničeni robni nalog."));
        run.target = std::pair{dropped->order.vnal, dropped->order.nalog};
    }
    const AutoPostingServices::FiscalSalesPosting posting =
        autoPostingNeeded(m_host.hostWidget(), &AutoPostingServices::fiscalSalesPosting, "Knjiženje fiskalne prodaje");
    // The rules and setup as the server has them now, as the other sources' posting reads them.
    const AutoPostingRepository gateway = m_host.api(QStringLiteral("RIZUZ"));
    ZuvRecord reread = apMap();
    reread->set(QStringLiteral("refresh"), true);
    const QString rulesRead = QStringLiteral("rules/read");
    QCoro::Task<ZuvRecord> rereading = gateway.call(rulesRead, reread);
    // The answer is not used here; the call is awaited so that the refreshed rules are in before
    // the settings are read.
    co_await rereading;
    const QString settingsRead = QStringLiteral("settings/read");
    QCoro::Task<ZuvRecord> reading = gateway.call(settingsRead);
    const ZuvRecord settings = co_await reading;
    if (!guard)
        co_return;
    const ZuvValue other = apGet(apGet(settings, u"effective"), u"OTHER");
    // The two settings have opposite defaults: posting is automated only on a logical true, while
    // the result is shown unless there is a logical false.
    run.automate = isTrue(apGet(other, u"automate_posting"));
    const ZuvValue show = apGet(other, u"show_posting_result");
    run.showResult = !(show.isLogical() && !show.logical());
    const std::optional<QVariantMap> answer = co_await posting(m_host.hostWidget(), m_s.session, run);
    // No answer from the dialog means nothing to record, and the last batch stays as it was.
    // Whether a target was set is passed on because it decides the operation shown in the report.
    if (guard && answer)
        recordFiscalSales(group, *answer, run.target.has_value());
}

// The goods window reloads every order the fiscal sales went into, without opening a document;
// the written documents become the last batch, for its report and its undo.
void AutoPostingBatch::recordFiscalSales(const QList<QVariantMap>& group, const QVariantMap& answer, bool targeted)
{
    QList<QVariantMap> committed;
    ZuvList recorded;
    for (const QVariant& item : answer.value(QStringLiteral("results")).toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap result = item.toMap();
        QVariantMap refresh = result;
        // The mark goes into a copy, so the result merged into the report row below does not
        // contain it.
        refresh.insert(QStringLiteral("refresh_only"), true);
        AutoPostingStockNavigation::open(m_s.session, refresh);
        const QString id = result.value(QStringLiteral("invoice_id")).toString();
        // The id alone is enough to find the list row, because postNow lets no other source into a
        // group with RIZUZ documents.
        const auto source = std::find_if(group.begin(), group.end(),
                                         [&](const QVariantMap& r) { return r.value(QStringLiteral("id")).toString() == id; });
        QVariantMap row = source == group.end() ? QVariantMap() : *source;
        // Later inserts win: the result overrides equal keys of the list row, and the fixed fields
        // below override both. For a result without a list row the report is built from the result
        // alone, with an empty date.
        row.insert(result);
        row.insert(QStringLiteral("destination"), QStringLiteral("R"));
        row.insert(QStringLiteral("datum"), source == group.end() ? QVariant(QString())
                                                                  : source->value(QStringLiteral("raw")).toMap().value(QStringLiteral("date")));
        row.insert(QStringLiteral("status"), QStringLiteral("Proknjiženo"));
        row.insert(QStringLiteral("operation"), targeted ? QStringLiteral("Dopuna") : QStringLiteral("Nov"));
        committed.append(row);
        recorded.push_back(ZuvValue(recordOf(row)));
    }
    // The same rows are stored twice, as maps for the report and as records with the batch id in
    // results. The reload is only requested here, so this method itself does not wait for it.
    m_s.lastReport = committed;
    m_s.results.record(recorded, ZuvValue(answer.value(QStringLiteral("batch_id")).toString()));
    m_s.reloadPending = true;
}

// Three sources of a group, in this order: the one row of a reviewed proposal, the rows of a drop,
// or the host's batch rows. The first two are matched against the list as it is now, so a document
// that has left it is noticed before work starts.
QList<QVariantMap> AutoPostingBatch::postingGroup(const std::optional<Reviewed>& reviewed) const
{
    QList<QVariantMap> group;
    if (reviewed) {
        // With neither a selected nor a marked row there is nothing the review could belong to;
        // the empty group ends postNow without a message.
        if (m_s.selected < 0 && m_s.marks.isEmpty())
            return {};
        const QVariantMap& proposal = reviewed->proposal;
        QString proposalSource = proposal.value(QStringLiteral("source")).toString();
        if (proposalSource.isEmpty())
            proposalSource = QStringLiteral("SEF");
        for (const QVariantMap& row : std::as_const(m_s.shown)) {
            // Id, source and eserv must agree together, since an id alone could occur under two
            // sources. The count after the loop has to be exactly one: zero means the document is
            // gone, and two would leave open which one was reviewed.
            if (row.value(QStringLiteral("id")).toString() == proposal.value(QStringLiteral("invoice_id")).toString()
                && row.value(QStringLiteral("source")).toString() == proposalSource
                && row.value(QStringLiteral("eserv")).toString() == proposal.value(QStringLiteral("eserv")).toString())
                group.append(row);
        }
        if (group.size() != 1)
            throw AppError(QStringLiteral("Dokument nije više dostupan. Ponovo otvorite listu."));
    } else if (m_s.dropTarget) {
        // The rows dragged onto an order list, as they are shown now.
        const QSet<QString> keys(m_s.dropTarget->keys.begin(), m_s.dropTarget->keys.end());
        for (const QVariantMap& row : std::as_const(m_s.shown))
            if (keys.contains(AutoPostingApp::rowKey(row)))
                group.append(row);
        // Keys are collected in a set, so a key dragged twice counts once. Fewer rows than keys
        // means that some left the list since the drag; with five keys and four rows nothing is
        // posted, instead of four documents without a word about the fifth.
        if (group.isEmpty() || group.size() < keys.size())
            throw AppError(QStringLiteral("Izbor dokumenata se promenio. Ponovite prevlačenje."));
    } else {
        group = m_host.batchRows();
    }
    return group;
}

// One posting run: what it takes, what the setup says, and what it found on the way.
struct AutoPostingBatch::Run
{
    // The arguments are moved into const members: the group, the review and the drop stay fixed
    // for the whole run. The other fields start empty and are filled step by step. The object
    // lives in postNow, which awaits each step, so passing it by reference holds across
    // suspensions.
    Run(std::optional<Reviewed> takenReview, QList<QVariantMap> takenGroup, std::optional<AutoPostingDropTarget> takenDrop,
        AutoPostingRepository givenGateway)
        : reviewed(std::move(takenReview))
        , group(std::move(takenGroup))
        , dropped(std::move(takenDrop))
        , gateway(std::move(givenGateway))
    {
    }

    const std::optional<Reviewed> reviewed;
    const QList<QVariantMap> group;
    // A drop names the application and the order the documents go into.
    const std::optional<AutoPostingDropTarget> dropped;
    const AutoPostingRepository gateway;
    ZuvRecord settings;
    ZuvRecord settingsRevision;
    QList<QVariantMap> rows;       // the review's rows, one per document
    std::vector<BatchEntry> entries; // the documents that may be written
    std::vector<int> order;        // the review's order of the rows
    // Filled by the final server check and sent by writeGroup in this order; the server's results
    // are matched to it by position.
    std::vector<BatchEntry> confirmed;
    QList<QVariantMap> committed;
};

QCoro::Task<void> AutoPostingBatch::postNow()
{
    // A reviewed proposal is written as it stands: only its own document, nothing prepared again.
    std::optional<Reviewed> reviewed = std::exchange(m_reviewed, std::nullopt);
    QList<QVariantMap> group = postingGroup(reviewed);
    if (group.isEmpty())
        co_return;
    // A reviewed proposal goes by the setup even if a drop target is still held in the state, so
    // an earlier drag cannot redirect it.
    std::optional<AutoPostingDropTarget> dropped = reviewed ? std::nullopt : m_s.dropTarget;
    if (group.size() > AutoPostingApp::kBatchLimit)
        throw AppError(QStringLiteral("Jedna obrada prima najviše 200 dokumenata. Smanjite izbor."));
    const bool fiscalSales = std::any_of(group.begin(), group.end(),
                                         [](const QVariantMap& r) { return r.value(QStringLiteral("source")).toString() == u"RIZUZ"; });
    if (fiscalSales) {
        // Fiscal sales take a path of their own and are not mixed: one RIZUZ document in the group
        // means that the others must be RIZUZ too. The check stands before the general steps,
        // which are not run for them.
        if (std::any_of(group.begin(), group.end(), [](const QVariantMap& r) { return r.value(QStringLiteral("source")).toString() != u"RIZUZ"; }))
            throw AppError(QStringLiteral("RI-ZUZ dokumenta označite za zasebnu robnu obradu."));
        if (dropped && dropped->destination == u"F")
            throw AppError(QStringLiteral("RI-ZUZ dokumenta se knjiže kroz Robno poslovanje."));
        QCoro::Task<void> posting = postFiscalSales(group, dropped);
        co_await posting;
        co_return;
    }
    // Without an order number the request would be sent as "selected" with no order to select.
    // Fiscal sales do not reach this line; postFiscalSales makes the same check for them.
    if (dropped && dropped->order.nalog.trimmed().isEmpty())
        throw AppError(QStringLiteral("Izaberite neozvaničeni nalog u odgovarajućem poslovanju."));

    // The run's gateway is opened for the first row's source and serves the calls about the whole
    // group, such as the setup, the preview and the write. Calls about a single document open a
    // gateway for that document's source.
    const QString firstSource = group.first().value(QStringLiteral("source")).toString();
    Run run(std::move(reviewed), std::move(group), std::move(dropped), m_host.api(firstSource));
    // Each step ends the run when it answers false (the operator stopped, or the window went).
    using Step = QCoro::Task<bool> (AutoPostingBatch::*)(Run&);
    // The order matters, as each step reads what earlier ones left in run: the setup is needed to
    // build requests, the requests to find targets, and the targets for the review. Partners are
    // confirmed after the review, so none are added for a batch the operator rejects. The server
    // check comes right before the write, to leave as little time as possible for an order to
    // change.
    for (const Step step : {&AutoPostingBatch::readSetup, &AutoPostingBatch::analyseGroup, &AutoPostingBatch::resolveTargets,
                            &AutoPostingBatch::reviewGroup, &AutoPostingBatch::confirmPartners, &AutoPostingBatch::checkTargetsOnServer,
                            &AutoPostingBatch::writeGroup}) {
        QCoro::Task<bool> stepping = (this->*step)(run);
        if (!co_await stepping)
            co_return;
    }
    QCoro::Task<void> finishing = finishRun(run);
    co_await finishing;
}

// The rules and setup as the server has them now, and every document's prerequisites.
QCoro::Task<bool> AutoPostingBatch::readSetup(Run& run)
{
    const QPointer<QObject> guard(this);
    ZuvRecord reread = apMap();
    reread->set(QStringLiteral("refresh"), true);
    const QString rulesRead = QStringLiteral("rules/read");
    QCoro::Task<ZuvRecord> rereading = run.gateway.call(rulesRead, reread);
    co_await rereading;
    const QString settingsRead = QStringLiteral("settings/read");
    QCoro::Task<ZuvRecord> reading = run.gateway.call(settingsRead);
    // The answer can be stored before the guard is tested, because run belongs to the awaiting
    // postNow and not to the window.
    run.settings = co_await reading;
    if (!guard)
        co_return false;
    // A reviewed statement is written with the answers it was reviewed with; any other run asks
    // its statements afresh.
    for (const QVariantMap& row : run.group) {
        if (row.value(QStringLiteral("source")).toString() != u"BANK")
            continue;
        const QString key = AutoPostingApp::rowKey(row);
        // Without a review the old answers are removed, so ensurePostingDictionaries asks the
        // statement from the beginning. With a review they are replaced by those in the proposal,
        // because the write has to carry what the proposal was built from.
        if (!run.reviewed)
            m_s.bankChoices.remove(key);
        else if (const QVariant choices = run.reviewed->proposal.value(QStringLiteral("bank_choices")); choices.typeId() == QMetaType::QVariantMap)
            m_s.bankChoices.insert(key, ZuvValue(recordOf(choices.toMap())));
    }
    // The destination of a drop is passed so that documents for the other books cause no questions
    // and no new accounts or partners. An empty destination lets each document through.
    QCoro::Task<bool> checking = ensurePostingDictionaries(run.group, run.dropped ? run.dropped->destination : QString());
    const bool dictionariesReady = co_await checking;
    if (!guard || !dictionariesReady)
        co_return false;
    // The two revisions come from the settings just read and go unchanged with the preview and the
    // write, so the whole run refers to one state of the setup.
    run.settingsRevision = apMap({{"USER", apGet(apGet(run.settings, u"user"), u"revision")},
                                  {"FIRM", apGet(apGet(run.settings, u"firm"), u"revision")}});
    co_return true;
}

// Every document prepared on the workstation: a review row each, an entry for those that may be written.
QCoro::Task<bool> AutoPostingBatch::analyseGroup(Run& run)
{
    const QPointer<QObject> guard(this);
    const int n = int(run.group.size());
    for (int i = 0; i < n; ++i) {
        if (!guard)
            co_return false;
        const QVariantMap& row = run.group[i];
        setProgress(QStringLiteral("Analiza dokumenta %1/%2: %3").arg(i + 1).arg(n).arg(row.value(QStringLiteral("document")).toString()));
        // The row is passed on by reference and filled while the document is analysed. It is kept
        // even if the document failed, so the review shows one row per document of the group with
        // its status.
        QVariantMap display = batchRow(row);
        QCoro::Task<bool> analysing = analyseDocument(run, row, display);
        if (!co_await analysing)
            co_return false;
        // The row is added only now because analyseDocument uses the present size of run.rows as
        // the index of its entry: with three rows in the list the entry gets display 3, and this
        // append makes the row number 3. Adding it earlier would shift the index by one.
        run.rows.append(display);
    }
    co_return true;
}

// What the operator chose for the document goes with its preparation and its write: the partner,
// in the one document's window the application, and a statement's answers (the server prepares it
// again from them, and without them its revision would never match the one reviewed).
void AutoPostingBatch::addDocumentChoices(ZuvRecord& record, const QVariantMap& row) const
{
    addPostingPartnerChoice(record, m_partnerChoices, row);
    if (m_s.single)
        record->set(QStringLiteral("application"), m_host.singleApplication());
    const QString key = AutoPostingApp::rowKey(row);
    // Without stored answers the field is left as it is, so a statement keeps the empty record
    // from postingIdentity and the other sources have no such field.
    if (m_s.bankChoices.contains(key))
        record->set(QStringLiteral("bank_choices"), m_s.bankChoices.value(key));
}

// One document's proposal, its new articles and its goods review; false: the operator stopped.
QCoro::Task<bool> AutoPostingBatch::analyseDocument(Run& run, QVariantMap row, QVariantMap& display)
{
    const QPointer<QObject> guard(this);
    const QString key = AutoPostingApp::rowKey(row);
    const QString source = row.value(QStringLiteral("source")).toString();
    ZuvRecord identity = postingIdentity(row);
    addDocumentChoices(identity, row);
    if (m_s.rowProblems.contains(key)) {
        // The problem found among the prerequisites becomes the status, and no preparation is
        // tried. Returning true lets the loop go on to the next document; false would end the run.
        display.insert(QStringLiteral("status"), m_s.rowProblems.value(key));
        co_return true;
    }
    try {
        ZuvRecord arguments = preparationArguments(row);
        addDocumentChoices(arguments, row);
        const AutoPostingRepository rowGateway = m_host.api(source);
        const std::optional<Reviewed>& reviewed = run.reviewed;
        ZuvRecord proposal;
        ZuvRecord choices;
        if (reviewed) {
            // The reviewed proposal is taken over without another "prepare", so the write carries
            // exactly what was shown, with its revision. The application and the chosen partner
            // are copied from it into the identity, since that is the part of the request that
            // names them.
            proposal = recordOf(reviewed->proposal);
            if (!reviewed->choices.isEmpty())
                choices = recordOf(reviewed->choices);
            identity->set(QStringLiteral("application"), apGet(proposal, u"destination"));
            if (!apGet(proposal, u"selected_partner_code").isNil())
                identity->set(QStringLiteral("selected_partner_code"), apGet(proposal, u"selected_partner_code"));
        } else {
            const QString prepareCall = QStringLiteral("prepare");
            QCoro::Task<ZuvRecord> preparing = rowGateway.call(prepareCall, arguments);
            proposal = co_await preparing;
            if (!guard)
                co_return false;
        }
        // Articles the proposal suggests are created first; the document is prepared again with them.
        const ZuvRecord create = reviewed ? ZuvRecord() : goodsToCreate(identity, proposal);
        // The null record means that there is nothing to create. A reviewed proposal gives it in
        // any case, so articles are created only in runs that prepare the document here.
        if (create) {
            QCoro::Task<ZuvRecord> creating = autoPostingStockCall(m_s.session, source, QStringLiteral("stock/create-goods"), create);
            co_await creating;
            const QString prepareCall = QStringLiteral("prepare");
            // The arguments are the same as before, but the articles now exist. The second
            // proposal replaces the first together with its revision, which is the one the write
            // must name.
            QCoro::Task<ZuvRecord> preparing = rowGateway.call(prepareCall, arguments);
            proposal = co_await preparing;
            if (!guard)
                co_return false;
        }
        const QVariantMap goods = reviewedGoodsProposal(proposal, source);
        if (!reviewed
            && shouldReviewIncomingStock(goods, !isFalse(apGet(recordAt(recordAt(run.settings, u"effective"), source), u"check_stock_items")))) {
            // The progress is cleared before the stock review opens and set again by the analysis
            // of the next document.
            setProgress(QString());
            QCoro::Task<std::optional<QVariantMap>> stockReview =
                reviewIncomingStock(m_host.hostWidget(), m_s.session, goods, mapOf(ZuvValue(arguments)));
            const std::optional<QVariantMap> stockReviewed = co_await stockReview;
            // Leaving the stock review stops the run for the whole group, not only for this
            // document; nothing has been written at this point.
            if (!guard || !stockReviewed)
                co_return false;
            // What was confirmed in the review replaces the prepared proposal, and the choices go
            // into the write beside it. The destination and lines below are therefore read after
            // this point.
            proposal = recordOf(stockReviewed->value(QStringLiteral("proposal")).toMap());
            choices = recordOf(stockReviewed->value(QStringLiteral("choices")).toMap());
        }
        const QString destination = Engine::s(apGet(proposal, u"destination"));
        const std::optional<AutoPostingDropTarget>& dropped = run.dropped;
        display.insert(QStringLiteral("destination"), destinationLabel(destination));
        display.insert(QStringLiteral("lines"), proposalLines(proposal));
        display.insert(QStringLiteral("vnal"), dropped ? dropped->order.vnal : Engine::s(apGet(proposal, u"vnal")));
        // Only the last of the three cases makes an entry. A document for the other books and one
        // that cannot be posted keep their row with a reason, but they are not looked up, counted
        // as ready or written.
        if (dropped && dropped->destination != destination) {
            display.insert(QStringLiteral("status"), QStringLiteral("Drugo poslovanje — ostaje neobrađeno"));
        } else if (!isTrue(apGet(proposal, u"can_post"))) {
            display.insert(QStringLiteral("status"), controlStatus(proposal));
        } else {
            // The request is built from the identity, not from the preparation arguments, so it
            // does not carry the raw row of the list.
            const ZuvRecord request = writeRequest({identity, proposal, choices, row, source, destination}, run.settings, dropped);
            run.entries.push_back(BatchEntry{int(run.rows.size()), proposal, request, row});
        }
    } catch (const AppError& e) {
        // An expected failure stays with its document, and the loop goes on. Other exception types
        // are not caught here and end the run.
        display.insert(QStringLiteral("status"), e.message());
    }
    co_return true;
}

// The target order of every entry, from the local copy of the order headers.
QCoro::Task<bool> AutoPostingBatch::resolveTargets(Run& run)
{
    const QPointer<QObject> guard(this);
    // Without entries there is nothing to look up, but the run does not stop: the review still
    // opens and shows why no document can be written.
    if (!run.entries.empty()) {
        ZuvList queries;
        for (const BatchEntry& entry : run.entries)
            queries.push_back(ZuvValue(targetQuery(entry)));
        const ZuvRecord lookup = batchRequest(run.settingsRevision, std::move(queries));
        QCoro::Task<ZuvRecord> resolving = localTargets(lookup);
        const ZuvRecord local = co_await resolving;
        // The answer is applied to the entries in the order the queries were built from them,
        // which is what applyTargets relies on.
        applyTargets(run.entries, run.rows, local);
    }
    if (!guard)
        co_return false;
    setProgress(QString());
    co_return true;
}

// The review of the group, unless the setup automates a group that is ready as prepared.
QCoro::Task<bool> AutoPostingBatch::reviewGroup(Run& run)
{
    const QPointer<QObject> guard(this);
    // The review shows the rows by order; the entries keep pointing at their own rows.
    run.order = displayOrder(run.rows);
    const int n = int(run.group.size());
    // Entries without a target are not counted, so this number can be smaller than that of the
    // entries, and both can be smaller than the group.
    const int readyCount = int(std::count_if(run.entries.begin(), run.entries.end(), ready));
    const ZuvRecord other = recordAt(recordAt(run.settings, u"effective"), u"OTHER");
    // The review is skipped only if the setup says so and the whole group is in order. With three
    // documents of which one could not be prepared there are two entries against n = 3, so the
    // review opens; the same happens with one missing target, one finding or a forced order
    // review.
    const bool automate = !(run.reviewed && run.reviewed->forceOrderReview) && isTrue(apGet(other, u"automate_posting"))
                          && int(run.entries.size()) == n && readyCount == n
                          && std::all_of(run.entries.begin(), run.entries.end(), cleanProposal);
    if (automate)
        co_return true;
    const std::optional<AutoPostingDropTarget>& dropped = run.dropped;
    // For a drop the label names the order, for example "Finansijsko 10/25" for kind 10 and number
    // 25; otherwise it says that the setup decides.
    const QString label = dropped ? (dropped->destination == u"F" ? QStringLiteral("Finansijsko ") : QStringLiteral("Robno "))
            + dropped->order.vnal.trimmed() + u'/' + dropped->order.nalog.trimmed()
                                  : QStringLiteral("prema Setup-u");
    QCoro::Task<bool> reviewing = reviewBatch(inOrder(run.rows, run.order), readyCount, label);
    const bool accepted = co_await reviewing;
    co_return guard && accepted;
}

// Every partner of the group in the local list, or added after confirmation.
QCoro::Task<bool> AutoPostingBatch::confirmPartners(Run& run)
{
    const QPointer<QObject> guard(this);
    QCoro::Task<PartnerCheck> checking = recheckPartners(m_host.hostWidget(), m_s.session, run.entries);
    const PartnerCheck partnersChecked = co_await checking;
    if (!guard)
        co_return false;
    // The refused documents are marked before the confirmation is tested, and they alone drop out.
    // An unconfirmed addition, by contrast, ends the run with an error while nothing has been
    // written yet.
    markRefusedPartners(partnersChecked, run.entries, run.rows);
    if (!partnersChecked.confirmed)
        throw AppError(QStringLiteral("Dodavanje partnera nije potvrđeno. Knjiženje nije pokrenuto."));
    co_return true;
}

// The server's own headers decide at the end; a changed target is reviewed once more.
QCoro::Task<bool> AutoPostingBatch::checkTargetsOnServer(Run& run)
{
    const QPointer<QObject> guard(this);
    std::vector<BatchEntry> pending;
    for (const BatchEntry& entry : run.entries) {
        if (ready(entry))
            pending.push_back(entry);
    }
    // If no document is left with a target, the run ends here without a call to the server. The
    // review has already shown the reasons in its rows.
    if (pending.empty())
        co_return false;
    setProgress(QStringLiteral("Završna provera naloga na serveru…"));
    // The text must be made now, because applyTargets below puts the server's targets in place of
    // the local ones and there would be nothing left to compare with.
    const QString before = expectedTargets(pending);
    ZuvList checks;
    // The same targetQuery as for the local lookup is used, so a difference in the answers comes
    // from the order headers and not from the question.
    for (const BatchEntry& entry : pending)
        checks.push_back(ZuvValue(targetQuery(entry)));
    const ZuvRecord check = batchRequest(run.settingsRevision, std::move(checks));
    const QString previewCall = QStringLiteral("post/preview");
    QCoro::Task<ZuvRecord> previewing = run.gateway.call(previewCall, check);
    const ZuvRecord checked = co_await previewing;
    if (!guard)
        co_return false;
    applyTargets(pending, run.rows, checked);
    // A document refused by the server has just lost its target and is left out, while the others
    // go on. The rows are already updated, so a second review shows the refusal.
    for (const BatchEntry& entry : pending) {
        if (ready(entry))
            run.confirmed.push_back(entry);
    }
    setProgress(QString());
    // A moved order, a changed field or a lost target makes the texts differ. The operator then
    // sees the rows once more, even in a run that was automated until now, because what was
    // accepted or automated is no longer what would be written.
    if (expectedTargets(pending) != before) {
        QCoro::Task<bool> reviewing =
            reviewBatch(inOrder(run.rows, run.order), int(run.confirmed.size()), QStringLiteral("posle završne serverske provere"));
        const bool again = co_await reviewing;
        if (!guard || !again)
            co_return false;
    }
    co_return !run.confirmed.empty();
}

// The one write of the confirmed documents.
QCoro::Task<bool> AutoPostingBatch::writeGroup(Run& run)
{
    const QPointer<QObject> guard(this);
    const int count = int(run.confirmed.size());
    setProgress(QStringLiteral("Upis %1 dokumenata…").arg(count));
    // This stands before the request and the new record after its answer. If the write fails with
    // an exception in between, the results stay invalidated with this text and do not go on
    // standing for the batch before.
    m_s.results.invalidate(QStringLiteral("Novo knjiženje još nije potvrđeno."));
    ZuvList documents;
    for (const BatchEntry& entry : run.confirmed)
        documents.push_back(ZuvValue(entry.request));
    const ZuvRecord write = batchRequest(run.settingsRevision, std::move(documents));
    const QString batchCall = QStringLiteral("post/batch");
    QCoro::Task<ZuvRecord> writing = run.gateway.call(batchCall, write);
    const ZuvRecord answer = co_await writing;
    const ZuvList results = Engine::maps(apGet(answer, u"results"));
    if (!guard)
        co_return false;
    setProgress(QString());
    // A different count makes it impossible to say which result belongs to which document, since
    // they are matched by position. No single document is then reported as written or taken off
    // the list by hand.
    if (int(results.size()) != count) {
        // The write may have happened (the gateway resynchronised the headers already): the lists
        // are read again and the group stays known for the undo; the message stays on the screen.
        const ZuvValue batchId = apGet(answer, u"batch_id");
        QCoro::Task<void> reloading = m_host.loadNow(true);
        co_await reloading;
        // The batch is recorded with its id but without rows, after the reload has finished. The
        // exception follows even if the window has gone, so this path does not end as a success.
        if (guard)
            m_s.results.record({}, ZuvValue(Engine::s(batchId)));
        throw AppError(QStringLiteral("Nepotpun odgovor upisa. Osvežite listu pre ponavljanja."));
    }
    co_return recordCommitted(run, answer, results);
}

// The written documents announced, taken off the list and kept as the last batch; false when the
// window went meanwhile.
bool AutoPostingBatch::recordCommitted(Run& run, const ZuvRecord& answer, const ZuvList& results)
{
    const QPointer<QObject> guard(this);
    ZuvList recorded;
    for (size_t i = 0; i < run.confirmed.size(); ++i) {
        const BatchEntry& entry = run.confirmed[i];
        const ZuvValue& result = results[i];
        // The report row starts from the review row found through the entry's display index, which
        // still holds because run.rows was never sorted.
        QVariantMap reportRow = committedRow(run.rows[entry.display], result, apGet(entry.request, u"expected_target"));
        // The destination named by the server comes first; the proposal's is used when the result
        // has none, so the right window is told about the order.
        QString destination = Engine::s(apGet(result, u"destination"));
        if (destination.isEmpty())
            destination = Engine::s(apGet(entry.proposal, u"destination"));
        if (isTrue(apGet(result, u"ok")))
            announce(m_s.session, result, destination);
        // The callback gets refused results as well, with the server's ok field in them;
        // postFromStockPreview relies on that to tell a refusal from a write.
        if (run.reviewed && run.reviewed->onCommitted)
            run.reviewed->onCommitted(mapOf(result));
        // The calls above may have closed the window. The state of the list is then left alone,
        // but the loop goes on, so the documents after this one are announced too.
        if (!guard)
            continue;
        const QString key = AutoPostingApp::rowKey(entry.row);
        m_s.postedOrder = mapOf(result);
        m_s.marks.remove(key);
        // The one document's window keeps its document; it closes once the document is written.
        if (!m_s.single) {
            m_s.shown.removeIf([&](const QVariantMap& r) { return AutoPostingApp::rowKey(r) == key; });
            m_s.loaded.removeIf([&](const QVariantMap& r) { return AutoPostingApp::rowKey(r) == key; });
            // The selection is an index into the list, and after a removal it would point at
            // another document.
            m_s.selected = -1;
        }
        // The review row has no invoice id of its own, so it is added to the copy kept with the
        // batch; the row in the report stays without it.
        ZuvRecord kept = recordOf(reportRow);
        kept->set(QStringLiteral("invoice_id"), apGet(entry.request, u"invoice_id"));
        recorded.push_back(ZuvValue(kept));
        run.committed.append(reportRow);
    }
    if (!guard)
        return false;
    // The report and the recorded batch are set together after the loop, so they describe the
    // whole group and not a part of it. The single document's window is told the batch id as well,
    // if it asked for it.
    m_s.lastReport = run.committed;
    m_s.results.record(recorded, ZuvValue(Engine::s(apGet(answer, u"batch_id"))));
    if (m_s.single && m_s.single->recorded)
        m_s.single->recorded(Engine::s(apGet(answer, u"batch_id")));
    m_host.redraw();
    return true;
}

// The undo offered for the new group, the result shown; the one document's window then closes.
QCoro::Task<void> AutoPostingBatch::finishRun(Run& run)
{
    const QPointer<QObject> guard(this);
    // The undo is brought up to date first, because the result dialog below can stay open for as
    // long as the operator likes.
    QCoro::Task<void> refreshing = m_host.refreshUndoAvailability();
    co_await refreshing;
    if (!guard)
        co_return;
    QCoro::Task<void> showing = showBatchResult(run.committed, run.settings);
    co_await showing;
    // One written document is enough to close the single document's window. If it was refused, the
    // window stays, so that the document can be corrected and posted again.
    if (guard && m_s.single
        && std::any_of(run.committed.begin(), run.committed.end(),
                       [](const QVariantMap& r) { return r.value(QStringLiteral("status")).toString() == u"Proknjiženo"; }))
        m_host.closeSingleDocument(true);
}

QCoro::Task<void> AutoPostingBatch::postReviewed(Reviewed reviewed)
{
    // The check comes before the review is stored: otherwise a posting that is already running or
    // about to start could pick up a proposal that was not meant for it.
    if (m_s.busy)
        co_return;
    // The host runs an action without arguments, so the review waits in this member until postNow
    // takes it out. Taking it also clears it, and a later posting does not write it a second time.
    m_reviewed = std::move(reviewed);
    const AutoPostingHost::Action posting = [this]() { return postNow(); };
    const QPointer<QObject> guard(this);
    QCoro::Task<void> running = m_host.run(posting);
    co_await running;
    if (!guard)
        co_return;
    // A statement chosen in the review is remembered under reviewStatement and can be opened only
    // now, after the host has finished the run that the review belonged to.
    QCoro::Task<void> opening = m_host.openStatementFromReview();
    co_await opening;
}

QCoro::Task<void> AutoPostingBatch::prepareProposal()
{
    const QPointer<QObject> guard(this);
    // The result slot is shared between this coroutine and the action, so it stays valid for both
    // until the last one lets go of it. prepareNow fills it only for a goods proposal that needs
    // no item check.
    const auto remembered = std::make_shared<std::optional<QVariantMap>>();
    const AutoPostingHost::Action preparing = [this, remembered]() { return prepareNow(remembered); };
    QCoro::Task<void> running = m_host.run(preparing);
    co_await running;
    // A goods proposal whose items need no check is written at once, with the order reviewed.
    if (!guard || !*remembered)
        co_return;
    // The posting is started here and not inside prepareNow, because postReviewed does nothing
    // while the host is busy with a run. The forced order review keeps it from being automated, so
    // the operator sees the target order before the write.
    Reviewed reviewed;
    reviewed.proposal = **remembered;
    reviewed.forceOrderReview = true;
    QCoro::Task<void> posting = postReviewed(reviewed);
    co_await posting;
}

QCoro::Task<void> AutoPostingBatch::prepareNow(std::shared_ptr<std::optional<QVariantMap>> remembered)
{
    const QPointer<QObject> guard(this);
    // The selection is checked against the list as it is now, and the row is then copied, so later
    // changes of the list do not affect this preparation.
    if (m_s.selected < 0 || m_s.selected >= m_s.shown.size())
        co_return;
    const QVariantMap row = m_s.shown.at(m_s.selected);
    const QList<QVariantMap> one{row};
    // The group consists of this one row and no destination is given, so both goods and finance
    // documents are checked. A problem found is stored under the row's key and raised as an
    // exception below.
    QCoro::Task<bool> checking = ensurePostingDictionaries(one);
    const bool ready = co_await checking;
    if (!guard || !ready)
        co_return;
    // A schema selection stays one: the window offers the way to the document's schema.
    if (m_s.rowSchemaSelections.contains(AutoPostingApp::rowKey(row)))
        throw AutoPostingSchemaSelectionError(m_s.rowProblems.value(AutoPostingApp::rowKey(row)), m_s.rowSchemaSelections.value(AutoPostingApp::rowKey(row)));
    if (m_s.rowProblems.contains(AutoPostingApp::rowKey(row)))
        throw AppError(m_s.rowProblems.value(AutoPostingApp::rowKey(row)));
    // The old proposal is removed and the window redrawn before the new one is requested. If the
    // preparation fails, no proposal of the document before stays on the screen.
    m_s.proposal.clear();
    m_s.postedOrder.reset();
    m_host.redraw();
    const QString source = row.value(QStringLiteral("source")).toString();
    ZuvRecord arguments = preparationArguments(row);
    addDocumentChoices(arguments, row);
    const AutoPostingRepository gateway = m_host.api(source);
    const QString prepareCall = QStringLiteral("prepare");
    QCoro::Task<ZuvRecord> preparing = gateway.call(prepareCall, arguments);
    const ZuvRecord proposal = co_await preparing;
    const QString settingsRead = QStringLiteral("settings/read");
    QCoro::Task<ZuvRecord> reading = gateway.call(settingsRead);
    const ZuvRecord settings = co_await reading;
    if (!guard)
        co_return;
    // The proposal and the arguments it was made from are stored together once both replies are
    // in, so the state does not hold a proposal beside the arguments of another document.
    m_s.proposal = reviewedGoodsProposal(proposal, source);
    m_s.preparation = mapOf(ZuvValue(arguments));
    m_s.postedOrder.reset();
    // Only SEF and FISK documents that go into the goods books are looked at for an item check.
    // Other proposals go straight to the preview.
    const bool goods = (source == u"SEF" || source == u"FISK") && m_s.proposal.value(QStringLiteral("destination")).toString() == u"R";
    if (goods) {
        const bool check = !isFalse(apGet(recordAt(recordAt(settings, u"effective"), source), u"check_stock_items"));
        m_s.previewing = shouldReviewIncomingStock(m_s.proposal, check);
        // Without a preview the proposal is handed to prepareProposal, which posts it after this
        // action has ended. A missing check_stock_items counts as "check", so this shortcut is not
        // taken merely because the setting is absent.
        if (!m_s.previewing)
            *remembered = m_s.proposal;
    } else {
        m_s.previewing = true;
    }
    m_host.redraw();
}

QCoro::Task<std::optional<QVariantMap>> AutoPostingBatch::postFromStockPreview(QPointer<AutoPostingBatch> batch, QVariantMap proposal,
                                                                              QVariantMap choices)
{
    if (!batch)
        co_return std::nullopt;
    // The slot is shared with the callback, which is stored in the review and can outlive this
    // scope. It stays empty if the posting ends before a result arrives, for example when the
    // operator leaves the review.
    const auto last = std::make_shared<std::optional<QVariantMap>>();
    Reviewed reviewed;
    reviewed.proposal = std::move(proposal);
    reviewed.choices = std::move(choices);
    reviewed.onCommitted = [last](const QVariantMap& result) { *last = result; };
    QCoro::Task<void> posting = batch->postReviewed(reviewed);
    co_await posting;
    // Three endings: no result gives an empty answer, a result without a true ok gives an empty
    // answer too, and a written document returns its result. The caller can therefore take a value
    // as the sign that the document was written.
    if (*last && !(*last)->value(QStringLiteral("ok")).toBool())
        co_return std::nullopt;
    co_return *last;
}

} // namespace zuv
