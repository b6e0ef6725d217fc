#pragma once

// The rights of the firm's linked operators as an A4 PDF: the firm's data as the settings dialog
// shows it (typed values included), the operators table and one block per link with its
// applications, code-list rights and e-invoice rights. Built from what the dialog holds, with no
// call to the server, and shown in a preview that prints and saves it.

#include "admin/company/operator_link_row.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

class QWidget;

namespace zuv::admin {

struct OperatorPermissionsData
{
    QString firmId;
    // naziv, pib, mb, jbkjs, adresa, mesto, tel, kontakt, email, web as the form holds them.
    QMap<QString, QString> firm;
    QList<QJsonObject> operators;
    QList<QJsonObject> links;
};

// A link's `sif_prava` as stored: every member whose value is an object, in its stored order; text
// that is no JSON object gives none. Never fails.
QList<QPair<QString, LinkCodeListRight>> decodeCodeListRights(const QJsonValue& sifPrava);

// "Dozvole_operatera_" + firm id + ".pdf"
QString operatorPermissionsFileName(const QString& firmId);

// The document; `pagePerOperator` puts every operator's block on a page of its own. `made` is the
// moment the footer names.
QByteArray buildOperatorPermissionsPdf(const OperatorPermissionsData& data, bool pagePerOperator,
                                       const QDateTime& made = QDateTime::currentDateTime());

// "Pregled izveštaja - dozvole operatera": the document with print and save.
QCoro::Task<> showOperatorPermissionsPreview(QWidget* context, QByteArray pdf, QString firmId);

} // namespace zuv::admin
