/*
 * Checks a prepared document against the local code lists before posting: one schema must fit, and
 * its partner and, for destination F, its accounts are looked up in S_PP and S_KP.
 * inspectPostingPrerequisites drives this and returns a report record. A missing partner or
 * account goes into the report as a proposed new row, while a missing or ambiguous schema, or
 * absent code lists, throws. Codes are compared through postingCharEquals, and columns are read
 * under upper or lower case names, so one set of rules serves both row styles. Callers ask
 * postingOrderProblem separately, since the report does not cover the order kind.
 */
#include "auto_posting/engine/auto_posting_prerequisites.h"

#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_numbering.h"

#include <QRegularExpression>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

// A row that is not a record reads as an empty string, so callers need no check of their own
// before comparing.
QString upperOrLower(const ZuvValue& row, const char* upper)
{
    const QString name = QString::fromLatin1(upper);
    return row.isRecord() ? Engine::s(apField(row.record(), name, name.toLower())) : QString();
}

// The partner key split at its first colon: the PIB and the JBKJS (empty without a colon).
std::pair<QString, QString> splitKey(const ZuvValue& value)
{
    const QString key = postingPartnerKey(value);
    const qsizetype colon = key.indexOf(u':');
    return colon < 0 ? std::pair{key, QString()} : std::pair{key.left(colon), key.mid(colon + 1)};
}

// The first of these fields that the row holds decides, even when its value is blank, so JBKJS is
// consulted only in a row without an ID field.
QString identityOf(const ZuvValue& row)
{
    for (const char* name : {"ID", "id", "JBKJS", "jbkjs"}) {
        const QString field = QString::fromLatin1(name);
        if (row.isRecord() && std::as_const(*row.record()).find(field))
            return Engine::s(apGet(row, field));
    }
    return {};
}

// Blanks around the number are dropped, so " 204" gives "204", while "20A1" gives no value at all.
// A missing value never equals a text, which keeps non-numeric chart rows out of the prefix
// search.
std::optional<QString> digitsOf(const QString& text)
{
    static const QRegularExpression kDigits(QStringLiteral("^\\s*([0-9]+)\\s*$"));
    const QRegularExpressionMatch m = kDigits.match(text);
    return m.hasMatch() ? std::optional<QString>(m.captured(1)) : std::nullopt;
}

} // namespace

bool postingCharEquals(const ZuvValue& a, const ZuvValue& b)
{
    const QString left = Engine::s(a);
    const QString right = Engine::s(b);
    // Each side is padded to the length of the other, because leftJustified leaves a longer text
    // as it is. "204" padded to four places equals "204 ", while " 204" stays different from
    // "204".
    return left == right || left.leftJustified(right.size(), u' ') == right || right.leftJustified(left.size(), u' ') == left;
}

ZuvList matchingPostingPartners(const ZuvList& partners, const ZuvValue& value, bool ignoreJbkjs)
{
    const auto [pib, jbkjs] = splitKey(value);
    ZuvList matches;
    for (const ZuvValue& row : partners) {
        // A row may store its PIB with or without the RS prefix, so both forms are tried: a key
        // with 123456789 finds the row RS123456789.
        const ZuvValue rowPib(upperOrLower(row, "PIB"));
        if (!postingCharEquals(rowPib, ZuvValue(pib)) && !postingCharEquals(rowPib, ZuvValue(QStringLiteral("RS") + pib)))
            continue;
        // A key without a JBKJS matches on the PIB alone and can therefore return several rows,
        // one for each unit under that PIB.
        if (!ignoreJbkjs && !jbkjs.isEmpty() && !postingCharEquals(ZuvValue(identityOf(row)), ZuvValue(jbkjs)))
            continue;
        matches.push_back(row);
    }
    return matches;
}

