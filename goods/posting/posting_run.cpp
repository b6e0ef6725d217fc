// The posting run over an order range: every document in order, the firm's final programs, the
// text limits of the ledger lines and the balance of every goods order.

#include "goods/posting/rob_kontiranje_engine.h"

#include "legacy/data/zuv_local_data.h"
#include "legacy/interpreter/zuv_error.h"

#include <algorithm>

namespace zuv {

namespace {

const ZuvValue& f(const ZuvRecord& row, QStringView name)
{
    return RobKontiranjeEngine::field(row, name);
}

QString t(const ZuvRecord& row, QStringView name)
{
    return RobKontiranjeEngine::s(f(row, name));
}

// A new record built from the fields, so that setting a field on the copy leaves the source record
// as it was.
ZuvRecord copyOf(const ZuvRecord& row)
{
    return zuvNewRecord(row->fields());
}

} // namespace

// Added up at the first request and then kept. All lines must be in place before dug, pot or
// hasProblem is called, because lines added later would not be counted.
const std::pair<ZuvNumber, ZuvNumber>& PostingDocument::sums() const
{
    if (!m_sums) {
        ZuvNumber debit, credit;
        for (const ZuvRecord& l : lines) {
            debit = debit + RobKontiranjeEngine::n(f(l, u"DUG"));
            credit = credit + RobKontiranjeEngine::n(f(l, u"POT"));
        }
        m_sums = std::make_pair(debit, credit);
    }
    return *m_sums;
}

ZuvNumber PostingDocument::dug() const
{
    return sums().first;
}

ZuvNumber PostingDocument::pot() const
{
    return sums().second;
}

QJsonArray PostingResult::payload() const
{
    QJsonArray lines;
    for (const ZuvRecord& e : entries) {
        QJsonObject line = encodePosting(ZuvValue(e)).toObject();
        line.remove(QStringLiteral("_ADVANCE_DATE"));
        // Replaces the encoded RBR with a JSON integer, so 3.00 is sent as 3.
        line.insert(QStringLiteral("RBR"),
                    qint64(RobKontiranjeEngine::n(f(e, u"RBR")).truncated().toInt()));
        lines.append(line);
    }
    return lines;
}

QJsonArray PostingResult::updatesPayload() const
{
    QJsonArray updates;
    for (const ZuvRecord& u : documentUpdates)
        updates.append(encodePosting(ZuvValue(u)));
    return updates;
}

// Posts the documents one by one into the engine's shared entries, messages and errors, then runs
// the final programs, checks text lengths and balances the orders. A document's posting error is
// recorded and the run goes on; a missing financial order kind or a cancellation leaves by
// exception, without a result.
PostingResult RobKontiranjeEngine::prepare()
{
    // 1. POPDV rules, before any document.
    readPopdvRules();

    // 2. Documents in order: order, (time), warehouse, kind, number; ties keep their table order.
    std::vector<ZuvRecord> documents = m_data->rows(QStringLiteral("UNOS"));
    QStringList sortFields = {QStringLiteral("NALOG")};
    if (flag(field(m_global, u"GSW_SORTUT")))
        sortFields << QStringLiteral("VREME");
    sortFields << QStringLiteral("SIFOJ") << QStringLiteral("VRSTA") << QStringLiteral("BROJ");
    // The fields are compared as texts, so number "10" comes before "9". The first field that
    // differs decides.
    std::stable_sort(documents.begin(), documents.end(), [&](const ZuvRecord& a, const ZuvRecord& b) {
        for (const QString& name : sortFields) {
            const int c = t(a, name).compare(t(b, name));
            if (c != 0)
                return c < 0;
        }
        return false;
    });

    // 3. The financial order kind.
    const std::vector<ZuvRecord>& kinds = m_data->rows(QStringLiteral("R_VNAL"));
    // The first R_VNAL row alone supplies the kind for the whole run; a blank one counts as
    // missing.
    glkKind = kinds.empty() ? QString() : t(kinds.front(), u"VNAL_GLK");
    if (glkKind.trimmed().isEmpty())
        throw ZuvError(QStringLiteral("Vrsta robnog naloga nema definisanu vrstu u GLK."));

    PostingResult result;
    const int total = int(documents.size());
    for (int i = 0; i < total; ++i) {
        tick();
        doc = documents[size_t(i)];
        const QString ref = t(doc, u"VRSTA") + u' ' + t(doc, u"SIFOJ") + u'/' + t(doc, u"BROJ");
        if (m_onProgress)
            m_onProgress(i, total, ref);
        // These three hold one document's work and start empty each time. The entries are not
        // cleared, since they gather the lines of the whole run.
        documentEntries.clear();
        documentCosts.clear();
        taxTotals.clear();
        // The sizes before posting mark where this document's share begins; mid() cuts it out of
        // the run's lists afterwards.
        const qsizetype messagesBefore = messages.size();
        const qsizetype errorsBefore = errors.size();
        if (showEntries())
            messages.append(QStringLiteral("Dokument ") + ref);
        // Cancellation is caught first and passed on, so that it ends the run instead of being
        // noted as one document's error.
        try {
            postDocument();
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            errors.append(ref + QStringLiteral(": ") + e.message());
            messages.append(ref + QStringLiteral(": ") + e.message());
        } catch (const ZuvNumberError& e) {
            errors.append(ref + QStringLiteral(": ") + e.message());
            messages.append(ref + QStringLiteral(": ") + e.message());
        }
        // A result is added for a failed document too, with the lines it had made so far. This
        // keeps the results at the same indexes as the sorted documents, which validateTextLengths
        // relies on.
        PostingDocument d;
        d.order = t(doc, u"NALOG");
        d.title = reviewTitle(doc);
        for (const ZuvRecord& l : documentEntries)
            d.lines.push_back(copyOf(l));
        d.messages = messages.mid(messagesBefore);
        d.errors = errors.mid(errorsBefore);
        result.documents.push_back(std::move(d));
    }

    // 5.-6.
    if (errors.isEmpty())
        runFinalHooks();
    // Comes after the final programs, which run only while there are no errors, so a text that is
    // too long does not hold them back.
    validateTextLengths(documents, result.documents);

    // 7. Every goods order's balance.
    std::vector<ZuvRecord> orders = m_data->rows(QStringLiteral("R_NALOG"));
    std::stable_sort(orders.begin(), orders.end(),
                     [](const ZuvRecord& a, const ZuvRecord& b) { return t(a, u"NALOG") < t(b, u"NALOG"); });
    for (const ZuvRecord& o : orders) {
        PostingOrder order;
        order.vnal = glkKind;
        order.nalog = t(o, u"NALOG");
        bool any = false;
        for (const ZuvRecord& e : entries) {
            if (!postingEquals(f(e, u"NALOG"), f(o, u"NALOG")))
                continue;
            any = true;
            order.dug = order.dug + n(f(e, u"DUG"));
            order.pot = order.pot + n(f(e, u"POT"));
        }
        // An order without lines has both sums at zero and would pass the balance test below, so
        // it needs an error of its own.
        if (!any) {
            const QString text = QStringLiteral("Nalog %1 nema pripremljenih finansijskih stavova.").arg(order.nalog);
            order.messages.append(text);
            errors.append(text);
            messages.append(text);
        }
        order.summary = QStringLiteral("Nalog %1/%2: duguje %3, potražuje %4, razlika %5.")
                            .arg(glkKind, order.nalog, order.dug.fixed(2), order.pot.fixed(2),
                                 (order.dug - order.pot).fixed(2));
        messages.append(order.summary);
        // Compares the full amounts, not the two decimals of the summary: a difference of 0.001
        // reads as 0.00 there and still stops the acceptance.
        if (order.dug != order.pot) {
            const QString text = QStringLiteral("Nalog %1 nije uravnotežen.").arg(order.nalog);
            order.messages.append(text);
            errors.append(text);
            messages.append(text);
        }
        result.orders.push_back(std::move(order));
    }

    // 8.-9.
    if (m_onProgress)
        m_onProgress(total, total, QStringLiteral("Priprema završena"));
    // Copied last, because the length and balance checks above still add errors and messages.
    result.entries = entries;
    result.documentUpdates = documentUpdates;
    result.messages = messages;
    result.errors = errors;
    return result;
}

// Gives the firm's programs the prepared lines as if they were already in the ledger, using copies
// so that the status set here does not reach the entries of the result. Without any goods order
// there is no range to pass, and nothing runs.
void RobKontiranjeEngine::runFinalHooks()
{
    const std::vector<ZuvRecord> orders = m_data->rows(QStringLiteral("R_NALOG"));
    if (orders.empty())
        return;
    QStringList numbers;
    for (const ZuvRecord& o : orders)
        numbers << t(o, u"NALOG");
    // Sorted as texts, so the range runs from the lowest to the highest order number in text
    // order.
    std::sort(numbers.begin(), numbers.end());
    const QString first = numbers.front();
    const QString last = numbers.back();
    const QString status = m_official ? QStringLiteral("*") : QString();

    std::vector<ZuvRecord> financialOrders, ledger, goodsOrders;
    // Each order is copied twice. The financial one takes the ledger kind and the run's status;
    // the goods one keeps its own kind and is marked "*" even in an unofficial run.
    for (const ZuvRecord& o : orders) {
        ZuvRecord r = copyOf(o);
        r->set(QStringLiteral("VNAL"), glkKind);
        r->set(QStringLiteral("STATUS"), status);
        financialOrders.push_back(r);
        ZuvRecord g = copyOf(o);
        g->set(QStringLiteral("STATUS"), QStringLiteral("*"));
        goodsOrders.push_back(g);
    }
    for (const ZuvRecord& e : entries) {
        ZuvRecord r = copyOf(e);
        r->set(QStringLiteral("STATUS"), status);
        ledger.push_back(r);
    }
    m_data->setTable(QStringLiteral("GLK"), ledger);
    m_data->setTable(QStringLiteral("F_NALOG"), financialOrders);
    // Look-ups see the new tables; their construction installs its own SRCH_FLD, ours goes back.
    m_lookups = std::make_unique<ZuvLocalData>(*m_rt, m_data);
    m_rt->registerFunction(QStringLiteral("SRCH_FLD"),
                           [this](ZuvRuntime&, const ZuvArgs& a) { return searchField(a); });
    area(QStringLiteral("GLK"), ledger);
    area(QStringLiteral("F_NALOG"), financialOrders);
    area(QStringLiteral("R_NALOG"), goodsOrders);
    area(QStringLiteral("UNOS"), m_data->rows(QStringLiteral("UNOS")));
    area(QStringLiteral("UNOS_S"), m_data->rows(QStringLiteral("UNOS_S")));

    QStringList programs;
    if (m_official)
        programs << QStringLiteral("APL/F_OZVN.CMD");
    programs << QStringLiteral("APL/R_KONTN.CMD");
    for (const QString& program : programs) {
        if (!m_sources.contains(program))
            continue;
        tick();
        // F_OZVN works on financial orders and gets the ledger kind; the other program gets the
        // goods kind of the first order as the table lists them.
        const QString kind = program.endsWith(QStringLiteral("/F_OZVN.CMD")) ? glkKind : t(orders.front(), u"VNAL");
        // Set anew for each program, so a value changed by the first does not reach the second.
        vars({{QStringLiteral("I_FVNAL"), glkKind}, {QStringLiteral("I_FNALOD"), first},
              {QStringLiteral("I_FNALDO"), last}});
        // Makes the ledger the current area, so that a bare field name such as STATUS in a program
        // is read from its lines.
        m_rt->select(QStringLiteral("GLK"));
        try {
            m_rt->run(program, {zuvNewArray({zuvNewArray({kind, first, last})})});
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            errors.append(program + QStringLiteral(": ") + e.message());
            messages.append(program + QStringLiteral(": ") + e.message());
            // A failed program ends the hooks: after an error in F_OZVN, R_KONTN is not started.
            return;
        } catch (const ZuvNumberError& e) {
            errors.append(program + QStringLiteral(": ") + e.message());
            messages.append(program + QStringLiteral(": ") + e.message());
            return;
        }
    }
}

// Expects both lists in the same order, since an error found for documents[i] is written to
// results[i].
void RobKontiranjeEngine::validateTextLengths(const std::vector<ZuvRecord>& documents,
                                              std::vector<PostingDocument>& results)
{
    std::vector<std::pair<QString, qint64>> limits;
    for (const ZuvRecord& r : m_data->rows(QStringLiteral("GLK_TEXT_LIMITS"))) {
        const QString name = t(r, u"FIELD");
        const qint64 limit = qint64(n(f(r, u"LENGTH")).truncated().toInt());
        // When a field is listed twice, the later row's limit replaces the earlier one and the
        // field is still checked once.
        const auto known = std::find_if(limits.begin(), limits.end(), [&](const auto& l) { return l.first == name; });
        if (known != limits.end())
            known->second = limit;
        else
            limits.emplace_back(name, limit);
    }
    if (limits.empty())
        return;
    for (const ZuvRecord& e : entries) {
        for (const auto& [name, limit] : limits) {
            const ZuvValue& value = f(e, name);
            // Numbers, dates and empty values are passed over; the limits concern texts.
            if (!value.isText())
                continue;
            // Counts Unicode code points, so a character that takes two UTF-16 units in a QString
            // counts as one. A text exactly at its limit passes.
            const qint64 length = value.text().toUcs4().size();
            if (length <= limit)
                continue;
            const QString text = QStringLiteral("Nalog %1, stav %2: %3 ima %4 znakova; dozvoljeno %5.")
                                     .arg(t(e, u"NALOG"), t(e, u"RBR"),
                                          name == u"VK" ? QStringLiteral("Opis (VK)") : name, QString::number(length),
                                          QString::number(limit));
            errors.append(text);
            messages.append(text);
            // VD_ROB joins kind, warehouse and number without separators, as "U011" for U 01/1.
            // The order number is compared as well, and the first document that fits takes the
            // error; if none fits, the error stays with the run alone.
            const QString vdRob = t(e, u"VD_ROB");
            for (size_t i = 0; i < documents.size() && i < results.size(); ++i) {
                const ZuvRecord& d = documents[i];
                if (postingEquals(f(d, u"NALOG"), f(e, u"NALOG"))
                    && t(d, u"VRSTA") + t(d, u"SIFOJ") + t(d, u"BROJ") == vdRob) {
                    results[i].errors.append(text);
                    results[i].messages.append(text);
                    break;
                }
            }
        }
    }
}

} // namespace zuv
