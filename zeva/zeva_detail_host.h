#pragma once

// What the parts of the e-dispatch detail (its tab pages, files, workflow steps, statuses and
// receipt advice) are given by the dialog that holds them.

#include "app/server/api_client.h"
#include "app/session/app_session.h"
#include "zeva/detail/zeva_detail_files.h"
#include "zeva/detail/zeva_workflow_rules.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

class QWidget;

namespace zuv {

// The register row a detail is opened for.
struct ZevaDetailParams
{
    QString server;
    QString firmId;
    QString posGod;
    QString autoNo;
    QString id;
    QString box;
    QString eserv;
    QString statusRaw;
    QString statusText;
};

// The document's own query: firm, year, its id and box.
inline server::ApiQuery zevaDocumentQuery(const ZevaDetailParams& p)
{
    return {{QStringLiteral("firm_id"), p.firmId}, {QStringLiteral("pos_god"), p.posGod}, {QStringLiteral("id"), p.id}, {QStringLiteral("box"), p.box}};
}

// A workflow step's query: the register number, with the id and box when fiveKeys.
inline server::ApiQuery zevaStepQuery(const ZevaDetailParams& p, bool fiveKeys)
{
    server::ApiQuery q{{QStringLiteral("firm_id"), p.firmId}, {QStringLiteral("pos_god"), p.posGod}, {QStringLiteral("auto"), p.autoNo}};
    if (fiveKeys) {
        q.append({QStringLiteral("id"), p.id});
        q.append({QStringLiteral("box"), p.box});
    }
    return q;
}

// The detail dialog as its parts see it. Everything runs on the UI thread; a part checks that
// it is still there after each wait, and the dialog goes together with its parts.
class ZevaDetailHost
{
public:
    virtual ~ZevaDetailHost() = default;
    // The widget the part's dialogs open over.
    virtual QWidget* hostWidget() = 0;
    virtual const AppSession& session() const = 0;
    virtual const ZevaDetailParams& params() const = 0;
    virtual ZevaDetailIdentity identity() const = 0;
    virtual const QVariantMap& detail() const = 0;
    // Replaces the detail in view; redraw() shows it.
    virtual void setDetail(QVariantMap detail) = 0;
    // True when the server confirmed the detail in this opening.
    virtual bool fresh() const = 0;
    virtual ZevaWorkflowRules rules() const = 0;
    // "otpremnicu" or "prijemnicu", as the document's texts name it.
    virtual QString documentNoun() const = 0;
    virtual void redraw() = 0;
    virtual void setWorkflowBusy(bool busy, const QString& title = {}, const QString& message = {}) = 0;
    virtual QString busyText() const = 0;
    // Ends the dialog: true after a step that closes it.
    virtual void finish(bool result) = 0;
    virtual QCoro::Task<void> message(QString text, QString title) = 0;
    virtual QCoro::Task<bool> confirm(QString text, QString title) = 0;
};

} // namespace zuv
