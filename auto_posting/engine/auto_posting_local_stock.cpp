/*
 * Builds the goods body of a proposal: each source line is matched to an article, calculated by
 * the goods posting engine and compared with the source's own figures. The steps share one
 * StockProposal, and prepare runs them in a fixed order, since later steps read the settings,
 * sign, dates and definition that earlier ones stored. Matching goes through a list of checks,
 * where a find or an error ends the search and an empty result lets the next check try. Problems
 * come in two grades: fail() throws, while findings and row errors leave the body readable but
 * keep it from being posted. The tariff functions supply the tax rate that an article has in a
 * warehouse on a date.
 */
#include "auto_posting/engine/auto_posting_local_stock.h"

#include "goods/posting/rob_kontiranje_engine.h"
#include "legacy/interpreter/zuv_error.h"

#include <QDate>
#include <QMultiHash>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;
using Stock = AutoPostingLocalStock;

[[noreturn]] void fail(const QString& message)
{
    throw AutoPostingError(message);
}

// Removes only trailing blanks, unlike QString::trimmed. Leading blanks are kept because codes may
// be right-justified, so "  12" and "12" remain different codes.
QString rtrim(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    return text.left(end);
}

// Table rows may carry a column under its upper-case or its lower-case name; reading through this
// helper accepts both.
QString field(const ZuvRecord& row, const char* upper)
{
    const QString name = QString::fromLatin1(upper);
    return Engine::s(apField(row, name, name.toLower()));
}

// Only a logical true or the exact text "true" counts as on. A missing setting, a number or the
// text "1" is off.
bool settingOn(const ZuvRecord& settings, QStringView key)
{
    const ZuvValue& value = apGet(settings, key);
    return value.isLogical() ? value.logical() : (value.isText() && value.text() == u"true");
}

// For flags kept as text in the tables, which have several spellings of yes. Blanks and case are
// ignored, so " da " is on; blank or any unlisted text is off.
bool flagOn(const QString& text)
{
    static const QSet<QString> kOn{QStringLiteral("TRUE"), QStringLiteral("T"), QStringLiteral("D"), QStringLiteral("DA"),
                                   QStringLiteral("1"),    QStringLiteral("Y"), QStringLiteral("YES")};
    return kOn.contains(text.trimmed().toUpper());
}

// Drops entries that are not records or have none behind them, so callers may use every row
// without a check. The order of the table is kept, which matters where the first fitting row wins.
std::vector<ZuvRecord> rowsOf(const ZuvRecord& tables, const char* table)
{
    std::vector<ZuvRecord> rows;
    for (const ZuvValue& row : apItems(apGet(tables, QString::fromLatin1(table)))) {
        if (row.isRecord() && row.record())
            rows.push_back(row.record());
    }
    return rows;
}

// The first FGLOBAL row with ID "*" decides alone, even if later rows have the same ID. Without
// such a row the flag is off.
bool globalFlag(const ZuvRecord& tables, const char* name)
{
    for (const ZuvRecord& row : rowsOf(tables, "FGLOBAL")) {
        if (field(row, "ID") == u"*")
            return flagOn(field(row, name));
    }
    return false;
}

// Blank text gives zero instead of a number error. The sign is not checked here: callers compare
// the result with zero before they take it as a factor.
ZuvNumber positive(const ZuvValue& value)
{
    const QString text = Engine::s(value).trimmed();
    if (text.isEmpty())
        return Engine::zero();
    return Engine::n(value.isText() ? ZuvValue(text) : value);
}

// The articles and comparative links, indexed once per proposal: a document of thousands of lines
// against tens of thousands of articles matches by look-up, not by scanning.
struct Catalogue
{
    // The indexes below hold positions in this vector and not in the source table, so it must not
    // be reordered or shortened once they are built. The same holds for `links`.
    std::vector<ZuvRecord> articles;
    std::vector<ZuvRecord> links;
    QMultiHash<QString, qsizetype> bySifra;     // trailing blanks removed
    QMultiHash<QString, qsizetype> byBarcode;   // MATBR, trailing blanks removed
    QMultiHash<QString, qsizetype> byName;      // NAZIV, trailing blanks removed
    QMultiHash<QString, qsizetype> byLowerName; // NAZIV lower-cased, trailing blanks removed
    QMultiHash<QString, qsizetype> linkBy;      // field name, SIFPP and value, each trailing-trimmed

    // Empty columns are indexed as well, under the empty key. A caller has to test its value
    // before a look-up, as an empty barcode would find every article without one.
    explicit Catalogue(const ZuvRecord& tables)
        : articles(rowsOf(tables, "S_ROBA"))
        , links(rowsOf(tables, "S_ROBA_PP"))
    {
        for (qsizetype i = 0; i < qsizetype(articles.size()); ++i) {
            const ZuvRecord& a = articles[size_t(i)];
            bySifra.insert(rtrim(field(a, "SIFRA")), i);
            byBarcode.insert(rtrim(field(a, "MATBR")), i);
            byName.insert(rtrim(field(a, "NAZIV")), i);
            byLowerName.insert(rtrim(field(a, "NAZIV").toLower()), i);
        }
        for (qsizetype i = 0; i < qsizetype(links.size()); ++i) {
            const ZuvRecord& l = links[size_t(i)];
            const QString partner = rtrim(field(l, "SIFPP"));
            linkBy.insert(linkKey("SIFRA2", partner, rtrim(field(l, "SIFRA2"))), i);
            linkBy.insert(linkKey("BARKOD", partner, rtrim(field(l, "BARKOD"))), i);
            linkBy.insert(linkKey("NAZIV", partner, rtrim(field(l, "NAZIV"))), i);
            // The lower-case name "naziv" marks the key of the lower-cased value, so both
            // spellings of a name share one index without mixing.
            linkBy.insert(linkKey("naziv", partner, rtrim(field(l, "NAZIV").toLower())), i);
        }
    }
    // The separator character keeps the parts apart: without it partner "1" with value "23" and
    // partner "12" with value "3" would give the same key.
    static QString linkKey(const char* name, const QString& partner, const QString& value)
    {
        return QString::fromLatin1(name) + QChar(0x1F) + partner + QChar(0x1F) + value;
    }
    // Articles whose field is the same as the value (trailing blanks ignored), in table order.
    std::vector<ZuvRecord> articlesBy(const QMultiHash<QString, qsizetype>& index, const QString& value) const
    {
        QList<qsizetype> found = index.values(rtrim(value));
        // QMultiHash does not return equal keys in table order; sorting the positions restores it.
        std::sort(found.begin(), found.end());
        std::vector<ZuvRecord> rows;
        for (qsizetype i : found)
            rows.push_back(articles[size_t(i)]);
        return rows;
    }
    // The same, keeping only the rows whose field equals the value exactly.
    std::vector<ZuvRecord> articlesExactly(const QMultiHash<QString, qsizetype>& index, const char* name,
                                           const QString& value) const
    {
        std::vector<ZuvRecord> rows;
        // The index ignores trailing blanks, so its rows are compared again with the full value.
        // "12" finds an article stored as "12" and not one stored as "12 ".
        for (const ZuvRecord& row : articlesBy(index, value)) {
            if (field(row, name) == value)
                rows.push_back(row);
        }
        return rows;
    }
    // Gives nothing both for an unknown code and for one that several articles share, so a caller
    // cannot tell the two apart. The code must match with its padding.
    std::optional<ZuvRecord> articleWithCode(const QString& code) const
    {
        const std::vector<ZuvRecord> rows = articlesExactly(bySifra, "SIFRA", code);
        return rows.size() == 1 ? std::optional<ZuvRecord>(rows.front()) : std::nullopt;
    }
    // The value is compared without trailing blanks in any case. `partnerExactly` adds a test of
    // the partner code with its padding; without it, trailing blanks in the code are ignored too.
    std::vector<ZuvRecord> linksBy(const char* name, const QString& partner, const QString& value, bool partnerExactly) const
    {
        QList<qsizetype> found = linkBy.values(linkKey(name, rtrim(partner), rtrim(value)));
        std::sort(found.begin(), found.end());
        std::vector<ZuvRecord> rows;
        for (qsizetype i : found) {
            if (!partnerExactly || field(links[size_t(i)], "SIFPP") == partner)
                rows.push_back(links[size_t(i)]);
        }
        return rows;
    }
};

// The outcome of the search for one line. At the end either an article is set, or `candidate`
// proposes a new one, or `errors` tells why not; if none of these holds, nothing fitted and
// lineErrors reports it.
struct Match
{
    std::optional<ZuvRecord> goods;
    // Goods units per source unit. One is the default and also means that no link gave a factor,
    // so matchLine may still take the article's own.
    ZuvNumber factor = ZuvNumber::fromInt(1);
    QString reason;
    QStringList errors;
    bool candidate = false;
    // The partner's prefix and the seller's code padded to 13 places, stored for a new article
    // proposed from it.
    std::optional<QString> prefixCode;

    // An error decides too. Otherwise a later and weaker check could find an article and hide that
    // an earlier one was ambiguous.
    bool decided() const { return goods || candidate || !errors.isEmpty(); }
};

