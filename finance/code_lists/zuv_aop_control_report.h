#pragma once

// "Kontrola obrazaca": the checked control rules of a form as the PDF the viewer shows, one table
// of the six result columns on A4 landscape; a form whose every rule holds gets one row saying so.

#include "finance/aop/zuv_aop_formats.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zuv {

QString aopControlTitle(const QString& form, const QString& formName);
QString aopControlFileName(const QString& form);
QList<QStringList> aopControlRows(const QList<aop::AopRuleResult>& results);
QByteArray aopControlPdf(const QString& form, const QString& formName, const QList<aop::AopRuleResult>& results);

} // namespace zuv
