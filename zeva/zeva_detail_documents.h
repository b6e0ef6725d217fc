#pragma once

#include "app/server/api_client.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace zuv {

class ZevaDetailHost;

// The detail's files from the server: the document's PDF (shown or printed, each archived for
// the firm), its XML (opened or saved), the workflow PDFs, the linked note's PDF and the
// attachments. A failure is shown over the detail.
class ZevaDetailDocuments : public QObject
{
public:
    explicit ZevaDetailDocuments(ZevaDetailHost& host, QObject* parent = nullptr);

    QCoro::Task<void> openPdfDocument();
    QCoro::Task<void> printPdfDocument();
    QCoro::Task<void> openXmlDocument(bool save);
    QCoro::Task<void> openStartDrivePdf();
    QCoro::Task<void> openPhysicalReceivePdf();
    QCoro::Task<void> openLinkedDespatchPdf();
    QCoro::Task<void> openAttachment(int position, QVariantMap attachment);

private:
    QCoro::Task<void> openPdfFrom(QString path, server::ApiQuery query, QString title, QString fileName);
    QCoro::Task<QByteArray> fetchPdf(QString path, server::ApiQuery query);

    ZevaDetailHost& m_host;
};

} // namespace zuv
