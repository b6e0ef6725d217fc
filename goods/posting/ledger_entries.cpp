// One posting relation line into ledger lines: its amount, account, subanalytic, warehouse and
// texts, the checks against the chart of accounts, the fan-out over cost components and tax rates,
// and the merging into equal earlier lines.

#include "goods/posting/rob_kontiranje_engine.h"

#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuv {

namespace {

// Positions count from 1, and one outside the text reads as a blank. Callers can therefore test
// position 5 of a three-character FAX without checking its length first.
QChar charAt(const QString& text, int position)
{
    return position >= 1 && position <= text.size() ? text.at(position - 1) : QChar(u' ');
}

// Tells whether the field exists, not whether it has content. takeChartAccount relies on this: an
// empty SUB_DIRECT still replaces the subanalytic, while an absent one leaves it alone.
bool has(const ZuvRecord& row, QStringView name)
{
    return row->find(name) != nullptr;
}

bool marked(const ZuvRecord& row, QStringView name)
{
    return RobKontiranjeEngine::flag(RobKontiranjeEngine::field(row, name));
}

// The leading number of a text, as the legacy VAL reads it (0 when there is none).
int leadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d+)"));
    const auto m = number.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The fraction is cut off, not rounded, so 2.9 gives 2.
int whole(const ZuvValue& value)
{
    return int(RobKontiranjeEngine::n(value).truncated().toInt());
}

// Builds a row that can go through entry() again without touching the relation's own row. TEL is
// blanked and POREZ zeroed so the second pass does not take the branch of the original kind; a
// line of kind S would otherwise go back into postTaxes. The given values are set last and win
// over copied fields of the same name.
ZuvRecord derived(const ZuvRecord& row, std::initializer_list<std::pair<QString, ZuvValue>> values)
{
    ZuvRecord copy = zuvNewRecord(row->fields());
    copy->set(QStringLiteral("TEL"), QStringLiteral(" "));
    copy->set(QStringLiteral("POREZ"), ZuvNumber());
    for (const auto& [name, value] : values)
        copy->set(name, value);
    return copy;
}

// Zero has a sign of its own, so where addLine keeps signs apart, a zero amount matches only
// another zero.
int signOf(const ZuvNumber& value)
{
    return value.sign() < 0 ? -1 : (value.isZero() ? 0 : 1);
}

} // namespace

// Counts only the lines added since the previous call, so numbering a long run does not rescan the
// list for each line. This relies on lines already counted keeping their NALOG.
int RobKontiranjeEngine::linesOfOrder(const QString& order)
{
    // A list shorter than the count means lines were removed since the last call, so the totals
    // are rebuilt from the start.
    if (m_countedEntries > entries.size()) {
        m_linesPerOrder.clear();
        m_countedEntries = 0;
    }
    for (; m_countedEntries < entries.size(); ++m_countedEntries)
        ++m_linesPerOrder[s(field(entries[m_countedEntries], u"NALOG"))];
    return m_linesPerOrder.value(order);
}

// Records the missing account and returns instead of throwing: the caller drops this one line and
// the posting goes on.
void RobKontiranjeEngine::undefined(const QString& account)
{
    const QString text = QStringLiteral("%1 %2/%3, stavka %4, relacija %5: U kontnom planu nedostaje konto %6.")
                             .arg(s(field(doc, u"VRSTA")), s(field(doc, u"SIFOJ")), s(field(doc, u"BROJ")),
                                  s(field(item, u"RBR")), relationRef, account.trimmed());
    errors.append(text);
    messages.append(text);
}

// Works in two passes over S_SS. The first finds the newest "*" row of the code that is not later
// than the document; the second collects the "P" rows of exactly that date, ordered by RBR. With
// "*" rows of 1 January and 1 July, a document of 15 May gets the January rates. No usable "*" row
// gives an empty list.
std::vector<ZuvRecord> RobKontiranjeEngine::freeRates(int code)
{
    // The code is compared as three characters aligned right, so 7 is looked up as two blanks and
    // "7".
    const QString sifra = QString::number(code).rightJustified(3, u' ');
    const ZuvValue& date = field(doc, u"DATUM");
    ZuvValue latest;
    for (const ZuvRecord& r : m_data->rows(QStringLiteral("S_SS"))) {
        if (s(field(r, u"TIP")) != u"*" || s(field(r, u"SIFRA")) != sifra)
            continue;
        const ZuvValue& from = field(r, u"DATUM");
        if (date.isDate() && from.isDate() && from.julianDay() > date.julianDay())
            continue;
        // A dated row displaces an undated one and a later date displaces an earlier one; of two
        // equal dates the first found stays.
        if (latest.isNil() || (from.isDate() && (!latest.isDate() || from.julianDay() > latest.julianDay())))
            latest = from;
    }
    std::vector<ZuvRecord> rates;
    if (latest.isNil())
        return rates;
    for (const ZuvRecord& r : m_data->rows(QStringLiteral("S_SS"))) {
        if (s(field(r, u"TIP")) == u"P" && s(field(r, u"SIFRA")) == sifra && postingEquals(field(r, u"DATUM"), latest))
            rates.push_back(r);
    }
    // The stable sort keeps rows with the same RBR in table order.
    std::stable_sort(rates.begin(), rates.end(), [](const ZuvRecord& a, const ZuvRecord& b) {
        return n(field(a, u"RBR")) < n(field(b, u"RBR"));
    });
    return rates;
}

