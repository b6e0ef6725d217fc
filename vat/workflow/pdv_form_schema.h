#pragma once

// The official forms of a preliminary VAT return as the tax administration prescribes them:
// "Образац ППП ПДВ" (PPP, 69 positions), its Appendix 1 "Образац Прилог 1" (P1, 49) and Appendix
// 2 "Образац Прилог 2" (P2, 4). One constant table serves the form's print and screen (vat/) and
// the checks of a record's figures on the workstation and on the server (pdv_record_totals.h):
// every total a form defines is the "(a+b-c)" its label writes.
//
//   for (const PdvFormRule& rule : pdvFormRules(u"PPP"_s)) ...

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

struct PdvFormRow
{
    QString position; // the key of the values: "1.1", "6a.3", "6v", "8"
    QString printed;  // as the form prints it ("6а.1"; empty for 6v and 8)
    QString label;
    bool bold = false;
    QStringList disabled; // the shaded amount columns
};

struct PdvFormBlock
{
    bool heading = false;
    QString title; // a heading's text or a section's title
    bool rates = false;
    QString amountTitle;
    QList<PdvFormRow> rows;
};

struct PdvFormSchema
{
    QString name;
    QString title; // two lines
    QList<PdvFormBlock> blocks;
};

// The schema of "PPP", "P1" or "P2"; any other kind throws AppError.
const PdvFormSchema& pdvFormSchema(const QString& kind);

// One amount of a form: its kind ("PPP", "P2"), position and column (O20, P20, O10, P10 in a
// section by rate, AMOUNT in the others).
struct PdvFormCell
{
    QString kind;
    QString position;
    QString column;

    bool operator==(const PdvFormCell&) const = default;
};

// What one amount of a return's form must be.
struct PdvFormRule
{
    enum class Kind
    {
        Rate,  // `cell` is the VAT of `terms`' one base at `percent`
        Total, // `cell` is the sum of `terms`, each added (+1) or taken away (-1)
    };
    Kind kind = Kind::Total;
    PdvFormCell cell;
    QList<std::pair<int, PdvFormCell>> terms;
    int percent = 0;
    // A tax liability and a tax credit are never below zero: a sum below zero makes them 0.00
    // (11.1 is 9.7 less 10.9 when that is positive, 11.2 the rest).
    bool notBelowZero = false;
};

// The rules of a form in its order, each position's rates before its totals: every position of a
// section by rate whose base and VAT columns both have a cell gets its VAT at 20 % and at 10 %;
// every bold position whose label ends in "(...)" gets its terms in each of its columns (a term
// of a section by rate read in the total's own column, or, for a total of one amount, in the
// column its label names: "општој"/"посебној" стопи, the VAT when it speaks of "ПДВ", else the
// base; "укупан износ из Обрасца Прилог 2" is that form's total). "PPP" and "P2"; no other form
// defines any.
const QList<PdvFormRule>& pdvFormRules(const QString& kind);

// The cell a key of a saved return or of its Appendix 2 stands for: "_1_2_TaxableAmount20" (1.2,
// O20), "_1_10_Vat20", "_9_1_Amount", "_6v_Amount", "Amount8" (8, AMOUNT) of PPP, and
// "Appendix2.EquipmentAmount" to "Appendix2.TotalAmount" (1 to 4) of P2; none for any other key.
// Letter case is not compared, as SEF's keys are not.
std::optional<PdvFormCell> pdvReturnCell(const QString& key);

// The key a return writes a cell under ("_1_2_TaxableAmount20", "_9_1_Amount",
// "Appendix2.TotalAmount").
QString pdvReturnKey(const PdvFormCell& cell);

} // namespace zuv