// A blank or zero PAK means that the link gives no factor. A negative one is passed on and stops
// the proposal in proposalRow.
ZuvNumber linkFactor(const ZuvRecord& link, const ZuvNumber& fallback)
{
    const ZuvValue& pak = apField(link, u"PAK", u"pak");
    const QString text = Engine::s(pak).trimmed();
    if (text.isEmpty())
        return fallback;
    const ZuvNumber value = Engine::n(pak.isText() ? ZuvValue(text) : pak);
    return value.isZero() ? fallback : value;
}

// Applies one check's result. Several candidates are an error, none leaves the match untouched for
// the next check, and one is taken. With `links` the candidates are link rows and not articles, so
// the article is looked up by the link's SIFRA.
void choose(Match& m, const std::vector<ZuvRecord>& candidates, const QString& reason, bool links, const Catalogue& catalogue)
{
    if (candidates.size() > 1) {
        m.errors << QStringLiteral("Više artikala odgovara proveri: ") + reason + QStringLiteral(". Izaberite ZUV šifru.");
        return;
    }
    if (candidates.empty())
        return;
    m.reason = reason;
    if (!links) {
        m.goods = candidates.front();
        return;
    }
    // A link to a code that is missing or shared by several articles is an error and ends the
    // search; later checks do not get a chance to replace the broken link.
    m.goods = catalogue.articleWithCode(field(candidates.front(), "SIFRA"));
    if (!m.goods)
        m.errors << QStringLiteral("Uporedna veza upućuje na nepostojeću robu.");
    m.factor = linkFactor(candidates.front(), m.factor);
}

// These are the same rates for which replacement() knows a setting: 0, 10 and 20.
bool supportedRate(const ZuvNumber& rate)
{
    return rate.isZero() || rate == ZuvNumber::fromInt(10) || rate == ZuvNumber::fromInt(20);
}

// The first S_PP row with exactly this code decides. The value is returned with its blanks, and an
// unknown partner gives empty text, which callers treat as no prefix.
QString partnerPrefix(const ZuvRecord& tables, const QString& partnerCode)
{
    for (const ZuvRecord& row : rowsOf(tables, "S_PP")) {
        if (field(row, "SIFRA") == partnerCode)
            return field(row, "KONTO_K");
    }
    return {};
}

// Checks for received documents, in this order: prefixed code, article barcode, supplier code
// link, supplier barcode link, the partner's name link, article name. If none decides, the line
// may become a new article.
Match incomingMatch(const ZuvRecord& line, const QString& source, const QString& partnerCode, const ZuvRecord& tables,
                    const ZuvRecord& settings, const Catalogue& catalogue)
{
    Match m;
    const QString seller = Engine::s(apGet(line, u"seller_code"));
    const QString barcode = Engine::s(apGet(line, u"barcode"));
    const QString description = Engine::s(apGet(line, u"description"));
    const ZuvNumber rate = Engine::n(apGet(line, u"rate"));
    const bool sef = source == u"SEF";
    if (sef && settingOn(settings, u"use_partner_prefix")) {
        const QString prefix = partnerPrefix(tables, partnerCode);
        if (!prefix.trimmed().isEmpty() && !seller.trimmed().isEmpty()) {
            // Prefix "AB" and seller code "123" give "AB123". Only the prefix loses its trailing
            // blanks; the seller's code is appended as it came.
            const QString code = rtrim(prefix) + seller;
            if (code.size() > 13) {
                m.errors << QStringLiteral("Prefiks i XML šifra ne staju u šifru robe (13 mesta).");
            } else {
                // The global flag chooses the side of the padding: "AB123" gets its eight blanks
                // in front when it is on and behind when it is off.
                m.prefixCode = globalFlag(tables, "GSW_NUM_RO") ? code.rightJustified(13, u' ') : code.leftJustified(13, u' ');
                std::vector<ZuvRecord> found = catalogue.articlesExactly(catalogue.bySifra, "SIFRA", code);
                // Articles may be stored with or without the padding, so both forms are looked up.
                // A code of 13 characters has only one form, and a second look-up would list the
                // same article twice and report it as ambiguous.
                if (*m.prefixCode != code) {
                    for (const ZuvRecord& row : catalogue.articlesExactly(catalogue.bySifra, "SIFRA", *m.prefixCode))
                        found.push_back(row);
                }
                choose(m, found, QStringLiteral("Prefiks XML šifre robe"), false, catalogue);
                // With automatic adding on, a prefixed code that is not found decides the line
                // here. The barcode, link and name checks below are then not reached.
                if (!m.decided() && settingOn(settings, u"auto_add_goods")) {
                    if (supportedRate(rate))
                        m.candidate = true;
                    else
                        m.errors << QStringLiteral("Automatsko dodavanje nije podržano za ovu stopu.");
                }
            }
        }
    }
    const ZuvValue& barcodeSetting = apGet(settings, u"match_goods_barcode");
    // The opposite default to settingOn: barcode matching is on unless the setting is an explicit
    // false. The global flag GSW_BARKOD must be on as well.
    const bool barcodeOff = barcodeSetting.isLogical() ? !barcodeSetting.logical()
                                                       : (barcodeSetting.isText() && barcodeSetting.text() == u"false");
    const bool byBarcode = !barcodeOff && globalFlag(tables, "GSW_BARKOD");
    const bool byName = settingOn(settings, u"match_goods_name");
    if (byBarcode && !m.decided() && !barcode.isEmpty())
        choose(m, catalogue.articlesBy(catalogue.byBarcode, barcode), QStringLiteral("Barkod robe"), false, catalogue);
    // The seller's code is tried only for SEF documents; a FISK line goes on to the barcode and
    // name checks.
    if (!m.decided() && sef && !seller.isEmpty())
        choose(m, catalogue.linksBy("SIFRA2", partnerCode, seller, true), QStringLiteral("Šifra dobavljača"), true, catalogue);
    if (!m.decided() && byBarcode && !barcode.isEmpty())
        choose(m, catalogue.linksBy("BARKOD", partnerCode, barcode, true), QStringLiteral("Barkod dobavljača"), true, catalogue);
    // The link is looked up by the first 40 characters of the description, lower-cased. A longer
    // description therefore fits a link that holds just its first 40.
    if (!m.decided() && byName && !description.isEmpty())
        choose(m, catalogue.linksBy("naziv", partnerCode, description.left(40).toLower(), true),
               QStringLiteral("Naziv kod partnera"), true, catalogue);
    if (!m.decided() && byName && !description.isEmpty())
        choose(m, catalogue.articlesBy(catalogue.byLowerName, description.toLower()), QStringLiteral("Naziv robe"), false,
               catalogue);
    // A new article is proposed only when something identifies it: the seller's code, a usable
    // barcode, or the name when name matching is on. Without any of these the line gets an error
    // that tells the operator what to supply.
    if (!m.decided() && settingOn(settings, u"auto_add_goods")) {
        if (!supportedRate(rate))
            m.errors << QStringLiteral("Automatsko dodavanje nije podržano za ovu stopu.");
        else if ((sef && !seller.isEmpty()) || (byBarcode && !barcode.isEmpty()) || byName)
            m.candidate = true;
        else
            m.errors << QStringLiteral("Za dodavanje uključite proveru preko naziva ili dostupan EAN, odnosno obezbedite XML šifru.");
    }
    return m;
}

// The replacement article of the line's rate (steps 1 to 3); errors go into the match.
void replacement(Match& m, const ZuvRecord& line, const ZuvRecord& settings, const Catalogue& catalogue)
{
    const ZuvNumber rate = Engine::n(apGet(line, u"rate"));
    // Stays empty for a rate other than 20, 10 or 0, for example 8, and that becomes the error
    // below.
    QString key;
    if (rate == ZuvNumber::fromInt(20))
        key = QStringLiteral("goods_20");
    else if (rate == ZuvNumber::fromInt(10))
        key = QStringLiteral("goods_10");
    else if (rate.isZero())
        key = QStringLiteral("goods_0");
    if (key.isEmpty()) {
        m.errors << QStringLiteral("Zamenska šifra nije podržana za ovu stopu PDV-a.");
        return;
    }
    const ZuvValue& code = apGet(settings, key);
    // The code must be text of at most 13 characters, counted with its blanks. A code stored as a
    // number is refused, since its padding or leading zeros could not be known.
    if (!code.isText() || code.text().trimmed().isEmpty() || code.text().size() > 13) {
        m.errors << QStringLiteral("Nije definisana zamenska šifra robe za stopu ") + Engine::canonical(rate) + QStringLiteral("%.");
        return;
    }
    m.goods = catalogue.articleWithCode(code.text());
    if (!m.goods)
        m.errors << QStringLiteral("Zamenska šifra ne postoji jednoznačno u šifarniku robe.");
}

// The one article found is the match; more than one is the error.
void takeOne(Match& m, const std::vector<ZuvRecord>& found, const QString& several, const QString& reason)
{
    // Finding nothing leaves the match as it was, so the caller can go on to its next check.
    if (found.size() > 1)
        m.errors << several;
    else if (found.size() == 1) {
        m.goods = found.front();
        m.reason = reason;
    }
}