// Fans one relation line out into a line per cost component, each sent back through entry().
// O_TROS takes the components marked other, Z_TROS the rest. For Z_TROS the formula may be a
// keyword: with base 100 and tax 20, NIZ posts 100, PDV 20, NIZP 120 and -NIZP -120. Any other
// formula is calculated through amount() for each component.
void RobKontiranjeEngine::postCosts(const ZuvRecord& row, const QString& account, const QString& formula,
                                    const QString& subanalytic, const QString& warehouse, const QString& documentText)
{
    const bool other = account.trimmed() == u"O_TROS";
    const QString keyword = formula.trimmed().toUpper();
    const bool taxKeyword = !other && (keyword == u"PDV" || keyword == u"+PDV" || keyword == u"-PDV");
    static const QStringList otherKeywords = {QStringLiteral("PDV"),  QStringLiteral("+PDV"),  QStringLiteral("-PDV"),
                                              QStringLiteral("NIZP"), QStringLiteral("+NIZP"), QStringLiteral("-NIZP"),
                                              QStringLiteral("NIZ"),  QStringLiteral("+NIZ"),  QStringLiteral("-NIZ")};
    const bool sideP = charAt(s(field(row, u"FAX")), 4) == u'P';
    // The list may grow while lines are posted (a formula may calculate again): walk a copy.
    const std::vector<PostingCost> components = itemCosts;
    for (const PostingCost& c : components) {
        if (c.other != other)
            continue;
        ZuvNumber value;
        if (other && otherKeywords.contains(keyword)) {
            value = keyword == u"NIZ" || keyword == u"+NIZ" ? c.base : -c.base;
        } else if (taxKeyword) {
            value = c.tax;
        } else if (!other && (keyword == u"NIZ" || keyword == u"+NIZ" || keyword == u"-NIZ")) {
            value = c.base;
        } else if (!other && (keyword == u"NIZP" || keyword == u"+NIZP" || keyword == u"-NIZP")) {
            value = c.base + c.tax;
        } else {
            value = amount(formula);
        }
        // Only the keywords get their minus here. An ordinary formula that begins with a minus was
        // already calculated with it in amount(), and negating it again would undo the sign.
        if (!other && keyword.startsWith(u'-') && (taxKeyword || keyword == u"-NIZ" || keyword == u"-NIZP"))
            value = -value;
        const QString target = taxKeyword ? c.kontoP : c.kontoT;
        // Running totals that formulas can read: tax whose component has no tax account goes to
        // POREZZT_NE, every other amount of these components to POREZZT_DA. The update stands
        // before the skip below, so tax that yields no line is still counted, and it takes the
        // value before entry() rounds it.
        if (!other) {
            const QString counter = taxKeyword && target.isEmpty() ? QStringLiteral("POREZZT_NE")
                                                                   : QStringLiteral("POREZZT_DA");
            var(counter, n(optionalVariable(counter)) + value);
        }
        if (taxKeyword && target.isEmpty())
            continue;
        // AMOUNT_DIRECT carries the finished value, so entry() does not calculate the formula a
        // second time. With P in FAX position 4 the component's own subanalytic gives way to the
        // one found for the line.
        entry(derived(row, {{QStringLiteral("KONTO_DIRECT"), target},
                            {QStringLiteral("SUB_DIRECT"), !other && sideP ? subanalytic : c.subanal},
                            {QStringLiteral("DOCUMENT_DIRECT"), c.brdok.isEmpty() ? documentText : c.brdok},
                            {QStringLiteral("AMOUNT_DIRECT"), value},
                            {QStringLiteral("OJ_DIRECT"), warehouse}}));
    }
}

