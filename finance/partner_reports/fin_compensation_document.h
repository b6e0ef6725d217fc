#pragma once

// Set-off statements: one section per partner of a set-off proposal, numbered from a start number,
// the firm as creditor and the partner as debtor, with both sides' invoices and their totals. A
// statement is two-sided (both parties sign) or a notice of a one-sided set-off.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace zuv {

struct FinCompensationInputs
{
    QList<QJsonObject> rows;              // the marked rows of the proposal, in its order
    QJsonObject details;                  // partner code -> list of set-off lines
    QHash<QString, QJsonObject> partners; // partner code -> record, member names in lower case
    QJsonObject ownFirm;                  // naziv, adresa, posta, pib, matbr, zirorac
    QString startNumber;
    QString businessYear;
    QString intro;
    QString closing;
    QString statement;
    QString notice;
    bool unilateral = false;
};

// The statement texts an operator starts with: the intro, the closing text, the declaration under
// the signatures of a two-sided statement and the text of a one-sided notice.
struct FinCompensationTexts
{
    QString intro;
    QString closing;
    QString statement;
    QString notice;
};
const FinCompensationTexts& finCompensationDefaultTexts();

// The number printed on the statement at `index` (from 0): "_______" for an empty start number,
// else the start's digits plus the index over the start's year or the business year. Throws
// AppError "Broj kompenzacije unesite kao 44 ili 44/2026." for any other start text.
QString compensationDocumentNumber(const QString& startNumber, int index, const QString& businessYear);

// An amount as the statement prints it: two decimals, thousands by ".", "," before the decimals,
// "-" when the value itself is below zero. Anything that is not a number counts as 0.
QString compensationMoney(const QJsonValue& value);

// The PDF of all statements. Throws AppError with the reason when a partner, its lines or equal
// sides are missing, or the start number is malformed; nothing is laid out then.
QByteArray buildCompensationPdf(const FinCompensationInputs& inputs);

} // namespace zuv