// An operator's choice names an article, a factor and a confirmation, and nothing else.
void checkChoice(const ZuvValue& choice, bool replacementPath, bool incoming)
{
    bool wellFormed = choice.isRecord() && choice.record();
    if (wellFormed) {
        for (const auto& [key, value] : choice.record()->fields()) {
            // One bad key spoils the whole choice, whatever follows it. "confirmed" must also be a
            // logical value; the code and factor are examined where the choice is used.
            wellFormed = wellFormed && (key == u"sifra" || key == u"factor" || key == u"confirmed");
            if (key == u"confirmed")
                wellFormed = wellFormed && value.isLogical();
        }
    }
    if (!wellFormed)
        fail(!choice.isRecord() && !replacementPath && !incoming ? QStringLiteral("Neispravan izbor robe.")
                                                                 : QStringLiteral("Neispravan ručni izbor."));
}

// Always the replacement article of the rate; a choice may only confirm it.
Match replacementMatch(const ZuvRecord& line, const ZuvValue& choice, const ZuvRecord& settings, const Catalogue& catalogue)
{
    Match m;
    replacement(m, line, settings, catalogue);
    // The choice is compared only if the replacement article was found; otherwise its missing code
    // is already the error.
    if (!choice.isNil() && m.goods) {
        const ZuvValue& factor = apGet(choice, u"factor");
        const bool sameCode = Engine::s(apGet(choice, u"sifra")) == field(*m.goods, "SIFRA");
        // Leaving the factor out means the same as giving 1. Any other factor would change the
        // quantity, which a confirmation may not do.
        const bool unitFactor = factor.isNil() || Engine::n(factor) == ZuvNumber::fromInt(1);
        if (!sameCode || !unitFactor)
            m.errors << QStringLiteral("Uvek koristi zamenske šifre: ručni izbor ne sme promeniti šifru ili faktor pakovanja.");
    }
    m.reason = QStringLiteral("Zamenska šifra po stopi");
    return m;
}

// Takes the operator's article without any of the matching checks. matchLine returns this result
// directly, so the article's own package factor is not applied: a choice without a factor means 1.
Match chosenMatch(const ZuvValue& choice, const Catalogue& catalogue)
{
    Match m;
    m.goods = catalogue.articleWithCode(Engine::s(apGet(choice, u"sifra")));
    const ZuvValue& factor = apGet(choice, u"factor");
    m.factor = factor.isNil() ? ZuvNumber::fromInt(1) : Engine::n(factor);
    m.reason = QStringLiteral("Ručni izbor");
    if (!m.goods)
        m.errors << QStringLiteral("Izabrana roba ne postoji u lokalnom šifarniku.");
    return m;
}

// The partner's comparative links by the seller's code or barcode, then the article's barcode.
Match linkedMatch(const QString& seller, const QString& barcode, bool out, bool useXmlBarcode, const QString& partnerCode,
                  const Catalogue& catalogue)
{
    // A link by the seller's code comes before one by barcode, and the article's own barcode is
    // tried only if neither link exists.
    Match m;
    const std::pair<const char*, QString> tries[] = {{"SIFRA2", seller}, {"BARKOD", barcode}};
    for (const auto& [name, value] : tries) {
        // A sent document uses the barcode only with use_xml_barcode on. matchLine calls this for
        // sent documents just when that setting is off, so for them the seller's code alone
        // counts.
        if (value.isEmpty() || (std::strcmp(name, "BARKOD") == 0 && out && !useXmlBarcode))
            continue;
        // The partner code is compared without its trailing blanks here, less strictly than for
        // received documents.
        const std::vector<ZuvRecord> found = catalogue.linksBy(name, partnerCode, value, false);
        if (found.size() > 1) {
            m.errors << QStringLiteral("Više uporednih veza. Izaberite robu.");
            break;
        }
        // No link by this value, so the loop goes on to the barcode. One link or several end it.
        if (found.empty())
            continue;
        m.goods = catalogue.articleWithCode(field(found.front(), "SIFRA"));
        if (!m.goods)
            m.errors << QStringLiteral("Veza upućuje na nepostojeću robu.");
        m.reason = std::strcmp(name, "SIFRA2") == 0 ? QStringLiteral("Šifra dobavljača") : QStringLiteral("Barkod dobavljača");
        m.factor = linkFactor(found.front(), m.factor);
        break;
    }
    // Reached with an empty error list only, so a broken or ambiguous link is reported and not
    // covered by a barcode match.
    if (!m.goods && m.errors.isEmpty() && !barcode.isEmpty() && (!out || useXmlBarcode)) {
        const std::vector<ZuvRecord> found = catalogue.articlesBy(catalogue.byBarcode, barcode);
        takeOne(m, found, QStringLiteral("Više roba sa istim barkodom."), QStringLiteral("Barkod robe"));
    }
    return m;
}

// A sent document's own codes: the XML's barcode, then its code as a barcode or an article code.
Match xmlCodeMatch(const QString& seller, const QString& barcode, bool useXmlBarcode, bool codeIsBarcode,
                   const Catalogue& catalogue)
{
    Match m;
    if (useXmlBarcode && !barcode.isEmpty()) {
        const std::vector<ZuvRecord> found = catalogue.articlesExactly(catalogue.byBarcode, "MATBR", barcode);
        takeOne(m, found, QStringLiteral("Više roba ima isti barkod. Izaberite robu."),
                QStringLiteral("Barkod iz XML-a"));
    }
    // Tried only when the barcode found nothing. An ambiguous barcode has left an error, and the
    // operator has to choose.
    if (!m.goods && m.errors.isEmpty() && !seller.isEmpty()) {
        // The setting xml_code_is_barcode decides which column the seller's code is compared with,
        // MATBR or SIFRA. Both comparisons include the padding.
        const std::vector<ZuvRecord> found = codeIsBarcode
            ? catalogue.articlesExactly(catalogue.byBarcode, "MATBR", seller)
            : catalogue.articlesExactly(catalogue.bySifra, "SIFRA", seller);
        takeOne(m, found, QStringLiteral("Više roba odgovara šifri iz XML-a. Izaberite robu."),
                codeIsBarcode ? QStringLiteral("Šifra iz XML-a kao barkod") : QStringLiteral("Šifra robe iz XML-a"));
    }
    return m;
}

// What is left to a line not received: the partner's link by name, the partner's group prefix,
// the article's name.
void localFallbacks(Match& m, const QString& seller, const QString& description, const QString& partnerCode,
                    const ZuvRecord& tables, const ZuvRecord& settings, const Catalogue& catalogue)
{
    // Each step below needs a match without an article and without errors, so it only continues a
    // search that found nothing so far.
    const bool byName = settingOn(settings, u"match_goods_name");
    if (!m.goods && m.errors.isEmpty() && byName && !description.trimmed().isEmpty()) {
        // Uses the "NAZIV" key, which keeps upper and lower case apart, unlike the name check for
        // received documents.
        const std::vector<ZuvRecord> found = catalogue.linksBy("NAZIV", partnerCode, description.left(40), false);
        std::vector<ZuvRecord> exact;
        for (const ZuvRecord& link : found) {
            if (Stock::same(apField(link, u"SIFPP", u"sifpp"), ZuvValue(partnerCode)))
                exact.push_back(link);
        }
        if (exact.size() > 1) {
            m.errors << QStringLiteral("Više uporednih veza po nazivu. Izaberite robu.");
        } else if (exact.size() == 1) {
            m.goods = catalogue.articleWithCode(field(exact.front(), "SIFRA"));
            if (!m.goods)
                m.errors << QStringLiteral("Veza po nazivu upućuje na nepostojeću robu.");
            // A blank, zero or negative PAK is ignored and the factor stays as it was.
            const ZuvNumber pak = positive(apField(exact.front(), u"PAK", u"pak"));
            if (pak > Engine::zero())
                m.factor = pak;
            m.reason = QStringLiteral("Naziv kod partnera");
        }
    }
    if (!m.goods && m.errors.isEmpty()) {
        const QString group = partnerPrefix(tables, partnerCode).trimmed();
        if (!group.isEmpty() && !seller.isEmpty()) {
            // A group of "#" stands for no prefix: with seller code "123" it looks for "123",
            // while group "AB" looks for "AB123".
            const QString code = (group == u"#" ? QString() : group) + seller;
            std::vector<ZuvRecord> found = catalogue.articlesBy(catalogue.bySifra, code);
            // The form right-justified to 13 places is looked up as well. The test skips it when
            // padding changes nothing, since the same articles would then be added twice and seem
            // ambiguous.
            if (rtrim(code.rightJustified(13, u' ')) != rtrim(code)) {
                for (const ZuvRecord& row : catalogue.articlesBy(catalogue.bySifra, code.rightJustified(13, u' ')))
                    found.push_back(row);
            }
            takeOne(m, found, QStringLiteral("Više roba odgovara grupi partnera. Izaberite robu."),
                    QStringLiteral("Grupa partnera"));
        }
    }
    // Compares the whole description, case included, and not just its first 40 characters.
    if (!m.goods && m.errors.isEmpty() && byName && !description.trimmed().isEmpty()) {
        const std::vector<ZuvRecord> found = catalogue.articlesBy(catalogue.byName, description);
        takeOne(m, found, QStringLiteral("Više roba ima isti naziv. Izaberite robu."), QStringLiteral("Naziv robe"));
    }
}