// Fans an amount out over tax rates, one line per rate, through entry(). Kind S splits the value
// over the free rates numbered n; the POR_ codes get rows from taxDistribution that already carry
// their AMOUNT. The parameter n hides the conversion function of the same name, hence this->n
// below.
void RobKontiranjeEngine::postTaxes(const ZuvRecord& row, QChar kind, int n, const QString& account,
                                    const ZuvNumber& value, const QString& accountWarehouse, const QString& warehouse,
                                    const ZuvValue& tariffDate)
{
    const QString code = account.trimmed();
    // The digit in the code picks the account column: POR_I3 gives rate 3 and so KONTO_I3, POR_U2
    // gives KONTO_U2. Codes without a 2 or 3 in that place use column 1.
    const int rate = code.startsWith(u"POR_U2") || code.startsWith(u"POR_I2")   ? 2
                     : code.startsWith(u"POR_U3") || code.startsWith(u"POR_I3") ? 3
                                                                                 : 1;
    std::vector<ZuvRecord> rates = kind == u'S' ? freeRates(n) : taxDistribution(value, accountWarehouse, rate, tariffDate);
    // Missing rates are an error for kind S, whose relation names the distribution itself. For the
    // tariff codes they simply mean there is nothing to post.
    if (rates.empty()) {
        if (kind == u'S')
            throw ZuvError(QStringLiteral("Relacija %1 nema vazecu poresku raspodelu.").arg(relationRef));
        return;
    }
    std::vector<ZuvNumber> amounts;
    if (kind == u'S') {
        amounts = distribute(value, rates);
    } else {
        for (const ZuvRecord& r : rates)
            amounts.push_back(this->n(field(r, u"AMOUNT")));
        publishTax(rates, rate);
    }
    // Input tax (the "_U" codes, and POR_TU, input tax by tariff) goes to the input-tax account.
    const bool input = code.contains(u"_U") || code == u"POR_TU";
    const QString target = (input ? QStringLiteral("KONTO_U") : QStringLiteral("KONTO_I")) + QString::number(rate);
    // Amounts and rates are paired by index, so both lists must have the same length. A
    // DEFER_ADVANCE mark on the row is copied too, which means deferred taxes are held back one
    // line per rate.
    for (size_t i = 0; i < rates.size(); ++i) {
        entry(derived(row, {{QStringLiteral("KONTO_DIRECT"),
                             s(field(rates[i], kind == u'S' ? QStringView(u"KONTO") : QStringView(target)))},
                            {QStringLiteral("AMOUNT_DIRECT"), amounts[i]},
                            {QStringLiteral("OJ_DIRECT"), warehouse}}));
    }
}

// One relation line (or a row derived from it) into ledger lines: the numbers are the steps of
// the relation's reading, in the order the firm's formulas expect them.
void RobKontiranjeEngine::entry(const ZuvRecord& row)
{
    // The line starts with values from the row and the document, and the later steps overwrite
    // them, so their order decides which source wins.
    EntryLine e = entryLine(row);
    if (postsNothing(e))
        return;
    // The slots come before the cost codes are tested because KN_S1 to KN_S5 may themselves hold
    // Z_TROS or O_TROS.
    takeRelationSlots(e);
    // 13. Cost components. Account codes are compared trimmed: the editors send them unpadded.
    const QString code = e.account.trimmed();
    if (code == u"Z_TROS" || code == u"O_TROS") {
        postCosts(row, e.account, e.formula, e.subanalytic, e.warehouse, e.lineDocument);
        return;
    }
    // 14. Amounts.
    ZuvNumber domestic, foreign;
    // Kind D posts a foreign amount only; the domestic one stays zero.
    if (e.kind == u'D')
        foreign = amount(e.formula);
    else
        domestic = has(row, u"AMOUNT_DIRECT") ? n(field(row, u"AMOUNT_DIRECT")) : amount(e.formula);
    // Rounding comes before the zero test, so an amount of 0.004 produces no line. A deferred line
    // passes even at zero.
    domestic = domestic.round(2);
    foreign = foreign.round(2);
    const bool defer = marked(row, u"DEFER_ADVANCE");
    if (domestic.isZero() && foreign.isZero() && !defer)
        return;
    if (!resolveNamedAccount(row, e, code, domestic))
        return;
    // A resolved row went through the firm's rules before it was held back. Running them again
    // would apply the macros to their own result.
    if (!marked(row, u"RESOLVED_ADVANCE"))
        applyFirmAccountRules(e);
    // A held line leaves before the chart is consulted, so an unknown account is not reported at
    // this point.
    if (defer) {
        holdForAdvances(row, e);
        return;
    }
    if (!takeChartAccount(row, e))
        return;
    writeEntry(row, e, domestic, foreign);
}

