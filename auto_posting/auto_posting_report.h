#pragma once

// The PDF of a batch: before the write what each order will receive ("Predlog knjiženja"), after
// it what was written ("Izveštaj o knjiženju"); documents grouped by their order, the ones left
// out listed apart with the reason. Text in Noto Sans, embedded.

#include "app/session/app_session.h"

#include <QByteArray>
#include <QList>
#include <QVariantMap>

#include <utility>

class QWidget;

namespace zuv {

// "yyyy-MM-dd…" as "dd.MM.yyyy"; any other text unchanged.
QString postingReportDate(const QString& text);
// The done rows ("Proknjiženo" in a result, "Spremno" in a proposal) by destination, order kind,
// order number and date, groups in the order of their first rows.
QList<std::pair<QString, QList<QVariantMap>>> postingReportGroups(const QList<QVariantMap>& rows, bool result);
QByteArray buildAutoPostingReport(bool result, const QString& firmName, const QList<QVariantMap>& rows, const QString& year);
// Builds the report and shows it in the PDF viewer; a failure is a short notice.
void openAutoPostingReport(QWidget* context, bool result, const QString& firmName, const QList<QVariantMap>& rows,
                           const AppSession& session, const QString& year);

} // namespace zuv
