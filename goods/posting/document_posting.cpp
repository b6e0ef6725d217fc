// One goods document into ledger lines: the checks that skip or refuse it, its work areas and
// variables, the item calculation, the walk over the posting relations of its warehouse and kind,
// the advances, the POPDV positions and the document's summary.

#include "goods/posting/rob_kontiranje_engine.h"

#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuv {

namespace {

const QString kTitleRules = QStringLiteral("R_VRDOK.MAC");
const QString kNumberRules = QStringLiteral("R_BRDOK.MAC");

// The thirteen item results that the document sums.
const QString kItemResults[] = {QStringLiteral("NCENA"), QStringLiteral("RABAT"),  QStringLiteral("RABAT2"),
                                QStringLiteral("ZTROS"), QStringLiteral("OTROS"),  QStringLiteral("MARZA"),
                                QStringLiteral("CENA"),  QStringLiteral("CENA1"),  QStringLiteral("CENA2"),
                                QStringLiteral("OLDMAR"), QStringLiteral("POREZ"), QStringLiteral("2POREZ"),
                                QStringLiteral("3POREZ")};

// Builds numbered variable and field names: "NKP_D" and 3 give "NKP_D3".
QString numbered(const char* prefix, int n)
{
    return QString::fromLatin1(prefix) + QString::number(n);
}

// 02.01.1990: bounds up to this day are left-overs of empty dates and count as none.
constexpr std::int64_t kNoBoundBefore = 2447894; // Julian day of 1990-01-02

} // namespace

// The first DOCUMENT_NAMES row of the kind wins. A kind without a row is shown by its own code, so
// a missing name never stops the posting.
QString RobKontiranjeEngine::kindName(const ZuvValue& kind) const
{
    for (const ZuvRecord& r : m_data->rows(QStringLiteral("DOCUMENT_NAMES"))) {
        if (postingEquals(field(r, u"VRSTA"), kind))
            return s(field(r, u"NAZIV"));
    }
    return s(kind);
}

QString RobKontiranjeEngine::reviewTitle(const ZuvRecord& document) const
{
    const ZuvValue& kind = field(document, u"VRSTA");
    return QStringLiteral("Dokument \"%1\" %2-%3/%4")
        .arg(kindName(kind).trimmed(), s(kind).trimmed(), s(field(document, u"SIFOJ")).trimmed(),
             s(field(document, u"BROJ")).trimmed());
}

// Decides for relation headers and lines alike: first the period, then the expression in NAZIV.
// The expression sees the published variables and the selected work area, so postItemRelations
// selects UNOS_S before each call.
bool RobKontiranjeEngine::condition(const ZuvRecord& relation)
{
    const ZuvValue& date = field(doc, u"DATUM");
    const ZuvValue& from = field(relation, u"DATUM");
    const ZuvValue& to = field(relation, u"DATUM2");
    // A document without a valid date skips the period check and is decided by the expression
    // alone.
    if (date.isDate()) {
        // Both bounds are inclusive. A lower bound of 1990-01-02 counts as none, and 1990-01-03 is
        // the first day that limits anything.
        if (from.isDate() && from.julianDay() > kNoBoundBefore && date.julianDay() < from.julianDay())
            return false;
        if (to.isDate() && to.julianDay() > kNoBoundBefore && date.julianDay() > to.julianDay())
            return false;
    }
    const QString test = s(field(relation, u"NAZIV"));
    // A relation without an expression applies to each document within its period.
    if (test.trimmed().isEmpty())
        return true;
    return ZuvRuntime::truth(expr(test));
}

