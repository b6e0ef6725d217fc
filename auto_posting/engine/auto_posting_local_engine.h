#pragma once

// AutoPostingLocalEngine: the pure side of automatic posting. It reads a source document (a UBL
// invoice or credit note, or a received fiscal receipt) into the one normalised map every proposal
// reads, checks the document's own totals and evaluates a posting schema into debit/credit rows.
//
//   ZuvRecord input = apMap({{"xml_base64", base64}, {"source", "SEF"}});
//   ZuvRecord doc = AutoPostingLocalEngine::parse(input);            // AutoPostingError on a defect
//   ZuvRecord body = AutoPostingLocalEngine::financial(input, doc, rule, tables);
//   bool ok = body->find(u"can_post")->logical();
//
// Every operation takes maps and returns new ones, touches no storage and no network, and keeps no
// state: any number may run at once on separate workers. Maps are ordered (ZuvRecord): the order of
// their keys reaches the proposal's fingerprint. Amounts are exact decimals (ZuvNumber) throughout.

#include "auto_posting/engine/auto_posting_financial_proposal.h"
#include "auto_posting/engine/auto_posting_fiscal_receipt.h"
#include "legacy/interpreter/zuv_value.h"
#include "platform/app_error.h"

#include <pugixml.hpp>

#include <QStringList>

#include <initializer_list>
#include <string_view>

namespace zuv {

// A defect of a source document, a schema or a request, with the Serbian text the caller shows
// unchanged.
class AutoPostingError : public AppError
{
public:
    using AppError::AppError;
};

// ---- ordered maps and lists of the engine
ZuvRecord apMap(std::initializer_list<std::pair<const char*, ZuvValue>> fields = {});
// The value of the key, or nil when the map (or the key) is absent.
const ZuvValue& apGet(const ZuvRecord& map, QStringView key);
const ZuvValue& apGet(const ZuvValue& map, QStringView key);
// The first of the keys that the map holds (upper-case code-list keys before lower-case ones).
const ZuvValue& apField(const ZuvRecord& row, QStringView upper, QStringView lower);
ZuvValue apList(ZuvList items = {});
// The items of a list value; empty for any other value.
const ZuvList& apItems(const ZuvValue& value);
// A copy of the outer map (nested values shared).
ZuvRecord apCopy(const ZuvRecord& map);
// A deep copy: what a worker gets and gives back, so nothing is shared with the caller.
ZuvValue apDeepCopy(const ZuvValue& value);

class AutoPostingLocalEngine
{
public:
    AutoPostingLocalEngine() = delete;

    // ---- value conversions
    static QString s(const ZuvValue& value);
    // 0 for nil; numbers as they are; numeric text parsed; anything else fails with the decimal
    // type's message.
    static ZuvNumber n(const ZuvValue& value);
    static ZuvNumber money(const ZuvValue& value);
    static ZuvNumber sum(const ZuvList& values);
    static ZuvList maps(const ZuvValue& value);
    // Fixed point at its own places, trailing zeros and point dropped ("1200.5", "100", "0").
    static QString canonical(const ZuvNumber& value);
    static const ZuvNumber& zero();
    static const ZuvNumber& hundred();

    // ---- the source document
    // Reads `xml_base64` (with `source`, and on the fiscal path `fiscal_row` and `tolerance`).
    static ZuvRecord parse(const ZuvRecord& input);
    // The receipt reader (AutoPostingFiscalReceipt); `parse` calls it for source "FISK" after the
    // guard and the XML parse.
    static ZuvRecord fiscal(const pugi::xml_node& root, const ZuvRecord& input, const QString& hash)
    {
        return AutoPostingFiscalReceipt::read(root, input, hash);
    }
    // The guard every reader of outside XML goes through: the size limit on the decoded bytes
    // before any decoding of text, the byte-order mark, and no document type or entity declaration.
    static QString guardedXmlText(const QByteArray& bytes);
    // The base64 text decoded, refused over 12 MiB before any decoding.
    static QByteArray decodedXmlBytes(const QString& base64);
    static void parseXml(pugi::xml_document& xml, const QString& text);
    static constexpr qsizetype kMaxXmlBytes = 12582912;

    // ---- XML lookups by local name
    static pugi::xml_node at(const pugi::xml_node& element, std::string_view path);
    static std::vector<pugi::xml_node> children(const pugi::xml_node& element, std::string_view name);
    static QString text(const pugi::xml_node& element, std::string_view path, const QString& fallback = {});
    static ZuvNumber number(const pugi::xml_node& element, std::string_view path);
    static ZuvNumber number(const pugi::xml_node& element, std::string_view path, const ZuvNumber& fallback);
    static ZuvList taxes(const pugi::xml_node& element, const QString& currency);
    static QString localName(const pugi::xml_node& element);
    static QString namespaceOf(const pugi::xml_node& element);

    // The part of the document every proposal body carries, values as text.
    static ZuvRecord document(const ZuvRecord& document);

    // ---- document controls and goods advance rows
    static QStringList controls(const ZuvRecord& document, const ZuvNumber& tolerance);
    static ZuvList stockAdvanceRows(const ZuvRecord& document);
    // The input's tolerance, 0.05 when absent.
    static ZuvNumber tolerance(const ZuvRecord& input);

    // ---- financial proposal, the sides of a document type (AutoPostingFinancialProposal's)
    static ZuvRecord financial(const ZuvRecord& input, const ZuvRecord& document, const ZuvRecord& rule,
                               const ZuvRecord& tables)
    {
        return AutoPostingFinancialProposal::financial(input, document, rule, tables);
    }
    static ZuvList summarizeFinancialRows(const ZuvList& rows)
    {
        return AutoPostingFinancialProposal::summarizeFinancialRows(rows);
    }
    static ZuvRecord advanceRowLink(const ZuvRecord& entry, const ZuvRecord& sourceRow, const QString& documentNumber,
                                    const QStringList& closingPrefixes)
    {
        return AutoPostingFinancialProposal::advanceRowLink(entry, sourceRow, documentNumber, closingPrefixes);
    }
    static QStringList advanceClosingPrefixes(const ZuvList& entries)
    {
        return AutoPostingFinancialProposal::advanceClosingPrefixes(entries);
    }
    static bool usesAdvance(const ZuvValue& value) { return AutoPostingFinancialProposal::usesAdvance(value); }
    static ZuvNumber partnerBalance(const QString& source, const ZuvList& rows)
    {
        return AutoPostingFinancialProposal::partnerBalance(source, rows);
    }
    static QString sidesProblem(const QString& source, const QString& code, const ZuvList& rows)
    {
        return AutoPostingFinancialProposal::sidesProblem(source, code, rows);
    }
    static QString rewriteExpression(const QString& text) { return AutoPostingFinancialProposal::rewriteExpression(text); }
    // Expressions each get at most this many evaluation steps.
    static constexpr std::int64_t kExpressionBudget = 20000;
};

// The legacy runtime a schema expression or a numbering command runs in: only pure text, number
// and date functions, no program files (refused with `refusal`, followed by the program's name
// when `namesProgram`), and a step budget.
class ZuvRuntime;
void apRestrictRuntime(ZuvRuntime& rt, const QString& refusal, bool namesProgram = false);

} // namespace zuv
