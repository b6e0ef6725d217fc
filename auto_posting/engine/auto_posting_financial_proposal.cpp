// The financial proposal: a posting schema's entries evaluated on the legacy interpreter, one fresh
// and restricted runtime for every pair of entry and document row, into merged debit/credit rows
// and the findings that keep the proposal from being posted.

#include "auto_posting/engine/auto_posting_financial_proposal.h"

#include "auto_posting/engine/auto_posting_local_engine.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QRegularExpression>
#include <QSet>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

// Pure text, number, date and array functions: nothing that reads files, tables, SQL, processes or
// the network, and nothing that runs a program.
const QSet<QString>& allowedFunctions()
{
    // Built on the first call and kept for the life of the process. ROUND is not in this list, so
    // apRestrictRuntime removes any library version of it, and registerSchemaFunctions adds the
    // one schemas may use.
    static const QSet<QString> kAllowed = [] {
        QSet<QString> names;
        for (const char* name :
             {"LEN",   "SPACE",  "ALLTRIM", "LTRIM",  "RTRIM",     "TRIM",   "UPPER",  "LOWER",   "EMPTY",   "VALTYPE",
              "STR",   "MIN",    "MAX",     "AADD",   "ASCAN",     "VAL",    "INT",    "ABS",     "LEFT",    "RIGHT",
              "SUBSTR", "AT",    "RAT",     "STRTRAN", "PADL",     "PADR",   "PADC",   "INT_MP",  "CTOD",    "D2C",
              "DTOC",  "DATE",   "YEAR",    "MONTH",  "DAY",       "DOY",    "LASTDAYOM", "EOM",  "EOY",     "EMPTYD",
              "EMPTY2", "STRZERO", "STR_Z", "STR_K",  "STR_0",     "REPLICATE", "CHR", "ASC",     "ARRAY",   "ASIZE"})
            names.insert(QString::fromLatin1(name));
        return names;
    }();
    return kAllowed;
}

// The allowed functions of the standard library, taken once from a runtime that registered them.
// Their handlers hold no runtime of their own, so each sandbox gets copies.
const std::vector<std::pair<QString, ZuvFunction>>& libraryFunctions()
{
    static const std::vector<std::pair<QString, ZuvFunction>> kFunctions = [] {
        ZuvRuntime library;
        ZuvHelpers(library).registerAll();
        std::vector<std::pair<QString, ZuvFunction>> functions;
        // Names come from the runtime and are only filtered by the list, so a listed name that the
        // library does not register is skipped here without an error. INT_MP gets its schema
        // version later, from registerSchemaFunctions.
        for (const QString& name : library.functionNames()) {
            if (allowedFunctions().contains(name))
                functions.emplace_back(name, library.function(name));
        }
        return functions;
    }();
    return kFunctions;
}

// Strips leading spaces only. Account checks run on this form, so " 4350" still counts as an
// account of class 4 while the row keeps the account text as the schema wrote it.
QString trimmedLeft(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// Strips trailing spaces only, for comparing codes. A code padded to a fixed width, "4350  ",
// equals "4350", while a leading space still makes two codes different.
QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Amount texts of rows: an empty or missing one counts as 0.
ZuvNumber amountOf(const ZuvValue& value)
{
    if (value.isText() && value.text().isEmpty())
        return Engine::zero();
    return Engine::n(value);
}

// Only nil, text and number are taken as an account. Anything else throws, and evaluateEntries
// does not catch it, so a schema with such an account gives no proposal at all rather than a
// proposal with a finding.
QString accountOf(const ZuvValue& value)
{
    if (!value.isNil() && !value.isText() && !value.isNumber())
        throw AutoPostingError(QStringLiteral("Neispravan konto u šemi: ") + zuvDisplayText(value));
    return Engine::s(value);
}

// True when some record of a table carries the code under either spelling of the field name.
// Entries that are not records are passed over, and an empty table gives false.
bool hasCode(const ZuvValue& rows, QStringView upper, QStringView lower, const QString& code)
{
    const QString wanted = trimmedRight(code);
    for (const ZuvValue& row : apItems(rows)) {
        if (row.isRecord() && trimmedRight(Engine::s(apField(row.record(), upper, lower))) == wanted)
            return true;
    }
    return false;
}

// The first record of the chart with this account, or a null record when there is none. Callers
// test the result as a boolean: missingAccounts takes null as "not in the chart".
ZuvRecord accountRow(const ZuvValue& chart, const QString& account)
{
    const QString wanted = trimmedRight(account);
    for (const ZuvValue& row : apItems(chart)) {
        if (row.isRecord() && trimmedRight(Engine::s(apField(row.record(), u"SIFRA", u"sifra"))) == wanted)
            return row.record();
    }
    return {};
}

[[noreturn]] void badArguments(const char* name)
{
    throw ZuvError(QStringLiteral("Neispravni argumenti %1.").arg(QLatin1String(name)));
}

// Shared body of MIN and MAX: `op` says when the best so far is kept. MAX(2, 7, 5) starts with 2,
// takes 7 because 2 > 7 is false, and keeps 7 because 7 > 5 is true. The comparison is the
// interpreter's own, so arguments compare as they would inside an expression.
ZuvValue extreme(const ZuvArgs& args, const char* op, const char* name)
{
    if (args.empty())
        badArguments(name);
    ZuvValue best = args.at(0);
    for (size_t i = 1; i < args.size(); ++i) {
        // Of equal values the later one wins.
        if (!ZuvRuntime::truth(ZuvRuntime::binary(QString::fromLatin1(op), best, args.at(i))))
            best = args.at(i);
    }
    return best;
}

// The arithmetic that schemas rely on, in this engine's decimal numbers. Must run after
// apRestrictRuntime, which would otherwise put the library's functions of the same names back over
// these and remove ROUND.
void registerSchemaFunctions(ZuvRuntime& rt)
{
    rt.registerFunction(QStringLiteral("INT_MP"), [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() != 1)
            badArguments("INT_MP");
        return ZuvValue(Engine::n(a.at(0)).round(2));
    });
    rt.registerFunction(QStringLiteral("ABS"), [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() != 1)
            badArguments("ABS");
        return ZuvValue(Engine::n(a.at(0)).abs());
    });
    rt.registerFunction(QStringLiteral("ROUND"), [](ZuvRuntime&, const ZuvArgs& a) {
        // Stricter than INT_MP and ABS: both arguments must already be numbers, while those two
        // convert theirs through Engine::n.
        if (a.size() != 2 || !a.at(0).isNumber() || !a.at(1).isNumber())
            badArguments("ROUND");
        const ZuvNumber& places = a.at(1).number();
        // Places must be whole and between -6 and 6. A negative count rounds to the left of the
        // decimal point, so -2 rounds to hundreds. The check also keeps the conversion to int
        // below within range.
        if (!places.isInteger() || places < ZuvNumber::fromInt(-6) || places > ZuvNumber::fromInt(6))
            badArguments("ROUND");
        return ZuvValue(a.at(0).number().round(int(places.toInt())));
    });
    rt.registerFunction(QStringLiteral("MIN"), [](ZuvRuntime&, const ZuvArgs& a) { return extreme(a, "<", "MIN"); });
    rt.registerFunction(QStringLiteral("MAX"), [](ZuvRuntime&, const ZuvArgs& a) { return extreme(a, ">", "MAX"); });
}

