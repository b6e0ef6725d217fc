#pragma once

// A received fiscal receipt as the workstation keeps it, and the small readers of receipt data
// that the receipts page, auto posting, e-dispatch and the e-mail intake share.

#include "fiscal/buyer_identity/fiscal_buyer_identity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace zuv {

// One received receipt over a row of the local table fisk (lower-case column names). Read-only;
// copies share one row.
class FiskReceipt
{
public:
    FiskReceipt() = default;
    explicit FiskReceipt(QJsonObject row);
    // A row read from fisk: the values of fiskLocalColumns() in their order, a null text for NULL.
    // Its JSON form is made only when asked for: a list of many receipts shows a few columns of each.
    static FiskReceipt fromLocalValues(QStringList values);

    QString pfr() const { return field(Pfr, "pfr"); }
    QString tip() const { return field(Tip, "tip"); }
    QString iznos() const { return field(Iznos, "iznos"); }
    QString datum() const { return field(Datum, "datum"); }
    QString vreme() const { return field(Vreme, "vreme"); }
    QString brojac() const { return field(Brojac, "brojac"); }
    QString url() const { return field(Url, "url"); }
    QString id() const { return field(Id, "id"); }
    QString pib() const { return field(Pib, "pib"); }
    QString jbkjs() const { return field(Jbkjs, "jbkjs"); }
    QString fpib() const { return field(Fpib, "fpib"); }
    QString fnaziv() const { return field(Fnaziv, "fnaziv"); }
    QString rawJson() const { return field(RawJson, "raw_json"); }

    QString tipText() const;
    QString datumVreme() const;
    QString dobavljac() const;
    QList<QJsonObject> postingLinks() const;
    bool posted() const { return !postingLinks().isEmpty(); }
    QString postingDescription() const;

    const QJsonObject& row() const;
    // The value's text untrimmed; empty for a missing key or no value.
    QString s(const char* name) const;

    // The places of the columns in fiskLocalColumns().
    enum Column : int { Auto, UserId, OperId, FirmId, Id, Pib, Jbkjs, Pfr, Url, Fpib, Fnaziv, Brojac, Tip, Iznos, Vreme, Datum, DtLast, RawJson, ColumnCount };

private:
    struct Data;
    QString field(Column column, const char* name) const;

    std::shared_ptr<const Data> m_d;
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
