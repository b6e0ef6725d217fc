/*
 * Supplies calculation tests with a complete PdvCalculationInput that needs no disk and no
 * database. The fixture's constructor puts program texts into a MemorySources map, and input()
 * surrounds them with records, configuration texts and callbacks. The input shares the program map
 * by pointer, so a program replaced in the fixture is replaced for the input too. The callbacks
 * write into the fixture, which lets a test read progress and questions after the run. They hold
 * the fixture's address, so the fixture has to outlive the calculation and stay where it is.
 */
#pragma once

// A small firm for calculation tests: a ledger of four items over three orders, the code lists,
// POPDV.INI and the programs of a calculation (PDV_OBR.IO with its five anchors, PDV_GET.IO and
// one sub-program), all in memory.

#include "legacy/interpreter/zuv_error.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_test_util.h"

#include <QDate>
#include <QMap>

namespace zuv::pdv_test {

// A program folder in memory: names in upper case, FIRME/ and USER/ variants by their paths.
class MemorySources : public ZuvSources
{
public:
    QString read(const QString& name) override
    {
        // The asked name is upper-cased here but the stored keys are not, so an entry must be
        // inserted in upper case: "pdv_get.io" finds "PDV_GET.IO", while a key stored as
        // "Pdv_Get.io" is out of reach.
        const auto it = files.constFind(name.toUpper());
        if (it == files.constEnd())
            throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
        return *it;
    }
    // A missing program is an ordinary answer here, whereas read() throws for it. The name
    // returned is the map's key, so it can go straight to read().
    std::optional<QString> resolve(const QString& name) override
    {
        if (!files.contains(name.toUpper()))
            return std::nullopt;
        return name.toUpper();
    }
    QMap<QString, QString> files;
};

// Takes the amount as text so that a value such as 55.55 reaches ZuvNumber without passing through
// a double.
inline ZuvValue number(const char* text)
{
    return ZuvValue(ZuvNumber::parse(QString::fromLatin1(text)));
}

// Keeps the fields in the order they are written. The elements of an initializer_list are const,
// so each value is copied into the list before the list itself is moved into the record.
inline ZuvRecord record(std::initializer_list<std::pair<const char*, ZuvValue>> fields)
{
    std::vector<ZuvRecordData::Field> list;
    for (const auto& [name, value] : fields)
        list.emplace_back(QString::fromLatin1(name), value);
    return zuvNewRecord(std::move(list));
}

// POPDV_STAV starts at 1.1, not at the 3.2 the default program writes, so a test can tell a
// replaced mark from an untouched one. IOS_DUG starts at 7, which makes a change to zero visible
// as well.
inline ZuvRecord glkItem(const char* vnal, const char* nalog, int rbr, const char* konto, const char* dug, const char* pot)
{
    return record({{"VNAL", ZuvValue(s(vnal))},
                   {"NALOG", ZuvValue(s(nalog))},
                   {"RBR", ZuvValue(rbr)},
                   {"KONTO", ZuvValue(s(konto))},
                   {"DUG", number(dug)},
                   {"POT", number(pot)},
                   {"IOS_DUG", number("7")},
                   {"POPDV_STAV", ZuvValue(s("1.1"))},
                   {"OSN_POR", number("0")},
                   {"OSN_PORP", number("0")},
                   {"SEF", ZuvValue(s(""))}});
}

// PDV_OBR.IO: the options, the parameters, the rate of tariff 20, then every item of the orders
// of kind 10 into PDV_RESULT (account, debit less credit, the rate) with its POPDV mark set, and
// the sub-program PDV_ZBIR.CMD after the internal calculation's anchor.
inline QString calculationProgram(const QString& body = {}, const QString& subCall = QStringLiteral("RunCmd('PDV_ZBIR.CMD', 2)"))
{
    // An empty body selects the default loop. A body of the test's own must end with a line break,
    // because the next tag is appended directly after it. With the fixture's items the default
    // loop yields 1000.00, then 0 - 200.00 = -200.00, then 55.55.
    const QString main = body.isEmpty()
                             ? s("<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}, {'IZNOS','N',15,2}, {'STOPA','N',6,2}}\n"
                                 "<FN> = Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR')\n"
                                 "<DO> = {'GLK', 0}\n"
                                 "<ADD_REC> = {{'KONTO', KONTO}, {'IZNOS', DUG - POT}, {'STOPA', s18}}\n"
                                 "<FN> = _Repl('POPDV_STAV', '3.2')\n"
                                 "<ENDDO>\n"
                                 "<CLOSE_BASE>\n")
                             : body;
    // The lines beginning with // belong to the program text, and one of them is the anchor of the
    // internal calculation, so their wording matters. The text of each Error call tells which
    // stretch was entered if one is reached. subCall is placed after "<FN> = " and must be a
    // single expression without a line break.
    return s("<FN> = lTestP := ChoiceYN('Kontrola iznosa?', .F.)\n"
             "<FN> = lTestUP := ChoiceYN('Kontrola statusa?', .F.)\n"
             "<FN> = lSayNeuPDV := ChoiceYN('Prikaz?', .T.)\n"
             "<FN> = lBrisiPOPDV := ChoiceYN('Brisanje?', .F.)\n"
             "<FN> = aKn_PP := {'27'}\n"
             "<FN> = aKn_PDV := {'47'}\n"
             "<FN> = _aVNAL_NE := {'99'}\n"
             "<FN> = Fn_IO('PDV_GET.IO')\n"
             "<FN> = Error('izostavljeno')\n"
             "<FN> = s18 := pStopa('20')\n"
             "// Za sva konta koja se proveravaju polje IOS_DUG\n"
             "<FN> = Error('stara priprema')\n"
             "<IF> = lTestP\n"
             "<FN> = Info('kontrola')\n"
             "<ENDIF>\n")
           + main
           + s("<IF> = ! l_Obrada\n"
               "<FN> = Error('nikad')\n"
               "<ENDIF>\n"
               "// Kod internog obracuna\n"
               "<FN> = ")
           + subCall
           + s("\n<FN> = _nMax := Len(aOpcije)\n"
               "<FN> = Error('meni')\n");
}

// The default call passes 2, so the program reports "zbir 2" and returns 3. Str(nX, 1) leaves room
// for one digit.
inline QString subProgram()
{
    return s("PARAMETERS nX\nInfo('zbir ' + Str(nX, 1))\nRETURN nX + 1\n");
}

struct CalculationFixture
{
    // Runs after sources has been created by its member initializer. A test may overwrite these
    // entries before it starts the calculation.
    CalculationFixture()
    {
        sources->files.insert(s("PDV_OBR.IO"), calculationProgram());
        sources->files.insert(s("PDV_GET.IO"), s("<FN> = Info('parametri ' + Str(Len(IZV_PARAM), 1))\n<RETURN>\n"));
        sources->files.insert(s("PDV_ZBIR.CMD"), subProgram());
    }