// Evaluates a rules source into an array of {kinds, condition, text} and returns the text of the
// first rule that fits. The fallback is used both when the source is absent and when no rule fits;
// a source that yields something other than an array is an error.
QString RobKontiranjeEngine::textMacro(const QString& name, const QString& fallback)
{
    const auto file = m_sources.constFind(QStringLiteral("SYS/") + name.toUpper());
    if (file == m_sources.constEnd())
        return fallback;
    const ZuvValue rules = expr(file->trimmed());
    if (!rules.isArray())
        throw ZuvError(name + QStringLiteral(" mora vratiti niz pravila."));
    const QString kind = s(field(doc, u"VRSTA"));
    for (const ZuvValue& rule : rules.array()->items) {
        // Entries that are not arrays or have fewer than three parts are passed over without a
        // message.
        if (!rule.isArray() || rule.array()->items.size() < 3)
            continue;
        const ZuvList& parts = rule.array()->items;
        // The kind is searched as a substring of the rule's first part, so one rule can list
        // several kinds. The condition is evaluated only after the kind has matched.
        if (!s(parts[0]).contains(kind) || !ZuvRuntime::truth(expr(s(parts[1]))))
            continue;
        QString text = s(parts[2]);
        // A closing '#' asks for the document number: "Racun#" with BRDOK "15" becomes "Racun 15".
        // An empty BRDOK is replaced by the generated number.
        if (text.endsWith(u'#')) {
            text.chop(1);
            const QString number = s(field(doc, u"BRDOK"));
            text += u' ' + (empty(field(doc, u"BRDOK")) ? generatedDocument() : number);
        } else if (text.endsWith(u'$')) {
            // A closing '$' asks for warehouse and number: "Racun$" with SIFOJ "01" and BROJ "7"
            // becomes "Racun 01/7".
            text.chop(1);
            text += u' ' + s(field(doc, u"SIFOJ")) + u'/' + s(field(doc, u"BROJ"));
        }
        return text;
    }
    return fallback;
}

// The order of the steps matters: each one relies on areas, variables or entries left by those
// before it. A document that is skipped returns early with a message, while a refused one leaves
// through ZuvError.
void RobKontiranjeEngine::postDocument()
{
    if (!mayPostDocument())
        return;

    // 5. Advances.
    m_advances->startDocument();
    m_advances->gather();

    // 6. Items in RBR order.
    std::vector<ZuvRecord> items = itemsOf(doc);
    if (items.empty())
        throw ZuvError(QStringLiteral("Dokument nema stavke."));
    PostingLookups::sortByRbr(items);

    // 7. The e-invoice's own tax bases.
    m_advances->readXmlTaxSource(items);

    // The areas come first because the text rules evaluate expressions against the document's area
    // and variables. startDocumentVariables must run before any entry is made, as it records where
    // this document's entries begin.
    openDocumentAreas();
    prepareDocumentTexts();
    startDocumentVariables();

    // 14. Every item through the posting relations.
    const QString code = s(field(doc, u"SIFOJ")) + s(field(doc, u"VRSTA"));
    // Kept outside the loop so the sums carry over from item to item; the slots follow the order
    // of kItemResults.
    std::vector<ZuvNumber> totals(std::size(kItemResults));
    for (const ZuvRecord& current : items) {
        tick();
        // Within an item the order is fixed: its fields are published, the calculation runs, the
        // I_ results are summed, and only then do the relations read the T_ and J_ variables. T_
        // is therefore a running total up to the current item, not the document's final sum.
        item = current;
        publishItemVariables(current);
        calculate();
        sumItemResults(current, totals);
        postItemRelations(code);
    }

    // 15. Advances and POPDV positions.
    applyAdvances();
    applyPopdv(documentStart);

    // Must follow the item loop, because it searches the finished entries for the supplier line.
    giveSupplierXmlBases(items);
    summarizeDocument();
}

// 1.-4. Whether the document may be posted at all: false when it is skipped (and says why),
// ZuvError when it is refused.
bool RobKontiranjeEngine::mayPostDocument()
{
    const QString ref = s(field(doc, u"VRSTA")) + u' ' + s(field(doc, u"SIFOJ")) + u'/' + s(field(doc, u"BROJ"));
    if (empty(field(doc, u"VRSTA")) || empty(field(doc, u"BROJ")))
        throw ZuvError(QStringLiteral("Prazan red dokumenta."));
    // Only 'D' lets the document through; a blank or any other character skips it with a message,
    // without an error.
    const QChar allowed = mag(11);
    if (allowed != u'D') {
        messages.append(QStringLiteral("Dokument %1: preskocen, Def_Mag(11)=\"%2\" ne dozvoljava kontiranje.")
                            .arg(ref, QString(allowed)));
        return false;
    }
    const QString addGlk = s(field(doc, u"ADDGLK_YN"));
    if (addGlk == u"?") {
        messages.append(QStringLiteral("Dokument %1: preskocen zbog ADDGLK_YN=\"?\".").arg(ref));
        return false;
    }
    const QString status = s(field(doc, u"STATUS"));
    // Refused only when both signs are missing: STATUS is neither of the two marks and ADDGLK_YN
    // is empty. A filled ADDGLK_YN other than "?" is enough by itself.
    if (status != u"*" && status != u"û" && empty(field(doc, u"ADDGLK_YN")))
        throw ZuvError(QStringLiteral("Dokument prvo mora biti obrađen na nivou robnog poslovanja."));
    return true;
}

