#pragma once

// The official VAT forms of a preliminary return: "Образац ППП ПДВ" (PPP, 69 positions), its
// Appendix 1 "Образац Прилог 1" (P1, 49) and Appendix 2 "Образац Прилог 2" (P2, 4), the constant
// schema of vat/workflow/pdv_form_schema.h (the one the record checks add up by) filled with one
// saved return's values and identity; drawn as a PDF in DejaVu Serif.
//
//   const PdvPrescribedForm form(u"PPP"_s, pdvSavedPositionRows(record), identity);
//   const QByteArray pdf = pdvPrescribedPdf(form);

#include "platform/zuv_ordered_json.h"
#include "vat/workflow/pdv_form_schema.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuv {

class PdvPrescribedForm
{
public:
    // rows: POS and the columns O20, P20, O10, P10, AMOUNT; a later POS replaces an earlier.
    // identity: id, taxId, company, period, created, dataDate.
    PdvPrescribedForm(QString kind, const QList<ZuvJsonMap>& rows, QHash<QString, QString> identity);

    const QString& kind() const { return m_kind; }
    const PdvFormSchema& schema() const { return pdvFormSchema(m_kind); }
    QList<PdvFormRow> positions() const;
    const ZuvJsonValue* value(const PdvFormRow& row, const QString& column) const;
    // "" for no value, else two decimals with the thousands grouped by blanks.
    QString display(const PdvFormRow& row, const QString& column) const;
    QStringList identityLines() const;
    QString identity(const QString& key) const { return m_identity.value(key); }

private:
    QString m_kind;
    QHash<QString, ZuvJsonMap> m_values;
    QHash<QString, QString> m_identity;
};

// The form in its official layout, A4 portrait, DejaVu Serif, "id · n / N" on every page.
QByteArray pdvPrescribedPdf(const PdvPrescribedForm& form);

// A saved return's identity for its forms (dates as dd.mm.yyyy).
QHash<QString, QString> pdvReturnIdentity(const ZuvJsonMap& record, const QString& id);

} // namespace zuv
