/*
 * Turns an export of receipts into planned goods documents and converts those documents to and
 * from JSON. Building goes through the receipts once, either excluding each with a reason or
 * adding it to the document that has the same grouping key. Then the documents are sorted, and
 * only after that are items, totals, id and number worked out, since these need the full set of
 * receipts. The id is a digest of the receipt numbers, the grouping values and the options JSON,
 * so the same input gives the same id. Broken options or a foreign seller stop the whole plan with
 * an exception.
 */
#include "fiscal/sales/fiscal_sales_plan.h"

#include "fiscal/sales/fiscal_sales_digest.h"
#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales/fiscal_sales_model.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/zuv_ordered_json.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>

namespace zuv {

using fiscal_json::listOf;
using fiscal_json::sourceItemsJson;
using fiscal_json::sourceItemsOf;
using fiscal_json::textOf;

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw FiscalSalesFormatError(message);
}

bool paidByTransfer(const FiscalReceipt& receipt)
{
    // The pattern is tied to the start of the type only, so text after the name does not matter.
    // One transfer among several payments is enough.
    static const QRegularExpression kTransfer(QStringLiteral("^(Пренос на рачун|Prenos na ra[cč]un|TransferToBankAccount)"),
                                              QRegularExpression::CaseInsensitiveOption);
    return std::any_of(receipt.payments.begin(), receipt.payments.end(),
                       [](const FiscalPayment& payment) { return kTransfer.match(payment.type).hasMatch(); });
}

// By tax rate, the article comes from the options instead of the line. The rate is compared as
// text: "20" and "10" have their own article, and every other rate, not just "0", takes goods_0.
QString itemCode(const FiscalSalesOptions& options, const FiscalLine& line, bool byRate)
{
    if (!byRate)
        return line.gtin;
    if (line.rate == u"20")
        return options.text(QStringLiteral("goods_20"));
    if (line.rate == u"10")
        return options.text(QStringLiteral("goods_10"));
    return options.text(QStringLiteral("goods_0"));
}

// The parts with the separator between them, in one allocation: a plan makes a few of these keys
// per receipt.
QString joined(QChar separator, std::initializer_list<QStringView> parts)
{
    // Counts one separator per part, one more than is written, so the reserved size is always
    // enough.
    qsizetype size = qsizetype(parts.size());
    for (QStringView part : parts)
        size += part.size();
    QString text;
    text.reserve(size);
    bool first = true;
    for (QStringView part : parts) {
        if (!first)
            text += separator;
        text += part;
        first = false;
    }
    return text;
}

// What an item of a document is summed by: article, rate and unit price, or rate and category
// when grouped by tax rate.
struct ItemKey
{
    // Grouped by tax rate, the three fields hold rate, category and nothing, so the names fit only
    // the grouping by article. All are compared as text: unit prices "10.0" and "10.00" make two
    // items.
    QString identity;
    QString rate;
    QString extra;

    bool operator==(const ItemKey& other) const { return identity == other.identity && rate == other.rate && extra == other.extra; }
    // The control character keeps neighbouring parts apart, so "1" with "23" and "12" with "3"
    // give different keys. Equal keys must give equal texts, because the list and the hash have to
    // find the same item.
    QString text() const { return joined(u'\x1f', {identity, rate, extra}); }
};