// Decides which search a line gets. A replacement article comes first, then the operator's choice,
// then the search for the kind of document: incomingMatch for SEF and FISK, linkedMatch or
// xmlCodeMatch for the rest. A received line does not use localFallbacks.
Match matchLine(const ZuvRecord& line, const ZuvValue& choice, const QString& source, const QString& partnerCode,
                const ZuvRecord& tables, const ZuvRecord& settings, const Catalogue& catalogue)
{
    const bool hasChoice = !choice.isNil();
    const bool incoming = source == u"SEF" || source == u"FISK";
    const bool out = source == u"OUT";
    const QString seller = Engine::s(apGet(line, u"seller_code"));
    // Two ways lead to the replacement article: the setting always_replace_goods for OUT, SEF or
    // FISK, or an OUT line that has neither a choice nor a seller code.
    const bool replacementPath = ((out || incoming) && settingOn(settings, u"always_replace_goods"))
        || (out && !hasChoice && seller.trimmed().isEmpty());
    // The form of the choice is checked before the branches, so a malformed one stops the proposal
    // even where only a confirmation is expected.
    if (hasChoice)
        checkChoice(choice, replacementPath, incoming);
    if (replacementPath)
        return replacementMatch(line, choice, settings, catalogue);
    if (hasChoice)
        return chosenMatch(choice, catalogue);
    const QString barcode = Engine::s(apGet(line, u"barcode"));
    const QString description = Engine::s(apGet(line, u"description"));
    const bool useXmlBarcode = settingOn(settings, u"use_xml_barcode");
    const bool codeIsBarcode = settingOn(settings, u"xml_code_is_barcode");
    Match m;
    if (incoming)
        m = incomingMatch(line, source, partnerCode, tables, settings, catalogue);
    else if (!out || (!useXmlBarcode && !codeIsBarcode))
        m = linkedMatch(seller, barcode, out, useXmlBarcode, partnerCode, catalogue);
    else
        m = xmlCodeMatch(seller, barcode, useXmlBarcode, codeIsBarcode, catalogue);
    if (!incoming)
        localFallbacks(m, seller, description, partnerCode, tables, settings, catalogue);
    // An article's own package factor, unless a link gave one.
    if (m.goods && m.factor == ZuvNumber::fromInt(1) && m.reason != u"Šifra dobavljača" && m.reason != u"Barkod dobavljača"
        && m.reason != u"Naziv kod partnera") {
        // With POSTA 12, a source quantity of 2 becomes 24 goods units. Matches through a link are
        // excluded by their reason, because a link's factor of 1 is to be kept and not replaced by
        // this one.
        const ZuvNumber posta = positive(apField(*m.goods, u"POSTA", u"posta"));
        if (posta > Engine::zero())
            m.factor = posta;
    }
    // A FISK line for which nothing was found falls back to the replacement article of its rate. A
    // SEF line in the same state stays unmatched and gets an error.
    if (source == u"FISK" && !m.goods && m.errors.isEmpty() && !m.candidate) {
        replacement(m, line, settings, catalogue);
        if (m.goods)
            m.reason = QStringLiteral("Zamenska šifra po stopi");
    }
    return m;
}

// Accepts a date value, text that begins with an ISO date, or day.month.year. The first ten
// characters are enough, so a time after the date does no harm. Other text gives an invalid date,
// which the callers leave out.
QDate tableDate(const ZuvValue& value)
{
    if (value.isDate())
        return value.date();
    const QString text = Engine::s(value);
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    return date;
}

// Finds the tariff code as the table spells it, from the first four characters of the text. If the
// table has only "  20", then "20" gives "  20"; if it has both "20" and "  20", the one with the
// same leading blanks wins. Several spellings without a clear winner stop the calculation, and an
// unknown code is returned padded.
QString tariffKey(const QString& text, const std::vector<ZuvRecord>& tariffs)
{
    const QString prefix = text.left(4);
    QStringList keys;
    for (const ZuvRecord& row : tariffs) {
        const QString sifra = field(row, "SIFRA");
        if (sifra.trimmed() == prefix.trimmed() && !keys.contains(sifra))
            keys << sifra;
    }
    QStringList sameKeys;
    for (const QString& key : keys) {
        if (rtrim(key) == rtrim(prefix))
            sameKeys << key;
    }
    QString result = prefix;
    if (sameKeys.size() == 1)
        result = sameKeys.front();
    else if (keys.size() == 1)
        result = keys.front();
    else if (keys.size() > 1)
        fail(QStringLiteral("Tarifni broj ima više različitih ključeva. Izaberite tačan tarifni broj."));
    // Four places are guaranteed for a shorter code; tariff() relies on this when it goes through
    // the key by position.
    return result.leftJustified(4, u' ');
}

QString pad(const ZuvNumber& value)
{
    return value.fixed(2);
}

} // namespace

// Compares two values as text without their trailing blanks. Leading blanks count, so a
// right-justified code differs from a left-justified one.
bool AutoPostingLocalStock::same(const ZuvValue& a, const ZuvValue& b)
{
    return rtrim(Engine::s(a)) == rtrim(Engine::s(b));
}

// Finds the code of the document's partner in S_PP. The partner text is a tax number, optionally
// followed by a colon and a second number: "101234567:22222" is split into 101234567 and 22222.
// Exactly one row must fit, so a tax number shared by several rows fails unless the second part
// tells them apart.
QString AutoPostingLocalStock::partner(const ZuvRecord& document, const ZuvRecord& tables, bool ignoreJbkjs)
{
    const QString partner = Engine::s(apGet(document, u"partner"));
    const qsizetype colon = partner.indexOf(u':');
    const QString pib = colon < 0 ? partner : partner.left(colon);
    const QString jbkjs = colon < 0 ? QString() : partner.mid(colon + 1);
    QStringList found;
    for (const ZuvRecord& row : rowsOf(tables, "S_PP")) {
        const QString rowPib = rtrim(field(row, "PIB"));
        // The table may hold the tax number with or without the RS prefix, and both count as the
        // same partner.
        if (rowPib != rtrim(pib) && rowPib != rtrim(QStringLiteral("RS") + pib))
            continue;
        // The second part is compared only if the document has one and the caller does not ignore
        // it. A row without JBKJS is compared by its ID.
        if (!ignoreJbkjs && colon >= 0) {
            QString rowJbkjs = field(row, "JBKJS");
            if (rowJbkjs.isEmpty())
                rowJbkjs = field(row, "ID");
            if (rtrim(rowJbkjs) != rtrim(jbkjs))
                continue;
        }
        found << field(row, "SIFRA");
    }
    if (found.size() != 1)
        fail(QStringLiteral("Partner nije jednoznačan u lokalnom šifarniku."));
    return found.front();
}

// Rewrites plain tariffs into the dated form that tariff() reads. Each becomes two rows on the
// same day: "*" opens the period and "P" carries the rate.
ZuvValue AutoPostingLocalStock::datedTariffs(const ZuvValue& rows)
{
    const auto plain = [](const ZuvValue& row) {
        return row.isRecord() && row.record() && field(row.record(), "TIP").trimmed().isEmpty();
    };
    // A tariff kept by dates takes its rates from its dates alone, as the goods ledger does.
    QStringList kept;
    // A pass of its own, because a dated row may stand after the plain row of the same tariff and
    // must still suppress it.
    for (const ZuvValue& row : apItems(rows)) {
        if (row.isRecord() && row.record() && field(row.record(), "TIP").trimmed() == u"*")
            kept << rtrim(field(row.record(), "SIFRA"));
    }
    ZuvList dated;
    for (const ZuvValue& row : apItems(rows)) {
        // Rows of a rate by date (TIP "*" or "P") stay; a goods tariff (TIP blank or absent) gives
        // its current rate as such rows.
        if (!plain(row)) {
            dated.push_back(row);
            continue;
        }
        if (kept.contains(rtrim(field(row.record(), "SIFRA"))))
            continue;
        const ZuvValue& code = apGet(row.record(), u"SIFRA");
        // A tariff row without a rate has none.
        const ZuvValue& stopa = apGet(row.record(), u"STOPA");
        // Blank text would not convert to a number later on, so it is stored as a rate of zero.
        const ZuvValue rate = stopa.isText() && stopa.text().trimmed().isEmpty() ? ZuvValue(QStringLiteral("0")) : stopa;
        // The early date makes the rate apply to any later document date, and the empty SIFOJ
        // makes it common to all warehouses without rates of their own.
        dated.push_back(ZuvValue(apMap({{"SIFRA", code}, {"TIP", QStringLiteral("*")}, {"SIFOJ", QString()},
                                        {"DATUM", QStringLiteral("1900-01-01")}})));
        dated.push_back(ZuvValue(apMap({{"SIFRA", code}, {"TIP", QStringLiteral("P")}, {"SIFOJ", QString()},
                                        {"DATUM", QStringLiteral("1900-01-01")}, {"STOPA", rate}})));
    }
    return apList(std::move(dated));
}