ZuvList postingPartnerCompletionCandidates(const ZuvList& partners, const ZuvValue& value)
{
    const auto [pib, jbkjs] = splitKey(value);
    // Without a JBKJS there is nothing to write, and once a full match exists no other row may be
    // offered for completion.
    if (jbkjs.isEmpty() || !matchingPostingPartners(partners, value).empty())
        return {};
    ZuvList candidates;
    for (const ZuvValue& row : matchingPostingPartners(partners, ZuvValue(pib))) {
        // Both columns must be blank. A row that already carries another JBKJS belongs to a
        // different unit and must not be overwritten.
        if (upperOrLower(row, "ID").trimmed().isEmpty() && upperOrLower(row, "JBKJS").trimmed().isEmpty())
            candidates.push_back(row);
    }
    return candidates;
}

// Proposes a chart row for an unknown account, taking its name and parent from the account with
// the longest matching prefix of three, two or one digits. For 20410 with 204 and 20 in the chart,
// 204 is tried first and wins. A code that is not all digits gets a blank name and parent.
ZuvRecord missingPostingAccount(const QString& code, const ZuvList& accounts)
{
    QString naziv;
    QString parent;
    if (const std::optional<QString> digits = digitsOf(code)) {
        for (const int length : {3, 2, 1}) {
            // A parent must be shorter than the code itself, so 204 starts its search at 20, and a
            // one-digit code has no parent.
            if (length >= digits->size())
                continue;
            std::vector<ZuvValue> candidates;
            for (const ZuvValue& row : accounts) {
                if (digitsOf(upperOrLower(row, "SIFRA")) == digits->left(length))
                    candidates.push_back(row);
            }
            if (candidates.empty())
                continue;
            if (candidates.size() == 1) {
                naziv = upperOrLower(candidates.front(), "NAZIV");
                parent = upperOrLower(candidates.front(), "SIFRA");
            }
            // The search ends at the first length that has any hit. If two rows share that prefix,
            // the parent stays blank rather than falling back to a shorter, less exact one.
            break;
        }
    }
    return apMap({{"sifra", code}, {"naziv", naziv}, {"parent", parent}, {"fax", "1"}, {"amg", ""}, {"rvg", ""}});
}

std::optional<QString> postingOrderProblem(const QString& destination, const QString& vnal, const QStringList& codes,
                                           const QString& firmId, const QString& year)
{
    const QString kind = destination == u"F" ? QStringLiteral("Finansijska") : QStringLiteral("Robna");
    if (vnal.trimmed().isEmpty())
        return kind + QStringLiteral(" vrsta naloga nije izabrana.");
    // An exact hit settles the matter before the padded comparison, so "20" is usable even when
    // the list also holds "20 ".
    if (codes.contains(vnal))
        return std::nullopt;
    // With no exact hit, exactly one code may match apart from trailing blanks; several are
    // reported as ambiguous and none as missing.
    const auto same = std::count_if(codes.begin(), codes.end(),
                                    [&](const QString& code) { return postingCharEquals(ZuvValue(code), ZuvValue(vnal)); });
    if (same == 1)
        return std::nullopt;
    QString place;
    if (!firmId.isEmpty())
        place = QStringLiteral(" (firma ") + firmId + (year.isEmpty() ? QString() : QStringLiteral(", godina ") + year) + u')';
    if (same > 1)
        return kind + QStringLiteral(" vrsta naloga ") + vnal + QStringLiteral(" nije jednoznačna u šifarniku") + place + u'.';
    return kind + QStringLiteral(" vrsta naloga ") + vnal + QStringLiteral(" ne postoji u šifarniku izabrane firme i godine")
        + place + u'.';
}

