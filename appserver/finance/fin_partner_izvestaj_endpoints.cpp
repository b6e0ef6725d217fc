// The partner reports of /fin/izvestaj over the one ledger fin_glk: receivables and payables with
// their open items, the recapitulation, ageing bands, unpaid invoices, one partner on all his
// accounts, two accounts side by side, the set-off proposal, and the exchange differences with
// their posting (/fin/partner/kursiranje/knjizi). Payments are linked to invoices here, every
// figure summed exactly and sent as decimal text; an operator restricted to a sales representative
// gets that representative's partners only.

#include "appserver/finance/fin_izvestaj_support.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"
#include "finance/reports/rules/fin_report_rules.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_ordered_json.h"

#include <cmath>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::fin_reports;

namespace {

// ---- the partner reports: receivables and payables, the recapitulation ----

// An account of liabilities (class 4) is a payables account; every other partner account is kept
// as receivables.
bool receivableAccount(const QString& konto)
{
    return !konto.startsWith(u'4');
}

struct PartnerInfo
{
    QString sifra; // as stored
    QString naziv;
    QString komer;
    QString posta;
    QString grupa; // the partner group (`konto_k`), trimmed
};

QHash<QString, PartnerInfo> partnersByCode(sql::Database& db)
{
    QHash<QString, PartnerInfo> partners;
    for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, TRIM(naziv), TRIM(komer), TRIM(posta), TRIM(konto_k) FROM s_pp")))
        partners.insert(r[0].trimmed(), PartnerInfo{r[0], r[1], r[2], r[3], r[4]});
    return partners;
}

// Whole-number codes compare by value, before the other codes, which compare by text: one
// strict order however the codes are padded.
bool codeBefore(const QString& a, const QString& b)
{
    bool an = false, bn = false;
    const qlonglong av = a.trimmed().toLongLong(&an), bv = b.trimmed().toLongLong(&bn);
    if (an != bn)
        return an;
    return an ? av < bv : a.trimmed() < b.trimmed();
}

// The order asked for (`sort`): the partner's name, his code, or the row's amount under
// `amountKey` rising or falling; equal rows keep the order they came in. Without `sort` the rows
// stay as they are, or go by name where `byNameUnasked`.
void arrangeRows(RequestContext& ctx, QJsonArray& rows, const char* amountKey, bool byNameUnasked = false)
{
    const QString sort = ctx.bodyString(QStringLiteral("sort")).trimmed();
    if (sort.isEmpty() && !byNameUnasked)
        return;
    QList<QJsonObject> ordered;
    ordered.reserve(rows.size());
    for (const QJsonValue& r : std::as_const(rows))
        ordered.append(r.toObject());
    const QString key = QLatin1StringView(amountKey);
    const auto amount = [&key](const QJsonObject& r) { return ZuvDecimal::parse(r.value(key).toString(QStringLiteral("0"))); };
    std::stable_sort(ordered.begin(), ordered.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        if (sort == u"sifra")
            return codeBefore(a.value(QStringLiteral("sifra")).toString(a.value(QStringLiteral("konto")).toString()),
                              b.value(QStringLiteral("sifra")).toString(b.value(QStringLiteral("konto")).toString()));
        if (sort == u"iznos_rastuce")
            return amount(a).compareTo(amount(b)) < 0;
        if (sort == u"iznos_opadajuce")
            return amount(a).compareTo(amount(b)) > 0;
        return QString::localeAwareCompare(a.value(QStringLiteral("naziv")).toString(), b.value(QStringLiteral("naziv")).toString()) < 0;
    });
    rows = QJsonArray();
    for (const QJsonObject& r : ordered)
        rows.append(r);
}

// What of a ledger line the narrowing fields look at.
struct LineTexts
{
    QString brdok, opis, obj, sif1, sif2, sif3, brdok2;
};

// The narrowing fields of the partner reports' panels: the partner range, the partner's name,
// post office and group (by partner); the document number, the description, the object, the
// three user codes and the linked document (by line or document). Names, numbers and texts are
// matched as parts, codes (object, user codes, group) whole; neither with regard to case. An empty
// field narrows nothing.
struct PartnerFilter
{
    QString od, doo, naziv, posta, grupa;
    QString brdok, opis, obj, sif1, sif2, sif3, brdok2;

    static bool sameCode(const QString& wanted, const QString& value)
    {
        return wanted.isEmpty() || wanted.compare(value.trimmed(), Qt::CaseInsensitive) == 0;
    }
    bool partnerPasses(const QString& code, const PartnerInfo* info) const
    {
        if ((!od.isEmpty() && codeBefore(code, od)) || (!doo.isEmpty() && codeBefore(doo, code)))
            return false;
        if (naziv.isEmpty() && posta.isEmpty() && grupa.isEmpty())
            return true;
        return info && info->naziv.contains(naziv, Qt::CaseInsensitive) && info->posta.contains(posta, Qt::CaseInsensitive)
               && sameCode(grupa, info->grupa);
    }
    bool byPartner() const { return !od.isEmpty() || !doo.isEmpty() || !naziv.isEmpty() || !posta.isEmpty() || !grupa.isEmpty(); }
    bool byLineCodes() const { return !obj.isEmpty() || !sif1.isEmpty() || !sif2.isEmpty() || !sif3.isEmpty() || !brdok2.isEmpty(); }
    bool linePasses(const LineTexts& l) const
    {
        return l.brdok.contains(brdok, Qt::CaseInsensitive) && l.opis.contains(opis, Qt::CaseInsensitive) && sameCode(obj, l.obj)
               && sameCode(sif1, l.sif1) && sameCode(sif2, l.sif2) && sameCode(sif3, l.sif3) && l.brdok2.contains(brdok2, Qt::CaseInsensitive);
    }
    // Every field, in one text, for a fingerprint.
    QString normalised() const { return QStringList{od, doo, naziv, posta, brdok, opis, grupa, obj, sif1, sif2, sif3, brdok2}.join(u'|'); }
};

PartnerFilter partnerFilter(RequestContext& ctx)
{
    const auto text = [&ctx](const char* key) { return ctx.bodyString(QLatin1StringView(key)).trimmed(); };
    PartnerFilter f;
    f.od = text("subanal_od");
    f.doo = text("subanal_do");
    f.naziv = text("naziv_partnera");
    f.posta = text("posta");
    f.grupa = text("grupa_partnera");
    f.brdok = text("broj_dokumenta");
    f.opis = text("opis");
    f.obj = text("obj");
    f.sif1 = text("sif1");
    f.sif2 = text("sif2");
    f.sif3 = text("sif3");
    f.brdok2 = text("brdok2");
    return f;
}

// The partner side of a request: the account, and the representative whose partners count (a
// restricted operator's own, whatever the request says).
struct PartnerScope
{
    QString konto;
    QString komer;
    QString sifoj; // the organisational unit, empty for all
    PartnerFilter filter;
};