RobKontiranjeEngine::EntryLine RobKontiranjeEngine::entryLine(const ZuvRecord& row)
{
    EntryLine e;
    // 1.-2.
    area(QStringLiteral("S_MAG_D"), {row});
    const QString tel = s(field(row, u"TEL"));
    e.kind = tel.isEmpty() ? QChar(u' ') : tel.at(0);
    static const QRegularExpression documentWords(QStringLiteral("\\bNKP_([23])\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
    e.formula = s(field(row, u"ADRESA"));
    // Turns NKP_2 into NKP_D2 and NKP_3 into NKP_D3, in either letter case. The word boundaries
    // leave longer names such as NKP_21 alone.
    e.formula.replace(documentWords, QStringLiteral("NKP_D\\1"));
    e.fax = s(field(row, u"FAX"));

    // 3.-4. Warehouses: the one whose accounts are used and the one the line carries.
    e.accountWarehouse = s(field(doc, u"SIFOJ"));
    // For kind 2 the first four characters of the partner code name the second warehouse, whose
    // accounts are then used. A shorter code cannot name one and stops the posting.
    if (e.kind == u'2') {
        const QString partner = s(field(doc, u"SIFPP"));
        if (partner.size() < 4)
            throw ZuvError(QStringLiteral("Relacija %1: šifra partnera \"%2\" ne sadrži drugi magacin (potrebna su 4 "
                                          "znaka).")
                               .arg(relationRef, partner));
        e.accountWarehouse = partner.left(4);
    }
    const ZuvValue ownOj = optionalVariable(QStringLiteral("_OJ_"));
    const ZuvValue secondOj = optionalVariable(QStringLiteral("_OJ2_"));
    const ZuvValue& chosenOj = e.kind == u'2' ? secondOj : ownOj;
    e.warehouse = !empty(chosenOj) ? s(chosenOj) : e.accountWarehouse;
    // REGBR replaces the warehouse only when neither variable is set, even if the one that is set
    // was not the one chosen above. A REGBR of "1230045" gives warehouse "0045"; a shorter one, or
    // one blank in those four places, changes nothing.
    if (empty(ownOj) && empty(secondOj)) {
        const QString regbr = s(field(this->row(QStringLiteral("S_MAG"), QStringLiteral("SIFRA"), e.warehouse), u"REGBR"));
        if (regbr.size() >= 7 && !regbr.mid(3, 4).trimmed().isEmpty())
            e.warehouse = regbr.mid(3, 4);
    }

    // 5.-8.
    e.index = whole(field(row, u"POREZ"));
    // A directly given account wins; an empty one counts as not given and falls back to the
    // warehouse's account with this index.
    if (!empty(field(row, u"KONTO_DIRECT"))) {
        e.account = s(field(row, u"KONTO_DIRECT"));
    } else {
        e.account = warehouseAccount(e.accountWarehouse, e.index);
    }
    e.subanalytic = s(field(doc, u"SIFPP"));
    // This needs the final choice of warehouse made above, because the subanalytic is read from
    // that warehouse's own row.
    if (charAt(e.fax, 4) == u'P')
        e.subanalytic = s(field(this->row(QStringLiteral("S_MAG"), QStringLiteral("SIFRA"), e.warehouse), u"PARTIJA"));
    // Both texts are as the latest T and W lines left them, so such a line affects only the lines
    // posted after it.
    e.lineDocument = documentText;
    e.description = descriptionText;
    return e;
}

// Handles the kinds that only change state: X is evaluated for its side effects, P stores a PP
// variable, T and W set the texts for later lines. A true result ends the line in entry().
bool RobKontiranjeEngine::postsNothing(const EntryLine& e)
{
    // 9. Lines that post nothing.
    if (e.kind == u'X') {
        expr(e.formula);
        return true;
    }
    if (e.kind == u'P') {
        // Index 3 stores PP3, rounded to two decimals. Outside 1 to 9 the formula is not
        // evaluated, yet the line still ends here.
        if (e.index >= 1 && e.index <= 9)
            var(QStringLiteral("PP") + QString::number(e.index), amount(e.formula).round(2));
        return true;
    }
    // A leading plus appends the result to the document's title (T) or number (W): title "Racun"
    // and a result of " 5" give "Racun 5". The base is not the current text, so two such lines do
    // not accumulate. A result of NIL restores the base.
    if (e.kind == u'T' || e.kind == u'W') {
        QString text = e.formula;
        const bool append = text.startsWith(u'+');
        if (append)
            text.remove(0, 1);
        const QString base = e.kind == u'T' ? documentTitle : documentNumber;
        text = s(expr(text));
        if (append)
            text = base + text;
        if (text.toUpper() == u"NIL")
            text = base;
        (e.kind == u'T' ? descriptionText : documentText) = text;
        return true;
    }
    return false;
}

void RobKontiranjeEngine::takeRelationSlots(EntryLine& e)
{
    // 10.-12. Additional accounts, subanalytics and warehouses of the relation formulas.
    if (e.kind == u'M' || e.kind == u'K' || e.kind == u'O' || e.kind == u'A') {
        if (e.index < 1 || e.index > 5)
            throw ZuvError(QStringLiteral("Neispravan indeks dodatnog konta."));
        const QString slot = QString::number(e.index);
        if (e.kind != u'A')
            e.account = s(optionalVariable(QStringLiteral("KN_S") + slot));
        if (e.kind != u'K')
            e.subanalytic = s(optionalVariable(QStringLiteral("PP_S") + slot));
        if (e.kind == u'M')
            e.warehouse = s(optionalVariable(QStringLiteral("MM_S") + slot));
    }
    if (e.kind == u'V')
        e.subanalytic = s(field(doc, u"POM_SUB"));
    // A digit 1 to 5 in FAX position 5 picks the warehouse slot for a line of any kind. It is read
    // last, so it also overrides the warehouse that kind M has just taken.
    const QChar linked = charAt(e.fax, 5);
    if (linked >= u'1' && linked <= u'5')
        e.warehouse = s(optionalVariable(QStringLiteral("MM_S") + linked));
}

// False when the line went into the taxes instead.
bool RobKontiranjeEngine::resolveNamedAccount(const ZuvRecord& row, EntryLine& e, const QString& code, const ZuvNumber& domestic)
{
    // 15.-16. Accounts named by cod
    const ZuvValue mp9 = optionalVariable(QStringLiteral("MP9"));
    const ZuvValue tariffDate = mp9.isDate() ? mp9 : ZuvValue();
    if (code == u"KN_T1" || code == u"KN_T2") {
        e.account = s(field(tariffHeader(e.accountWarehouse, tariffDate), code == u"KN_T1" ? u"KONTO_U1" : u"KONTO_I1"));
    } else if (e.kind == u'S' || code.startsWith(u"POR_")) {
        postTaxes(row, e.kind, e.index, e.account, domestic, e.accountWarehouse, e.warehouse, tariffDate);
        return false;
    } else if (code == u"RN_T" || code == u"RN_P") {
        // Work orders are looked up by a key of exactly twelve characters: a shorter number is
        // padded with blanks, a longer one cut.
        const QString order = s(field(doc, u"BRDOK")).leftJustified(12, u' ', true);
        e.account = s(field(this->row(QStringLiteral("S_RN"), QStringLiteral("SIFRA"), order),
                          code == u"RN_T" ? u"KONTO_T" : u"KONTO_P"));
    } else if (code == u"AMG" || code == u"RVG") {
        // The code doubles as the field name: for AMG the article's AMG field is looked up in
        // S_AMG, for RVG its RVG field in S_RVG.
        const ZuvRecord article = this->row(QStringLiteral("S_ROBA"), QStringLiteral("SIFRA"), field(item, u"SIFRA"));
        e.account = s(field(this->row(code == u"AMG" ? QStringLiteral("S_AMG") : QStringLiteral("S_RVG"),
                              QStringLiteral("SIFRA"), field(article, code)),
                          u"KONTO_K"));
    }
    return true;
}

// Each of the three steps is optional and changes the line only when it returns text. The order
// matters, since the general rule receives the account that the account's own macro may have
// replaced. Account "2040" looks for SYS/KN2040.MAC.
void RobKontiranjeEngine::applyFirmAccountRules(EntryLine& e)
{
    // 17. The firm's account macros and its document-number program.
    const auto macro = m_sources.constFind(QStringLiteral("SYS/KN") + e.account.trimmed().toUpper()
                                           + QStringLiteral(".MAC"));
    if (macro != m_sources.constEnd()) {
        const ZuvValue result = expr(macro->trimmed());
        if (result.isText())
            e.account = result.text();
    }
    const auto rules = m_sources.constFind(QStringLiteral("SYS/KONT_RD.MAC"));
    if (rules != m_sources.constEnd()) {
        // The rule reads its input from these variables, so they must be set before it is
        // evaluated. A blank result keeps the account.
        vars({{QStringLiteral("_KONTO_"), e.account}, {QStringLiteral("_PP_"), field(doc, u"SIFPP")}});
        const ZuvValue result = expr(rules->trimmed());
        if (result.isText() && !result.text().trimmed().isEmpty())
            e.account = result.text();
    }
    // The program may replace the document number, but a DOCUMENT_DIRECT value or the order link
    // made in writeEntry is set later and wins.
    if (m_sources.contains(QStringLiteral("APL/R_BRDOK.CMD"))) {
        const ZuvValue result = m_rt->run(QStringLiteral("APL/R_BRDOK.CMD"),
                                          {e.lineDocument, field(doc, u"VRSTA"), field(doc, u"SIFOJ")});
        if (result.isText())
            e.lineDocument = result.text();
    }
}

void RobKontiranjeEngine::holdForAdvances(const ZuvRecord& row, const EntryLine& e)
{
    // 18. Held back until the document's advances are known.
    const QString deferKey
        = QStringList{relationRef, e.account, e.subanalytic, e.warehouse, e.formula, e.fax}.join(u'|');
    std::vector<ZuvRecord>& deferred = m_advances->deferred();
    const bool known = std::any_of(deferred.begin(), deferred.end(), [&](const ZuvRecord& r) {
        return s(field(r, u"_ADVANCE_KEY")) == deferKey;
    });
    if (!known) {
        // The direct fields freeze the account, subanalytic, warehouse and texts as they are now,
        // because later lines may change the variables behind them. Clearing DEFER_ADVANCE keeps
        // entry() from holding the row again.
        deferred.push_back(derived(row, {{QStringLiteral("_ADVANCE_KEY"), deferKey},
                                         {QStringLiteral("DEFER_ADVANCE"), false},
                                         {QStringLiteral("RESOLVED_ADVANCE"), true},
                                         {QStringLiteral("KONTO_DIRECT"), e.account},
                                         {QStringLiteral("SUB_DIRECT"), e.subanalytic},
                                         {QStringLiteral("OJ_DIRECT"), e.warehouse},
                                         {QStringLiteral("DOCUMENT_DIRECT"), e.lineDocument},
                                         {QStringLiteral("DESCRIPTION_DIRECT"), e.description},
                                         {QStringLiteral("FORMULA"), PostingAdvances::formula(e.formula)}}));
    }
}

// False when the account is not in the chart or is not posted from this source.
bool RobKontiranjeEngine::takeChartAccount(const ZuvRecord& row, EntryLine& e)
{
    // 19.-20. The chart of accounts.
    const ZuvRecord chart = chartRow(e.account);
    if (!chart) {
        undefined(e.account);
        return false;
    }
    // From here on the account is spelled as in the chart, so lines that wrote it differently can
    // still merge.
    e.account = s(field(chart, u"SIFRA"));
    const QString chartFax = s(field(chart, u"FAX"));
    const QChar accountKind = chartFax.isEmpty() ? QChar(u' ') : chartFax.at(0);
    // Accounts starting with 27 are left out without an error when the tax comes from the XML
    // source.
    if (m_advances->xmlTaxSource() && zuvTrimLeft(e.account).startsWith(QStringLiteral("27")))
        return false;

    // 21.-23.
    if (has(row, u"OJ_DIRECT"))
        e.warehouse = s(field(row, u"OJ_DIRECT"));
    // The direct values replace whatever the earlier steps found, but the chart rules below still
    // have the last word: a warehouse given directly is blanked for an account of kind 3.
    if (has(row, u"SUB_DIRECT"))
        e.subanalytic = s(field(row, u"SUB_DIRECT"));
    if (has(row, u"DOCUMENT_DIRECT"))
        e.lineDocument = s(field(row, u"DOCUMENT_DIRECT"));
    if (has(row, u"DESCRIPTION_DIRECT"))
        e.description = s(field(row, u"DESCRIPTION_DIRECT"));
    // Kind 1 keeps the warehouse, kind 4 the subanalytic, kind 2 both and kind 3 neither. The
    // warehouse is also dropped for every kind when GSW_GLK_OJ is off. The blanks have a fixed
    // width, so that cleared fields compare equal when lines are merged.
    if (accountKind == u'3' || accountKind == u'4' || !flag(field(m_global, u"GSW_GLK_OJ")))
        e.warehouse = QStringLiteral("    ");
    if (accountKind == u'1' || accountKind == u'3')
        e.subanalytic = QStringLiteral("     ");
    if (accountKind == u'2' || accountKind == u'4') {
        const QString group = s(field(chart, u"AMG"));
        // Only an account with a group restricts its subanalytics. Unlike a missing account, a
        // subanalytic outside the group throws and ends the posting of the line.
        if (!group.trimmed().isEmpty()) {
            const bool known = std::any_of(m_data->rows(QStringLiteral("S_SUB")).begin(),
                                           m_data->rows(QStringLiteral("S_SUB")).end(), [&](const ZuvRecord& r) {
                                               return s(field(r, u"SIFRA")) == e.subanalytic
                                                      && s(field(r, u"TIP")) == group;
                                           });
            if (!known)
                throw ZuvError(QStringLiteral("Subanalitika %1 ne postoji u grupi %2 konta %3.")
                                   .arg(e.subanalytic, group, e.account));
        }
    }
    return true;
}

ZuvValue RobKontiranjeEngine::entryValueDate(const QString& fax)
{
    // 24. Value dat
    ZuvValue valueDate = field(doc, u"DATVAL");
    const ZuvValue& date = field(doc, u"DATUM");
    // A missing value date, or one in 1900 or earlier, counts as not entered and becomes the
    // document date.
    if (valueDate.isNil() || (valueDate.isDate() && valueDate.date().year() <= 1900))
        valueDate = date;
    // Payment days are added only with V in FAX position 2 and only when the value date equals the
    // document date; a different date that was entered is kept.
    if (charAt(fax, 2) == u'V' && postingEquals(valueDate, date) && valueDate.isDate()) {
        const ZuvRecord article = this->row(QStringLiteral("S_ROBA"), QStringLiteral("SIFRA"), field(item, u"SIFRA"));
        int days = leadingNumber(s(field(article, u"KONTO_K")));
        const ZuvValue& modeValue = field(m_global, u"CTIPPOCEK");
        const QString mode = modeValue.isNil() ? QStringLiteral("1") : s(modeValue);
        const int itemDays = whole(field(item, u"NKP_3"));
        // With 30 days on the article and 10 on the item, mode 1 gives 30 (10 if the article had
        // none), mode 2 gives 10 and mode 3 gives 40. A P in the mode adds the partner's CENAP on
        // top.
        if ((mode.contains(u'1') && days == 0) || mode.contains(u'2'))
            days = itemDays;
        else if (mode.contains(u'3'))
            days += itemDays;
        if (mode.contains(u'P'))
            days += whole(field(this->row(QStringLiteral("S_PP"), QStringLiteral("SIFRA"), field(doc, u"SIFPP")), u"CENAP"));
        valueDate = ZuvValue(valueDate.date().addDays(days));
    }
    return valueDate;
}

void RobKontiranjeEngine::writeEntry(const ZuvRecord& row, EntryLine e, const ZuvNumber& domestic, const ZuvNumber& foreign)
{
    const ZuvValue& date = field(doc, u"DATUM");
    const ZuvValue valueDate = entryValueDate(e.fax);
    // 25.-26. Side and the lin
    const QChar side = charAt(e.fax, 1);
    // The check stands before the line is built, so a relation with a bad side leaves nothing in
    // either list.
    if (side != u'D' && side != u'P')
        throw ZuvError(QStringLiteral("Relacija %1: neispravna strana knjizenja.").arg(relationRef));
    const bool keepLink = marked(row, u"KEEP_ADVANCE_LINK");
    const bool forceNew = marked(row, u"FORCE_NEW");
    if (charAt(e.fax, 2) == u'N' && !forceNew && !keepLink) {
        e.lineDocument = glkKind + u'-' + s(field(doc, u"NALOG"));
        // The linked document keeps the order number as stored (the server compares that text);
        // the description the user reads drops the number's padding blanks ("90-1", not "90-    1").
        e.description = QStringLiteral("Nalog: ") + glkKind + u'-' + s(field(doc, u"NALOG")).trimmed();
    }
    ZuvRecord line = zuvNewRecord();
    const ZuvValue& advanceDate = field(row, u"ADVANCE_DATE");
    // Set only when given. It is one of the merge keys, so lines for different advance dates stay
    // apart.
    if (!empty(advanceDate))
        line->set(QStringLiteral("_ADVANCE_DATE"), advanceDate);
    const ZuvNumber zero;
    line->set(QStringLiteral("VNAL"), glkKind);
    line->set(QStringLiteral("NALOG"), field(doc, u"NALOG"));
    line->set(QStringLiteral("KONTO"), e.account);
    line->set(QStringLiteral("SIFOJ"), e.warehouse);
    line->set(QStringLiteral("SUBANAL"), e.subanalytic);
    line->set(QStringLiteral("BRDOK"), e.lineDocument);
    line->set(QStringLiteral("VK"), e.description);
    line->set(QStringLiteral("DATUM"), date);
    line->set(QStringLiteral("DATVAL"), valueDate);
    line->set(QStringLiteral("DATPRIJ"), field(doc, u"DATPRIJ"));
    line->set(QStringLiteral("VD_ROB"), s(field(doc, u"VRSTA")) + s(field(doc, u"SIFOJ")) + s(field(doc, u"BROJ")));
    // A negative amount stays on its own side as a negative instead of moving to the other one.
    line->set(QStringLiteral("DUG"), side == u'D' ? domestic : zero);
    line->set(QStringLiteral("POT"), side == u'P' ? domestic : zero);
    line->set(QStringLiteral("VDUG"), side == u'D' ? foreign : zero);
    line->set(QStringLiteral("VPOT"), side == u'P' ? foreign : zero);
    line->set(QStringLiteral("POPDV_STAV"),
              flag(field(m_global, u"NO_R_POPDV")) ? QString() : s(field(doc, u"POPDV_STAV")));
    addLine(row, line, e.fax, side == u'D');
}

// Puts the line into two lists, the document's copy for review and the run's entries. In each it
// is added to the first matching line or appended, and the two searches are independent. FORCE_NEW
// skips both.
void RobKontiranjeEngine::addLine(const ZuvRecord& row, ZuvRecord line, const QString& fax, bool debit)
{
    const bool keepLink = marked(row, u"KEEP_ADVANCE_LINK");
    const bool forceNew = marked(row, u"FORCE_NEW");
    const ZuvNumber domestic = debit ? n(field(line, u"DUG")) : n(field(line, u"POT"));
    const bool separateSigns = charAt(fax, 3) == u'2';

    // 27.-28. Merge keys and the match.
    QStringList keys = {QStringLiteral("_ADVANCE_DATE"), QStringLiteral("VNAL"),    QStringLiteral("NALOG"),
                        QStringLiteral("KONTO"),         QStringLiteral("SIFOJ"),   QStringLiteral("SUBANAL"),
                        QStringLiteral("BRDOK"),         QStringLiteral("POPDV_STAV")};
    // With V in FAX position 5 lines merge despite different descriptions, and the first line's
    // description remains. The same holds for the value date unless position 2 is V.
    if (charAt(fax, 5) != u'V' || keepLink)
        keys << QStringLiteral("VK");
    if (charAt(fax, 2) == u'V')
        keys << QStringLiteral("DATVAL");
    const QString sameSide = debit ? QStringLiteral("DUG") : QStringLiteral("POT");
    auto matches = [&](const ZuvRecord& other) {
        for (const QString& k : keys) {
            if (!postingEquals(field(other, k), field(line, k)))
                return false;
        }
        // A debit is not merged into a line that already has a credit amount, nor the reverse.
        // KEEP_ADVANCE_LINK lifts this, and the target may then carry both sides.
        if (!keepLink) {
            const bool otherSide = debit ? !n(field(other, u"POT")).isZero() || !n(field(other, u"VPOT")).isZero()
                                         : !n(field(other, u"DUG")).isZero() || !n(field(other, u"VDUG")).isZero();
            if (otherSide)
                return false;
        }
        // With 2 in FAX position 3, amounts of 100 and -100 stay two lines; otherwise they add up
        // to one line of zero, which remains in the list.
        return !separateSigns || signOf(n(field(other, sameSide))) == signOf(domestic);
    };
    auto addInto = [&](const ZuvRecord& target) {
        for (const char16_t* k : {u"DUG", u"POT", u"VDUG", u"VPOT"})
            target->set(QString::fromUtf16(k), n(field(target, k)) + n(field(line, k)));
    };

    // 29. The document's copy for the review.
    const auto shown = forceNew ? documentEntries.end()
                                : std::find_if(documentEntries.begin(), documentEntries.end(), matches);
    // A first line is stored as a separate record, so later additions to the review copy do not
    // change the run's entry.
    if (shown != documentEntries.end())
        addInto(*shown);
    else
        documentEntries.push_back(zuvNewRecord(line->fields()));

    // 30. The run's lines.
    if (!forceNew) {
        // N in position 2 or V in position 5 lets a line merge with those of earlier documents in
        // the run, unless there are POPDV rules. Otherwise the search starts at the current
        // document's first line.
        const bool acrossDocuments = charAt(fax, 2) == u'N' || charAt(fax, 5) == u'V';
        const size_t from = !acrossDocuments || !popdvRules().empty() ? size_t(documentStart) : 0;
        for (size_t i = from; i < entries.size(); ++i) {
            if (matches(entries[i])) {
                addInto(entries[i]);
                return;
            }
        }
    }
    // The number is taken before the line is appended, so it does not count itself: an order with
    // three lines gives this one number 4. A merged line has already returned and uses up no
    // number.
    line->set(QStringLiteral("RBR"), ZuvNumber::fromInt(std::int64_t(linesOfOrder(s(field(line, u"NALOG")))) + 1));
    entries.push_back(std::move(line));
}

} // namespace zuv