// Sums the lines of all receipts into items, in order of first appearance. keys, quantities,
// grosses and document.items run in parallel: one index means the same item in all four, so the
// document's item list must be empty at the start.
void completeItems(FiscalSalesDocument& document)
{
    const FiscalSalesOptions& options = document.options;
    const bool byRate = options.flag(QStringLiteral("by_tax_rate"));
    const bool checkEan = options.flag(QStringLiteral("check_ean"));
    const bool byName = options.flag(QStringLiteral("always_by_name"));
    // Most documents have a handful of items, found faster by a look along the list than by a
    // hash; a large one switches to a hash of the keys once it passes this many.
    constexpr size_t kLinear = 16;
    std::vector<ItemKey> keys;
    QHash<QString, qsizetype> positions;
    std::vector<ZuvNumber> quantities;
    std::vector<ZuvNumber> grosses;
    for (const FiscalReceipt& receipt : document.receipts) {
        for (const FiscalLine& line : receipt.lines) {
            const QString code = itemCode(options, line, byRate);
            ItemKey key;
            // For grouping by article, check_ean with a code present comes first, even over
            // always_by_name. Otherwise the name identifies the article if always_by_name is set
            // or the line has no code, and the code does in the remaining case. A line with code
            // 123 and both options on is thus summed under 123; with only always_by_name on, under
            // its name.
            if (byRate)
                key = {line.rate, line.category, QString()};
            else
                key = {(checkEan && !code.isEmpty()) ? code : ((byName || code.isEmpty()) ? line.name : code), line.rate, line.unitPrice};
            // The first 17 different keys are found by the linear look. The next line after that
            // moves all of them into the hash, once, because positions is never empty again and
            // keys never shrinks.
            const bool hashed = keys.size() > kLinear;
            if (hashed && positions.isEmpty()) {
                positions.reserve(qsizetype(keys.size()) * 2);
                for (size_t i = 0; i < keys.size(); ++i)
                    positions.insert(keys[i].text(), qsizetype(i));
            }
            qsizetype position = -1;
            if (hashed) {
                position = positions.value(key.text(), -1);
            } else {
                const auto found = std::find(keys.begin(), keys.end(), key);
                if (found != keys.end())
                    position = found - keys.begin();
            }
            if (position < 0) {
                position = qsizetype(keys.size());
                // The key's text has to be taken before the key is moved into the list on the next
                // step.
                if (hashed)
                    positions.insert(key.text(), position);
                keys.push_back(std::move(key));
                FiscalSalesItem item;
                // Name, code and category come from the first line of the group. When lines are
                // summed by code, a later line with another name adds its amounts but does not
                // change the name.
                item.sourceName = byRate ? QStringLiteral("Promet po stopi ") + line.rate + u'%' : line.name;
                item.sourceCode = code;
                item.rate = line.rate;
                item.category = line.category;
                item.unitPrice = line.unitPrice;
                document.items.append(std::move(item));
                quantities.emplace_back();
                grosses.emplace_back();
            }
            const auto at = size_t(position);
            quantities[at] = quantities[at] + salesNumber(line.quantity);
            grosses[at] = grosses[at] + salesNumber(line.gross);
            // Records which line of which receipt went into the sum, so an item can be traced back
            // to its sources.
            document.items[position].sourceItems.append({receipt.pfr, line.index});
        }
    }
    for (qsizetype i = 0; i < document.items.size(); ++i) {
        FiscalSalesItem& item = document.items[i];
        item.gross = salesMoney(grosses[size_t(i)]);
        // An item that stands for a whole tax rate has no meaningful quantity, so it becomes one
        // piece priced at its gross. Otherwise the quantity is the sum of the lines, and the unit
        // price is the one they share through the key.
        item.quantity = byRate ? QStringLiteral("1") : quantities[size_t(i)].toString();
        if (byRate)
            item.unitPrice = item.gross;
    }
}

} // namespace

