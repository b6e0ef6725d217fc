#pragma once

// "Firme i operateri": the user's firms and operators as a PDF, built from what the console has
// loaded, and its preview with print and save.

#include "admin/console/supervisor_apps_data.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>

#include <QCoro/QCoroTask>

class QWidget;

namespace zuv::admin {

enum class SupervisorReportMode { Standard, Detailed };

struct SupervisorReportOperator
{
    QString operId;
    QString name; // the full name, else the user name
    QString email;
};

// A copy of the console's data: the report never reads the console while it is built.
struct SupervisorReportData
{
    QString userId;
    QJsonObject userRow;
    QList<QJsonObject> firms;
    QList<SupervisorReportOperator> operators;
    QList<QJsonObject> links;
    QMap<QString, QJsonObject> usersById;
    QString allowedApl;
};

QByteArray buildSupervisorReportPdf(const SupervisorReportData& data, SupervisorReportMode mode);
// "Firme_i_operateri_" + user id + ".pdf"
QString supervisorReportFileName(const QString& userId);

// The preview window "Pregled izveštaja - firme i operateri": the standard or detailed view, print
// and save as PDF.
QCoro::Task<> showSupervisorReportPreview(QWidget* context, SupervisorReportData data);

} // namespace zuv::admin