// 8.-9. Work areas and the document's variables.
void RobKontiranjeEngine::openDocumentAreas()
{
    area(QStringLiteral("UNOS"), {doc});
    std::vector<ZuvRecord> orders;
    // Only the orders matching the document's NALOG enter the area, which may thus be empty.
    for (const ZuvRecord& r : m_data->rows(QStringLiteral("R_NALOG"))) {
        if (postingEquals(field(r, u"NALOG"), field(doc, u"NALOG")))
            orders.push_back(r);
    }
    area(QStringLiteral("R_NALOG"), orders);
    area(QStringLiteral("R_VNAL"), m_data->rows(QStringLiteral("R_VNAL")));
    m_rt->select(QStringLiteral("UNOS"));
    for (const auto& [name, value] : doc->fields())
        var(name.toUpper(), value);
    // An item field of the same name later replaces the plain variable, so the document's kind,
    // warehouse and number also get names of their own.
    vars({{QStringLiteral("M_VR"), field(doc, u"VRSTA")},
          {QStringLiteral("M_OJ"), field(doc, u"SIFOJ")},
          {QStringLiteral("M_BR"), field(doc, u"BROJ")}});
}

// 10. Texts of the document's lines.
void RobKontiranjeEngine::prepareDocumentTexts()
{
    documentTitle = kindName(field(doc, u"VRSTA")) + u' ' + s(field(doc, u"SIFOJ")) + u'/' + s(field(doc, u"BROJ"));
    // The fallback number when no rule of kNumberRules fits; the resulting documentText is also
    // what giveSupplierXmlBases compares with BRDOK.
    documentNumber = empty(field(doc, u"BRDOK")) ? generatedDocument() : s(field(doc, u"BRDOK"));
    descriptionText = textMacro(kTitleRules, documentTitle);
    documentText = textMacro(kNumberRules, documentNumber);
}

// 11.-13. The variables every item of the document starts from.
void RobKontiranjeEngine::startDocumentVariables()
{
    vars({{QStringLiteral("A_RU"), QStringLiteral("UNOS")},
          {QStringLiteral("A_RUS"), QStringLiteral("UNOS_S")},
          {QStringLiteral("A_OJD_SIF"), QStringLiteral("S_MAG_D")},
          {QStringLiteral("GLK_VNAL"), glkKind},
          {QStringLiteral("M_VR"), field(doc, u"VRSTA")},
          {QStringLiteral("M_OJ"), field(doc, u"SIFOJ")},
          {QStringLiteral("M_BR"), field(doc, u"BROJ")},
          {QStringLiteral("RK_PP"), field(doc, u"SIFPP")}});
    // Index of this document's first entry: with 40 entries already present it is 40, and the
    // later steps leave those 40 alone.
    documentStart = int(entries.size());
    for (const QString& name : kItemResults)
        var(QStringLiteral("T_") + name, ZuvNumber());
    // Gives the document's costs names that survive the items. Both records can have NKP_1, and
    // after publishItemVariables NKP_1 holds the item's value while NKP_D1 still holds the
    // document's.
    for (int i = 1; i <= 7; ++i)
        var(numbered("NKP_D", i), n(field(doc, numbered("NKP_", i))));
    for (int i = 1; i <= 5; ++i)
        var(numbered("LKP_D", i), flag(field(doc, numbered("LKP_", i))));
}