QString fiscalSalesWorkingDay(const QString& dateTime, int offsetMinutes)
{
    // Plain arithmetic on the printed date and clock: no zone is consulted, and it is fast enough
    // for 100,000 receipts a keystroke.
    const QStringView t(dateTime);
    // The parts are read at fixed positions, as in 2024-04-01T01:30:00; the characters between
    // them are not looked at.
    const QDate day(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
    const int seconds = t.mid(11, 2).toInt() * 3600 + t.mid(14, 2).toInt() * 60 + t.mid(17, 2).toInt();
    // A sale before the offset belongs to the previous day. With an offset of 120 minutes,
    // 01:30:00 on 2024-04-01 is 5400 seconds, less than 7200, and gives 2024-03-31; 02:00:00 is
    // exactly 7200 and stays on 2024-04-01.
    if (seconds >= offsetMinutes * 60)
        return dateTime.left(10);
    return day.addDays(-1).toString(Qt::ISODate);
}

namespace {

// The id's JSON with the options already written: they are the same for every document of an
// order kind, so a plan writes them once, not once per document. `json` is the caller's buffer,
// reused from one document to the next.
QString documentId(QStringList pfrs, const QString& date, const QString& warehouse, const QString& kind, const QString& buyer,
                   const QByteArray& optionsJson, QByteArray& json)
{
    // Sorting makes the id independent of the order in which the receipts came; the list is taken
    // by value, so the caller's order is untouched.
    std::sort(pfrs.begin(), pfrs.end());
    // Emptied by resize rather than clear, which would give up the memory the next document can
    // reuse.
    json.resize(0);
    json += "[[";
    for (qsizetype i = 0; i < pfrs.size(); ++i) {
        if (i > 0)
            json += ',';
        zuvAppendJsonText(json, pfrs[i]);
    }
    json += ']';
    // The digested text has the form [[pfrs],date,warehouse,kind,buyer,{options}]. The order kind
    // has no place of its own; it counts through "vnal" inside the options.
    for (const QString* text : {&date, &warehouse, &kind, &buyer}) {
        json += ',';
        zuvAppendJsonText(json, *text);
    }
    json += ',';
    json += optionsJson;
    json += ']';
    const std::array<std::uint8_t, 32> digest = fiscalSalesSha256(json.constData(), size_t(json.size()));
    // Reads the first eight digest bytes as one big-endian number and drops its lowest four bits,
    // leaving 60 bits, at most 19 decimal digits. Bytes 12 34 56 78 9a bc de f0 become
    // 0x123456789abcdef, written as 81985529216486895.
    quint64 first15 = 0;
    for (int i = 0; i < 8; ++i)
        first15 = (first15 << 8) | digest[size_t(i)];
    return QString::number(first15 >> 4); // 64 bits less the 16th hex digit
}

} // namespace

// Recalculates items and gross from the document's receipts and options. The items are cleared
// first, since completeItems only appends, so calling it again gives the same result. The gross is
// the sum of the receipts' own totals, not of the items. Id and number are left as they are.
void fiscalSalesSummarise(FiscalSalesDocument& document)
{
    document.items.clear();
    completeItems(document);
    ZuvNumber gross;
    for (const FiscalReceipt& receipt : document.receipts)
        gross = gross + salesNumber(receipt.gross);
    document.gross = salesMoney(gross);
}

// Shares documentId with the plan, so both give the same id for the same input. The options must
// already carry the document's own "vnal", because the plan writes it into them before the digest.
QString fiscalSalesDocumentId(QStringList pfrs, const QString& date, const QString& warehouse, const QString& kind,
                              const QString& buyer, const ZuvJsonMap& options)
{
    QByteArray json;
    return documentId(std::move(pfrs), date, warehouse, kind, buyer, zuvCompactJson(options), json);
}

// A receipt that merely does not belong in the import is kept in excluded with its reason; a wrong
// seller, a bad day offset or a kind without a usable code throws, and no plan is returned.
FiscalSalesPlan FiscalSalesPlan::build(const FiscalSalesExport& exported, const QHash<QString, QString>& warehousesByCash,
                                       const FiscalSalesOptions& options, const QString& firmPib, const std::optional<QString>& periodStart,
                                       const QHash<QString, QString>& orderKindsByCash, const std::optional<QString>& periodEnd,
                                       const QString& workYear)
{
    const ZuvJsonValue* offsetValue = options.value(QStringLiteral("day_offset_minutes"));
    // The offset is in whole minutes; 1439 is 23 * 60 + 59, the last minute of the day. A value of
    // another type fails like one out of range.
    if (!offsetValue || !offsetValue->isInteger() || offsetValue->toInteger() < 0 || offsetValue->toInteger() > 1439)
        fail(QStringLiteral("Pomeranje radnog dana je od 00:00 do 23:59."));
    const int offset = int(offsetValue->toInteger());
    const bool ignoreProforma = options.flag(QStringLiteral("ignore_proforma"));
    // Not among the default options, so it is off unless it was explicitly set.
    const bool receiptPeriod = options.flag(QStringLiteral("receipt_period"));
    const bool separateBuyers = options.flag(QStringLiteral("separate_buyers"));
    const bool transferOnly = options.flag(QStringLiteral("buyers_transfer_only"));
    const bool separateCash = options.flag(QStringLiteral("separate_cash"));
    const bool byReceipt = options.flag(QStringLiteral("by_receipt"));
    const QString defaultVnal = options.text(QStringLiteral("vnal"));
    const ZuvJsonValue* kindsValue = options.value(QStringLiteral("document_kinds"));
    const ZuvJsonMap documentKinds = kindsValue ? kindsValue->map() : ZuvJsonMap();
    // Points into the map of the caller's options. It stays valid because optionsOf changes only
    // its own copies, which detach from that map.
    const ZuvJsonValue* consumer = options.value(QStringLiteral("consumer_partner"));

    FiscalSalesPlan plan;
    QHash<QString, qsizetype> positions;
    // One document per receipt is known in advance; the list then never moves its documents.
    if (byReceipt) {
        plan.groups.reserve(exported.invoices.size());
        positions.reserve(exported.invoices.size());
    }
    // The options of each order kind and their JSON, made once per kind.
    QHash<QString, std::pair<FiscalSalesOptions, QByteArray>> optionsByVnal;
    // Documents of one order kind share one option map and one JSON text. The returned reference
    // is for immediate use: a later call may insert into the hash and move its entries.
    const auto optionsOf = [&](const QString& vnal) -> const std::pair<FiscalSalesOptions, QByteArray>& {
        auto found = optionsByVnal.find(vnal);
        if (found == optionsByVnal.end()) {
            FiscalSalesOptions own = options;
            own.set("vnal", vnal);
            QByteArray json = zuvCompactJson(own.values());
            found = optionsByVnal.insert(vnal, {std::move(own), std::move(json)});
        }
        return *found;
    };
    // An export has a handful of kinds of receipt: each text is made once and shared.
    std::vector<std::pair<std::pair<QString, QString>, QString>> kinds;
    // The list may grow on the next call and move its texts, so the caller takes a copy of the
    // result, which shares the characters.
    const auto kindOf = [&kinds](const FiscalReceipt& receipt) -> const QString& {
        for (const auto& [types, text] : kinds)
            if (types.first == receipt.invoiceType && types.second == receipt.transactionType)
                return text;
        kinds.push_back({{receipt.invoiceType, receipt.transactionType}, receipt.invoiceType + u'-' + receipt.transactionType});
        return kinds.back().second;
    };
    for (const FiscalReceipt& receipt : exported.invoices) {
        // Checked before any exclusion, so even a receipt that would be left out stops the plan
        // when it names another seller.
        if (receipt.tin != firmPib)
            fail(QStringLiteral("PIB prodavca ") + receipt.tin + QStringLiteral(" ne pripada izabranoj firmi ") + firmPib + u'.');
        const QString kind = kindOf(receipt);
        // A receipt of its own working day keeps its date text, shared rather than copied.
        QString workingDay = fiscalSalesWorkingDay(receipt.dateTime, offset);
        if (workingDay == receipt.date)
            workingDay = receipt.date;
        // The first three checks overwrite each other, so the last one that applies is reported:
        // an OBUKA receipt outside the period is listed as outside the period. The two checks
        // after them run only while no reason has been found.
        QString reason;
        if (receipt.invoiceType == u"KOPIJA" || receipt.invoiceType == u"OBUKA")
            reason = QStringLiteral("Vrsta se ne knjiži u promet");
        if (receipt.invoiceType == u"PREDRACUN" && ignoreProforma)
            reason = QStringLiteral("Predračun je isključen");
        // With an offset of 120 minutes and a period ending on 2024-03-31, a sale at 01:30 on
        // 2024-04-01 is inside by its working day, but outside when receipt_period is on and the
        // printed date counts.
        const QString compared = receiptPeriod ? receipt.date : workingDay;
        if ((periodStart && compared < *periodStart) || (periodEnd && compared > *periodEnd))
            reason = QStringLiteral("Van izabranog perioda");
        if (reason.isEmpty() && warehousesByCash.value(receipt.cashPrefix).isEmpty())
            reason = QStringLiteral("Kasa bez magacina — izostavljena");
        // A receipt of another working year is left out with its reason, so one stray receipt
        // does not stop the import of the rest.
        if (reason.isEmpty() && !workingDay.startsWith(workYear + u'-'))
            reason = QStringLiteral("Račun ") + receipt.pfr + QStringLiteral(" pripada radnoj godini ") + workingDay.left(4)
                + QStringLiteral(", a izabrana je ") + workYear + u'.';
        // Excluded receipts leave before the document code is looked up, so a kind without a code
        // matters only if a receipt of that kind is really planned.
        if (!reason.isEmpty()) {
            plan.excluded.append({receipt, reason});
            continue;
        }
        const QString warehouse = warehousesByCash.value(receipt.cashPrefix);
        const ZuvJsonValue* documentKindValue = documentKinds.find(kind);
        const QString documentKind = documentKindValue && documentKindValue->isText() ? documentKindValue->text() : QString();
        // The code must be exactly one character, as "O" for PROMET-PRODAJA. A kind missing from
        // the options, or given a value that is not text, ends up empty here and fails as well.
        if (documentKind.size() != 1)
            fail(QStringLiteral("Izaberite oznaku robnog dokumenta za ") + kind + u'.');
        const QString buyerKey = fiscalSalesBuyerKey(receipt.buyerId);
        // A buyer gets a separate document only with a recognised buyer id and, under
        // buyers_transfer_only, at least one payment by transfer. Other receipts go into the
        // common document.
        const bool separated = separateBuyers && !buyerKey.isEmpty() && (!transferOnly || paidByTransfer(receipt));
        // Asks whether the register has an entry, not whether the entry is filled: an empty order
        // kind set for a register replaces the default too.
        const QString vnal = orderKindsByCash.contains(receipt.cashPrefix) ? orderKindsByCash.value(receipt.cashPrefix) : defaultVnal;
        // Receipts with the same key share a document. Parts that do not apply stay as empty
        // places, so a register can never be mistaken for a buyer. A separated receipt also adds
        // its own number, so two purchases of one buyer on the same day become two documents.
        const QString key = joined(u'\x1f', {workingDay, warehouse, vnal, kind, separateCash ? QStringView(receipt.cashPrefix) : QStringView(),
                                              separated ? QStringView(buyerKey) : QStringView(),
                                              (byReceipt || separated) ? QStringView(receipt.pfr) : QStringView()});
        auto found = positions.find(key);
        if (found == positions.end()) {
            // The hash keeps an index rather than a pointer, since appending can move the
            // documents.
            found = positions.insert(key, plan.groups.size());
            FiscalSalesDocument document;
            document.date = workingDay;
            document.warehouse = warehouse;
            document.kind = kind;
            document.documentKind = documentKind;
            // Left empty for common documents; the numbering below relies on this to recognise a
            // separated one.
            document.buyer = separated ? buyerKey : QString();
            document.consumerPartner = consumer ? *consumer : ZuvJsonValue(QString());
            document.vnal = vnal;
            document.options = optionsOf(vnal).first;
            plan.groups.append(std::move(document));
        }
        // Taken only after the possible append, which could have moved the list, and not used
        // beyond this receipt.
        FiscalSalesDocument& document = plan.groups[*found];
        document.receipts.append(receipt);
        if (!document.cashPrefixes.contains(receipt.cashPrefix))
            document.cashPrefixes.append(receipt.cashPrefix);
    }

    // Sorted by date|warehouse|kind as one text, compared character by character; the keys are
    // built once, not per comparison (one document per receipt makes 100,000 of them).
    {
        // Sorts light pairs of key and index instead of whole documents. The text order is not
        // numeric: "|" sorts after digits, so on one day warehouse "10" comes before "1".
        // Stability keeps documents with equal keys, such as those of two registers, in the order
        // of their first receipt.
        std::vector<std::pair<QString, qsizetype>> order;
        order.reserve(size_t(plan.groups.size()));
        for (qsizetype i = 0; i < plan.groups.size(); ++i) {
            const FiscalSalesDocument& d = plan.groups[i];
            order.emplace_back(joined(u'|', {d.date, d.warehouse, d.kind}), i);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<FiscalSalesDocument> sorted;
        sorted.reserve(plan.groups.size());
        for (const auto& entry : order)
            sorted.append(std::move(plan.groups[entry.second]));
        // From here on the indexes in positions no longer fit the list, so grouping must be
        // finished by now.
        plan.groups = std::move(sorted);
    }

    QByteArray idJson;
    for (FiscalSalesDocument& document : plan.groups) {
        fiscalSalesSummarise(document);
        QStringList pfrs;
        for (const FiscalReceipt& receipt : document.receipts)
            pfrs.append(receipt.pfr);
        // Uses the options JSON made for this order kind, the same options the document carries,
        // so the id can be worked out again from the document.
        document.id = documentId(pfrs, document.date, document.warehouse, document.kind, document.buyer, optionsOf(document.vnal).second, idJson);
        // A document per receipt or per separated buyer takes its receipt's number. A common one
        // is numbered by day and code, 2024-03-31 with "O" giving 20240331-O; documents of two
        // warehouses can share that number, and the id tells them apart.
        if (byReceipt || !document.buyer.isEmpty())
            document.number = document.receipts.constFirst().pfr;
        else
            document.number = QString(document.date).remove(u'-') + u'-' + document.documentKind;
        document.xmlHash = exported.xmlHash;
        document.state = QStringLiteral("CONTAINER");
    }
    return plan;
}

// Writes the keys in a fixed order, and fromJson must read the same names. Money and quantities go
// out as the texts already worked out; nothing is calculated here.
ZuvJsonMap FiscalSalesDocument::toJson() const
{
    ZuvJsonList receiptList;
    receiptList.reserve(size_t(receipts.size()));
    for (const FiscalReceipt& receipt : receipts)
        receiptList.push_back(receipt.toJson());
    ZuvJsonList prefixList;
    for (const QString& prefix : cashPrefixes)
        prefixList.push_back(prefix);
    ZuvJsonList itemList;
    for (const FiscalSalesItem& item : items) {
        itemList.push_back(ZuvJsonMap()
                               .set("source_name", item.sourceName)
                               .set("source_code", item.sourceCode)
                               .set("rate", item.rate)
                               .set("category", item.category)
                               .set("quantity", item.quantity)
                               .set("gross", item.gross)
                               .set("unit_price", item.unitPrice)
                               .set("source_items", sourceItemsJson(item.sourceItems)));
    }
    ZuvJsonMap map;
    map.set("date", date)
        .set("warehouse", warehouse)
        .set("kind", kind)
        .set("document_kind", documentKind)
        .set("buyer", buyer)
        .set("consumer_partner", consumerPartner)
        .set("vnal", vnal)
        .set("receipts", std::move(receiptList))
        .set("cash_prefixes", std::move(prefixList))
        .set("items", std::move(itemList))
        .set("source", source)
        .set("options", options.values())
        .set("id", id)
        .set("gross", gross)
        .set("number", number)
        .set("xml_hash", xmlHash)
        .set("state", state);
    return map;
}

// Takes id, gross, number and items as stored and does not work them out again. Most missing keys
// give empty values; consumer_partner, source and options instead keep what a new document starts
// with.
FiscalSalesDocument FiscalSalesDocument::fromJson(const ZuvJsonMap& map)
{
    FiscalSalesDocument d;
    d.date = textOf(map, "date");
    d.warehouse = textOf(map, "warehouse");
    d.kind = textOf(map, "kind");
    d.documentKind = textOf(map, "document_kind");
    d.buyer = textOf(map, "buyer");
    if (const ZuvJsonValue* consumer = map.find(QStringLiteral("consumer_partner")))
        d.consumerPartner = *consumer;
    d.vnal = textOf(map, "vnal");
    for (const ZuvJsonValue& v : listOf(map, "receipts"))
        d.receipts.append(FiscalReceipt::fromJson(v.map()));
    for (const ZuvJsonValue& v : listOf(map, "cash_prefixes"))
        d.cashPrefixes.append(v.text());
    for (const ZuvJsonValue& v : listOf(map, "items")) {
        const ZuvJsonMap& m = v.map();
        // The values are matched to the item's fields by position, not by name, so their order
        // must follow the declaration of the struct.
        d.items.append({textOf(m, "source_name"), textOf(m, "source_code"), textOf(m, "rate"), textOf(m, "category"), textOf(m, "quantity"),
                        textOf(m, "gross"), textOf(m, "unit_price"), sourceItemsOf(m)});
    }
    if (map.contains(QStringLiteral("source")))
        d.source = textOf(map, "source");
    // Going through the options constructor fills in defaults for keys the stored map lacks, so
    // the options read back can hold more entries than were saved, while the id stays the stored
    // one.
    if (const ZuvJsonValue* options = map.find(QStringLiteral("options")); options && options->isMap())
        d.options = FiscalSalesOptions(options->map());
    d.id = textOf(map, "id");
    d.gross = textOf(map, "gross");
    d.number = textOf(map, "number");
    d.xmlHash = textOf(map, "xml_hash");
    d.state = textOf(map, "state");
    return d;
}

} // namespace zuv
