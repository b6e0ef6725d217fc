#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

namespace zuv::mail {

// "Email — izveštaj obrade dokumenata": per message that holds a document or a candidate, its
// date, sender and subject, and per document its file, kind, firm, result and reason. Built off
// the UI thread; the bytes of the PDF.
QCoro::Task<QByteArray> buildEmailReadingReport(QList<QVariantMap> messages, QString period);
// The same, on the calling thread.
QByteArray emailReadingReport(const QList<QVariantMap>& messages, const QString& period);

// A message's items that count as documents: is_document and not a companion file.
QList<QVariantMap> emailReportDocuments(const QVariantMap& message);
// A long text in pieces of at most 1,200 characters, cut at the last blank from 600 on.
QStringList emailReportChunks(const QString& text);

} // namespace zuv::mail