// Gives the tax rate of an article in a warehouse on a date, in percent. The article's FAX names
// the tariff, the warehouse may alter that code, and the dated rows give the rate. Without a
// tariff code or a row that applies, the result is zero.
ZuvNumber AutoPostingLocalStock::tariff(const ZuvRecord& article, const QString& warehouse, const QDate& date,
                                        const ZuvRecord& tables)
{
    const QString fax = field(article, "FAX");
    if (fax.trimmed().isEmpty())
        return Engine::zero();
    const std::vector<ZuvRecord> tariffs = rowsOf(tables, "S_TBR");
    QString key = tariffKey(fax, tariffs);
    std::vector<ZuvRecord> warehouses;
    for (const ZuvRecord& row : rowsOf(tables, "S_MAG")) {
        if (field(row, "SIFRA") == warehouse)
            warehouses.push_back(row);
    }
    // The alteration is taken only if exactly one row has this warehouse code; otherwise it is
    // blank and the tariff stays as it is. Padding to four places allows the loop below to read
    // every position.
    const QString adjustment =
        (warehouses.size() == 1 ? field(warehouses.front(), "RVG") : QString()).leftJustified(4, u' ').left(4);
    if (!key.trimmed().isEmpty() && !adjustment.trimmed().isEmpty()) {
        // A leading sign makes the alteration a number to add: tariff "20" with "-5" gives 15,
        // right-justified to "  15". If either part is not a whole number, the code is left alone.
        if (adjustment.startsWith(u'+') || adjustment.startsWith(u'-')) {
            bool keyNumber = false;
            bool adjustmentNumber = false;
            const qint64 k = key.trimmed().toLongLong(&keyNumber);
            const qint64 a = adjustment.trimmed().toLongLong(&adjustmentNumber);
            if (keyNumber && adjustmentNumber)
                key = QString::number(k + a).rightJustified(4, u' ').left(4);
        } else {
            // Without a sign the alteration fills only the blank positions of the code: "20  "
            // with "  A " becomes "20A ".
            for (int i = 0; i < 4; ++i) {
                if (key.at(i) == u' ')
                    key[i] = adjustment.at(i);
            }
        }
    }
    if (key.trimmed().isEmpty())
        return Engine::zero();
    // The altered code may be padded differently from the table's, so it is resolved once more.
    key = tariffKey(key, tariffs);
    std::vector<ZuvRecord> rows;
    for (const ZuvRecord& row : tariffs) {
        if (same(ZuvValue(field(row, "SIFRA")), ZuvValue(key)))
            rows.push_back(row);
    }
    // Empty means the common rates. One dated row for this warehouse is enough to switch to the
    // warehouse's own rows, and the common ones are then ignored entirely.
    QString scope;
    for (const ZuvRecord& row : rows) {
        const QString tip = field(row, "TIP");
        if ((tip == u"*" || tip == u"P") && same(ZuvValue(field(row, "SIFOJ")), ZuvValue(warehouse.trimmed())))
            scope = warehouse.trimmed();
    }
    auto inScope = [&](const ZuvRecord& row, const char* tip) {
        return field(row, "TIP") == QLatin1String(tip) && same(ZuvValue(field(row, "SIFOJ")), ZuvValue(scope));
    };
    // Adds up all the rates of one day, as a tariff may consist of several rows. `any` tells a
    // true sum of zero from a day without rates.
    auto sumOn = [&](const QDate& day, bool* any) {
        ZuvNumber total = Engine::zero();
        for (const ZuvRecord& row : rows) {
            if (inScope(row, "P") && tableDate(apField(row, u"DATUM", u"datum")) == day) {
                total = total + Engine::n(apField(row, u"STOPA", u"stopa"));
                *any = true;
            }
        }
        return total;
    };
    // The latest "*" row not after the document date. With headers in January and July, a document
    // from March takes the January one.
    QDate header;
    for (const ZuvRecord& row : rows) {
        const QDate day = tableDate(apField(row, u"DATUM", u"datum"));
        if (inScope(row, "*") && day.isValid() && day <= date && (!header.isValid() || day > header))
            header = day;
    }
    // The header counts only if rates exist on that same day. If not, the search goes on below
    // instead of returning zero.
    if (header.isValid()) {
        bool any = false;
        const ZuvNumber total = sumOn(header, &any);
        if (any)
            return total;
    }
    // Without a usable header, the latest day with rates up to the document date applies.
    QDate latest;
    for (const ZuvRecord& row : rows) {
        const QDate day = tableDate(apField(row, u"DATUM", u"datum"));
        if (inScope(row, "P") && day.isValid() && day <= date && (!latest.isValid() || day > latest))
            latest = day;
    }
    if (latest.isValid()) {
        bool any = false;
        return sumOn(latest, &any);
    }
    return Engine::zero();
}

namespace {

// The sign the rule gives the goods quantities: 1 unless it names -1; anything else is refused.
ZuvNumber stockSign(const ZuvRecord& rule, bool hasSign)
{
    const QString signText = hasSign ? Engine::s(apGet(rule, u"stock_sign")).trimmed() : QStringLiteral("1");
    ZuvNumber sign;
    // Text that is not a number is reported as a wrong sign, the same as a number other than 1 and
    // -1.
    try {
        sign = ZuvNumber::parse(signText);
    } catch (const ZuvNumberError&) {
        fail(QStringLiteral("Neispravan znak robne količine."));
    }
    if (sign != ZuvNumber::fromInt(1) && sign != ZuvNumber::fromInt(-1))
        fail(QStringLiteral("Neispravan znak robne količine."));
    return ZuvNumber::fromInt(sign.toInt());
}

// Every source line carries an id of its own.
bool uniqueLineIds(const ZuvList& lines)
{
    QSet<QString> ids;
    bool unique = true;
    for (const ZuvValue& line : lines) {
        const QString id = Engine::s(apGet(line, u"id"));
        // A missing id counts as a failure, the same as a repeated one.
        unique = unique && !id.isEmpty() && !ids.contains(id);
        ids.insert(id);
    }
    return unique;
}

// The advances the document used up (not an advance invoice itself): their gross and tax, once
// each names its advance and together they match the prepaid amount.
struct UsedAdvances
{
    ZuvNumber gross = Engine::zero();
    ZuvNumber tax = Engine::zero();
};

UsedAdvances usedAdvances(const ZuvRecord& document, const QString& code, const ZuvNumber& tol, QStringList& findings)
{
    UsedAdvances used;
    // Type 386 is the advance invoice itself, and a document without a prepaid amount has used no
    // advance. Both give zero totals and no finding.
    if (code == u"386" || Engine::n(apGet(document, u"prepaid")).isZero())
        return used;
    const ZuvList& advances = apItems(apGet(document, u"advances"));
    // All or nothing: one advance without an id leaves both totals at zero, so that no partial sum
    // is compared with the prepaid amount.
    bool complete = !advances.empty();
    for (const ZuvValue& advance : advances)
        complete = complete && !Engine::s(apGet(advance, u"advance_id")).isEmpty();
    if (!complete) {
        findings << QStringLiteral("Nedostaju istorijski poreski podaci iskorišćenih avansa.");
        return used;
    }
    for (const ZuvValue& advance : advances) {
        // A base of 100 and a tax of 20 add 120 to the gross, which is what the prepaid amount is
        // compared with.
        used.gross = used.gross + Engine::n(apGet(advance, u"base")) + Engine::n(apGet(advance, u"tax"));
        used.tax = used.tax + Engine::n(apGet(advance, u"tax"));
    }
    if ((used.gross - Engine::n(apGet(document, u"prepaid"))).abs() > tol)
        findings << QStringLiteral("Avansi nisu usaglašeni sa XML2.");
    return used;
}

// Each tax recapitulation row of the document against the tax of the rows of its category and
// rate (as the source gave them).
void checkTaxRecapitulation(const ZuvRecord& document, const ZuvList& rows, const ZuvNumber& sign, const ZuvNumber& tol,
                            QStringList& findings)
{
    for (const ZuvValue& taxRow : apItems(apGet(document, u"taxes"))) {
        const QString category = Engine::s(apGet(taxRow, u"category"));
        const ZuvNumber rate = Engine::n(apGet(taxRow, u"rate"));
        ZuvNumber total = Engine::zero();
        for (const ZuvValue& row : rows) {
            // Where input VAT was taken into the base, the row's own rate and tax are zero. The
            // figures saved by takeInInputVat are then used, or every such document would seem to
            // differ from its recapitulation.
            const ZuvValue& rowRate = apGet(row, u"source_rate").isNil() ? apGet(row, u"rate") : apGet(row, u"source_rate");
            if (Engine::s(apGet(row, u"category")) == category && Engine::n(rowRate) == rate)
                total = total + Engine::n(apGet(row, u"source_tax").isNil() ? apGet(row, u"tax") : apGet(row, u"source_tax"));
        }
        // The rows' taxes carry the stock sign and the document's do not. With sign -1 a document
        // tax of 20 is compared with a row total of -20.
        if ((total - Engine::n(apGet(taxRow, u"tax")) * sign).abs() > tol)
            findings << QStringLiteral("PDV stavki i rekapitulacija se razlikuju.");
    }
}

// One goods proposal as its steps build it: the source document and the rule, and what they give
// the whole document, read once.
struct StockProposal
{
    StockProposal(const ZuvRecord& input, const ZuvRecord& document, const ZuvRecord& rule, const ZuvRecord& tables)
        : input(input), document(document), rule(rule), tables(tables)
    {
    }

