/*
 * Connects one goods document to the general reports menu. The document's fields become a request
 * with a title, arguments and two callbacks: one looks up the partner's e-mail address, the other
 * gets each chosen report before the menu runs it. That second callback handles the fiscal receipt
 * and the e-invoice itself and hands other files back by returning false. The e-mail lookup reads
 * only the shared in-memory tables, and refusals appear as a short notice in the window.
 */
#include "reports/screens/zuv_document_reports.h"

#include "app/local_db/sifarnik_ram_table.h"
#include "reports/host/zuv_report_protocol.h"
#include "platform/app_error.h"
#include "code_lists/common/zuv_shared_dictionary.h"
#include "ui/desktop/zuv_services.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zuv {

namespace {

// Reduces a path to its upper-case last part, whichever slashes it uses: `DOK\fisk/Efisk.Cmd`
// becomes `EFISK.CMD`.
QString programName(QString file)
{
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return file.section(QLatin1Char('/'), -1).toUpper();
}

} // namespace

ZuvReportDocument ZuvReportDocument::fromRow(const QVariantMap& row)
{
    ZuvReportDocument document;
    document.vrsta = row.value(QStringLiteral("vrsta")).toString();
    document.sifoj = row.value(QStringLiteral("sifoj")).toString();
    document.broj = row.value(QStringLiteral("broj")).toString();
    document.sifpp = row.value(QStringLiteral("sifpp")).toString();
    for (const char* key : {"dokument", "naziv_dokumenta", "dok", "vrsta"}) {
        const QVariant name = row.value(QLatin1String(key));
        // The first field that is present and not null wins, even when it is blank: a `dokument`
        // of one space gives an empty name and `dok` is not tried.
        if (!name.isNull() && name.isValid()) {
            document.kindName = name.toString().trimmed();
            break;
        }
    }
    return document;
}

ZuvReportRequest zuvDocumentReportsRequest(const AppSession& session, const ZuvReportDocument& document)
{
    ZuvReportRequest request;
    // Only the title is trimmed. With " 01" and "123 " it ends in "01/123", while the query below
    // keeps the blanks as part of the values.
    request.title = document.kindName + QLatin1Char(' ') + document.sifoj.trimmed() + QLatin1Char('/') + document.broj.trimmed();
    request.query = {{QStringLiteral("vrsta"), document.vrsta}, {QStringLiteral("sifoj"), document.sifoj},
                     {QStringLiteral("broj"), document.broj}};
    request.menuPath = report::kDocumentMenu;
    request.jobsPath = report::kDocumentJobs;
    request.startsWithChoice = false;
    const QString partner = document.sifpp;
    // The address is looked up for the session passed at the time of the call; only the partner's
    // code is fixed here.
    request.emailRecipient = [partner](AppSession s) -> QCoro::Task<QString> { co_return zuvCachedDocumentEmail(s, partner); };
    // Session and document are captured by copy, since the callback is used after this function
    // has returned.
    request.reportAction = [session, document](QWidget* context, QString file) -> QCoro::Task<bool> {
        co_return co_await runZuvDocumentReportAction(context, session, document, std::move(file));
    };
    return request;
}

QCoro::Task<void> showZuvDocumentReports(QWidget* context, AppSession session, ZuvReportDocument document)
{
    // The request must be built before the session is moved away on the next line.
    ZuvReportRequest request = zuvDocumentReportsRequest(session, document);
    co_await showZuvReports(context, std::move(session), std::move(request));
}

QCoro::Task<bool> runZuvDocumentReportAction(QWidget* context, AppSession session, ZuvReportDocument document, QString file)
{
    const QString name = programName(file);
    if (name == QLatin1String("EFISK.CMD")) {
        const auto* fiscal = ZuvServices::find<ZuvDocumentFiscalReceiptServices>(context);
        // A registered service may still hold an empty function, and calling that would throw
        // std::bad_function_call instead of the AppError meant for the menu.
        if (!fiscal || !fiscal->issue) {
            // Logged as every missing service; the menu shows the receipt's own text.
            ZuvServices::missing(context, QStringLiteral("ZuvDocumentFiscalReceiptServices.issue"));
            throw AppError(QStringLiteral("Fiskalni račun dokumenta nije dostupan."));
        }
        // The copy lives in this coroutine's frame, so the function and its captures last through
        // the wait even if the service object goes away.
        const auto issue = fiscal->issue;
        auto receiptTask = issue(context, std::move(session), document.cmdDocument().toMap());
        co_await receiptTask;
        co_return true;
    }
    if (name == QLatin1String("ERAC_DOK.CMD")) {
        if (session.firmReadOnly || !session.allowsApplication(QStringLiteral("e"))) {
            zuvShowWindowNotice(context, QStringLiteral("Nemate pravo za pripremu eRačuna."));
            // A refusal also counts as handled; false would make the menu run the file as an
            // ordinary report.
            co_return true;
        }
        // Copied first because the order in which arguments are evaluated is not fixed: the
        // session could be moved from before its address was read.
        const QString server = session.workServerUrl;
        auto showZuvCmdDocumentTask = showZuvCmdDocument(context, QStringLiteral("e"), server, document.cmdDocument(), std::move(session));
        co_await showZuvCmdDocumentTask;
        co_return true;
    }
    co_return false;
}

QString zuvCachedDocumentEmail(const AppSession& session, const QString& partnerCode)
{
    const ZuvSharedDictionary::Tables tables =
        ZuvSharedDictionary::snapshot(session.token, session.workServerUrl, session.firmId(), session.posGod);
    const auto partners = tables.value(QStringLiteral("s_pp"));
    if (!partners)
        return {};
    const int code = partners->column(QStringLiteral("sifra"));
    const int email = partners->column(QStringLiteral("email"));
    if (code < 0)
        return {};
    for (qsizetype row = 0; row < partners->size(); ++row) {
        // Codes are compared without trimming, so "00042 " does not find "00042". The first
        // matching row decides, and a table without an `email` column gives an empty address.
        if (partners->value(row, code) == partnerCode)
            return email < 0 ? QString() : partners->value(row, email);
    }
    return {};
}

void zuvShowWindowNotice(QWidget* context, const QString& text, int ms)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return;
    auto* notice = new QLabel(text, window);
    notice->setObjectName(QStringLiteral("zuvWindowNotice"));
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setStyleSheet(QStringLiteral("QLabel { background: #323232; color: white; padding: 8px 16px; border-radius: 4px; }"));
    // The label needs its final size before the position is worked out from it.
    notice->adjustSize();
    // Centred, 24 above the bottom edge: a 300 x 32 notice in a 640 x 480 window goes to (170,
    // 424). The position is not updated if the window is resized later.
    notice->move((window->width() - notice->width()) / 2, window->height() - notice->height() - 24);
    notice->show();
    notice->raise();
    // With the notice as context object, the timer does nothing if the window has already
    // destroyed the label.
    QTimer::singleShot(ms, notice, &QObject::deleteLater);
}

} // namespace zuv
