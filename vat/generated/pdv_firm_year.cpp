/*
 * Generates a repeatable year of ledger rows and the inputs that run a calculation over them.
 * pdvSyntheticFirmYear derives accounts, dates, amounts and text marks from the order number by
 * modular arithmetic, with no clock or random source, and posts each document so that debit equals
 * credit. pdvUseFirmYear hands the rows over as the tables GLK and F_NALOG, and the text from
 * pdvFirmYearProgram walks GLK item by item. The program and the generator both take a document's
 * kind from order % 7, so the kinds table and the aTip list must keep the same order.
 * pdvUsePartners adds the partner table that the rows' SUBANAL codes refer to.
 */
#include "vat/generated/pdv_firm_year.h"

#include <QStringList>

namespace zuv {

namespace {

// Money is held as whole cents and turned into a number with two decimals here: 103714 becomes
// 1037.14.
ZuvValue amount(std::int64_t cents)
{
    return ZuvValue(ZuvNumber::fromInt(cents, 2));
}

// A ledger item's fields in the order the server's rows give them, shared by every item as the
// rows read from the server share theirs.
std::shared_ptr<const ZuvRecordShape> itemShape()
{
    // The position of a name is its link to a value: item() fills its array in this same order, so
    // a field added or moved here must be added or moved there too.
    return std::make_shared<const ZuvRecordShape>(std::vector<QString>{
        QStringLiteral("VNAL"),     QStringLiteral("NALOG"),      QStringLiteral("RBR"),      QStringLiteral("KONTO"),
        QStringLiteral("SUBANAL"),  QStringLiteral("DUG"),        QStringLiteral("POT"),      QStringLiteral("VK"),
        QStringLiteral("BRDOK"),    QStringLiteral("DATUM"),      QStringLiteral("DATPRIJ"),  QStringLiteral("VD_ROB"),
        QStringLiteral("NE_U_PDV"), QStringLiteral("IOS_DUG"),    QStringLiteral("POPDV_STAV"), QStringLiteral("OSN_POR"),
        QStringLiteral("OSN_PORP"), QStringLiteral("SEF"),
    });
}

// Builds one ledger row. Everything the caller does not pass is derived from the order number, so
// the rows of one document agree on it. Order 15, for instance, gives SUBANAL P15, BRDOK D-15,
// VD_ROB R15 (a multiple of 5) and a null DATPRIJ (a multiple of 3), while order 16 gives a
// DATPRIJ two days after DATUM and an empty VD_ROB.
ZuvRecord item(const std::shared_ptr<const ZuvRecordShape>& shape, int order, int rbr, const char* konto, std::int64_t dug,
               std::int64_t pot, const QString& vk, const QDate& day, bool outOfVat)
{
    const QString number = QString::number(order);
    // Checks the number of fields in debug builds, not their order; the array below is fixed at
    // the same 18.
    Q_ASSERT(shape->size() == 18);
    auto values = std::unique_ptr<ZuvValue[]>(new ZuvValue[18]{
        ZuvValue(QStringLiteral("10")),
        ZuvValue(number),
        ZuvValue(ZuvNumber::fromInt(rbr)),
        ZuvValue(QString::fromLatin1(konto)),
        ZuvValue(QStringLiteral("P%1").arg(order % 97)),
        amount(dug),
        amount(pot),
        ZuvValue(vk),
        ZuvValue(QStringLiteral("D-") + number),
        ZuvValue(day),
        ZuvValue(order % 3 ? day.addDays(2) : QDate()),
        ZuvValue(order % 5 ? QString() : QStringLiteral("R") + number),
        ZuvValue(outOfVat),
        amount(0),
        ZuvValue(QString()),
        amount(0),
        amount(0),
        ZuvValue(QString()),
    });
    // The record takes over the value array and shares the shape, so the field names exist once
    // for the whole year rather than once a row.
    return std::make_shared<ZuvRecordData>(shape, std::move(values));
}

} // namespace

// One pass of the loop writes one whole document of 3 to 10 rows, and the row count is tested
// between documents, so the result can exceed `rows` by up to 9. With `rows` at 0 or below the
// year comes back empty and documents stays 0.
PdvFirmYear pdvSyntheticFirmYear(int rows, int year)
{
    // The partner's, the VAT and the base account of each kind, and whether the partner's amount
    // is a debit.
    struct Kind
    {
        const char* partner;
        const char* vat;
        const char* base;
        // When true, the partner's row goes to DUG and the VAT and base rows to POT; when false,
        // the other way round. Either way the two sides meet.
        bool partnerDebit;
    };
    // Indexed by order % 7, so order 1 takes the second entry and order 7 the first.
    static const Kind kinds[] = {
        {"4350", "2700", "5120", false}, {"2040", "4700", "6140", true}, {"2040", "4701", "6040", true},
        {"4330", "2740", "1300", false}, {"1500", "2780", "1510", true}, {"4300", "4780", "2041", false},
        {"4360", "2790", "4790", false},
    };
    PdvFirmYear out;
    const std::shared_ptr<const ZuvRecordShape> shape = itemShape();
    // Orders start at 1 and have no gaps, which lets the last order number serve as the document
    // count.
    for (int order = 1; static_cast<int>(out.items.size()) < rows; ++order) {
        const Kind& kind = kinds[pdvFirmYearKind(order)];
        // The month runs over 1 to 12 and the day stops at 28, so the date is valid in February
        // too. Order 5 gives month 1 + 35 % 12 = 12 and day 1 + 65 % 28 = 10.
        const QDate day(year, 1 + (order * 7) % 12, 1 + (order * 13) % 28);
        const int sign = order % 13 == 0 ? -1 : 1; // a reversal now and then
        // The size lies between 100000 and 1000098 cents, so neither the base nor its VAT is ever
        // zero. Order 1 gives 100000 + 3701 + 13 = 103714.
        const std::int64_t base = sign * (100000 + (order * 3701) % 900000 + (order * 13) % 100);
        // One fifth, cut toward zero: 103714 gives 20742. The partner's row uses this same cut
        // value, so the lost fraction cannot unbalance the document.
        const std::int64_t vat = base / 5;
        QString vk = QStringLiteral("racun %1").arg(order);
        // The sign comes from base / 100, which is never zero here, and qAbs keeps it from showing
        // again in the cents. Order 11 has the base 140754 and gets " OSN18: 1407,54".
        if (order % 11 == 0)
            vk += QStringLiteral(" OSN18: %1,%2").arg(base / 100).arg(qAbs(base % 100), 2, 10, QLatin1Char('0'));
        if (sign < 0)
            vk += QStringLiteral(" STORNO");
        // The marks follow the different primes 11, 13, 19 and 23, so they turn up both alone and
        // together: order 143 has OSN18 and STORNO at once.
        if (order % 19 == 0)
            vk += QStringLiteral(" $O");
        if (order % 23 == 0)
            vk += QStringLiteral(" #8a.3");
        int rbr = 0;
        // Posts one row, with the value on one side and zero on the other. A reversal keeps its
        // side and carries a minus. Numbering starts at 1 in every document, and the program
        // relies on RBR == 1 to notice that a new one has begun.
        auto add = [&](const char* konto, std::int64_t value, bool debit, const QString& text, bool outOfVat = false) {
            out.items.push_back(item(shape, order, ++rbr, konto, debit ? value : 0, debit ? 0 : value, text, day, outOfVat));
        };
        // The gross amount on one side; the VAT row and the base rows below must add up to it on
        // the other.
        add(kind.partner, base + vat, kind.partnerDebit, vk);
        add(kind.vat, vat, !kind.partnerDebit, vk);
        // Up to seven further rows of the base, the last of them left out of VAT now and then.
        const int further = (order / 7) % 8;
        // What is still to be posted of the base. Each further row takes half of it, and the
        // subtraction keeps odd cents in the remainder. Order 14 has two further rows and the base
        // 151896: 75948, then 37974, which leaves 37974 for the closing row.
        std::int64_t left = base;
        for (int i = 0; i < further; ++i) {
            const std::int64_t part = left / 2;
            // Hides the outer `out` inside the loop; add() captured the outer one, so rows still
            // go to the year. The flag and the NEUPDV mark are set together, on the last further
            // row of an order divisible by 17. Order 340 has no further rows, so it gets neither.
            const bool out = i == further - 1 && order % 17 == 0;
            add(kind.base, part, !kind.partnerDebit, out ? vk + QStringLiteral(" NEUPDV") : vk, out);
            left -= part;
        }
        // Posted even when there are no further rows, so a document has at least one base row that
        // stays in VAT, and the sides come out equal to the cent.
        add(kind.base, left, !kind.partnerDebit, vk);
        // NALOG is the same text as in the items, which ties the header to its rows.
        std::vector<ZuvRecordData::Field> header;
        header.emplace_back(QStringLiteral("VNAL"), ZuvValue(QStringLiteral("10")));
        header.emplace_back(QStringLiteral("NALOG"), ZuvValue(QString::number(order)));
        header.emplace_back(QStringLiteral("DATUM"), ZuvValue(day));
        header.emplace_back(QStringLiteral("STATUS"), ZuvValue(QStringLiteral("P")));
        out.orders.push_back(zuvNewRecord(std::move(header)));
        out.documents = order;
    }
    return out;
}

namespace {

// Gives the field descriptions that fill the %1 of <OPEN_BASE>, as name, type, width and decimals
// in quoted program text: 3 text fields, 11 amounts and 9 numbered pairs, 32 in all.
QString resultFields()
{
    QStringList fields = {QStringLiteral("{'TIP','C',2,0}"), QStringLiteral("{'KONTO','C',40,0}"), QStringLiteral("{'POPDV_STAV','C',6,0}")};
    for (const char* name : {"NEU_PDV", "BEZ_PDV", "SA_PDV", "OSN18", "OSN8", "PDV18", "PDV8", "NE_PDV18", "NE_PDV8", "BEZ_PDV18", "BEZ_PDV8"})
        fields << QStringLiteral("{'%1','N',14,2}").arg(QString::fromLatin1(name));
    // Slot n has a text field and an amount: PDV_STP_1 with PDV_STI_1, up to 9.
    for (int n = 1; n <= 9; ++n)
        fields << QStringLiteral("{'PDV_STP_%1','C',8,0}").arg(n) << QStringLiteral("{'PDV_STI_%1','N',14,2}").arg(n);
    return fields.join(QStringLiteral(", "));
}

} // namespace

// Inside the loop, the totals of a document are made when RBR 1 of the next one arrives, so that
// block must stay ahead of the one that clears _aKn_, _aSrc and nBruto. The book comes from aTip,
// whose subscripts start at 1: order 9 gives 9 % 7 + 1 = 3, 'MP', the third entry of the kinds
// table.
QString pdvFirmYearProgram()
{
    // The books of the seven kinds of document, in the generator's order.
    static const char* const program =
        "<FN> = a_GLK := 'GLK' ; cA_DBF := DBNAME ; mDatNal := I_DOD ; aTip := {'UR', 'IR', 'MP', 'UV', 'DA', 'PA', 'IO'}\n"
        "<FN> = x := {'Partner', 'Ulica 1', 'Novi Sad', '100000001', .T.}\n"
        "<FN> = _aSt_Dob := {} ; _aSt_Kup := {} ; aPDV_sPOPDV := {{'8b.2', {'D5120', 'X270'}}} ; i_XOsnov18 := 0 ; i_XOsnov8 := 0\n"
        "<FN> = l_SaiBezPP := .F. ; _aZbir_PDV := {} ; _aErr := {} ; _aYes0 := {} ; _aIKor_TOT := {} ; _aKn_ := {} ; _aSrc := {} ; nBruto := 0\n"
        // Every POPDV position has its totals row from the start, as in the shipped calculation
        // program: a position no document reaches (a small year) is then a zero, not a missing row
        // that PDV_ZBIR.CMD reports and then fails on.
        "<FOR> = {'v', 1, Len(aPOPDV_Stav)}\n"
        "<FN> = aAdd(_aZbir_PDV, {aPOPDV_Stav[v, 1], 0, 0, 0, 0, 0, 0, 0, 0, 0})\n"
        "<NEXT>\n"
        "<OPEN_BASE> = {DBNAME, .T., %1}\n"
        "<FN> = Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR')\n"
        "<DO> = {'GLK', 0}\n"
        "<IF> = RBR == 1 .and. Len(_aKn_) > 0\n"
        "<FN> = u := RunCMD('PDV_USRC.CMD', _aSrc, {'270'}, {'2701', '271'}, {'272'}, {}, '4350', 'P1', {0, 0}, 'opis', {20, 10})\n"
        "<FN> = t := RunCMD('PDV_UTOT.CMD', nBruto, u[1], u[2], u[3], {0, 0}, {20, 10}, u[4], .F., .T., 0.5, .T.)\n"
        "<ENDIF>\n"
        "<IF> = RBR == 1\n"
        "<FN> = _aKn_ := {} ; _aSrc := {} ; nBruto := 0 ; cTip := aTip[Val(NALOG) % 7 + 1]\n"
        "<ENDIF>\n"
        "<FN> = aAdd(_aKn_, {KONTO, DUG, POT, NE_U_PDV, VK, POPDV_STAV}) ; aAdd(_aSrc, {KONTO, DUG, POT, VK, OSN_POR, OSN_PORP, SUBANAL})\n"
        "<FN> = nBruto := nBruto + DUG\n"
        "<ADD_REC> = {{'TIP', cTip}, {'KONTO', KONTO}, {'SA_PDV', DUG + POT}, {'OSN18', (DUG + POT) / 1.2}, {'PDV18', (DUG + POT) / 6}}\n"
        "<FN> = RunCMD('PDV_STSG.CMD')\n"
        "<ENDDO>\n"
        "<FN> = RunCMD('PDV_ZBIR.CMD')\n"
        "<CLOSE_BASE>\n"
        "<FN> = c := '' ; aEval(_aZbir_PDV, {|r| c := c + ' ' + r[1]})\n"
        "<FN> = Info('stavovi' + c)\n";
    // arg() replaces a percent sign followed directly by a digit. The blank in "% 7" keeps the
    // program's remainder operator from being taken for a place marker.
    return QString::fromLatin1(program).arg(resultFields());
}

// The table names must stay those the program opens and the calculation looks up. The definitions
// are assigned, not appended, so any that the input already had are replaced.
void pdvUseFirmYear(PdvCalculationInput& in, const PdvFirmYear& year)
{
    in.tables.insert(QStringLiteral("GLK"), year.items);
    in.tables.insert(QStringLiteral("F_NALOG"), year.orders);
    in.popdvIni = QStringLiteral("= {'8a.2', 'Nabavka', 'PP', {{NIL, 'OSN18'}, {'8a.2:3', 'PDV18'}}}\n"
                                 "= {'8b.2', 'Nabavka', 'PP', {{NIL, 'OSN18'}, {'8b.2:3', 'PDV18'}}}\n"
                                 "= {'3.2', 'Promet', 'PP', {{NIL, 'OSN18'}, {'3.2:2', 'PDV18'}}}\n"
                                 "= {'3.6', 'Smanjenje', 'PP', {{NIL, 'OSN18'}, {'3.6:2', 'PDV18'}}}\n"
                                 "= {'6.2.1', 'Uvoz', 'PP', {{NIL, 'OSN18'}}}\n"
                                 "= {'8a.7', 'Avans', 'PP', {{NIL, 'OSN18'}}}\n"
                                 "= {'3a.3', 'Interni', 'PP', {{NIL, 'OSN18'}, {'3a.3:2', 'PDV18'}}}\n");
    // The formulas name statement items as position:number. '8b.2:3' is declared in the
    // definitions above, so a change of that name has to be made in both texts.
    in.systemFiles.insert(QStringLiteral("PPPDV.INI"), QStringLiteral("={'001', '[3.2:1]+[3.6:1]'}\n={'003', '[8a.2:1]-[8b.2:3]'}\n"));
}

// Rows carry the codes P0 to P96 (order % 97), so a count of 97 covers them all. The PIB pads n to
// two digits: partner 7 gets 100000007, and from n = 100 on the text grows to ten digits. A count
// of 0 leaves the table empty but still sets the empty record.
void pdvUsePartners(PdvCalculationInput& in, int count)
{
    std::vector<ZuvRecord> partners;
    for (int n = 0; n < count; ++n)
        partners.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue(QStringLiteral("P%1").arg(n))},
                                         {QStringLiteral("NAZIV"), ZuvValue(QStringLiteral("Partner %1").arg(n))},
                                         {QStringLiteral("ADRESA"), ZuvValue(QStringLiteral("Ulica 1"))},
                                         {QStringLiteral("POSTA"), ZuvValue(n % 2 ? QStringLiteral("Novi Sad") : QString())},
                                         {QStringLiteral("PIB"), ZuvValue(QStringLiteral("1000000%1").arg(n, 2, 10, QLatin1Char('0')))},
                                         {QStringLiteral("PDV"), ZuvValue(n % 5 != 0)}}));
    in.tables.insert(QStringLiteral("S_PP"), partners);
    // Has the same six fields as the partner rows, each with an empty value of its type; a field
    // added above belongs here too.
    in.emptyRecords.insert(QStringLiteral("S_PP"), zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue(QString())},
                                                                 {QStringLiteral("NAZIV"), ZuvValue(QString())},
                                                                 {QStringLiteral("ADRESA"), ZuvValue(QString())},
                                                                 {QStringLiteral("POSTA"), ZuvValue(QString())},
                                                                 {QStringLiteral("PIB"), ZuvValue(QString())},
                                                                 {QStringLiteral("PDV"), ZuvValue(false)}}));
}

} // namespace zuv
