#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zuv {

class ZevaDetailHost;

// One workflow step's request. pdfPath set: the step sends that PDF instead of a JSON body.
// sefAction set ("start_drive", "physical_receive"): the reply must show the state system's
// confirmation, or the step fails with "<title> nije potvrđen na SEF-u. …".
struct ZevaStepRequest
{
    QString path;
    QJsonObject body;
    QString pdfPath;
    QString title;
    QString busyMessage;
    QString sefAction;
};

// The detail's workflow steps: start of the drive, physical receipt, cancelling, accepting or
// rejecting a receipt advice and a new note from this one. Each asks first, goes through the
// work server with the busy panel raised, merges the reply into the detail and ends the dialog
// where the step ends the document's part in it.
class ZevaDetailSteps : public QObject
{
public:
    explicit ZevaDetailSteps(ZevaDetailHost& host, QObject* parent = nullptr);

    QCoro::Task<void> startDrive();
    QCoro::Task<void> cancelDespatch();
    QCoro::Task<void> physicalReceive();
    QCoro::Task<void> respondReceipt(QString action);
    QCoro::Task<void> openNewDespatchFromCurrent(QString mode);

private:
    QCoro::Task<std::optional<QString>> choosePdf(QString message, QString title);
    // One workflow request (a JSON body, or the PDF of a PDF step) with the busy panel raised
    // while it runs; the reply, or nothing when the dialog went meanwhile; fails with the text.
    QCoro::Task<std::optional<QVariantMap>> postStep(ZevaStepRequest step);
    // The request, the state system's confirmation where the step needs it and the merge; a
    // failure shown after failurePrefix. True when the reply was merged.
    QCoro::Task<bool> runStep(ZevaStepRequest step, QString failurePrefix);
    // A PDF chosen, the question answered, then runStep.
    QCoro::Task<bool> runPdfStep(ZevaStepRequest step, QString chooserMessage, QString question, QString failurePrefix);

    ZevaDetailHost& m_host;
};

} // namespace zuv