    // These four are references to the records given to prepare and are not copied, so a
    // StockProposal must not outlive that call's arguments.
    const ZuvRecord& input;
    const ZuvRecord& document;
    const ZuvRecord& rule;
    const ZuvRecord& tables;
    ZuvNumber tol;
    // Every entry is a reason not to post: proposalBody marks the proposal ready only if this list
    // is empty.
    QStringList findings;
    ZuvList lines;
    ZuvRecord settings;
    QString source;
    // Tells a sign named by the rule from the default of 1, which some document types may not use
    // without a finding.
    bool hasSign = false;
    ZuvNumber sign;
    UsedAdvances advances;
    QString partnerCode;
    QDate date;
    QDate due;
    QString warehouse;
    QString kind;
    // Taken from the definition row and read by position: a tenth character of N changes which
    // base is compared.
    QString fax;
    // One-character options by position, counted from 1; read them through option(), which also
    // covers a short text.
    QString tel;
    bool noInputVat = false;

    // The document definition's TEL option at a position, blank beyond its end.
    QChar option(int position) const { return position <= tel.size() ? tel.at(position - 1) : QChar(u' '); }
};

// The controls of the source document itself: its lines, advances, sign and net amount.
void checkSourceDocument(StockProposal& p)
{
    // Has to come first, as the controls and the later comparisons all use this tolerance.
    p.tol = Engine::tolerance(p.input);
    p.findings = Engine::controls(p.document, p.tol);
    p.lines = Engine::maps(apGet(p.document, u"lines"));
    p.settings = apGet(p.input, u"stock_settings").isRecord() && apGet(p.input, u"stock_settings").record()
        ? apGet(p.input, u"stock_settings").record()
        : apMap();
    p.source = Engine::s(apGet(p.input, u"source"));
    p.hasSign = p.rule && std::as_const(*p.rule).find(u"stock_sign");
    p.sign = stockSign(p.rule, p.hasSign);
    // Stops the proposal, unlike the findings below, because the number of lines bounds the work
    // of the matching loop.
    if (p.lines.empty() || p.lines.size() > 5000)
        fail(QStringLiteral("Broj stavki mora biti 1–5000."));
    if (!uniqueLineIds(p.lines))
        p.findings << QStringLiteral("Izvorne stavke nemaju jedinstvene oznake.");
    const QString code = Engine::s(apGet(p.document, u"code"));
    p.advances = usedAdvances(p.document, code, p.tol, p.findings);
    // For types 381 and 383 the direction of the goods must be stated by the rule. Without it the
    // calculation goes on with 1, but the finding keeps the proposal from being posted.
    if ((code == u"381" || code == u"383") && !p.hasSign)
        p.findings << QStringLiteral("Izaberite znak robne količine.");
    // Compares the source with itself, before any stock sign is applied, so both sides are the
    // document's own figures.
    ZuvNumber linesNet = Engine::zero();
    for (const ZuvValue& line : p.lines)
        linesNet = linesNet + Engine::n(apGet(line, u"base"));
    if ((linesNet - Engine::n(apGet(p.document, u"net"))).abs() > p.tol)
        p.findings << QStringLiteral("Zbir stavki nije jednak neto iznosu.");
}

void readDocumentDates(StockProposal& p)
{
    const QString dateText = Engine::s(apGet(p.document, u"date"));
    p.date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
    if (!p.date.isValid())
        fail(QStringLiteral("Neispravan datum dokumenta: ") + dateText);
    const QString dueText = Engine::s(apGet(p.document, u"due_date"));
    // A missing due date means the document date. A due date that is present but unreadable stops
    // the proposal and is not replaced.
    p.due = dueText.isEmpty() ? p.date : QDate::fromString(dueText, QStringLiteral("yyyy-MM-dd"));
    if (!p.due.isValid())
        fail(QStringLiteral("Neispravan datum valute: ") + dueText);
}

// The warehouse document definition of the rule's warehouse and kind.
void readDefinition(StockProposal& p)
{
    p.warehouse = Engine::s(apGet(p.rule, u"warehouse"));
    p.kind = Engine::s(apGet(p.rule, u"document_kind"));
    std::optional<ZuvRecord> definition;
    // The definition is stored under warehouse and kind joined in one code: warehouse "01" and
    // kind "U" are looked up as "01U". The first row that fits is used.
    for (const ZuvRecord& row : rowsOf(p.tables, "S_MAG_D")) {
        if (field(row, "TIP") == u"D" && rtrim(field(row, "SIFRA")) == rtrim(p.warehouse + p.kind)) {
            definition = row;
            break;
        }
    }
    if (!definition)
        fail(QStringLiteral("Nedostaje lokalna robna definicija."));
    p.fax = field(*definition, "FAX");
    p.tel = field(*definition, "TEL");
}

// The goods document header the items are calculated under.
ZuvRecord goodsDocument(const StockProposal& p)
{
    // The goods calculation needs a document number even in a preview, so "~PREV" is used until
    // one has been requested.
    const ZuvValue& requested = apGet(p.document, u"requested_number");
    return zuvNewRecord({{QStringLiteral("SIFOJ"), p.warehouse},
                         {QStringLiteral("VRSTA"), p.kind},
                         {QStringLiteral("BROJ"), requested.isNil() ? QStringLiteral("~PREV") : Engine::s(requested)},
                         {QStringLiteral("DATUM"), p.date},
                         {QStringLiteral("DATVAL"), p.due},
                         {QStringLiteral("SIFPP"), p.partnerCode},
                         {QStringLiteral("BRDOK"), Engine::s(apGet(p.document, u"number"))}});
}

// Every operator's choice names a source line by its number.
void checkChoices(const ZuvRecord& choices, size_t lineCount)
{
    // Choices are keyed by line number, counted from 1 and without leading zeros, because
    // proposalRow looks them up in just that form. A key such as "01" would never be found there,
    // so it is refused here and not ignored silently.
    static const QRegularExpression kIndex(QStringLiteral("^[1-9][0-9]*$"));
    if (!choices)
        return;
    for (const auto& [key, value] : choices->fields()) {
        if (!kIndex.match(key).hasMatch() || key.toLongLong() > qint64(lineCount))
            fail(QStringLiteral("Izbor ne pripada izvornoj stavci."));
    }
}

// A line's goods quantity and its amounts, signed as the goods ledger takes them.
struct LineAmounts
{
    ZuvNumber quantity;
    // In the article's own units and with the stock sign, whereas `quantity` stays as the source
    // gave it.
    ZuvNumber goodsQuantity;
    // The number of units that the unit price refers to; the price check divides by it.
    ZuvNumber priceQuantity;
    ZuvNumber unitPrice;
    ZuvNumber base;
    ZuvNumber beforeDiscount;
    ZuvNumber tax;
    ZuvNumber rate;
};

LineAmounts lineQuantities(const StockProposal& p, const ZuvRecord& line, const Match& m)
{
    LineAmounts a;
    a.quantity = Engine::n(apGet(line, u"quantity"));
    // A source quantity of 2 with factor 12 and sign -1 gives -24.
    a.goodsQuantity = a.quantity * m.factor * p.sign;
    a.priceQuantity = Engine::n(apGet(line, u"price_quantity"));
    a.unitPrice = Engine::n(apGet(line, u"unit_price"));
    return a;
}

void signLineAmounts(const StockProposal& p, const ZuvRecord& line, LineAmounts& a)
{
    // The sign is applied first and the result rounded to two decimals. The rate is a percentage
    // and gets no sign.
    auto signedMoney = [&](QStringView key) { return (Engine::n(apGet(line, key)) * p.sign).round(2); };
    a.base = signedMoney(u"base");
    a.beforeDiscount = signedMoney(u"before_discount");
    a.tax = signedMoney(u"tax");
    a.rate = Engine::n(apGet(line, u"rate"));
}

// What keeps a line from being calculated: its match, its quantity, its price basis and charges.
QStringList lineErrors(const StockProposal& p, const ZuvRecord& line, const Match& m, const LineAmounts& a)
{
    QStringList errors = m.errors;
    // A proposed article does not exist yet, so the line cannot be calculated. The error holds it
    // back until the operator has confirmed the new article.
    if (m.candidate)
        errors << QStringLiteral("Predloženo je dodavanje novog artikla; potvrdite dodavanje pre knjiženja.");
    else if (!m.goods && errors.isEmpty())
        errors << QStringLiteral("Roba nije povezana. Izaberite je iz šifarnika.");
    if (a.goodsQuantity.isZero())
        errors << QStringLiteral("Nulta količina nije podržana.");
    if (a.priceQuantity <= Engine::zero())
        errors << QStringLiteral("Cenovna osnova mora biti pozitivna.");
    if (!Engine::n(apGet(line, u"charges")).isZero())
        errors << QStringLiteral("Poseban trošak stavke nije podržan.");
    // Recalculates the base from the source's unsigned figures: 10 units at 50 per 1 unit with a
    // discount of 20 must give 480. The positive price quantity is tested again because the error
    // above does not leave the method, and the division would otherwise be by zero. A unit price
    // of zero skips the check.
    if (!a.unitPrice.isZero() && a.priceQuantity > Engine::zero()
        && ((a.quantity * a.unitPrice / a.priceQuantity - Engine::n(apGet(line, u"discount"))).round(2)
            - Engine::n(apGet(line, u"base")))
                   .abs()
               > p.tol)
        errors << QStringLiteral("Cena i rabat nisu usaglašeni.");
    return errors;
}

// The proposal row of a source line as the source and the match give it.
ZuvRecord sourceRow(const StockProposal& p, const ZuvRecord& line, qsizetype i, const Match& m, const LineAmounts& a)
{
    // The row is filled before the calculation, so a line with errors still shows what the source
    // gave. The article's columns stay empty when none was matched, and most figures are stored as
    // canonical text.
    ZuvRecord row = zuvNewRecord();
    row->set(QStringLiteral("index"), ZuvValue(static_cast<long long>(i + 1)));
    row->set(QStringLiteral("source_id"), Engine::s(apGet(line, u"id")));
    row->set(QStringLiteral("seller_code"), Engine::s(apGet(line, u"seller_code")));
    row->set(QStringLiteral("barcode"), Engine::s(apGet(line, u"barcode")));
    row->set(QStringLiteral("source_name"), Engine::s(apGet(line, u"description")));
    row->set(QStringLiteral("source_unit"), Engine::s(apGet(line, u"unit")));
    row->set(QStringLiteral("unit"), m.goods ? field(*m.goods, "TEL") : QString());
    row->set(QStringLiteral("sifra"), m.goods ? field(*m.goods, "SIFRA") : QString());
    row->set(QStringLiteral("name"), m.goods ? field(*m.goods, "NAZIV") : QString());
    row->set(QStringLiteral("factor"), Engine::canonical(m.factor));
    row->set(QStringLiteral("quantity"), Engine::canonical(a.goodsQuantity));
    row->set(QStringLiteral("source_quantity"), Engine::canonical(a.quantity));
    row->set(QStringLiteral("unit_price"), Engine::canonical(a.unitPrice));
    row->set(QStringLiteral("price_quantity"), Engine::canonical(a.priceQuantity));
    row->set(QStringLiteral("base"), Engine::canonical(a.base));
    row->set(QStringLiteral("discount"), Engine::canonical((Engine::n(apGet(line, u"discount")) * p.sign).round(2)));
    row->set(QStringLiteral("before_discount"), Engine::canonical(a.beforeDiscount));
    row->set(QStringLiteral("tax"), Engine::canonical(a.tax));
    row->set(QStringLiteral("rate"), Engine::canonical(a.rate));
    row->set(QStringLiteral("category"), apGet(line, u"category"));
    // Must be set here: attachErrors looks for this key to place the errors behind it.
    row->set(QStringLiteral("match"), m.reason);
    return row;
}

// Without input VAT the tax joins the base: the row keeps the source's figures beside it.
void takeInInputVat(ZuvRecord& row, LineAmounts& a)
{
    // The source's figures are stored before the amounts are overwritten; checkTaxRecapitulation
    // depends on them.
    row->set(QStringLiteral("source_base"), Engine::canonical(a.base));
    row->set(QStringLiteral("source_tax"), Engine::canonical(a.tax));
    row->set(QStringLiteral("source_rate"), Engine::canonical(a.rate));
    row->set(QStringLiteral("no_input_vat"), true);
    // A base of 100 with a tax of 20 becomes a base of 120 with no tax. The amount before discount
    // grows by the same tax, so the discount between the two is unchanged.
    a.base = (a.base + a.tax).round(2);
    a.beforeDiscount = (a.beforeDiscount + a.tax).round(2);
    a.tax = Engine::zero();
    a.rate = Engine::zero();
    row->set(QStringLiteral("base"), Engine::canonical(a.base));
    row->set(QStringLiteral("before_discount"), Engine::canonical(a.beforeDiscount));
    row->set(QStringLiteral("tax"), QStringLiteral("0"));
    row->set(QStringLiteral("rate"), QStringLiteral("0"));
}

// The goods item of a matched line, with the definition's price, cost and discount kinds.
ZuvRecord goodsItem(const StockProposal& p, const ZuvRecord& line, const Match& m, const LineAmounts& a,
                    const ZuvNumber& goodsRate)
{
    ZuvRecord item = zuvNewRecord();
    // All amounts of the item start at zero, and those the source supplies are set again below.
    for (const char* name : {"KOLICINA", "PKOL", "CENA", "ZTROS", "RABAT", "POREZ", "MARZA", "CENA1", "CENA2",
                             "OLDMAR", "RABAT2", "CENA_PRE", "KOL_PRE", "CENA2_PRE", "MARZA_PRE", "RAZLIKA",
                             "CENAD", "IZN_NIV", "NKP_1", "NKP_2", "NKP_3"})
        item->set(QString::fromLatin1(name), Engine::zero());
    const std::pair<const char*, int> types[] = {{"TIP_CEN", 3},    {"TIP_TRO", 10}, {"TIP_RAB", 12},
                                                 {"TIP_OLDMAR", 16}, {"TIP_CEN1", 18}, {"TIP_MAR", 20},
                                                 {"TIP_CEN2", 22},  {"TIP_RAB2", 29}};
    for (const auto& [name, position] : types) {
        // An option of C is passed on as a blank; other characters go through as they are.
        const QChar c = p.option(position);
        item->set(QString::fromLatin1(name), QString(c == u'C' ? QChar(u' ') : c));
    }
    item->set(QStringLiteral("SIFRA"), field(*m.goods, "SIFRA"));
    item->set(QStringLiteral("KOLICINA"), a.goodsQuantity);
    // The amount of the whole line before discount, not the price of one unit. Its kind, and that
    // of the discount, are set to T after the loop, so they replace what the definition says.
    item->set(QStringLiteral("CENA"), a.beforeDiscount);
    item->set(QStringLiteral("TIP_CEN"), QStringLiteral("T"));
    item->set(QStringLiteral("RABAT"), (Engine::n(apGet(line, u"discount")) * p.sign).round(2));
    item->set(QStringLiteral("TIP_RAB"), QStringLiteral("T"));
    item->set(QStringLiteral("POREZ"), goodsRate);
    return item;
}

// The line calculated by the goods posting engine as the goods ledger will, against the source's
// base and tax; what fails is the row's error.
void calculateGoodsRow(const StockProposal& p, RobKontiranjeEngine& engine, const ZuvRecord& line, const Match& m,
                       const LineAmounts& a, ZuvRecord& row, QStringList& errors)
{
    // Expects a matched article: proposalRow calls this only for a line without errors, and
    // lineErrors reports every line that has no article.
    try {
        // Without input VAT the rate is zero by decision. It then equals the line's rate, which
        // takeInInputVat has already set to zero.
        const ZuvNumber goodsRate = p.noInputVat ? Engine::zero() : Stock::tariff(*m.goods, p.warehouse, p.date, p.tables);
        if (goodsRate != a.rate)
            fail(QStringLiteral("ZUV šifra ") + field(*m.goods, "SIFRA") + QStringLiteral(": stopa robe ") + pad(goodsRate)
                 + QStringLiteral("%, stopa izvora ") + pad(Engine::n(apGet(line, u"rate"))) + QStringLiteral("%."));
        // Applies only if the first option is D. A second option of D refuses negative quantities
        // but allows zero, a "-" allows any, and every other character requires a quantity above
        // zero.
        if (p.option(1) == u'D' && ((p.option(2) == u'D' && a.goodsQuantity.sign() < 0)
                                    || (p.option(2) != u'D' && p.option(2) != u'-' && a.goodsQuantity.sign() <= 0)))
            fail(QStringLiteral("Količina nije dozvoljena definicijom dokumenta."));
        // One engine serves all lines, so its item has to be replaced before each calculation.
        engine.item = goodsItem(p, line, m, a, goodsRate);
        engine.calculate();
        ZuvContext& context = engine.rt().context();
        // With N as the tenth character of FAX the engine's price amount is compared as it is.
        // Otherwise both discounts are subtracted first.
        const bool gross = p.fax.size() >= 10 && p.fax.at(9) == u'N';
        const ZuvNumber calculatedBase = gross
            ? Engine::n(context.get(QStringLiteral("I_CENA")))
            : Engine::n(context.get(QStringLiteral("I_CENA"))) - Engine::n(context.get(QStringLiteral("I_RABAT")))
                - Engine::n(context.get(QStringLiteral("I_RABAT2")));
        const ZuvNumber calculatedTax = Engine::n(context.get(QStringLiteral("I_POREZ")));
        // Stored before the comparisons, so that the operator sees the calculated figures even
        // when they differ from the source.
        row->set(QStringLiteral("calculated_base"), Engine::canonical(calculatedBase));
        row->set(QStringLiteral("calculated_tax"), Engine::canonical(calculatedTax));
        if ((calculatedBase - a.base).abs() > p.tol)
            errors << QStringLiteral("Robna osnovica odstupa od izvora.");
        if ((calculatedTax - a.tax).abs() > p.tol)
            errors << QStringLiteral("Robni PDV odstupa od izvora: izvor ") + pad(a.tax) + QStringLiteral(", obračun ")
                          + pad(calculatedTax) + QStringLiteral(", razlika ") + pad(calculatedTax - a.tax)
                          + QStringLiteral(".");
    } catch (const ZuvCancelled&) {
        // A cancellation has to end the whole preparation. Without this first handler a later and
        // more general one might take it for a fault of the row.
        throw;
    } catch (const AppError& e) {
        errors << QStringLiteral("Greška: ") + e.message();
    } catch (const ZuvError& e) {
        errors << QStringLiteral("Greška: ") + e.message();
    } catch (const ZuvNumberError& e) {
        errors << QStringLiteral("Greška: ") + e.message();
    } catch (const std::exception& e) {
        errors << QString::fromUtf8(e.what());
    }
}

// The row's errors sit before the optional keys, as every reader of the body expects.
void attachErrors(ZuvRecord& row, const QStringList& errors)
{
    ZuvList errorValues;
    for (const QString& error : errors)
        errorValues.emplace_back(error);
    std::vector<ZuvRecordData::Field>& fields = row->editFields();
    // Relies on "match" being present, as sourceRow ensures. Keys added since then, such as
    // new_goods or calculated_base, end up behind the errors.
    const auto after = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == u"match"; });
    fields.insert(after + 1, {QStringLiteral("errors"), apList(std::move(errorValues))});
}

