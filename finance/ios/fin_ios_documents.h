#pragma once

// The open-item statements as documents: the eight kinds and their labels, the columns of the
// documents and of the statements page, the totals, the partner caption and iosPdf, one PDF with
// the document of every requested partner, each numbered "str x/y" on its own. Widget-free: the
// statements page and the archive run it off the UI thread.

#include "platform/decimal/zuv_decimal.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace zuv {

// The form ids with their labels, in the order the menus offer them.
const QList<std::pair<QString, QString>>& iosFormLabels();
QString iosFormLabel(const QString& form);
QString iosDocumentTitle(const QString& form);
// The text the enforcement proposal starts with; its braced names are filled per partner.
QString iosDefaultProposalText();

// Column descriptors ({key, title, numeric}) of the page's table.
QJsonArray iosColumns(bool foreign = false, bool onlyBalance = false, bool recap = false);
// Column descriptors of a document's item table (none for "jedna" and "izvrsenje").
QJsonArray iosDocumentColumns(const QString& form, const QString& currency = {});

// The sums of "dug", "pot", "saldo", "ddug", "dpot", "dsaldo" over the rows, exactly; a value that
// is no number counts nothing.
struct IosTotals
{
    ZuvDecimal dug, pot, saldo, ddug, dpot, dsaldo;
    ZuvDecimal value(const QString& key) const;
    // As JSON text, for the workbook and the page's totals row.
    QJsonObject toJson() const;
};
IosTotals iosTotals(const QList<QJsonObject>& rows);
ZuvDecimal iosAmount(const QJsonValue& value);

// The name, then ", " and the post office when there is one.
QString iosPartnerCaption(const QJsonValue& name, const QJsonValue& posta);

// What the page keeps for the documents ("Podaci obrasca").
struct IosFormData
{
    QString court;
    int deadlineDays = 8;
    QString proposalText;
    QString issueDate; // dd.MM.yyyy
    ZuvDecimal courtFee;
    ZuvDecimal postage;
    QString responsiblePerson;
};

// The enforcement proposal's text with its placeholders filled for one partner.
QString iosFilledProposal(const QString& text, const QJsonObject& issuer, const QJsonObject& partner, const QString& code,
                          const ZuvDecimal& saldo, const IosFormData& data);

// One PDF holding the document of each partner in `partners`, in that order. `checkpoint` is
// called between rows and may throw to stop (a closed dialog).
QByteArray iosPdf(const IosFormData& data, const QString& form, const QStringList& partners, const QJsonObject& reply,
                  const std::function<void()>& checkpoint = {});

} // namespace zuv
