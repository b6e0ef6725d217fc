#pragma once
// What a screen opens from a booked row's e-invoice: SEF's PDF or one of the invoice's attachments,
// named so it can be saved and checked to be a PDF before the PDF viewer gets it.
#include "app/session/app_session.h"
#include "erac/register/erac_row.h"
#include "erac/register/erac_ubl.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace zuv {

struct EracViewedDocument
{
    QByteArray bytes;
    QString title;    // "PDF sa SEF-a — " or "Prilog i — ", then the document's number
    QString fileName; // safe to save: no folder, no control characters
};

// "Račun sa SEF-a", then "Prilog i" with " — " and the attachment's name when it has one.
QStringList eracDocumentChoices(const QList<EracAttachment>& attachments);

// A file name that came with an invoice, safe to offer for saving: its last path component, without
// control characters or ':', no leading dots; `fallback` when nothing is left.
QString eracDocumentFileName(const QString& name, const QString& fallback);

// Fails with "dokument nije PDF (name)" unless `bytes` are a PDF.
void eracRequirePdf(const QByteArray& bytes, const QString& fileName);

// Choice 0 of `eracDocumentChoices` reads SEF's PDF, choice i the i-th attachment; `documentNumber`
// is the booked document's number, shown in the title and naming SEF's PDF.
QCoro::Task<EracViewedDocument> eracFetchViewedDocument(AppSession session, EracRow row, QList<EracAttachment> attachments,
                                                        int choice, QString documentNumber);

} // namespace zuv