bool containsWord(const QString& text, const QRegularExpression& word)
{
    return word.match(text).hasMatch();
}

// The two variables that hold an advance's amounts, matched as whole words in any letter case. An
// amount that names either one makes its entry an advance entry and links the posted row to the
// advance.
const QRegularExpression& advanceWords()
{
    static const QRegularExpression kWords(QStringLiteral("\\b(nIznAv|nPorAv)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return kWords;
}

// An entry runs over the document's advances when its mode says so or when its amount uses an
// advance variable. The second test matters because outside advance rows entryVariables sets both
// of those variables to zero.
bool isAdvanceEntry(const ZuvRecord& entry)
{
    return Engine::s(apGet(entry, u"mode")) == QLatin1String("A")
           || AutoPostingFinancialProposal::usesAdvance(apGet(entry, u"amount"));
}

bool startsWithAny(const QString& account, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes) {
        if (account.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// The variables one expression sees for one document row. Advance rows fill only nIznAv and
// nPorAv, other rows only nIzn, nOsn and nPor; the other group stays zero, so an expression
// written for the wrong kind of row contributes nothing from it.
std::vector<std::pair<QString, ZuvValue>> entryVariables(const ZuvRecord& row, bool advance, bool noInputVat)
{
    // Tells a field that is absent from one that is present, so a discount base of 0 is used as 0
    // and only a missing one falls back to the plain base.
    auto has = [&](QStringView key) { return row && std::as_const(*row).find(key) != nullptr; };
    const ZuvNumber zero = Engine::zero();
    ZuvValue nIzn = zero;
    ZuvValue nOsn = zero;
    ZuvValue nPor = zero;
    ZuvValue nIznAv = zero;
    ZuvValue nPorAv = zero;
    if (advance) {
        const ZuvNumber base = Engine::n(apGet(row, u"base"));
        const ZuvNumber tax = Engine::n(apGet(row, u"tax"));
        // Without input VAT the tax is part of the cost. An advance with base 100 and tax 20 gives
        // nIznAv 120 and nPorAv 0; otherwise they are 100 and 20.
        nIznAv = noInputVat ? base + tax : base;
        nPorAv = noInputVat ? zero : tax;
    } else {
        const ZuvValue& base = apGet(row, u"base");
        nIzn = has(u"before_discount") ? apGet(row, u"before_discount") : base;
        nOsn = has(u"discount_base") ? apGet(row, u"discount_base") : base;
        nPor = has(u"tax") ? apGet(row, u"tax") : ZuvValue();
        if (noInputVat) {
            // The tax is read before nPor is zeroed and is added to both amounts. With base 100,
            // tax 20 and no separate discount fields, nIzn and nOsn become 120 and nPor 0, so the
            // total of the row is unchanged.
            const ZuvNumber tax = Engine::n(nPor);
            nIzn = Engine::n(nIzn) + tax;
            nOsn = Engine::n(nOsn) + tax;
            nPor = zero;
        }
    }
    QString rateText = Engine::s(apGet(row, u"rate_text"));
    // The row's own rate text wins whenever the field is present; the numeric rate stands in only
    // when the field is missing.
    if (!has(u"rate_text"))
        rateText = Engine::s(apGet(row, u"rate"));
    return {
        {QStringLiteral("NIZN"), nIzn},
        {QStringLiteral("NOSN"), nOsn},
        {QStringLiteral("NPOR"), nPor},
        {QStringLiteral("NRAB"), has(u"discount") ? apGet(row, u"discount") : ZuvValue(zero)},
        {QStringLiteral("NKOL"), has(u"quantity") ? apGet(row, u"quantity") : ZuvValue(zero)},
        {QStringLiteral("NIZNAV"), nIznAv},
        {QStringLiteral("NPORAV"), nPorAv},
        {QStringLiteral("NANUL"), zero},
        {QStringLiteral("COPIS"), Engine::s(apGet(row, u"description"))},
        {QStringLiteral("CKAT"), Engine::s(apGet(row, u"category"))},
        {QStringLiteral("CST"), rateText},
        {QStringLiteral("CID_KUP"), QString()},
    };
}

// Turns an expression's result into an amount: nil counts as zero and text is trimmed and parsed.
// A text that is no number fails in the parser, inside the try of evaluateEntry, and so ends as a
// finding of that entry.
ZuvNumber decimalOf(const ZuvValue& value)
{
    if (value.isNil())
        return Engine::zero();
    if (value.isNumber())
        return value.number();
    if (value.isText())
        return ZuvNumber::parse(value.text().trimmed());
    return zuvNumberFrom(value);
}

// The message to show for a caught failure. The program's own error types are asked for their
// QString message first; what() is the last resort for other exceptions.
QString failureText(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const ZuvError*>(&e))
        return error->message();
    if (const auto* error = dynamic_cast<const ZuvNumberError*>(&e))
        return error->message();
    if (const auto* error = dynamic_cast<const AppError*>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

// The rows on the other sides, their members too.
void turnSides(const ZuvList& rows)
{
    for (const ZuvValue& row : rows) {
        if (!row.isRecord())
            continue;
        const ZuvRecord& record = row.record();
        // Held by value because the next line overwrites the field it was read from; without the
        // copy both sides could end up with the credit amount.
        const ZuvValue debit = apGet(record, u"debit");
        record->set(QStringLiteral("debit"), apGet(record, u"credit"));
        record->set(QStringLiteral("credit"), debit);
        // The member rows turn together with their merged row, so the sums of source_rows still
        // agree with its debit and credit.
        turnSides(apItems(apGet(record, u"source_rows")));
    }
}

bool sentSource(const QString& source)
{
    return source == QLatin1String("OUT");
}

} // namespace

// Debit minus credit over the partner accounts: class 2 for a sent document, class 4 for the
// others. A positive result means the partner owes. Accounts 27 and 47 fall inside those classes
// but are left out, as they are not partner accounts here.
ZuvNumber AutoPostingFinancialProposal::partnerBalance(const QString& source, const ZuvList& rows)
{
    const QChar partnerClass = sentSource(source) ? u'2' : u'4';
    ZuvNumber balance = Engine::zero();
    for (const ZuvValue& row : rows) {
        const QString account = trimmedLeft(Engine::s(apGet(row, u"account")));
        if (!account.startsWith(partnerClass) || account.startsWith(QLatin1String("27")) || account.startsWith(QLatin1String("47")))
            continue;
        balance = balance + amountOf(apGet(row, u"debit")) - amountOf(apGet(row, u"credit"));
    }
    return balance;
}

// Empty when the sides fit the document type, otherwise the finding to show. Types outside the
// table below are not judged, nor is a proposal whose partner balance is zero, since it has no
// side to compare.
QString AutoPostingFinancialProposal::sidesProblem(const QString& source, const QString& code, const ZuvList& rows)
{
    static const std::pair<QLatin1String, QString> kTypes[] = {
        {QLatin1String("380"), QStringLiteral("Račun")},
        {QLatin1String("381"), QStringLiteral("Knjižno odobrenje")},
        {QLatin1String("383"), QStringLiteral("Knjižno zaduženje")},
        {QLatin1String("386"), QStringLiteral("Račun za avans")}};
    const auto type = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& t) { return t.first == code; });
    if (type == std::end(kTypes))
        return {};
    const bool sent = sentSource(source);
    // A sent invoice and a received credit note leave the partner in debit.
    const bool partnerInDebit = sent != (code == QLatin1String("381"));
    const ZuvNumber balance = partnerBalance(source, rows);
    // For a received 380 that credits 4350 with 120, the balance is -120 and the partner is
    // expected in credit, so both sides of the comparison are false and no problem is reported.
    // The same rows for a received 381 do give the message.
    if (balance.isZero() || (balance > Engine::zero()) == partnerInDebit)
        return {};
    return QStringLiteral("Strane predloga ne odgovaraju vrsti dokumenta ") + code + QStringLiteral(" (") + type->second
        + QStringLiteral("): ") + (sent ? QStringLiteral("kupac") : QStringLiteral("dobavljač")) + QStringLiteral(" se knjiži na ")
        + (partnerInDebit ? QStringLiteral("duguje.") : QStringLiteral("potražuje."));
}

// Closes a runtime down to the allowed functions, in this order: everything not on the list is
// removed, the library's listed functions are put in, and then the two ways to reach an outside
// program are replaced by refusals. `namesProgram` adds the program's name to the refusal text.
void apRestrictRuntime(ZuvRuntime& rt, const QString& refusal, bool namesProgram)
{
    const QSet<QString>& allowed = allowedFunctions();
    for (const QString& name : rt.functionNames()) {
        if (!allowed.contains(name))
            rt.unregisterFunction(name);
    }
    // Replaces whatever handlers the runtime already had under the allowed names, so each sandbox
    // runs the same library functions. A caller with versions of its own has to register them
    // after this call.
    for (const auto& [name, handler] : libraryFunctions())
        rt.registerFunction(name, handler);
    auto refuse = [refusal, namesProgram](const QString& program) {
        return namesProgram ? refusal + program : refusal;
    };
    // A program reached through a call is refused with the same text as one the reader is asked for.
    rt.registerFunction(QStringLiteral("RUNCMD"), [refuse](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        throw ZuvError(refuse(a.has(0) && a.at(0).isText() ? a.at(0).text() : QString()));
    });
    rt.programReader = [refuse](const QString& program) -> QString { throw ZuvError(refuse(program)); };
    // Bounds the work of one expression, so a schema's condition or amount that does not end stops
    // with an error instead of holding up the whole proposal.
    rt.configureExecutionLimits(AutoPostingLocalEngine::kExpressionBudget, AutoPostingLocalEngine::kExpressionBudget);
}

bool AutoPostingFinancialProposal::usesAdvance(const ZuvValue& value)
{
    return containsWord(Engine::s(value), advanceWords());
}

// The first digits of the partner accounts that an advance closing books on the invoice. An entry
// that uses an advance variable on a 27 account adds "4" for the supplier, and one on 47 adds "2"
// for the customer; a schema with both gives both, and one with neither an empty list.
QStringList AutoPostingFinancialProposal::advanceClosingPrefixes(const ZuvList& entries)
{
    bool supplier = false;
    bool customer = false;
    for (const ZuvValue& entry : entries) {
        if (!entry.isRecord() || !usesAdvance(apGet(entry, u"amount")))
            continue;
        const QString account = trimmedLeft(Engine::s(apGet(entry, u"account")));
        supplier = supplier || account.startsWith(QLatin1String("27"));
        customer = customer || account.startsWith(QLatin1String("47"));
    }
    QStringList prefixes;
    if (supplier)
        prefixes << QStringLiteral("4");
    if (customer)
        prefixes << QStringLiteral("2");
    return prefixes;
}

// Decides which document a row is posted under. With an advance id, that id becomes the posting
// document and the invoice number moves into the description in brackets; without one, the row
// stays on the invoice with its description unchanged.
ZuvRecord AutoPostingFinancialProposal::advanceRowLink(const ZuvRecord& entry, const ZuvRecord& sourceRow,
                                                 const QString& documentNumber, const QStringList& closingPrefixes)
{
    // The link depends on the amount's variables, not on the entry's mode: an entry of mode "A"
    // whose amount names neither nIznAv nor nPorAv gets no link.
    QString link = usesAdvance(apGet(entry, u"amount")) ? Engine::s(apGet(sourceRow, u"advance_id")) : QString();
    const QString account = trimmedLeft(Engine::s(apGet(entry, u"account")));
    // The 27 and 47 accounts keep their link even though "2" and "4" are also closing prefixes.
    // Without this test a schema that closes both kinds of advance would clear the link of 2700
    // through the customer prefix "2".
    if (!startsWithAny(account, {"27", "47"})) {
        for (const QString& prefix : closingPrefixes) {
            // The partner side of an advance closing is booked on the invoice itself.
            if (account.startsWith(prefix))
                link.clear();
        }
    }
    const QString description = Engine::s(apGet(entry, u"description"));
    ZuvRecord result = zuvNewRecord();
    result->set(QStringLiteral("advance_id"), link);
    result->set(QStringLiteral("posting_document"), link.isEmpty() ? documentNumber : link);
    result->set(QStringLiteral("description"),
                link.isEmpty() ? description
                               : u'[' + documentNumber + u']' + (description.isEmpty() ? QString() : u' ' + description));
    return result;
}

// Turns the words and, or, not, True and False into the interpreter's dotted forms in one pass
// from left to right. Quoted texts, longer names and other characters are copied unchanged: `a and
// b` becomes `a .AND. b`, while `brand` and `'a and b'` stay as they are.
QString AutoPostingFinancialProposal::rewriteExpression(const QString& text)
{
    static const std::pair<QLatin1String, QLatin1String> kWords[] = {
        {QLatin1String("and"), QLatin1String(".AND.")}, {QLatin1String("or"), QLatin1String(".OR.")},
        {QLatin1String("not"), QLatin1String(".NOT.")}, {QLatin1String("True"), QLatin1String(".T.")},
        {QLatin1String("False"), QLatin1String(".F.")}};
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'\'' || c == u'"') {
            // A quoted text is copied as it is; a backslash takes the next character literally.
            const qsizetype start = i++;
            while (i < text.size() && text.at(i) != c)
                i += text.at(i) == u'\\' ? 2 : 1;
            // The skip after a backslash can step past the end, and an unclosed quote runs up to
            // it. The clamp keeps the index within the text, and the rest is copied as it stands.
            i = std::min(i + 1, text.size());
            out += QStringView(text).mid(start, i - start);
            continue;
        }
        if (isWordChar(c) && (i == 0 || !isWordChar(text.at(i - 1)))) {
            qsizetype end = i;
            while (end < text.size() && isWordChar(text.at(end)))
                ++end;
            const QStringView word = QStringView(text).mid(i, end - i);
            // Already the legacy form (".and."): left alone.
            const bool dotted = i > 0 && text.at(i - 1) == u'.' && end < text.size() && text.at(end) == u'.';
            bool replaced = false;
            for (const auto& [from, to] : kWords) {
                // The match is exact in letter case, so only the spellings in the table are
                // replaced; AND or true pass through untouched.
                if (!dotted && word == from) {
                    out += to;
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                out += word;
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Merges rows with the same account, subanal, posting document and advance, in the order in which
// each group first appears. A group takes its other fields from its first row, sums the four
// amounts and keeps its rows in source_rows.
ZuvList AutoPostingFinancialProposal::summarizeFinancialRows(const ZuvList& rows)
{
    ZuvList merged;
    QHash<QString, qsizetype> index;
    for (const ZuvValue& row : rows) {
        if (!row.isRecord())
            continue;
        const QString advance = Engine::s(apGet(row, u"advance_id"));
        // The description separates groups only for rows linked to an advance. Two invoice rows on
        // 4350 with different descriptions become one row with the first description. The
        // separator character keeps neighbouring fields from running together into the same key.
        const QString key = QStringList{Engine::s(apGet(row, u"account")), Engine::s(apGet(row, u"subanal")),
                                        Engine::s(apGet(row, u"posting_document")), advance,
                                        advance.isEmpty() ? QString() : Engine::s(apGet(row, u"description"))}
                                .join(QChar(0x1F));
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            // The group starts as a copy with zero amounts, because its first row is then added
            // below like the others; starting from its own amounts would count it twice.
            ZuvRecord first = apCopy(row.record());
            for (const char* amount : {"debit", "credit", "source_base", "source_tax"})
                first->set(QString::fromLatin1(amount), QStringLiteral("0"));
            first->set(QStringLiteral("source_rows"), apList());
            // The index stores a position and not a reference, since `merged` may move its
            // elements as it grows.
            found = index.insert(key, merged.size());
            merged.emplace_back(std::move(first));
        }
        const ZuvRecord& target = merged[size_t(*found)].record();
        for (const char* amount : {"debit", "credit", "source_base", "source_tax"}) {
            const QString name = QString::fromLatin1(amount);
            // Amounts are kept as canonical texts, and amountOf reads an empty one as 0, so a row
            // without a source base adds nothing to the sum.
            target->set(name, Engine::canonical(amountOf(apGet(target, name)) + amountOf(apGet(row, name))));
        }
        ZuvRecord member = apCopy(row.record());
        // The guard is needed because erasing at the end position is not allowed. Dropping the
        // field keeps the members flat when rows that were merged before are merged again.
        if (member->find(u"source_rows"))
            member->editFields().erase(std::find_if(member->editFields().begin(), member->editFields().end(),
                                                [](const auto& f) { return f.first == u"source_rows"; }));
        apGet(target, u"source_rows").array()->items.emplace_back(std::move(member));
    }
    return merged;
}

namespace {

// One financial proposal as its steps build it: the request and its source document, and the
// findings that keep it from being posted.
struct FinancialProposal
{
    const ZuvRecord& input;
    const ZuvRecord& document;
    // Initialized in the order of declaration: the tolerance has to exist before the controls in
    // the next member use it. The two references mean that the proposal must not outlive the input
    // and document it was made from.
    ZuvNumber tol = Engine::tolerance(input);
    QStringList findings = Engine::controls(document, tol);
    bool noInputVat = false;
};

// Keeps only entries that are non-null records, so later steps can read each one without checking.
// Positions in findings and in rule_line count within this filtered list.
ZuvList schemaEntries(const ZuvRecord& rule)
{
    ZuvList entries;
    for (const ZuvValue& entry : apItems(apGet(rule, u"entries"))) {
        if (entry.isRecord() && entry.record())
            entries.push_back(entry);
    }
    return entries;
}

// The advances a document used up name their advance, match the prepaid amount and have entries
// of the schema to be posted by.
void checkUsedAdvances(FinancialProposal& p, const ZuvList& entries)
{
    const ZuvList& advances = apItems(apGet(p.document, u"advances"));
    const ZuvNumber prepaid = Engine::n(apGet(p.document, u"prepaid"));
    // An advance invoice (386) uses up no advances itself, and without a prepaid amount there is
    // nothing to match.
    if (Engine::s(apGet(p.document, u"code")) == QLatin1String("386") || prepaid.isZero())
        return;
    // A prepaid amount with no advance listed is incomplete from the start. Otherwise each advance
    // must carry an id.
    bool complete = !advances.empty();
    ZuvNumber advanceTotal = Engine::zero();
    for (const ZuvValue& row : advances) {
        complete = complete && !Engine::s(apGet(row, u"advance_id")).isEmpty();
        // Compared with the prepaid amount including tax: one advance with base 100 and tax 20
        // fits a prepaid 120, while a prepaid 150 is off by 30 and gives a finding when that
        // exceeds the tolerance.
        advanceTotal = advanceTotal + Engine::n(apGet(row, u"base")) + Engine::n(apGet(row, u"tax"));
    }
    if (!complete)
        p.findings << QStringLiteral("Nedostaju istorijski poreski podaci avansa.");
    else if ((advanceTotal - prepaid).abs() > p.tol)
        p.findings << QStringLiteral("Avansi nisu usaglašeni.");
    if (std::none_of(entries.begin(), entries.end(), [](const ZuvValue& e) { return isAdvanceEntry(e.record()); }))
        p.findings << QStringLiteral("Šema nema stavove avansa.");
}

// What one schema entry says, read once for all the document rows it runs over.
struct SchemaEntry
{
    const ZuvRecord& entry;
    int position = 0;
    QString account;
    QString description;
    QString amount;
    bool advance = false;
    QString category;
    QString rateFilter;
    QString side;
    QString rewrittenCondition;
    QString rewrittenAmount;
};

// The posted row of an entry's amount over a document row.
ZuvRecord entryRow(const SchemaEntry& e, const ZuvRecord& row, const ZuvNumber& value, const QString& documentNumber,
                   const QStringList& prefixes)
{
    // Missing amounts stay an empty text rather than "0", so a row shows whether the document gave
    // the value.
    auto optionalAmount = [&](QStringView key) {
        const ZuvValue& v = apGet(row, key);
        return v.isNil() ? QString() : Engine::canonical(Engine::n(v));
    };
    ZuvRecord made = zuvNewRecord();
    made->editFields().reserve(13);
    made->set(QStringLiteral("account"), e.account);
    // Only side "D" or "P" receives the amount. With another side text both amounts are "0", and
    // the row adds nothing to the balance.
    made->set(QStringLiteral("debit"), e.side == QLatin1String("D") ? Engine::canonical(value) : QStringLiteral("0"));
    made->set(QStringLiteral("credit"), e.side == QLatin1String("P") ? Engine::canonical(value) : QStringLiteral("0"));
    made->set(QStringLiteral("description"), e.description);
    made->set(QStringLiteral("rule_line"), e.position);
    made->set(QStringLiteral("expression"), e.amount);
    made->set(QStringLiteral("source_base"), optionalAmount(u"base"));
    made->set(QStringLiteral("source_tax"), optionalAmount(u"tax"));
    const ZuvRecord link = AutoPostingFinancialProposal::advanceRowLink(e.entry, row, documentNumber, prefixes);
    for (const auto& [key, linked] : link->fields())
        made->set(key, linked);
    made->set(QStringLiteral("category"), Engine::s(apGet(row, u"category")));
    made->set(QStringLiteral("rate"), optionalAmount(u"rate"));
    return made;
}

// One entry over the document rows of its kind, category and rate, each in a fresh restricted
// runtime; a row whose evaluation fails is a finding.
void evaluateEntry(FinancialProposal& p, const SchemaEntry& e, const QString& documentNumber, const QStringList& prefixes,
                   ZuvList& rows)
{
    static const QString refusal = QStringLiteral("Spoljni kod nije dozvoljen.");
    const QString mode = Engine::s(apGet(e.entry, u"mode"));
    const ZuvList& documentRows =
        apItems(apGet(p.document, e.advance ? u"advances" : (mode == QLatin1String("S") ? u"taxes" : u"lines")));
    for (const ZuvValue& rowValue : documentRows) {
        if (!rowValue.isRecord())
            continue;
        const ZuvRecord& row = rowValue.record();
        if (!e.category.isEmpty() && e.category != Engine::s(apGet(row, u"category")))
            continue;
        // Compared as numbers, so a filter of "20" is not tied to the way the document writes its
        // rate.
        if (!e.rateFilter.isEmpty() && ZuvNumber::parse(e.rateFilter) != Engine::n(apGet(row, u"rate")))
            continue;
        try {
            ZuvRuntime rt({}, entryVariables(row, e.advance, p.noInputVat));
            apRestrictRuntime(rt, refusal);
            registerSchemaFunctions(rt);
            if (!e.rewrittenCondition.isEmpty() && !ZuvRuntime::truth(rt.expression(e.rewrittenCondition)))
                continue;
            // Rounded for each document row, before merging: three rows of 10.004 post as 10.00
            // each and merge to 30.00, not 30.01. Because the zero test follows the rounding, a
            // value of 0.004 makes no row.
            const ZuvNumber value = decimalOf(rt.expression(e.rewrittenAmount)).round(2);
            if (value.isZero())
                continue;
            rows.emplace_back(entryRow(e, row, value, documentNumber, prefixes));
        } catch (const ZuvCancelled&) {
            // Cancelling ends the whole proposal. This handler has to stand before the general
            // one, so that a cancelled run is not reported as a fault of the entry.
            throw;
        } catch (const std::exception& ex) {
            // A failed row costs only itself: evaluation goes on with the next one, and the
            // finding keeps the proposal from being posted.
            p.findings << QStringLiteral("Stav %1: %2").arg(e.position).arg(failureText(ex));
        }
    }
}

// Every entry of the schema into rows, in the schema's order.
ZuvList evaluateEntries(FinancialProposal& p, const ZuvList& entries)
{
    // Taken from all entries before the loop, so a 27 entry that is skipped without input VAT
    // still decides where the supplier's side of an advance closing is booked.
    const QStringList prefixes = AutoPostingFinancialProposal::advanceClosingPrefixes(entries);
    const QString documentNumber = Engine::s(apGet(p.document, u"number"));
    static const QRegularExpression kExtraContext(QStringLiteral("\\b(nAnul|cID_Kup)\\b"));
    ZuvList rows;
    int position = 0;
    for (const ZuvValue& entryValue : entries) {
        // Counted before the skips below, so rule_line and the numbers in findings keep pointing
        // at the entry's place in the schema.
        ++position;
        const ZuvRecord& entry = entryValue.record();
        SchemaEntry e{entry};
        e.position = position;
        e.account = accountOf(apGet(entry, u"account"));
        // Without input VAT the tax is already inside the base amounts that entryVariables gives,
        // so the schema's entries on 27 accounts are left out.
        if (p.noInputVat && trimmedLeft(e.account).startsWith(QLatin1String("27")))
            continue;
        e.description = Engine::s(apGet(entry, u"description"));
        if (e.description.contains(QLatin1String("#ANUL")) || e.description.contains(QLatin1String("[$"))) {
            p.findings << QStringLiteral("Posebno anuliranje nije podržano.");
            continue;
        }
        e.amount = Engine::s(apGet(entry, u"amount"));
        const QString condition = Engine::s(apGet(entry, u"condition"));
        // Only records a finding. The entry is still evaluated, with the fixed values
        // entryVariables gives these two variables, so the user sees the rest of the proposal.
        if (containsWord(e.amount + u' ' + condition, kExtraContext))
            p.findings << QStringLiteral("Šema zahteva nepodržan dodatni kontekst.");
        e.advance = isAdvanceEntry(entry);
        e.category = Engine::s(apGet(entry, u"category"));
        e.rateFilter = Engine::s(apGet(entry, u"rate"));
        e.side = Engine::s(apGet(entry, u"side"));
        e.rewrittenCondition = condition.isEmpty() ? QString() : AutoPostingFinancialProposal::rewriteExpression(condition);
        e.rewrittenAmount = AutoPostingFinancialProposal::rewriteExpression(e.amount);
        evaluateEntry(p, e, documentNumber, prefixes, rows);
    }
    return rows;
}

// A credit note is posted on the sides opposite to its invoice's. Its schema is mostly written
// with the invoice's sides (the standard rows and the schema editor's copy of the invoice type
// are), and is turned; one that already books the partner as a credit note does is kept.
void settleSides(FinancialProposal& p, const ZuvList& merged)
{
    const QString code = Engine::s(apGet(p.document, u"code"));
    const QString source = Engine::s(apGet(p.input, u"source"));
    if (code == QLatin1String("381")) {
        const ZuvNumber balance = AutoPostingFinancialProposal::partnerBalance(source, merged);
        // Example for a received credit note: rows written like an invoice credit 4350 with 120,
        // so the balance is -120 and the rows are turned, giving +120. A schema that already
        // debits the supplier has +120 and is kept. A zero balance counts as not yet turned.
        const bool creditNoteSides = sentSource(source) ? balance < Engine::zero() : balance > Engine::zero();
        if (!creditNoteSides)
            turnSides(merged);
    }
    // Runs after the turning, so a credit note is judged by the sides it would be posted with.
    if (const QString problem = AutoPostingFinancialProposal::sidesProblem(source, code, merged); !problem.isEmpty())
        p.findings << problem;
}

// Without input VAT the first supplier row carries the document's tax bases by rate.
void giveTaxBases(const FinancialProposal& p, const ZuvList& merged)
{
    for (const ZuvValue& row : merged) {
        // Rows linked to an advance are passed over, as they are posted under the advance and not
        // under this invoice.
        if (trimmedLeft(Engine::s(apGet(row, u"account"))).startsWith(u'4') && Engine::s(apGet(row, u"advance_id")).isEmpty()) {
            ZuvNumber general = Engine::zero();
            ZuvNumber reduced = Engine::zero();
            for (const ZuvValue& tax : apItems(apGet(p.document, u"taxes"))) {
                const ZuvNumber rate = Engine::n(apGet(tax, u"rate"));
                // Only the rates 20 and 10 are collected; the bases of other rates go into neither
                // field.
                if (rate == ZuvNumber::fromInt(20))
                    general = general + Engine::n(apGet(tax, u"base"));
                else if (rate == ZuvNumber::fromInt(10))
                    reduced = reduced + Engine::n(apGet(tax, u"base"));
            }
            row.record()->set(QStringLiteral("osn_por"), Engine::canonical(general));
            row.record()->set(QStringLiteral("osn_porp"), Engine::canonical(reduced));
            break;
        }
    }
}

// The payment reference becomes the description of the partner rows, unless switched off.
void referenceInDescriptions(FinancialProposal& p, const ZuvRecord& tables, const ZuvList& merged)
{
    const QString reference = Engine::s(apGet(p.document, u"payment_reference"));
    const ZuvValue& inDescription = apGet(apGet(p.input, u"stock_settings"), u"reference_in_description");
    // The setting may arrive as a logical or as the text "false". A missing setting or another
    // value leaves the reference on.
    const bool referenceOff = (inDescription.isLogical() && !inDescription.logical())
        || (inDescription.isText() && inDescription.text() == QLatin1String("false"));
    const ZuvValue& chart = apGet(tables, u"S_KP");
    if (reference.isEmpty() || Engine::s(apGet(p.input, u"source")) == QLatin1String("FISK") || referenceOff)
        return;
    for (const ZuvValue& row : merged) {
        const ZuvRecord accountRecord = accountRow(chart, Engine::s(apGet(row, u"account")));
        const QString fax = Engine::s(apField(accountRecord, u"FAX", u"fax"));
        // Partner rows are recognized by the FAX field of the account's chart record, not by the
        // account number, so an account missing from the chart keeps its description.
        if (!accountRecord || !(fax.startsWith(u'2') || fax.startsWith(u'4')))
            continue;
        // A reference of 25 characters still fits. A longer one is not cut: the row keeps its
        // description and the finding stops the posting.
        if (reference.size() > 25) {
            p.findings << QStringLiteral("Poziv na broj ima više od 25 znakova i ne staje u GLK.VK.");
            continue;
        }
        row.record()->set(QStringLiteral("description"), reference);
        row.record()->set(QStringLiteral("reference_in_vk"), true);
    }
}

// The accounts of the rows missing from the firm's chart, each once.
QStringList missingAccounts(const ZuvRecord& tables, const ZuvList& merged)
{
    const ZuvValue& chart = apGet(tables, u"S_KP");
    QStringList missing;
    for (const ZuvValue& row : merged) {
        const QString account = Engine::s(apGet(row, u"account"));
        if (!missing.contains(account) && !accountRow(chart, account))
            missing << account;
    }
    return missing;
}

// Builds the answer from the finished proposal. The two ready flags are read from the findings
// here, so each check has to add its finding before this call.
ZuvRecord financialBody(const FinancialProposal& p, const ZuvRecord& rule, ZuvList merged, const ZuvNumber& debit, const ZuvNumber& credit,
                        bool balanced, const QStringList& missing)
{
    ZuvList findingValues;
    for (const QString& finding : p.findings)
        findingValues.emplace_back(finding);
    ZuvList missingValues;
    for (const QString& account : missing)
        missingValues.emplace_back(account);
    const bool readonly = apGet(p.input, u"readonly").isLogical() && apGet(p.input, u"readonly").logical();
    ZuvRecord body = zuvNewRecord();
    body->set(QStringLiteral("ok"), true);
    body->set(QStringLiteral("destination"), QStringLiteral("F"));
    body->set(QStringLiteral("document"), Engine::document(p.document));
    body->set(QStringLiteral("rule_id"), apGet(rule, u"id"));
    body->set(QStringLiteral("scope"), apGet(rule, u"scope"));
    body->set(QStringLiteral("vnal"), apGet(rule, u"vnal"));
    body->set(QStringLiteral("rows"), apList(std::move(merged)));
    body->set(QStringLiteral("debit"), Engine::canonical(debit.round(2)));
    body->set(QStringLiteral("credit"), Engine::canonical(credit.round(2)));
    body->set(QStringLiteral("findings"), apList(std::move(findingValues)));
    body->set(QStringLiteral("missing_accounts"), apList(std::move(missingValues)));
    body->set(QStringLiteral("balanced"), balanced);
    body->set(QStringLiteral("ready_for_review"), p.findings.isEmpty());
    // A readonly request can be ready for review but not posted; only a logical true counts as
    // readonly.
    body->set(QStringLiteral("can_post"), p.findings.isEmpty() && !readonly);
    body->set(QStringLiteral("posting_enabled"), false);
    return body;
}

} // namespace

// Runs the steps in an order they depend on: rows are merged before their sides are judged, the
// sides settled before the totals are taken, and the checks finished before the body is built.
// Most problems become findings, so the caller gets a full proposal to show together with the
// reasons it cannot be posted.
ZuvRecord AutoPostingFinancialProposal::financial(const ZuvRecord& input, const ZuvRecord& document,
                                                  const ZuvRecord& rule, const ZuvRecord& tables)
{
    FinancialProposal p{input, document};
    // Only a logical value can switch this on, and it has to be set before the entries are
    // evaluated, since it changes both their variables and which entries run.
    p.noInputVat = ZuvRuntime::truth(apGet(rule, u"no_input_vat")) && apGet(rule, u"no_input_vat").isLogical();

    const ZuvList entries = schemaEntries(rule);
    checkUsedAdvances(p, entries);
    ZuvList merged = summarizeFinancialRows(evaluateEntries(p, entries));
    settleSides(p, merged);
    if (p.noInputVat)
        giveTaxBases(p, merged);
    referenceInDescriptions(p, tables, merged);

    ZuvNumber debit = Engine::zero();
    ZuvNumber credit = Engine::zero();
    for (const ZuvValue& row : merged) {
        debit = debit + amountOf(apGet(row, u"debit"));
        credit = credit + amountOf(apGet(row, u"credit"));
    }
    // A difference exactly equal to the tolerance still counts as balanced. An empty proposal
    // balances at zero, which is why missing rows are reported separately.
    const bool balanced = (debit - credit).abs() <= p.tol;
    if (merged.empty())
        p.findings << QStringLiteral("Šema nije proizvela stavove.");
    if (!balanced)
        p.findings << QStringLiteral("Predlog nije u ravnoteži D/P.");

    const QStringList missing = missingAccounts(tables, merged);
    // Each missing account is reported twice on purpose of use: as a finding that blocks posting
    // and in missing_accounts as a bare code.
    for (const QString& account : missing)
        p.findings << QStringLiteral("Konto ne postoji u lokalnom šifarniku: ") + account;
    const QString vnal = Engine::s(apGet(rule, u"vnal"));
    if (!hasCode(apGet(tables, u"F_VNAL"), u"VNAL", u"vnal", vnal))
        p.findings << QStringLiteral("Finansijska vrsta naloga ") + vnal + QStringLiteral(" ne postoji u lokalnom šifarniku firme.");
    // The operator's application letters must include F. Without it the proposal is still built
    // and returned, but with a finding that blocks posting.
    if (!Engine::s(apGet(input, u"apl")).contains(u'F'))
        p.findings << QStringLiteral("Nema prava Finansijskog poslovanja.");
    return financialBody(p, rule, std::move(merged), debit, credit, balanced, missing);
}

} // namespace zuv