PartnerScope partnerScope(RequestContext& ctx)
{
    PartnerScope s;
    s.konto = ctx.bodyString(QStringLiteral("konto")).trimmed();
    s.sifoj = ctx.bodyString(QStringLiteral("sifoj")).trimmed();
    s.filter = partnerFilter(ctx);
    if (s.konto.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite konto partnera."));
    const QString own = operatorKomer(ctx);
    s.komer = own.isEmpty() ? ctx.bodyString(QStringLiteral("komer")).trimmed() : own;
    return s;
}

// One line of a partner account as the partner reports read it.
struct PartnerLine
{
    QString subanal; // trimmed
    QString vnal, nalog, brdok, vk, datum, datval;
    // obj, sif_1, sif_2, sif_3 and brdok2, read only when a field asks for them (else none).
    struct Codes
    {
        QString obj, sif1, sif2, sif3, brdok2;
    };
    std::shared_ptr<const Codes> codes;
    qint64 rbr = 0;
    ZuvDecimal dug, pot;
    bool opening = false; // the opening-balance kind or before the period
    // For the posting order: the order number's value and the date as yyyyMMdd (-1 when the date
    // is not written as yyyy-MM-dd, and is then compared as text).
    qint64 nalogNumber = 0;
    int day = -1;
    LineTexts texts() const
    {
        return codes ? LineTexts{brdok, vk, codes->obj, codes->sif1, codes->sif2, codes->sif3, codes->brdok2} : LineTexts{brdok, vk, {}, {}, {}, {}, {}};
    }
};

struct PartnerLedger
{
    std::map<QString, QList<PartnerLine>> byPartner; // by trimmed subanalytic code
    qint64 withoutPartner = 0; // lines of the period whose partner is not in the code list
};

// Raw column bytes as SQL's TRIM leaves them: spaces only, not other white space.
QByteArrayView trimSpaces(QByteArrayView raw)
{
    qsizetype from = 0, to = raw.size();
    while (from < to && raw[from] == ' ')
        ++from;
    while (to > from && raw[to - 1] == ' ')
        --to;
    return raw.sliced(from, to - from);
}

struct BytesHash
{
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// The values of a column that repeats (order kinds, dates, amounts), made once per distinct text
// and shared after: a large account has few of them and each made again cost an allocation.
// Bounded, so a column of unique texts only costs the lookups.
template <class Value>
class RepeatedValues
{
public:
    template <class Make>
    Value of(QByteArrayView raw, const Make& make)
    {
        const std::string_view key(raw.data(), size_t(raw.size()));
        const auto it = m_values.find(key);
        if (it != m_values.end())
            return it->second;
        Value v = make(raw);
        if (m_values.size() < kMaxValues)
            m_values.emplace(std::string(key), v);
        return v;
    }

private:
    static constexpr size_t kMaxValues = 1 << 16;
    std::unordered_map<std::string, Value, BytesHash, std::equal_to<>> m_values;
};

// yyyy-MM-dd as yyyyMMdd, whose order is the text's; -1 for any other text.
int dayNumber(const QString& iso)
{
    if (iso.size() != 10 || iso[4] != u'-' || iso[7] != u'-')
        return -1;
    int n = 0;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const char16_t c = iso[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// postedBefore over the keys read once per line.
bool partnerLineBefore(const PartnerLine& a, const PartnerLine& b)
{
    if (a.day >= 0 && b.day >= 0) {
        if (a.day != b.day)
            return a.day < b.day;
    } else if (a.datum != b.datum) {
        return a.datum < b.datum;
    }
    if (a.vnal.constData() != b.vnal.constData() || a.vnal.size() != b.vnal.size()) {
        const int order = a.vnal.compare(b.vnal);
        if (order != 0)
            return order < 0;
    }
    if (a.nalogNumber != b.nalogNumber)
        return a.nalogNumber < b.nalogNumber;
    return a.rbr < b.rbr;
}

// The lines of the account up to the end of the period, each partner's in date order, for the
// representative's partners only. The opening-balance kind and what lies before the period are
// marked as opening.
PartnerLedger partnerLedger(sql::Database& db, const PartnerScope& scope, const Period& p, bool byOrderDate, const QString& vnal,
                            const QString& psnal, const QHash<QString, PartnerInfo>& partners, const QString& onlyPartner = {})
{
    PartnerLedger ledger;
    const LineDate dates = lineDate(db, byOrderDate);
    // The line codes are read only when a field asks for them: most reports never look at them.
    const bool lineCodes = scope.filter.byLineCodes();
    // The account's lines are found by the index but read in the table's own order: read in the
    // index's order (by partner) each line's page was fetched again for a large account. Where
    // the account holds most lines of the stretch of the table it spans, that stretch is read
    // whole: collecting its line numbers first cost more than passing the other accounts' lines.
    // The texts are trimmed here as TRIM would, without SQL making a copy of each.
    qint64 first = 0, last = -1, count = 0;
    {
        sql::Statement span(db, QStringLiteral("SELECT MIN(rowid), MAX(rowid), COUNT(*) FROM fin_glk WHERE TRIM(konto) = ?1"));
        span.bindAll({scope.konto});
        if (span.step())
            count = span.integer(2);
        if (count > 0 && span.integer(1) - span.integer(0) < 4 * count) {
            first = span.integer(0);
            last = span.integer(1);
        }
    }
    const bool stretch = last >= first;
    sql::Statement st(db, QStringLiteral("SELECT subanal, vnal, nalog, rbr, brdok, vk, datum, datval, dug, pot, ")
                              + (lineCodes ? QStringLiteral("obj, sif_1, sif_2, sif_3, brdok2, ") : QStringLiteral("'', '', '', '', '', "))
                              + (stretch ? QStringLiteral("konto FROM fin_glk NOT INDEXED WHERE rowid BETWEEN ?7 AND ?8 ")
                                         : QStringLiteral("NULL FROM fin_glk WHERE rowid IN (SELECT rowid FROM fin_glk WHERE TRIM(konto) = ?1) "))
                              + QStringLiteral("AND (?2 OR datum <= ?3) AND (?4 = '' OR TRIM(vnal) = ?4) "
                                               "AND (?5 = '' OR TRIM(subanal) = ?5) AND (?6 = '' OR TRIM(sifoj) = ?6)"));
    QVariantList values{scope.konto, byOrderDate ? 1 : 0, p.to.toString(Qt::ISODate), vnal, onlyPartner, scope.sifoj};
    if (stretch)
        values << first << last;
    st.bindAll(values);
    const QString from = p.from.toString(Qt::ISODate);
    const QString to = p.to.toString(Qt::ISODate);
    const auto text = [](QByteArrayView raw) { return QString::fromUtf8(raw); };
    const auto trimmed = [&st](int column) { return trimSpaces(st.utf8(column)); };
    // Each partner code once: whether its lines count, and where they go.
    struct Partner
    {
        QString code;
        bool known = false;
        bool counts = false;
        std::vector<qsizetype> lines; // places in `read`
    };
    // Every line once, in the order read: a line is large, and moved as few times as it can be.
    std::vector<PartnerLine> read;
    if (onlyPartner.isEmpty())
        read.reserve(size_t(count));
    std::vector<std::unique_ptr<Partner>> owned;
    // By the code's bytes, and by its text: bytes that are not UTF-8 can read as one code.
    std::unordered_map<std::string, Partner*, BytesHash, std::equal_to<>> byCode;
    QHash<QString, Partner*> byText;
    std::vector<Partner*> order;
    RepeatedValues<QString> kinds, numbers, types, days, dueDays;
    RepeatedValues<ZuvDecimal> amounts;
    const QByteArray konto = scope.konto.toUtf8();
    while (st.step()) {
        // Over a stretch the account is told here, as TRIM(konto) = ?1 would tell it.
        if (stretch && trimmed(15) != konto)
            continue;
        PartnerLine l;
        l.vnal = kinds.of(trimmed(1), text);
        l.nalog = numbers.of(trimmed(2), text);
        if (byOrderDate)
            l.datum = dates.of(l.vnal, l.nalog, st.text(6)).left(10);
        else
            l.datum = days.of(st.utf8(6), [](QByteArrayView raw) { return QString::fromUtf8(raw).left(10); });
        if (l.datum > to)
            continue;
        const QByteArrayView code = trimmed(0);
        auto slot = byCode.find(std::string_view(code.data(), size_t(code.size())));
        if (slot == byCode.end()) {
            const QString codeText = QString::fromUtf8(code);
            Partner*& same = byText[codeText];
            if (!same) {
                owned.push_back(std::make_unique<Partner>());
                same = owned.back().get();
                same->code = codeText;
                const auto info = partners.constFind(codeText);
                same->known = !codeText.isEmpty() && info != partners.constEnd();
                same->counts = same->known && (scope.komer.isEmpty() || info->komer == scope.komer) && scope.filter.partnerPasses(codeText, &*info);
            }
            slot = byCode.emplace(std::string(code.data(), size_t(code.size())), same).first;
        }
        Partner& partner = *slot->second;
        if (!partner.known) {
            ++ledger.withoutPartner;
            continue;
        }
        if (!partner.counts)
            continue;
        l.subanal = partner.code;
        l.rbr = st.integer(3);
        l.brdok = text(trimmed(4));
        l.vk = types.of(trimmed(5), text);
        l.datval = dueDays.of(st.utf8(7), [](QByteArrayView raw) { return QString::fromUtf8(raw).left(10); });
        // Most lines carry nothing on one side: that side is never turned into text.
        const auto amount = [&](int column) {
            const QByteArrayView raw = st.utf8(column);
            if (raw.isEmpty() || raw == "0" || raw == "0.00")
                return ZuvDecimal();
            return amounts.of(raw, [](QByteArrayView r) { return stored(QString::fromUtf8(r)); });
        };
        l.dug = amount(8);
        l.pot = amount(9);
        if (lineCodes)
            l.codes = std::make_shared<const PartnerLine::Codes>(
                PartnerLine::Codes{st.text(10).trimmed(), st.text(11).trimmed(), st.text(12).trimmed(), st.text(13).trimmed(), st.text(14).trimmed()});
        l.opening = (!psnal.isEmpty() && l.vnal == psnal) || l.datum < from;
        l.nalogNumber = l.nalog.toLongLong();
        l.day = dayNumber(l.datum);
        if (partner.lines.empty())
            order.push_back(&partner);
        partner.lines.push_back(qsizetype(read.size()));
        read.push_back(std::move(l));
    }
    // Sorted through their places, each partner's read order kept among equals.
    for (Partner* partner : order) {
        std::vector<qsizetype>& places = partner->lines;
        std::stable_sort(places.begin(), places.end(), [&read](qsizetype a, qsizetype b) { return partnerLineBefore(read[size_t(a)], read[size_t(b)]); });
        QList<PartnerLine> sorted;
        sorted.reserve(qsizetype(places.size()));
        for (qsizetype i : places)
            sorted.append(std::move(read[size_t(i)]));
        ledger.byPartner.emplace(partner->code, std::move(sorted));
    }
    return ledger;
}

// A document of the partner's account: an invoice (the charge side) and what of it is paid, or a
// payment that no invoice took (an advance).
struct OpenDocument
{
    const PartnerLine* line = nullptr;
    ZuvDecimal amount; // on the charge side; an advance's on the payment side
    ZuvDecimal paid;
    bool advance = false;
    QString due; // yyyy-MM-dd: the value date, else the document's date
    int dueDay = -1; // due as yyyyMMdd, for the order (-1: compared as text)
    ZuvDecimal open() const { return amount - paid; }
};

bool isDate(const QString& iso)
{
    if (iso.size() < 10 || !(iso > u"1900-01-01"))
        return false;
    // yyyy-MM-dd in digits is a date when its day exists; any other text as Qt reads it.
    if (const int day = dayNumber(iso.left(10)); day >= 0)
        return QDate(day / 10000, day / 100 % 100, day % 100).isValid();
    return QDate::fromString(iso.left(10), Qt::ISODate).isValid();
}

// The partner's documents with the payments linked to them: by document number first when asked,
// the rest to the oldest due invoices first. A line's net on the charge side is an invoice, on the
// other side a payment (so a credit note pays like a payment).
QList<OpenDocument> linkPayments(const QList<PartnerLine>& lines, bool receivable, bool byNumber, bool oldestFirst = true)
{
    QList<OpenDocument> docs;
    QList<std::pair<const PartnerLine*, ZuvDecimal>> payments;
    for (const PartnerLine& l : lines) {
        const ZuvDecimal charge = receivable ? l.dug - l.pot : l.pot - l.dug;
        if (charge.sign() > 0) {
            OpenDocument d;
            d.line = &l;
            d.amount = charge;
            d.due = isDate(l.datval) ? l.datval : l.datum;
            d.dueDay = dayNumber(d.due);
            docs.append(d);
        } else if (charge.sign() < 0) {
            payments.append({&l, -charge});
        }
    }
    std::stable_sort(docs.begin(), docs.end(), [](const OpenDocument& a, const OpenDocument& b) {
        return a.dueDay >= 0 && b.dueDay >= 0 ? a.dueDay < b.dueDay : a.due < b.due;
    });
    // Pays from the documents at `at` on, in their order, while something is left; true when
    // the payment is used up.
    const auto payInto = [&docs](ZuvDecimal& left, qsizetype at) {
        OpenDocument& d = docs[at];
        const ZuvDecimal open = d.open();
        if (open.sign() <= 0)
            return false;
        const ZuvDecimal take = open.compareTo(left) < 0 ? open : left;
        d.paid = d.paid + take;
        left = left - take;
        return left.isZero();
    };
    if (byNumber) {
        // The invoices of each document number, oldest due first: one past the first by the
        // number, and each the next after it (-1 after the last).
        QHash<QString, qsizetype> byDocument;
        byDocument.reserve(docs.size());
        std::vector<qsizetype> next(size_t(docs.size()), -1);
        for (qsizetype i = docs.size() - 1; i >= 0; --i) {
            if (docs[i].line->brdok.isEmpty())
                continue;
            qsizetype& first = byDocument[docs[i].line->brdok];
            next[size_t(i)] = first - 1;
            first = i + 1;
        }
        for (auto& [line, left] : payments) {
            if (line->brdok.isEmpty())
                continue;
            for (qsizetype i = byDocument.value(line->brdok) - 1; i >= 0; i = next[size_t(i)])
                if (payInto(left, i))
                    break;
        }
    }
    // The rest to the oldest invoices: those paid in full stay behind the cursor.
    qsizetype oldest = 0;
    for (auto& [line, left] : payments) {
        while (oldestFirst && !left.isZero() && oldest < docs.size()) {
            if (payInto(left, oldest))
                break;
            if (docs[oldest].open().sign() <= 0)
                ++oldest;
        }
    }
    for (const auto& [line, left] : payments) {
        if (left.sign() <= 0)
            continue;
        OpenDocument d;
        d.line = line;
        d.amount = left;
        d.advance = true;
        d.due = line->datum;
        docs.append(d);
    }
    return docs;
}

// The sums of one part (overdue or not yet due) on the ledger's sides.
struct DuePart
{
    ZuvDecimal dug, pot;
};

void addToPart(DuePart& part, const OpenDocument& d, bool receivable)
{
    // An invoice: its amount on the charge side, what is paid on the other; an advance: paid.
    const ZuvDecimal charge = d.advance ? ZuvDecimal() : d.amount;
    const ZuvDecimal payment = d.advance ? d.amount : d.paid;
    if (receivable) {
        part.dug = part.dug + charge;
        part.pot = part.pot + payment;
    } else {
        part.pot = part.pot + charge;
        part.dug = part.dug + payment;
    }
}

QJsonObject openItemRow(const char* kind, const QString& opis, const DuePart& sums)
{
    return QJsonObject{{"kind", QLatin1StringView(kind)}, {"opis", opis}, {"dug", money(sums.dug)}, {"pot", money(sums.pot)}};
}

Reply potrazivanjaObaveze(RequestContext& ctx)
{
    sql::Database& db = financeDb(ctx);
    const PartnerScope scope = partnerScope(ctx);
    const Period p = period(ctx);
    const QDate cutOff = reportDate(ctx, "datum_valute", QStringLiteral("valute"));
    const QString cut = cutOff.toString(Qt::ISODate);
    const bool receivable = receivableAccount(scope.konto);
    const bool byNumber = ctx.bodyBool(QStringLiteral("povezi_brojeve_racuna"));
    const bool ignoreZero = ctx.bodyBool(QStringLiteral("ignorisi_konta_na_nuli"));
    const QString onlyPartner = ctx.bodyString(QStringLiteral("subanal")).trimmed();
    const QHash<QString, PartnerInfo> partners = partnersByCode(db);
    if (!onlyPartner.isEmpty() && !scope.komer.isEmpty() && partners.value(onlyPartner).komer != scope.komer)
        throw HttpError(403, QStringLiteral("Partner %1 ne pripada partnerima vašeg komercijaliste.").arg(onlyPartner));
    const PartnerLedger ledger = partnerLedger(db, scope, p, ctx.bodyBool(QStringLiteral("pregled_po_datumu_naloga")),
                                               ctx.bodyString(QStringLiteral("vnal")).trimmed(), glkPsnal(db), partners, onlyPartner);
    QJsonArray rows;
    for (const auto& [code, lines] : ledger.byPartner) {
        const QList<OpenDocument> docs = linkPayments(lines, receivable, byNumber);
        DuePart overdue, current;
        QList<const OpenDocument*> overdueDocs, currentDocs;
        for (const OpenDocument& d : docs) {
            if (!d.advance && d.open().isZero())
                continue; // paid in full: nothing open
            // Due on the cut-off date itself is still within its term.
            const bool late = !d.advance && d.due < cut;
            addToPart(late ? overdue : current, d, receivable);
            (late ? overdueDocs : currentDocs).append(&d);
        }
        const ZuvDecimal saldo = (overdue.dug - overdue.pot) + (current.dug - current.pot);
        if (ignoreZero && saldo.isZero())
            continue;
        const PartnerInfo& partner = partners[code];
        if (onlyPartner.isEmpty()) {
            if (overdueDocs.isEmpty() && currentDocs.isEmpty())
                continue;
            rows.append(QJsonObject{{"subanal", code},
                                    {"sifra", partner.sifra.trimmed()},
                                    {"naziv", partner.naziv},
                                    {"istekla_dug", money(overdue.dug)},
                                    {"istekla_pot", money(overdue.pot)},
                                    {"istekla_saldo", money(overdue.dug - overdue.pot)},
                                    {"u_valuti_dug", money(current.dug)},
                                    {"u_valuti_pot", money(current.pot)},
                                    {"u_valuti_saldo", money(current.dug - current.pot)},
                                    {"saldo", money(saldo)}});
            continue;
        }
        // The partner's open items: each part under its header, with its total, then the sum.
        const auto section = [&](const char* title, const char* totalTitle, const QList<const OpenDocument*>& part, const DuePart& sums) {
            if (part.isEmpty())
                return;
            rows.append(QJsonObject{{"kind", "header"}, {"opis", QString::fromUtf8(title)}, {"dug", "0.00"}, {"pot", "0.00"}});
            for (const OpenDocument* d : part) {
                DuePart one;
                addToPart(one, *d, receivable);
                QJsonObject r = openItemRow("invoice", d->line->vk, one);
                r.insert(QStringLiteral("datum"), d->line->datum);
                r.insert(QStringLiteral("datval"), d->advance ? QString() : d->due);
                r.insert(QStringLiteral("brdok"), d->line->brdok);
                r.insert(QStringLiteral("vk"), d->advance && d->line->vk.isEmpty() ? QStringLiteral("Uplata") : d->line->vk);
                r.insert(QStringLiteral("vnal"), d->line->vnal);
                r.insert(QStringLiteral("nalog"), d->line->nalog);
                r.insert(QStringLiteral("rbr"), d->line->rbr);
                r.insert(QStringLiteral("subanal"), code);
                rows.append(r);
            }
            rows.append(openItemRow("total", QString::fromUtf8(totalTitle), sums));
        };
        section("Sa istekom valute", "Ukupno sa istekom valute", overdueDocs, overdue);
        section("U valuti", "Ukupno u valuti", currentDocs, current);
        if (!overdueDocs.isEmpty() || !currentDocs.isEmpty())
            rows.append(openItemRow("grand_total", QStringLiteral("UKUPNO"), DuePart{overdue.dug + current.dug, overdue.pot + current.pot}));
    }
    return Reply::ok({{"receivable", receivable}, {"rows", rows}});
}

Reply rekapitulacijaPartnera(RequestContext& ctx)
{
    sql::Database& db = financeDb(ctx);
    const PartnerScope scope = partnerScope(ctx);
    const Period p = period(ctx);
    const bool ignoreZero = ctx.bodyBool(QStringLiteral("ignorisi_konta_na_nuli"));
    const QString psnal = glkPsnal(db);
    const QHash<QString, PartnerInfo> partners = partnersByCode(db);
    const PartnerLedger ledger = partnerLedger(db, scope, p, ctx.bodyBool(QStringLiteral("pregled_po_datumu_naloga")),
                                               ctx.bodyString(QStringLiteral("vnal")).trimmed(), psnal, partners);
    QJsonArray rows;
    for (const auto& [code, lines] : ledger.byPartner) {
        FinBalance b;
        qint64 brojac = 0;
        for (const PartnerLine& l : lines) {
            if (l.opening) {
                b.psDug = b.psDug + l.dug;
                b.psPot = b.psPot + l.pot;
            } else {
                b.prDug = b.prDug + l.dug;
                b.prPot = b.prPot + l.pot;
                ++brojac;
            }
        }
        if (ignoreZero && b.saldo().isZero())
            continue;
        const PartnerInfo& partner = partners[code];
        QJsonObject row = lineRow(partner.sifra.trimmed(), partner.naziv, b, brojac, "partner");
        row.insert(QStringLiteral("subanal"), code);
        rows.append(row);
    }
    QStringList warnings;
    if (psnal.isEmpty())
        warnings << QStringLiteral("Opcije firme ne određuju nalog početnog stanja: početno stanje je promet pre perioda.");
    if (ledger.withoutPartner > 0)
        warnings << QStringLiteral("Na kontu %1 ima %2 stavki bez partnera iz šifarnika; nisu u rekapitulaciji.").arg(scope.konto).arg(ledger.withoutPartner);
    return Reply::ok({{"glk_psnal", psnal}, {"rows", rows}, {"warnings", QJsonArray::fromStringList(warnings)}});
}

// ---- the partner reports computed here: ageing bands and unpaid invoices ----

QJsonObject reportColumn(const char* key, const QString& title, bool numeric)
{
    return QJsonObject{{"key", QLatin1StringView(key)}, {"title", title}, {"numeric", numeric}};
}

// "15,30,45,60,90": rising whole numbers of days.
// The bands as the workstation sends them, a list of whole numbers of days (an older client's
// "15,30,45" text is read too); positive, rising and at most twelve.
QList<int> ageingBands(const QJsonValue& value)
{
    const QString refusal = QStringLiteral("Ročišta unesite kao rastuće brojeve dana odvojene zarezom (15,30,45).");
    QList<QJsonValue> pieces;
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            pieces << v;
    } else if (value.isString()) {
        for (const QString& part : value.toString().split(u',', Qt::SkipEmptyParts))
            pieces << QJsonValue(part.trimmed());
    } else if (!value.isUndefined() && !value.isNull()) {
        throw HttpError(400, refusal);
    }
    QList<int> bands;
    for (const QJsonValue& piece : std::as_const(pieces)) {
        bool ok = false;
        int days = 0;
        if (piece.isDouble()) {
            const double d = piece.toDouble();
            ok = d == std::floor(d) && std::abs(d) < 1e9;
            days = int(d);
        } else {
            days = piece.toString().toInt(&ok);
        }
        if (!ok || days <= 0 || (!bands.isEmpty() && days <= bands.last()) || bands.size() >= 12)
            throw HttpError(400, refusal);
        bands << days;
    }
    if (bands.isEmpty())
        throw HttpError(400, refusal);
    return bands;
}

// The open documents of each partner of the account at the cut-off (payments linked as the
// receivables report links them), with what is left of each.
struct OpenLedger
{
    PartnerScope scope;
    bool receivable = true;
    QDate cutOff;
    QHash<QString, PartnerInfo> partners;
    PartnerLedger ledger;
};

OpenLedger openLedger(RequestContext& ctx)
{
    OpenLedger o;
    sql::Database& db = financeDb(ctx);
    o.scope = partnerScope(ctx);
    const Period p = period(ctx);
    o.cutOff = ctx.bodyString(QStringLiteral("datum_valute")).trimmed().isEmpty() ? p.to : reportDate(ctx, "datum_valute", QStringLiteral("valute"));
    o.receivable = receivableAccount(o.scope.konto);
    o.partners = partnersByCode(db);
    o.ledger = partnerLedger(db, o.scope, p, ctx.bodyBool(QStringLiteral("pregled_po_datumu_naloga")), ctx.bodyString(QStringLiteral("vnal")).trimmed(),
                             glkPsnal(db), o.partners, ctx.bodyString(QStringLiteral("subanal")).trimmed());
    return o;
}

// Days from the document's due date (or its own date) to the cut-off; before it, 0 or less.
qint64 daysLate(const OpenDocument& d, const QDate& cutOff, bool byDueDate)
{
    const QDate from = QDate::fromString((byDueDate ? d.due : d.line->datum).left(10), Qt::ISODate);
    return from.isValid() ? from.daysTo(cutOff) : 0;
}

Reply partnerAgeing(RequestContext& ctx)
{
    const QList<int> bands = ageingBands(ctx.body().value(QStringLiteral("rocista")));
    const OpenLedger o = openLedger(ctx);
    const bool byDueDate = ctx.bodyBool(QStringLiteral("prema_datumu_valute"), true);
    const bool byNumber = ctx.bodyBool(QStringLiteral("povezi_brojeve_racuna"));
    // Advances (payments no invoice took) stand as not yet due unless they are asked away.
    const bool prepayments = ctx.bodyBool(QStringLiteral("prikazi_pretplate"), true);
    const bool skipZero = ctx.bodyBool(QStringLiteral("ignorisi_konta_na_nuli"));
    QJsonArray columns{reportColumn("sifra", QStringLiteral("Šifra"), false), reportColumn("naziv", QStringLiteral("Naziv partnera"), false),
                       reportColumn("nije_dospelo", QStringLiteral("Nije dospelo"), true)};
    QStringList keys{QStringLiteral("nije_dospelo")};
    for (qsizetype i = 0; i <= bands.size(); ++i) {
        const QString key = QStringLiteral("rok_%1").arg(i + 1);
        const QString title = i == bands.size() ? QStringLiteral("Preko %1 dana").arg(bands.last())
                                                : QStringLiteral("%1-%2 dana").arg(i == 0 ? 1 : bands.at(i - 1) + 1).arg(bands.at(i));
        columns.append(QJsonObject{{"key", key}, {"title", title}, {"numeric", true}});
        keys << key;
    }
    columns.append(reportColumn("ukupno", QStringLiteral("Ukupno"), true));
    keys << QStringLiteral("ukupno");
    std::map<QString, ZuvDecimal> sums;
    QJsonArray rows;
    for (const auto& [code, lines] : o.ledger.byPartner) {
        std::map<QString, ZuvDecimal> own;
        bool any = false;
        for (const OpenDocument& d : linkPayments(lines, o.receivable, byNumber)) {
            if (d.advance && !prepayments)
                continue;
            // What is left open: an invoice's remainder, an advance against it.
            const ZuvDecimal left = d.advance ? -d.amount : d.open();
            if (left.isZero())
                continue;
            any = true;
            const qint64 late = d.advance ? 0 : daysLate(d, o.cutOff, byDueDate);
            QString key = QStringLiteral("nije_dospelo");
            if (late > 0) {
                qsizetype band = 0;
                while (band < bands.size() && late > bands.at(band))
                    ++band;
                key = QStringLiteral("rok_%1").arg(band + 1);
            }
            own[key] = own[key] + left;
            own[QStringLiteral("ukupno")] = own[QStringLiteral("ukupno")] + left;
        }
        if (!any || (skipZero && own[QStringLiteral("ukupno")].isZero()))
            continue;
        const PartnerInfo& partner = o.partners[code];
        QJsonObject row{{"subanal", code}, {"konto", o.scope.konto}, {"sifra", partner.sifra.trimmed()}, {"naziv", partner.naziv}};
        for (const QString& key : keys) {
            row.insert(key, money(own[key]));
            sums[key] = sums[key] + own[key];
        }
        rows.append(row);
    }
    QJsonObject totals{{"naziv", "UKUPNO"}};
    for (const QString& key : keys)
        totals.insert(key, money(sums[key]));
    arrangeRows(ctx, rows, "ukupno");
    return Reply::ok({{"columns", columns}, {"rows", rows}, {"totals", totals}, {"receivable", o.receivable}, {"warnings", QJsonArray()}});
}

Reply partnerUnpaid(RequestContext& ctx)
{
    bool ok = false;
    const int dani = ctx.bodyString(QStringLiteral("dani")).trimmed().toInt(&ok);
    if (!ok || dani < 0)
        throw HttpError(400, QStringLiteral("Broj dana unesite kao ceo broj (na primer 60)."));
    const OpenLedger o = openLedger(ctx);
    const bool byNumber = ctx.bodyBool(QStringLiteral("povezi_brojeve_racuna"));
    const bool byDueDate = ctx.bodyBool(QStringLiteral("prema_datumu_valute"), true);
    // Without automatic closing a payment closes only the invoice of its own document number.
    const bool autoClosing = ctx.bodyBool(QStringLiteral("automatsko_zatvaranje"), true);
    // The recapitulation: one row per partner (how many invoices, the longest delay, the sums)
    // instead of his invoices.
    const bool recapitulation = ctx.bodyBool(QStringLiteral("rekapitulacija"));
    const QJsonArray columns =
        recapitulation ? QJsonArray{reportColumn("sifra", QStringLiteral("Šifra"), false),       reportColumn("naziv", QStringLiteral("Naziv partnera"), false),
                                    reportColumn("broj", QStringLiteral("Broj računa"), true),    reportColumn("kasnjenje", QStringLiteral("Najduže kašnjenje"), true),
                                    reportColumn("iznos", QStringLiteral("Iznos"), true),         reportColumn("placeno", QStringLiteral("Plaćeno"), true),
                                    reportColumn("ostatak", QStringLiteral("Ostatak"), true)}
                       : QJsonArray{reportColumn("sifra", QStringLiteral("Šifra"), false),    reportColumn("naziv", QStringLiteral("Naziv partnera"), false),
                                    reportColumn("brdok", QStringLiteral("Broj računa"), false), reportColumn("datum", QStringLiteral("Datum"), false),
                                    reportColumn("datval", QStringLiteral("Valuta"), false),    reportColumn("kasnjenje", QStringLiteral("Dana"), true),
                                    reportColumn("iznos", QStringLiteral("Iznos"), true),       reportColumn("placeno", QStringLiteral("Plaćeno"), true),
                                    reportColumn("ostatak", QStringLiteral("Ostatak"), true)};
    ZuvDecimal iznos, placeno, ostatak;
    qint64 invoices = 0;
    QJsonArray rows;
    for (const auto& [code, lines] : o.ledger.byPartner) {
        const PartnerInfo& partner = o.partners[code];
        ZuvDecimal ownIznos, ownPlaceno, ownOstatak;
        qint64 ownInvoices = 0, longest = 0;
        for (const OpenDocument& d : linkPayments(lines, o.receivable, byNumber || !autoClosing, autoClosing)) {
            if (d.advance || d.open().isZero() || !o.scope.filter.linePasses(d.line->texts()))
                continue;
            const qint64 late = daysLate(d, o.cutOff, byDueDate);
            // Older than the days asked: due more than `dani` days before the cut-off.
            if (late <= dani)
                continue;
            if (!recapitulation)
                rows.append(QJsonObject{{"subanal", code},
                                        {"konto", o.scope.konto},
                                        {"sifra", partner.sifra.trimmed()},
                                        {"naziv", partner.naziv},
                                        {"brdok", d.line->brdok},
                                        {"datum", d.line->datum},
                                        {"datval", d.due},
                                        {"kasnjenje", late},
                                        {"iznos", money(d.amount)},
                                        {"placeno", money(d.paid)},
                                        {"ostatak", money(d.open())}});
            ++ownInvoices;
            longest = std::max(longest, late);
            ownIznos = ownIznos + d.amount;
            ownPlaceno = ownPlaceno + d.paid;
            ownOstatak = ownOstatak + d.open();
        }
        if (recapitulation && ownInvoices > 0)
            rows.append(QJsonObject{{"subanal", code},
                                    {"konto", o.scope.konto},
                                    {"sifra", partner.sifra.trimmed()},
                                    {"naziv", partner.naziv},
                                    {"broj", ownInvoices},
                                    {"kasnjenje", longest},
                                    {"iznos", money(ownIznos)},
                                    {"placeno", money(ownPlaceno)},
                                    {"ostatak", money(ownOstatak)}});
        invoices += ownInvoices;
        iznos = iznos + ownIznos;
        placeno = placeno + ownPlaceno;
        ostatak = ostatak + ownOstatak;
    }
    QJsonObject totals{{"naziv", "UKUPNO"}, {"iznos", money(iznos)}, {"placeno", money(placeno)}, {"ostatak", money(ostatak)}};
    if (recapitulation)
        totals.insert(QStringLiteral("broj"), invoices);
    arrangeRows(ctx, rows, "ostatak");
    return Reply::ok({{"columns", columns}, {"rows", rows}, {"totals", totals}, {"receivable", o.receivable}, {"warnings", QJsonArray()}});
}

// One partner on every account he has lines on up to the end of the period: charge, payments and
// balance per account in account order, and their totals. A restricted operator asks only for his
// own partners.
Reply partnerAllAccounts(RequestContext& ctx)
{
    sql::Database& db = financeDb(ctx);
    const QString partner = ctx.bodyString(QStringLiteral("subanal")).trimmed();
    if (partner.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite partnera."));
    const QHash<QString, PartnerInfo> partners = partnersByCode(db);
    const auto info = partners.constFind(partner);
    if (info == partners.constEnd())
        throw HttpError(404, QStringLiteral("Partner %1 nije u šifarniku.").arg(partner));
    const QString own = operatorKomer(ctx);
    if (!own.isEmpty() && info->komer != own)
        throw HttpError(403, QStringLiteral("Partner %1 nije među vašim partnerima.").arg(partner));
    const Period p = period(ctx);
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    QHash<QString, QString> names;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_kp")))
        names.insert(r[0], r[1]);
    sql::Statement st(db, QStringLiteral("SELECT TRIM(konto), dug, pot FROM fin_glk WHERE TRIM(subanal) = ?1 AND datum <= ?2 "
                                         "AND (?3 = '' OR TRIM(vnal) = ?3) AND (?4 = '' OR TRIM(sifoj) = ?4)"));
    st.bindAll({partner, p.to.toString(Qt::ISODate), vnal, ctx.bodyString(QStringLiteral("sifoj")).trimmed()});
    std::map<QString, std::pair<ZuvDecimal, ZuvDecimal>> sums; // by account: dug, pot
    while (st.step()) {
        auto& s = sums[st.text(0)];
        s.first = s.first + stored(st.text(1));
        s.second = s.second + stored(st.text(2));
    }
    const QJsonArray columns{reportColumn("konto", QStringLiteral("Konto"), false), reportColumn("naziv", QStringLiteral("Naziv konta"), false),
                             reportColumn("dug", QStringLiteral("Duguje"), true), reportColumn("pot", QStringLiteral("Potražuje"), true),
                             reportColumn("saldo", QStringLiteral("Saldo"), true)};
    QJsonArray rows;
    ZuvDecimal dug, pot;
    for (const auto& [konto, s] : sums) {
        rows.append(QJsonObject{{"subanal", partner},
                                {"konto", konto},
                                {"naziv", names.value(konto)},
                                {"dug", money(s.first)},
                                {"pot", money(s.second)},
                                {"saldo", money(s.first - s.second)}});
        dug = dug + s.first;
        pot = pot + s.second;
    }
    const QJsonObject totals{{"naziv", "UKUPNO"}, {"dug", money(dug)}, {"pot", money(pot)}, {"saldo", money(dug - pot)}};
    return Reply::ok({{"columns", columns}, {"rows", rows}, {"totals", totals}, {"partner", info->naziv}, {"warnings", QJsonArray()}});
}

// The second account of a report on two (`konto2`), refused when it is missing or the first again;
// `purpose` names the report in the refusal ("poređenje", "kompenzaciju").
PartnerScope secondAccount(RequestContext& ctx, const PartnerScope& first, const QString& purpose)
{
    PartnerScope second = first;
    second.konto = ctx.bodyString(QStringLiteral("konto2")).trimmed();
    if (second.konto.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite drugi konto za %1.").arg(purpose));
    if (second.konto == first.konto)
        throw HttpError(400, QStringLiteral("Za %1 izaberite dva različita konta.").arg(purpose));
    return second;
}

// Two accounts side by side: for every partner on either (the representative's), what he was
// charged, what he paid and his balance on each up to the end of the period, and both balances
// together (a customer who is also a supplier: what is left between the firm and him).
Reply partnerTwoAccounts(RequestContext& ctx)
{
    sql::Database& db = financeDb(ctx);
    const PartnerScope first = partnerScope(ctx);
    const PartnerScope second = secondAccount(ctx, first, QStringLiteral("poređenje"));
    const Period p = period(ctx);
    const bool byOrderDate = ctx.bodyBool(QStringLiteral("pregled_po_datumu_naloga"));
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    const QString psnal = glkPsnal(db);
    const QHash<QString, PartnerInfo> partners = partnersByCode(db);
    const QString onlyPartner = ctx.bodyString(QStringLiteral("subanal")).trimmed();
    const bool skipZero = ctx.bodyBool(QStringLiteral("ignorisi_konta_na_nuli"));
    const PartnerLedger ledgers[2] = {partnerLedger(db, first, p, byOrderDate, vnal, psnal, partners, onlyPartner),
                                      partnerLedger(db, second, p, byOrderDate, vnal, psnal, partners, onlyPartner)};
    const QString k[2] = {first.konto, second.konto};
    const QJsonArray columns{reportColumn("sifra", QStringLiteral("Šifra"), false), reportColumn("naziv", QStringLiteral("Naziv partnera"), false),
                             reportColumn("dug1", QStringLiteral("Duguje ") + k[0], true), reportColumn("pot1", QStringLiteral("Potražuje ") + k[0], true),
                             reportColumn("saldo1", QStringLiteral("Saldo ") + k[0], true), reportColumn("dug2", QStringLiteral("Duguje ") + k[1], true),
                             reportColumn("pot2", QStringLiteral("Potražuje ") + k[1], true), reportColumn("saldo2", QStringLiteral("Saldo ") + k[1], true),
                             reportColumn("saldo", QStringLiteral("Ukupan saldo"), true)};
    std::map<QString, std::array<ZuvDecimal, 4>> sums; // by code: dug1, pot1, dug2, pot2
    for (int side = 0; side < 2; ++side)
        for (const auto& [code, lines] : ledgers[side].byPartner)
            for (const PartnerLine& l : lines) {
                auto& s = sums[code];
                s[2 * side] = s[2 * side] + l.dug;
                s[2 * side + 1] = s[2 * side + 1] + l.pot;
            }
    std::array<ZuvDecimal, 4> total;
    QJsonArray rows;
    for (const auto& [code, s] : sums) {
        if (s[0].isZero() && s[1].isZero() && s[2].isZero() && s[3].isZero())
            continue;
        if (skipZero && (s[0] - s[1] + s[2] - s[3]).isZero())
            continue;
        const PartnerInfo& partner = partners[code];
        rows.append(QJsonObject{{"subanal", code},
                                {"konto", first.konto},
                                {"sifra", partner.sifra.trimmed()},
                                {"naziv", partner.naziv},
                                {"dug1", money(s[0])},
                                {"pot1", money(s[1])},
                                {"saldo1", money(s[0] - s[1])},
                                {"dug2", money(s[2])},
                                {"pot2", money(s[3])},
                                {"saldo2", money(s[2] - s[3])},
                                {"saldo", money(s[0] - s[1] + s[2] - s[3])}});
        for (int i = 0; i < 4; ++i)
            total[i] = total[i] + s[i];
    }
    const QJsonObject totals{{"naziv", "UKUPNO"},
                             {"dug1", money(total[0])},
                             {"pot1", money(total[1])},
                             {"saldo1", money(total[0] - total[1])},
                             {"dug2", money(total[2])},
                             {"pot2", money(total[3])},
                             {"saldo2", money(total[2] - total[3])},
                             {"saldo", money(total[0] - total[1] + total[2] - total[3])}};
    arrangeRows(ctx, rows, "saldo");
    return Reply::ok({{"columns", columns}, {"rows", rows}, {"totals", totals}, {"warnings", QJsonArray()}});
}

// The set-off proposal: for every partner on both accounts (the representative's, within
// subanal_od..subanal_do), what he owes on the receivables account and what he is owed on the
// payables account, each side's open documents, and the smaller side as the amount to set off.
Reply partnerCompensation(RequestContext& ctx)
{
    sql::Database& db = financeDb(ctx);
    const PartnerScope first = partnerScope(ctx);
    const PartnerScope second = secondAccount(ctx, first, QStringLiteral("kompenzaciju"));
    Period p = period(ctx);
    // "Presek sa datumom": the state of both accounts on that day; without it, at the period's end.
    if (!ctx.bodyString(QStringLiteral("datum_valute")).trimmed().isEmpty())
        p.to = std::min(p.to, reportDate(ctx, "datum_valute", QStringLiteral("valute")));
    const bool byOrderDate = ctx.bodyBool(QStringLiteral("pregled_po_datumu_naloga"));
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    const QString psnal = glkPsnal(db);
    const QHash<QString, PartnerInfo> partners = partnersByCode(db);
    const PartnerLedger ledger1 = partnerLedger(db, first, p, byOrderDate, vnal, psnal, partners);
    const PartnerLedger ledger2 = partnerLedger(db, second, p, byOrderDate, vnal, psnal, partners);
    const QJsonArray columns{reportColumn("sifra", QStringLiteral("Šifra"), false), reportColumn("naziv", QStringLiteral("Naziv partnera"), false),
                             reportColumn("potrazujemo", QStringLiteral("Potražujemo"), true), reportColumn("dugujemo", QStringLiteral("Dugujemo"), true),
                             reportColumn("kompenzacija", QStringLiteral("Kompenzacija"), true), reportColumn("razlika", QStringLiteral("Razlika"), true)};
    // A detail line sets off one invoice of each side: side 1 what the firm owes the partner, side 2
    // what the partner owes the firm, as the set-off statement prints them.
    const QJsonArray detailColumns{reportColumn("racun1", QStringLiteral("Naš račun"), false), reportColumn("datum1", QStringLiteral("Datum"), false),
                                   reportColumn("valuta1", QStringLiteral("Dospeće"), false), reportColumn("iznos1", QStringLiteral("Iznos"), true),
                                   reportColumn("racun2", QStringLiteral("Račun partnera"), false), reportColumn("datum2", QStringLiteral("Datum"), false),
                                   reportColumn("valuta2", QStringLiteral("Dospeće"), false), reportColumn("iznos2", QStringLiteral("Iznos"), true)};
    QJsonArray rows;
    QJsonObject details;
    for (const auto& [code, lines1] : ledger1.byPartner) {
        const auto other = ledger2.byPartner.find(code);
        if (other == ledger2.byPartner.end())
            continue;
        ZuvDecimal ours, theirs;
        QList<OpenDocument> oursOpen, theirsOpen;
        const auto collect = [&](const QList<PartnerLine>& lines, const QString& konto, ZuvDecimal& side, QList<OpenDocument>& open) {
            // Each account on its own side: what is left open of its invoices, less its advances.
            for (const OpenDocument& d : linkPayments(lines, receivableAccount(konto), true)) {
                const ZuvDecimal left = d.advance ? -d.amount : d.open();
                side = side + left;
                if (left.sign() > 0)
                    open.append(d);
            }
        };
        collect(lines1, first.konto, ours, oursOpen);
        collect(other->second, second.konto, theirs, theirsOpen);
        if (ours.sign() <= 0 || theirs.sign() <= 0)
            continue;
        const ZuvDecimal setOff = ours.compareTo(theirs) < 0 ? ours : theirs;
        // Each side's open invoices, earliest due first, until the set-off is reached; the last one
        // taken may go in part. The advances are already off the side's total, so the invoices cover it.
        const auto taken = [&setOff](QList<OpenDocument> open) {
            std::stable_sort(open.begin(), open.end(), [](const OpenDocument& a, const OpenDocument& b) { return a.due < b.due; });
            QList<std::pair<OpenDocument, ZuvDecimal>> parts;
            ZuvDecimal left = setOff;
            for (const OpenDocument& d : open) {
                if (left.sign() <= 0)
                    break;
                const ZuvDecimal part = d.open().compareTo(left) < 0 ? d.open() : left;
                parts.append({d, part});
                left = left - part;
            }
            return parts;
        };
        QList<QJsonObject> sides[2];
        for (int side = 0; side < 2; ++side) {
            const QString digit = QString::number(side + 1);
            for (const auto& [d, part] : taken(side == 0 ? theirsOpen : oursOpen))
                sides[side].append(QJsonObject{{QStringLiteral("racun") + digit, d.line->brdok},
                                               {QStringLiteral("deo") + digit, part.compareTo(d.open()) != 0},
                                               {QStringLiteral("datum") + digit, d.line->datum},
                                               {QStringLiteral("valuta") + digit, d.due},
                                               {QStringLiteral("iznos") + digit, money(part)}});
        }
        QJsonArray docs;
        for (qsizetype i = 0; i < std::max(sides[0].size(), sides[1].size()); ++i) {
            QJsonObject line = i < sides[0].size() ? sides[0][i] : QJsonObject();
            if (i < sides[1].size())
                for (auto it = sides[1][i].begin(); it != sides[1][i].end(); ++it)
                    line.insert(it.key(), it.value());
            docs.append(line);
        }
        const PartnerInfo& partner = partners[code];
        rows.append(QJsonObject{{"subanal", code},
                                {"konto", first.konto},
                                {"sifra", partner.sifra.trimmed()},
                                {"naziv", partner.naziv},
                                {"potrazujemo", money(ours)},
                                {"dugujemo", money(theirs)},
                                {"kompenzacija", money(setOff)},
                                {"razlika", money(ours - theirs)}});
        details.insert(code, docs);
    }
    arrangeRows(ctx, rows, "kompenzacija", true);
    return Reply::ok({{"columns", columns}, {"rows", rows}, {"details", details}, {"detail_columns", detailColumns}, {"warnings", QJsonArray()}});
}

// ---- exchange-rate differences: the revaluation and its posting ----

// The rate typed ("117,20" or "117.20"): a positive decimal.
ZuvDecimal exchangeRate(RequestContext& ctx)
{
    const QString text = ctx.bodyString(QStringLiteral("kurs")).trimmed();
    const std::optional<ZuvDecimal> rate = finance::finReadAmount(text);
    if (!rate || rate->sign() <= 0)
        throw HttpError(400, QStringLiteral("Kurs unesite kao pozitivan broj (na primer 117,20)."));
    return *rate;
}

struct Revaluation
{
    struct Row
    {
        QString subanal, sifra, naziv;
        ZuvDecimal foreign, dinars, revalued, difference;
    };
    PartnerScope scope;
    QString datum; // yyyy-MM-dd: the end of the period, the date of the posting
    QList<Row> rows;
    QString fingerprint;
};

// Each partner's foreign balance of the account at the rate, against his dinar balance; the
// fingerprint binds the normalised parameters to the result the ledger gives for them now.
Revaluation revaluation(RequestContext& ctx, sql::Database& db)
{
    Revaluation r;
    r.scope = partnerScope(ctx);
    const Period p = period(ctx);
    const ZuvDecimal rate = exchangeRate(ctx);
    r.datum = p.to.toString(Qt::ISODate);
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    const QString only = ctx.bodyString(QStringLiteral("subanal")).trimmed();
    const bool byOrderDate = ctx.bodyBool(QStringLiteral("pregled_po_datumu_naloga"));
    const LineDate dates = lineDate(db, byOrderDate);
    const QHash<QString, PartnerInfo> partners = partnersByCode(db);
    // By order date a line dated after the end may still belong to it: all lines are read then.
    sql::Statement st(db, QStringLiteral("SELECT TRIM(subanal), datum, dug, pot, vdug, vpot, TRIM(brdok), TRIM(vk), TRIM(vnal), TRIM(nalog), "
                                         "TRIM(obj), TRIM(sif_1), TRIM(sif_2), TRIM(sif_3), TRIM(brdok2) FROM fin_glk "
                                         "WHERE TRIM(konto) = ?1 AND (?6 OR datum <= ?2) AND (?3 = '' OR TRIM(vnal) = ?3) "
                                         "AND (?4 = '' OR TRIM(subanal) = ?4) AND TRIM(subanal) <> '' AND (?5 = '' OR TRIM(sifoj) = ?5)"));
    st.bindAll({r.scope.konto, r.datum, vnal, only, r.scope.sifoj, byOrderDate ? 1 : 0});
    std::map<QString, std::pair<ZuvDecimal, ZuvDecimal>> sums; // dinars, foreign
    while (st.step()) {
        if (dates.of(st.text(8), st.text(9), st.text(1)).left(10) > r.datum)
            continue;
        const QString code = st.text(0);
        const auto partner = partners.constFind(code);
        if (partner == partners.constEnd() || (!r.scope.komer.isEmpty() && partner->komer != r.scope.komer))
            continue;
        if (!r.scope.filter.partnerPasses(code, &*partner) || !r.scope.filter.linePasses({st.text(6), st.text(7), st.text(10), st.text(11), st.text(12), st.text(13), st.text(14)}))
            continue;
        auto& s = sums[code];
        s.first = s.first + stored(st.text(2)) - stored(st.text(3));
        s.second = s.second + stored(st.text(4)) - stored(st.text(5));
    }
    QByteArray basis = (r.scope.konto + u'|' + r.datum + (byOrderDate ? QStringLiteral("|N|") : QStringLiteral("|D|")) + rate.toString() + u'|' + vnal + u'|'
                        + only + u'|' + r.scope.komer + u'|' + r.scope.sifoj
                        + u'|' + r.scope.filter.normalised())
                           .toUtf8();
    for (const auto& [code, s] : sums) {
        if (s.second.isZero())
            continue; // no foreign amount: nothing to revalue
        Revaluation::Row row{code, partners[code].sifra, partners[code].naziv, s.second, s.first, (s.second * rate).rounded(2), {}};
        row.difference = row.revalued - row.dinars;
        basis += '\n' + (code + u'|' + row.foreign.toString() + u'|' + row.dinars.toString()).toUtf8();
        r.rows.append(row);
    }
    r.fingerprint = QString::fromLatin1(QCryptographicHash::hash(basis, QCryptographicHash::Sha256).toHex());
    return r;
}

Reply partnerRevaluation(RequestContext& ctx)
{
    const Revaluation r = revaluation(ctx, financeDb(ctx));
    const QJsonArray columns{reportColumn("sifra", QStringLiteral("Šifra"), false),
                             reportColumn("naziv", QStringLiteral("Naziv partnera"), false),
                             reportColumn("devizni_saldo", QStringLiteral("Devizni saldo"), true),
                             reportColumn("dinarski_saldo", QStringLiteral("Dinarski saldo"), true),
                             reportColumn("preracunato", QStringLiteral("Po kursu"), true),
                             reportColumn("kursna_razlika", QStringLiteral("Kursna razlika"), true)};
    QJsonArray rows;
    ZuvDecimal dinars, revalued, difference;
    const bool skipZero = ctx.bodyBool(QStringLiteral("ignorisi_konta_na_nuli"));
    for (const Revaluation::Row& row : r.rows) {
        if (skipZero && row.difference.isZero())
            continue;
        rows.append(QJsonObject{{"subanal", row.subanal},
                                {"konto", r.scope.konto},
                                {"sifra", row.sifra.trimmed()},
                                {"naziv", row.naziv},
                                {"devizni_saldo", money(row.foreign)},
                                {"dinarski_saldo", money(row.dinars)},
                                {"preracunato", money(row.revalued)},
                                {"kursna_razlika", money(row.difference)}});
        dinars = dinars + row.dinars;
        revalued = revalued + row.revalued;
        difference = difference + row.difference;
    }
    const QJsonObject totals{{"naziv", "UKUPNO"}, {"dinarski_saldo", money(dinars)}, {"preracunato", money(revalued)}, {"kursna_razlika", money(difference)}};
    arrangeRows(ctx, rows, "kursna_razlika");
    return Reply::ok({{"columns", columns}, {"rows", rows}, {"totals", totals}, {"fingerprint", r.fingerprint}, {"warnings", QJsonArray()}});
}

// The accounts the differences go against: a positive difference is income, a negative one expense.
constexpr char kPositiveDifferences[] = "6630";
constexpr char kNegativeDifferences[] = "5630";

// Posts the revaluation's differences into an unofficialised order, once per fingerprint: the
// same fingerprint again answers what it wrote the first time; a changed result is refused.
Reply postRevaluationRoute(RequestContext& ctx)
{
    requireReports(ctx);
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    if (!ctx.bodyBool(QStringLiteral("potvrdjeno")))
        throw HttpError(400, QStringLiteral("Knjiženje kursnih razlika nije potvrđeno."));
    const QString fingerprint = ctx.bodyString(QStringLiteral("fingerprint")).trimmed();
    const FinOrderRef target{ctx.bodyString(QStringLiteral("ciljni_vnal")).trimmed(), ctx.bodyString(QStringLiteral("ciljni_nalog")).trimmed()};
    finRequireKind(ctx, target.vnal);
    sql::Database& db = financeDb(ctx);
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fin_kursiranje(fingerprint TEXT PRIMARY KEY, vnal TEXT NOT NULL, nalog TEXT NOT NULL, "
                              "written INTEGER NOT NULL, posted_at TEXT NOT NULL)"));
    sql::Transaction tx(db);
    const QList<QStringList> earlier =
        db.query(QStringLiteral("SELECT vnal, nalog, written FROM fin_kursiranje WHERE fingerprint = ?"), {fingerprint});
    if (!fingerprint.isEmpty() && !earlier.isEmpty())
        return Reply::ok({{"written", earlier[0][2].toLongLong()}, {"vnal", earlier[0][0]}, {"nalog", earlier[0][1]}, {"repeated", true},
                          {"message", QStringLiteral("Kursne razlike su već knjižene u nalog %1/%2.").arg(earlier[0][0], earlier[0][1])}});
    const Revaluation r = revaluation(ctx, db);
    if (fingerprint.isEmpty() || fingerprint != r.fingerprint)
        throw HttpError(409, QStringLiteral("Obračun kursnih razlika se promenio posle prikaza. Prikažite izveštaj ponovo."));
    const FinOrderHeader header = finWritableHeader(db, target);
    for (const char* konto : {kPositiveDifferences, kNegativeDifferences})
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_kp WHERE TRIM(sifra) = ?"), {QLatin1StringView(konto)}).toInt() == 0)
            throw HttpError(409, QStringLiteral("U kontnom planu nema konta %1 za kursne razlike.").arg(QLatin1StringView(konto)));
    LedgerPosting posting{QStringLiteral("kursiranje:") + fingerprint.left(16), QString(), {}};
    posting.requireBalance = true;
    for (const Revaluation::Row& row : r.rows) {
        const ZuvDecimal diff = row.difference.rounded(2);
        if (diff.isZero())
            continue;
        const bool up = diff.sign() > 0;
        const QString amount = money(up ? diff : -diff);
        LedgerLine line;
        line.vnal = target.vnal;
        line.nalog = target.nalog;
        line.datum = r.datum;
        line.datval = r.datum;
        line.brdok = QStringLiteral("KR-") + r.datum;
        line.vk = QStringLiteral("Kursna razlika ") + row.sifra.trimmed();
        LedgerLine partner = line;
        partner.konto = r.scope.konto;
        partner.subanal = row.sifra;
        partner.dug = up ? amount : QStringLiteral("0.00");
        partner.pot = up ? QStringLiteral("0.00") : amount;
        LedgerLine counter = line;
        counter.konto = QLatin1StringView(up ? kPositiveDifferences : kNegativeDifferences);
        counter.dug = partner.pot;
        counter.pot = partner.dug;
        posting.lines.push_back(std::move(partner));
        posting.lines.push_back(std::move(counter));
    }
    if (posting.lines.empty())
        throw HttpError(409, QStringLiteral("Nema kursnih razlika za knjiženje."));
    const qsizetype written = writeLedgerPosting(db, posting);
    db.execute(QStringLiteral("UPDATE f_nalog SET has_items = 'T', _rev = ? WHERE auto = ?"), {ServerState::nextRevision(db), header.autoId});
    db.execute(QStringLiteral("INSERT INTO fin_kursiranje(fingerprint, vnal, nalog, written, posted_at) VALUES(?,?,?,?,?)"),
               {fingerprint, target.vnal, target.nalog, qint64(written), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
    tx.commit();
    return Reply::ok({{"written", qint64(written)}, {"vnal", target.vnal}, {"nalog", target.nalog},
                      {"message", QStringLiteral("Kursne razlike su knjižene u izabrani nalog.")}});
}

// The analytical accounts from one code to another: each account's foreign balance at the end of
// the period at the rate typed, against its dinar balance, and the difference to post. The rows
// name the account in subanal, so that a row opens the account's card.
Reply accountRevaluation(RequestContext& ctx)
{
    sql::Database& db = financeDb(ctx);
    const QString from = ctx.bodyString(QStringLiteral("konto")).trimmed();
    if (from.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite konto."));
    QString to = ctx.bodyString(QStringLiteral("konto2")).trimmed();
    if (to.isEmpty())
        to = from;
    if (to < from)
        throw HttpError(400, QStringLiteral("Do konta ne može biti pre konta."));
    const Period p = period(ctx);
    const ZuvDecimal rate = exchangeRate(ctx);
    const QString vnal = ctx.bodyString(QStringLiteral("vnal")).trimmed();
    const QString sifoj = ctx.bodyString(QStringLiteral("sifoj")).trimmed();
    const PartnerFilter filter = partnerFilter(ctx);
    const QHash<QString, PartnerInfo> partners = filter.byPartner() ? partnersByCode(db) : QHash<QString, PartnerInfo>();
    const bool skipZero = ctx.bodyBool(QStringLiteral("ignorisi_konta_na_nuli"));
    QHash<QString, QString> names;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra), TRIM(naziv) FROM s_kp")))
        names.insert(r[0], r[1]);
    const bool byOrderDate = ctx.bodyBool(QStringLiteral("pregled_po_datumu_naloga"));
    const LineDate dates = lineDate(db, byOrderDate);
    const QString end = p.to.toString(Qt::ISODate);
    sql::Statement st(db, QStringLiteral("SELECT TRIM(konto), dug, pot, vdug, vpot, TRIM(subanal), TRIM(brdok), TRIM(vk), TRIM(vnal), TRIM(nalog), datum, "
                                         "TRIM(obj), TRIM(sif_1), TRIM(sif_2), TRIM(sif_3), TRIM(brdok2) FROM fin_glk WHERE TRIM(konto) >= ?1 AND TRIM(konto) <= ?2 AND (?6 OR datum <= ?3) "
                                         "AND (?4 = '' OR TRIM(vnal) = ?4) AND (?5 = '' OR TRIM(sifoj) = ?5)"));
    st.bindAll({from, to, end, vnal, sifoj, byOrderDate ? 1 : 0});
    std::map<QString, std::pair<ZuvDecimal, ZuvDecimal>> sums; // dinars, foreign
    while (st.step()) {
        if (dates.of(st.text(8), st.text(9), st.text(10)).left(10) > end)
            continue;
        // A partner field narrows to the lines of the partners it lets through.
        if (filter.byPartner()) {
            const auto partner = partners.constFind(st.text(5));
            if (partner == partners.constEnd() || !filter.partnerPasses(st.text(5), &*partner))
                continue;
        }
        if (!filter.linePasses({st.text(6), st.text(7), st.text(11), st.text(12), st.text(13), st.text(14), st.text(15)}))
            continue;
        auto& s = sums[st.text(0)];
        s.first = s.first + stored(st.text(1)) - stored(st.text(2));
        s.second = s.second + stored(st.text(3)) - stored(st.text(4));
    }
    const QJsonArray columns{reportColumn("konto", QStringLiteral("Konto"), false), reportColumn("naziv", QStringLiteral("Naziv konta"), false),
                             reportColumn("devizni", QStringLiteral("Devizni saldo"), true), reportColumn("dinarski", QStringLiteral("Dinarski saldo"), true),
                             reportColumn("preracunato", QStringLiteral("Po kursu"), true), reportColumn("razlika", QStringLiteral("Kursna razlika"), true)};
    QJsonArray rows;
    ZuvDecimal dinars, revalued, difference;
    for (const auto& [konto, s] : sums) {
        if (s.second.isZero())
            continue; // no foreign amount: nothing to revalue
        const ZuvDecimal atRate = (s.second * rate).rounded(2);
        if (skipZero && (atRate - s.first).isZero())
            continue;
        rows.append(QJsonObject{{"subanal", konto},
                                {"konto", konto},
                                {"naziv", names.value(konto)},
                                {"devizni", money(s.second)},
                                {"dinarski", money(s.first)},
                                {"preracunato", money(atRate)},
                                {"razlika", money(atRate - s.first)}});
        dinars = dinars + s.first;
        revalued = revalued + atRate;
        difference = difference + atRate - s.first;
    }
    const QJsonObject totals{{"naziv", "UKUPNO"}, {"dinarski", money(dinars)}, {"preracunato", money(revalued)}, {"razlika", money(difference)}};
    arrangeRows(ctx, rows, "razlika");
    return Reply::ok({{"columns", columns}, {"rows", rows}, {"totals", totals}, {"warnings", QJsonArray()}});
}

} // namespace

namespace zuv::appserver::fin_reports {

std::optional<Reply> partnerReport(RequestContext& ctx, const QString& report)
{
    if (report == u"POTRAZIVANJA_OBAVEZE")
        return potrazivanjaObaveze(ctx);
    if (report == u"REKAPITULACIJA_PARTNERA")
        return rekapitulacijaPartnera(ctx);
    if (report == u"PARTNER_ROCISTA_SVE" || report == u"PARTNER_ROCISTA_OBAVEZE" || report == u"PARTNER_ROCISTA_POTRAZIVANJA")
        return partnerAgeing(ctx);
    if (report == u"PARTNER_NEPLACENI")
        return partnerUnpaid(ctx);
    if (report == u"PARTNER_KOMPENZACIJA")
        return partnerCompensation(ctx);
    if (report == u"PARTNER_SVA_KONTA")
        return partnerAllAccounts(ctx);
    if (report == u"PARTNER_DVA_KONTA")
        return partnerTwoAccounts(ctx);
    if (report == u"KONTA_KURSIRANJE")
        return accountRevaluation(ctx);
    if (report == u"PARTNER_KURSIRANJE")
        return partnerRevaluation(ctx);
    return std::nullopt;
}

} // namespace zuv::appserver::fin_reports

ZUV_SERVER_ROUTES(fin_partner_izvestaj)
{
    routes.post(QStringLiteral("/fin/partner/kursiranje/knjizi"), Access::Firm, postRevaluationRoute);
}