// One source line into its proposal row; a new article it proposes joins `newGoods`.
ZuvRecord proposalRow(StockProposal& p, RobKontiranjeEngine& engine, const Catalogue& catalogue, const ZuvRecord& choices,
                      qsizetype i, ZuvList& newGoods)
{
    const ZuvRecord& line = p.lines[size_t(i)].record();
    const QString index = QString::number(i + 1);
    const Match m = matchLine(line, apGet(choices, index), p.source, p.partnerCode, p.tables, p.settings, catalogue);
    // Catches a zero or negative factor from an operator's choice or a link. It ends the whole
    // proposal and is not kept as an error of the row.
    if (m.factor <= Engine::zero())
        fail(QStringLiteral("Faktor pakovanja mora biti pozitivan."));
    LineAmounts a = lineQuantities(p, line, m);
    QStringList errors = lineErrors(p, line, m, a);
    signLineAmounts(p, line, a);
    ZuvRecord row = sourceRow(p, line, i, m, a);
    if (m.candidate) {
        row->set(QStringLiteral("new_goods"),
                 ZuvValue(apMap({{"prefix_code", m.prefixCode ? ZuvValue(*m.prefixCode) : ZuvValue()}})));
        // The same proposal is also collected for the whole document, with the line number, since
        // this list stands apart from the rows.
        newGoods.emplace_back(apMap({{"index", ZuvValue(static_cast<long long>(i + 1))},
                                     {"prefix_code", m.prefixCode ? ZuvValue(*m.prefixCode) : ZuvValue()}}));
    }
    // Has to run after sourceRow, whose base, tax and rate it replaces, and before the
    // calculation, which compares with the changed amounts.
    if (p.noInputVat)
        takeInInputVat(row, a);
    // A line with an error is not calculated, since it may lack an article or have a quantity of
    // zero.
    if (errors.isEmpty())
        calculateGoodsRow(p, engine, line, m, a, row, errors);
    attachErrors(row, errors);
    // Row errors are repeated as one finding with the line number, for example "Stavka 3: ...",
    // and so block the posting of the whole document.
    if (!errors.isEmpty())
        p.findings << QStringLiteral("Stavka ") + index + QStringLiteral(": ") + errors.join(u' ');
    return row;
}