ZuvRecord inspectPostingPrerequisites(const ZuvRecord& workingCopy)
{
    const ZuvValue& parsedValue = apGet(workingCopy, u"_parsed");
    // A document already parsed into _parsed is reused; otherwise the working copy is parsed here.
    const ZuvRecord document =
        parsedValue.isRecord() && parsedValue.record() ? apCopy(parsedValue.record()) : Engine::parse(workingCopy);
    const QString partner = Engine::s(apGet(document, u"partner"));
    const QString key = postingPartnerKey(apGet(document, u"partner"));
    const QString code = Engine::s(apGet(document, u"code"));
    ZuvList schemas;
    for (const ZuvValue& rule : Engine::maps(apGet(workingCopy, u"rules"))) {
        if (postingPartnerKey(apGet(rule, u"partner")) == key && Engine::s(apGet(rule, u"document_type")) == code)
            schemas.push_back(rule);
    }
    // The flag passed to the exception tells callers the two failures apart: true means no schema
    // fits, false means several do.
    if (schemas.empty())
        throw AutoPostingSchemaSelectionError(QStringLiteral("Nema šeme knjiženja za ") + partner + QStringLiteral(" / ") + code + u'.', true);
    if (schemas.size() > 1)
        throw AutoPostingSchemaSelectionError(QStringLiteral("Više šema knjiženja za ") + partner + QStringLiteral(" / ") + code + u'.', false);
    const ZuvValue& schema = schemas.front();
    const ZuvValue& tablesValue = apGet(workingCopy, u"tables");
    if (!tablesValue.isRecord())
        throw AutoPostingError(QStringLiteral("Nedostaju lokalni šifarnici za knjiženje."));
    const ZuvList accounts = Engine::maps(apGet(tablesValue, u"S_KP"));
    const ZuvList partners = Engine::maps(apGet(tablesValue, u"S_PP"));
    const ZuvValue& settings = apGet(workingCopy, u"stock_settings");
    const bool out = Engine::s(apGet(workingCopy, u"source")) == u"OUT";
    const ZuvValue& ignore = apGet(settings, u"ignore_jbkjs");
    // ignore_jbkjs counts only for sent documents and only as a logical true; any other value
    // keeps the JBKJS comparison on.
    const ZuvList matches = matchingPostingPartners(partners, ZuvValue(key), out && ignore.isLogical() && ignore.logical());
    const QString destination = Engine::s(apGet(schema, u"destination"));

    ZuvList missingAccounts;
    if (destination == u"F") {
        QStringList seen;
        for (const ZuvValue& entry : Engine::maps(apGet(schema, u"entries"))) {
            const ZuvValue& account = apGet(entry, u"account");
            // Entries whose account is not text are skipped, and an account booked by several
            // entries is reported once.
            if (!account.isText() || seen.contains(account.text()))
                continue;
            seen << account.text();
            const bool known = std::any_of(accounts.begin(), accounts.end(), [&](const ZuvValue& row) {
                return postingCharEquals(ZuvValue(upperOrLower(row, "SIFRA")), account);
            });
            if (!known)
                missingAccounts.emplace_back(missingPostingAccount(account.text(), accounts));
        }
    }
    ZuvList missingPartners;
    if (matches.empty()) {
        const auto [pib, jbkjs] = splitKey(ZuvValue(key));
        QString name = Engine::s(apGet(document, u"partner_name"));
        if (name.isEmpty())
            name = upperOrLower(apGet(workingCopy, u"fiscal_row"), "NAZIV");
        bool vatPayer = false;
        // One non-zero tax amount is enough to propose the partner as a VAT payer.
        for (const ZuvValue& tax : apItems(apGet(document, u"taxes")))
            vatPayer = vatPayer || !Engine::n(apGet(tax, u"tax")).isZero();
        missingPartners.emplace_back(
            apMap({{"pib", pib}, {"id", jbkjs}, {"naziv", name}, {"pdv", vatPayer ? "D" : "N"}}));
    }
    const ZuvValue& ask = apGet(settings, u"ask_add_partner");
    // Asking is the default. Only a sent document with an explicit logical false turns it off.
    const bool askAdd = !(out && ask.isLogical() && !ask.logical());
    ZuvRecord report = zuvNewRecord();
    report->set(QStringLiteral("destination"), destination);
    report->set(QStringLiteral("accounts"), apList(std::move(missingAccounts)));
    report->set(QStringLiteral("partners"), apList(std::move(missingPartners)));
    report->set(QStringLiteral("partner_matches"), apList(matches));
    report->set(QStringLiteral("partner_identity"), key);
    report->set(QStringLiteral("ask_add_partner"), askAdd);
    report->set(QStringLiteral("partner_error"),
                matches.size() >= 2 ? QStringLiteral("Više partnera ima PIB/JBKJS ") + key + QStringLiteral(". Razrešite poklapanje u S_PP.")
                                    : QString());
    report->set(QStringLiteral("partner"), key);
    return report;
}

} // namespace zuv