// The item's work area and variables, and its article's and document's costs per quantity.
void RobKontiranjeEngine::publishItemVariables(const ZuvRecord& current)
{
    area(QStringLiteral("UNOS_S"), {current});
    m_rt->select(QStringLiteral("UNOS_S"));
    // The document's fields are published again for each item, since the previous item may have
    // overwritten some. The item's fields come second and so win where names coincide.
    for (const auto& [name, value] : doc->fields())
        var(name.toUpper(), value);
    for (const auto& [name, value] : current->fields())
        var(name.toUpper(), value);
    vars({{QStringLiteral("M_RBR"), field(current, u"RBR")},
          {QStringLiteral("_OJ_"), ZuvValue()},
          {QStringLiteral("_OJ2_"), ZuvValue()}});
    const ZuvRecord article = row(QStringLiteral("S_ROBA"), QStringLiteral("SIFRA"), field(current, u"SIFRA"));
    const ZuvNumber quantity = n(field(current, u"KOLICINA"));
    // The amount for the whole quantity, rounded to two decimals: 0.333 per unit times 10 gives
    // 3.33.
    for (int i = 1; i <= 7; ++i)
        var(numbered("INKP_D", i), (n(field(doc, numbered("NKP_", i))) * quantity).round(2));
    for (int i = 1; i <= 3; ++i) {
        var(numbered("NKP_S", i), n(field(current, numbered("NKP_", i))));
        var(numbered("LKP_S", i), flag(field(current, numbered("LKP_", i))));
        var(numbered("NKP_R", i), n(field(article, numbered("NKP_", i))));
        var(numbered("LKP_R", i), flag(field(article, numbered("LKP_", i))));
        var(numbered("INKP_R", i), (n(field(article, numbered("NKP_", i))) * quantity).round(2));
    }
}

// The calculated item into the document's totals and per-unit values; the slots its relations fill
// start empty.
void RobKontiranjeEngine::sumItemResults(const ZuvRecord& current, std::vector<ZuvNumber>& totals)
{
    const ZuvNumber quantity = n(field(current, u"KOLICINA"));
    // A zero quantity divides by one, so the per-unit value is then the whole amount.
    const ZuvNumber divisor = quantity.isZero() ? ZuvNumber::fromInt(1) : quantity;
    for (size_t k = 0; k < std::size(kItemResults); ++k) {
        const QString& name = kItemResults[k];
        const ZuvNumber value = n(optionalVariable(QStringLiteral("I_") + name));
        // The total takes the unrounded result and only the per-unit value is rounded: 10 over a
        // quantity of 3 adds 10 to T_ and sets J_ to 3.33.
        totals[k] = totals[k] + value;
        var(QStringLiteral("T_") + name, totals[k]);
        // POREZ, 2POREZ and 3POREZ are summed but not divided; J_POREZ comes from the item's own
        // POREZ field below.
        if (!name.endsWith(QStringLiteral("POREZ")))
            var(QStringLiteral("J_") + name, (value / divisor).round(2));
    }
    vars({{QStringLiteral("J_POREZ"), n(field(current, u"POREZ"))},
          {QStringLiteral("J_TBR"), s(field(current, u"TBR"))},
          {QStringLiteral("I_NIVEL"), field(current, u"IZN_NIV")},
          {QStringLiteral("J_NIVEL"), field(current, u"IZN_NIV")}});
    // Cleared for each item so that no relation sees what an earlier item's relations left in
    // these slots.
    for (int i = 1; i <= 9; ++i)
        var(numbered("PP", i), ZuvNumber());
    for (int i = 1; i <= 5; ++i) {
        var(numbered("KN_S", i), QString());
        var(numbered("PP_S", i), QString());
        var(numbered("MM_S", i), QString());
    }
    for (int i = 1; i <= 3; ++i)
        var(numbered("I_NKP_S", i), (n(field(current, numbered("NKP_", i))) * quantity).round(2));
}