// Takes the finished lists. `findings` must be complete by now, because the two readiness flags
// are derived from it here and not updated later.
ZuvRecord proposalBody(const StockProposal& p, ZuvList rows, ZuvList newGoods, ZuvList advanceRows)
{
    ZuvList findingValues;
    for (const QString& finding : p.findings)
        findingValues.emplace_back(finding);
    const bool readonly = apGet(p.input, u"readonly").isLogical() && apGet(p.input, u"readonly").logical();
    ZuvRecord body = zuvNewRecord();
    body->set(QStringLiteral("ok"), true);
    body->set(QStringLiteral("destination"), QStringLiteral("R"));
    body->set(QStringLiteral("undefined_only"), settingOn(p.settings, u"undefined_only"));
    body->set(QStringLiteral("document"), Engine::document(p.document));
    body->set(QStringLiteral("rows"), apList(std::move(rows)));
    body->set(QStringLiteral("new_goods"), apList(std::move(newGoods)));
    body->set(QStringLiteral("findings"), apList(std::move(findingValues)));
    body->set(QStringLiteral("ready_for_review"), p.findings.isEmpty());
    // A read-only input can still be ready for review, but it cannot be posted.
    body->set(QStringLiteral("can_post"), p.findings.isEmpty() && !readonly);
    body->set(QStringLiteral("vnal"), apGet(p.rule, u"vnal"));
    body->set(QStringLiteral("warehouse"), p.warehouse);
    body->set(QStringLiteral("document_kind"), p.kind);
    body->set(QStringLiteral("sign"), Engine::canonical(p.sign));
    body->set(QStringLiteral("definition"), ZuvValue(apMap({{"FAX", p.fax}, {"TEL", p.tel}})));
    body->set(QStringLiteral("partner_code"), p.partnerCode);
    // Only sent documents carry these two keys. For other sources they are left out altogether and
    // not set to nil.
    if (p.source == u"OUT") {
        body->set(QStringLiteral("requested_number"), apGet(p.document, u"requested_number"));
        body->set(QStringLiteral("numbering_revision"), apGet(p.document, u"numbering_revision"));
    }
    body->set(QStringLiteral("advance_rows"), apList(std::move(advanceRows)));
    body->set(QStringLiteral("advance_gross"), Engine::canonical(p.advances.gross));
    body->set(QStringLiteral("advance_tax"), Engine::canonical(p.advances.tax));
    return body;
}

} // namespace

// Runs the steps for one document. Apart from the exceptions that stop it, it returns a body even
// when lines failed, with the reasons among the findings.
ZuvRecord AutoPostingLocalStock::prepare(const ZuvRecord& input, const ZuvRecord& document, const ZuvRecord& rule,
                                         const ZuvRecord& tables, const ZuvRecord& choices)
{
    try {
        StockProposal p(input, document, rule, tables);
        checkSourceDocument(p);
        // Needs the source and settings that checkSourceDocument has just stored. The second
        // partner number may be ignored only for sent documents.
        p.partnerCode = partner(document, tables, p.source == u"OUT" && settingOn(p.settings, u"ignore_jbkjs"));
        readDocumentDates(p);
        RobKontiranjeEngine engine(PostingData::Tables(tables->fields()), false);
        // Without an R in the operator's access text the proposal is still calculated and shown,
        // but the finding keeps it from being posted.
        if (!Engine::s(apGet(input, u"apl")).contains(u'R'))
            p.findings << QStringLiteral("Operater nema pristup Robnom.");
        // Must precede goodsDocument, which copies the warehouse and kind stored here into the
        // header, and the lines, which read the definition's options.
        readDefinition(p);
        engine.doc = goodsDocument(p);
        checkChoices(choices, p.lines.size());
        p.noInputVat = apGet(rule, u"no_input_vat").isLogical() && apGet(rule, u"no_input_vat").logical();
        // Built once, before the loop, so that all lines share the same indexes.
        const Catalogue catalogue(tables);

        ZuvList rows;
        ZuvList newGoods;
        for (qsizetype i = 0; i < qsizetype(p.lines.size()); ++i)
            rows.emplace_back(proposalRow(p, engine, catalogue, choices, i, newGoods));

        // Needs all rows, since one recapitulation row covers every line of its category and rate.
        checkTaxRecapitulation(document, rows, p.sign, p.tol, p.findings);
        ZuvList advanceRows;
        // A failure in the advance rows is reported as a finding, and the list stays empty. The
        // goods rows already calculated are not lost.
        try {
            advanceRows = Engine::stockAdvanceRows(document);
        } catch (const AutoPostingError& e) {
            p.findings << e.message();
        }
        return proposalBody(p, std::move(rows), std::move(newGoods), std::move(advanceRows));
    } catch (const ZuvNumberError& e) {
        throw AutoPostingError(e.message());
    }
}

} // namespace zuv