    // Builds new ledger records on each call, so marks written by an earlier run do not carry
    // over. After a second call, glk refers to the second input's records.
    PdvCalculationInput input()
    {
        PdvCalculationInput in;
        glk = {glkItem("10", "1", 1, "2700", "1000.00", "0"), glkItem("10", "1", 2, "4700", "0", "200.00"),
               glkItem("10", "2", 1, "2700", "55.55", "0"), glkItem("99", "1", 1, "2700", "5", "0")};
        in.tables.insert(s("GLK"), glk);
        // One header for each pair of VNAL and NALOG in the ledger: three for four items, since
        // order 10/1 has two of them.
        in.tables.insert(s("F_NALOG"), {record({{"VNAL", ZuvValue(s("10"))}, {"NALOG", ZuvValue(s("1"))}}),
                                        record({{"VNAL", ZuvValue(s("10"))}, {"NALOG", ZuvValue(s("2"))}}),
                                        record({{"VNAL", ZuvValue(s("99"))}, {"NALOG", ZuvValue(s("1"))}})});
        const ZuvValue day(QDate(2024, 1, 1));
        // Both rows agree in SIFRA, SIFOJ and DATUM, and STOPA is present in the P row alone, so
        // the rate of 20 depends on choosing the row by TIP.
        in.tables.insert(s("S_TBR"),
                         {record({{"TIP", ZuvValue(s("*"))}, {"SIFRA", ZuvValue(s("20"))}, {"SIFOJ", ZuvValue(s(""))}, {"DATUM", day}}),
                          record({{"TIP", ZuvValue(s("P"))}, {"SIFRA", ZuvValue(s("20"))}, {"SIFOJ", ZuvValue(s(""))}, {"DATUM", day},
                                  {"STOPA", number("20")}})});
        in.tables.insert(s("S_KP"), {record({{"SIFRA", ZuvValue(s("2700"))}, {"AMG", ZuvValue(s(""))}}),
                                     record({{"SIFRA", ZuvValue(s("4350"))}, {"AMG", ZuvValue(s("K"))}})});
        in.tables.insert(s("S_PP"), {record({{"SIFRA", ZuvValue(s("123"))}, {"NAZIV", ZuvValue(s("Kupac"))}})});
        in.tables.insert(s("S_SUB"), {record({{"TIP", ZuvValue(s("K"))}, {"SIFRA", ZuvValue(s("77"))}, {"NAZIV", ZuvValue(s("Analitika"))}})});
        in.emptyRecords.insert(s("GLK"), glkItem("", "", 0, "", "0", "0"));
        in.emptyRecords.insert(s("F_NALOG"), record({{"VNAL", ZuvValue(s(""))}, {"NALOG", ZuvValue(s(""))}}));
        in.emptyRecords.insert(s("S_PP"), record({{"SIFRA", ZuvValue(s(""))}, {"NAZIV", ZuvValue(s(""))}}));
        in.emptyRecords.insert(s("S_SUB"), record({{"TIP", ZuvValue(s(""))}, {"SIFRA", ZuvValue(s(""))}, {"NAZIV", ZuvValue(s(""))}}));
        in.variables = {{s("I_DOD"), ZuvValue(QDate(2024, 3, 1))}, {s("I_DDO"), ZuvValue(QDate(2024, 3, 31))},
                        {s("POS_GOD"), ZuvValue(s("2024"))}, {s("A_FNAL"), ZuvValue(s("F_NALOG"))}};
        in.configFile = s("PDV.INI");
        in.configText = s("[PDV]\nKONTO=2700\n");
        // The first position is indented and has a fourth element, the second has neither, so both
        // shapes get read.
        in.popdvIni = s("* oznake\n  = {'3.2', 'Promet po stopi 20', 'PP1', '1 + 1'}\n= {'8.1', 'Nabavka', 'PP2'}\n");
        in.systemFiles.insert(s("PPPDV.INI"), s("a\r\nb\n"));
        in.sources = std::make_shared<PdvSources>(sources);
        in.tempFolder = dir;
        in.onProgress = [this](const QString& text) { progress.append(text); };
        // With answer unset the question's own default is returned; once it is set, every question
        // gets that value. It is read when the question comes, so a test can still change it after
        // input().
        in.onQuestion = [this](const QString& question, bool yes) {
            questions.append(question);
            return answer.value_or(yes);
        };
        return in;
    }

    std::shared_ptr<MemorySources> sources = std::make_shared<MemorySources>();
    std::vector<ZuvRecord> glk;
    // Copied by input(), so it must be set before that call.
    QString dir;
    QStringList progress;
    QStringList questions;
    std::optional<bool> answer;
};

} // namespace zuv::pdv_test
