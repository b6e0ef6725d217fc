#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace zuv {

// A figure of a VAT record or return that the record's own figures do not give: the path of the
// figure ("Appendix2.TotalAmount") and one Serbian sentence saying what it should be.
struct PdvRecordProblem
{
    QString path;
    QString message;
};

// What does not add up in a SEF VAT record of a kind (PE, ZE, EPP, PPP) or in the positions of a
// return ("PPPDV"; keys such as _1_2_TaxableAmount20): every amount in dinars and paras (two
// decimals at most, "Iznos u polju ... ima više decimala ..."), every VAT beside its base must be
// base × rate within less than one dinar, the rounding of the documents behind it, and every
// total the record states must be its parts to the cent; an EPP's VAT deducted lies between zero
// and its VAT. A return adds up as its form says: the rates and totals of pdvFormRules (sections
// 1, 2, 6a, 6b, 7, 9, 10 and 11, Appendix 2's total), so that the record form, the 2027 return's
// data and zuv_server refuse the same figures. `amounts` holds the figures by path as decimal
// texts (others are passed over); `labels` names a path in the messages (else the path itself).
// Empty when everything adds up; the first problem is the one a refusal names.
QList<PdvRecordProblem> pdvRecordProblems(const QString& kind, const QHash<QString, QString>& amounts,
    const QHash<QString, QString>& labels = {});

// The figures of a record document by path ("A.B.C"): texts as written, JSON numbers as the
// shortest text that reads back as the same number; other values are left out.
QHash<QString, QString> pdvRecordAmounts(const QJsonObject& document, const QString& prefix = {});

// The totals of the return form (PPP) that a return's figures (`amounts`, keys as
// pdvRecordAmounts gives them) do not state, each its terms as pdvFormRules add them (a position
// not stated counts 0.00, a stated total as stated, 11.1 and 11.2 never below zero), by the key a
// return writes it under, in two decimals; Appendix 2's total is read, never made. Written beside
// the stated ones, a return holds every total of its form.
QHash<QString, QString> pdvMissingReturnTotals(const QHash<QString, QString>& amounts);

} // namespace zuv