// The current item through the relation headers of its warehouse and kind and their lines.
void RobKontiranjeEngine::postItemRelations(const QString& code)
{
    // Matches whole words only, in any case: NKP_2, NKP_D3 and NNKP_D2 fit, but INKP_D2 and NKP_D1
    // do not.
    static const QRegularExpression advanceWords(QStringLiteral("\\b(?:N?NKP_D[23]|NKP_[23])\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const std::vector<ZuvRecord>& headers = relations(QStringLiteral("F"), code);
    if (headers.empty())
        throw ZuvError(QStringLiteral("Nema definisanih relacija kontiranja."));
    for (const ZuvRecord& header : headers) {
        // Selected again before each header and line, so a condition does not depend on the area
        // an earlier evaluation left selected.
        m_rt->select(QStringLiteral("UNOS_S"));
        if (!condition(header))
            continue;
        // Both start from zero for each header that applies, so its lines do not see values from
        // another header.
        vars({{QStringLiteral("POREZZT_DA"), ZuvNumber()}, {QStringLiteral("POREZZT_NE"), ZuvNumber()}});
        const QString headerNumber = n(field(header, u"RBR")).truncated().toString();
        // The header number is padded to three places: RBR 7 gives the code followed by "  7".
        const QString lineKey = code + headerNumber.rightJustified(3, u' ');
        const std::vector<ZuvRecord>& lines = relations(QStringLiteral("G"), lineKey);
        // Checked after the condition, so a header without lines is an error only when it applies
        // to the item.
        if (lines.empty())
            throw ZuvError(QStringLiteral("Relacija %1 nema stavove.").arg(s(field(header, u"RBR"))));
        for (const ZuvRecord& line : lines) {
            tick();
            m_rt->select(QStringLiteral("UNOS_S"));
            relationRef = s(field(header, u"RBR")) + u'/' + s(field(line, u"RBR"));
            if (!condition(line))
                continue;
            // The flag below belongs to this document's advances. Setting it on a new record keeps
            // it out of the relation line, which is used again for other items.
            ZuvRecord copy = zuvNewRecord(line->fields());
            if (!m_advances->advances().empty() && advanceWords.match(s(field(line, u"ADRESA"))).hasMatch())
                copy->set(QStringLiteral("DEFER_ADVANCE"), true);
            entry(copy);
        }
    }
}

// 16. The supplier line takes the e-invoice's tax bases.
void RobKontiranjeEngine::giveSupplierXmlBases(const std::vector<ZuvRecord>& items)
{
    if (!m_advances->xmlTaxSource())
        return;
    ZuvRecord supplier;
    // Takes the first entry of this document whose account starts with 4, leading blanks ignored,
    // and whose BRDOK equals documentText.
    for (size_t i = size_t(documentStart); i < entries.size(); ++i) {
        const ZuvRecord& e = entries[i];
        if (zuvTrimLeft(s(field(e, u"KONTO"))).startsWith(u'4') && s(field(e, u"BRDOK")) == documentText) {
            supplier = e;
            break;
        }
    }
    if (!supplier)
        throw ZuvError(QStringLiteral("Nema stava dobavljača za izvorne poreske osnovice."));
    ZuvNumber prices;
    for (const ZuvRecord& i : items)
        prices = prices + n(field(i, u"CENA"));
    // The bases follow the sign of the summed CENA: items of 100 and -250 give -150, so a base of
    // 1000 is written as -1000. A sum of zero counts as positive.
    const ZuvNumber sign = ZuvNumber::fromInt(prices.sign() < 0 ? -1 : 1);
    supplier->set(QStringLiteral("OSN_POR"), m_advances->xmlBase20() * sign);
    supplier->set(QStringLiteral("OSN_PORP"), m_advances->xmlBase10() * sign);
}

// 17. The document's summary.
void RobKontiranjeEngine::summarizeDocument()
{
    if (!showEntries())
        return;
    ZuvNumber debit, credit;
    for (const ZuvRecord& e : documentEntries) {
        const ZuvNumber d = n(field(e, u"DUG"));
        const ZuvNumber p = n(field(e, u"POT"));
        messages.append(s(field(e, u"KONTO")) + QStringLiteral(" / ") + s(field(e, u"SUBANAL"))
                        + QStringLiteral("   ") + d.fixed(2) + QStringLiteral("   ") + p.fixed(2));
        // Sums the full amounts, not the two-decimal texts, so the printed total can differ
        // slightly from the sum of the printed lines.
        debit = debit + d;
        credit = credit + p;
    }
    messages.append(QStringLiteral("Ukupno dokument: D %1 / P %2").arg(debit.fixed(2), credit.fixed(2)));
    // Follows the total line, which shows 0.00 on both sides for a document without entries.
    if (documentEntries.empty())
        messages.append(QStringLiteral("Dokument nema pripremljenih stavova."));
}

} // namespace zuv
