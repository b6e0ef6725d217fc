#pragma once

// A received fiscal receipt as the workstation keeps it, and the small readers of receipt data
// that the receipts page, auto posting, e-dispatch and the e-mail intake share.

#include "fiscal/receipts/fiscal_buyer_identity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace zuv {

// One received receipt over a row of the local table fisk (lower-case column names). Read-only.
class FiskReceipt
{
public:
    FiskReceipt() = default;
    explicit FiskReceipt(QJsonObject row);

    QString pfr() const { return s("pfr"); }
    QString tip() const { return s("tip"); }
    QString iznos() const { return s("iznos"); }
    QString datum() const { return s("datum"); }
    QString vreme() const { return s("vreme"); }
    QString brojac() const { return s("brojac"); }
    QString url() const { return s("url"); }
    QString id() const { return s("id"); }
    QString pib() const { return s("pib"); }
    QString jbkjs() const { return s("jbkjs"); }
    QString fpib() const { return s("fpib"); }
    QString fnaziv() const { return s("fnaziv"); }
    QString rawJson() const { return s("raw_json"); }

    QString tipText() const;
    QString datumVreme() const;
    QString dobavljac() const;
    QList<QJsonObject> postingLinks() const;
    bool posted() const { return !postingLinks().isEmpty(); }
    QString postingDescription() const;

    const QJsonObject& row() const { return m_row; }
    // The value's text untrimmed; empty for a missing key or no value.
    QString s(const char* name) const;

private:
    QJsonObject m_row;
};

// The text of a JSON value: strings as they are, numbers without a needless fraction, lists and
// objects as compact JSON, empty for none.
QString fiskValueText(const QJsonValue& value);

// The columns the workstation writes and reads in fisk, in their order.
const QStringList& fiskLocalColumns();

// The text of a receipt type code ("PP" → "Promet prodaja"); "-" for none.
QString fiskTipText(const QString& code);
// A JSON value indented by two spaces.
QString fiskPrettyJson(const QJsonValue& value);

// An amount with two decimals and its thousands grouped by blanks ("1 234 567.89"), read from an
// exact decimal; text that is no number comes back trimmed and unchanged.
QString formatFiscalAmount(const QJsonValue& value);
QString formatFiscalAmount(const QString& text);

// The verification links of received receipts begin with this text: "https://", the host of the
// verification site (setting "fisk/verification_host") in lower case, "/".
QString fiskVerificationPrefix();
QString fiskVerificationHost();
bool isFiskVerificationLink(const QString& text);

} // namespace zuv
