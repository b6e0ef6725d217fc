#pragma once

#include "erac/prepared_xml_name.h"

#include "platform/decimal/zuv_decimal.h"

#include <QString>

#include <optional>

namespace zuv {

// One prepared draft that waits to be sent. A draft whose stored name is not a plain ".xml" file
// name is listed as unreadable and nothing is fetched, written or deleted for it.
struct EracPreparedRow
{
    QString fileName;
    QString file; // the local file read: the attachment-free copy (the name and "2") when it exists
    bool readable = false;
    QString error;
    QString number;
    QString partnerName;
    QString pib;
    QString jbkjs;
    QString crf; // "D", "N" or empty (not chosen); always empty without a JBKJS
    QString issueDate;
    std::optional<ZuvDecimal> payableAmount;
    QString currency;
    QString typeCode;     // InvoiceTypeCode, else CreditNoteTypeCode
    QString supplyDate;   // dd.mm.yyyy
    QString place;        // the buyer's postal zone and city
    QString payableText;  // the first PayableAmount as written
    int autoNumber = 0;   // the server's draft record; 0 without one

    // The PIB (":" and the JBKJS of a budget user), then the name; the name alone without a PIB.
    QString partnerDisplay() const;
    // "(380) Račun" and the like; only the code in parentheses for a type without a kind.
    QString subject() const;
};

// CRF choices: "D" or "N" from any text (trimmed, any case), else empty; their labels.
QString crfValue(const QString& value);
QString crfLabel(const QString& value);

} // namespace zuv
