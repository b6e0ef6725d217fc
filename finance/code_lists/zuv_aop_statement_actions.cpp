/*
 * Offers two actions on stored statement values: checking one form's rules into a PDF, and writing
 * the forms' XML into a folder. Both fetch a snapshot, build the formats from its rows and
 * mapping, and call initialize() before using them. The export produces all its documents in
 * memory first, then looks for files already in the folder, asks if there are some, and writes
 * last. A refusal or a failure before that last step therefore leaves the folder as it was.
 */
#include "finance/code_lists/zuv_aop_statement_actions.h"

#include "finance/aop/zuv_aop_formats.h"
#include "finance/aop/zuv_aop_xml_files.h"
#include "finance/code_lists/zuv_aop_control_report.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"

#include <QDateTime>
#include <QJsonObject>

namespace zuv {

namespace {

// The legacy layer's failures as the page shows them.
template<typename F>
auto asAppError(F&& f) -> decltype(f())
{
    // The two legacy errors are caught by their own types and keep their text; other exceptions
    // pass through unchanged.
    try {
        return f();
    } catch (const ZuvError& e) {
        throw AppError(e.message());
    } catch (const ZuvNumberError& e) {
        throw AppError(e.message());
    }
}

} // namespace

QCoro::Task<QByteArray> checkZuvAopForm(ZuvFinancialApi api, QString form, QString formName)
{
    // No parameters and no calculate flag are sent, so the control works on values stored earlier.
    QCoro::Task<QJsonObject> call = api.request(QStringLiteral("aop/snapshot"), {{"form", form}});
    const QJsonObject snapshot = co_await std::move(call);
    QByteArray pdf = asAppError([&] {
        // The lambda runs inside asAppError before the coroutine goes on, so its captures by
        // reference stay valid. A missing config reads as an empty string.
        aop::ZuvAopFormats formats(snapshot.value(QStringLiteral("rows")).toArray(),
                                   snapshot.value(QStringLiteral("configs"))[QStringLiteral("mapping")].toString());
        formats.initialize();
        const QList<aop::AopRuleResult> results =
            formats.check(snapshot.value(QStringLiteral("configs"))[QStringLiteral("control")].toString());
        return aopControlPdf(form, formName, results);
    });
    co_return pdf;
}

QString aopXmlReplaceQuestion(int count)
{
    return QStringLiteral("Zameniti ") + QString::number(count) + QStringLiteral(" postojećih fajlova? Prethodne verzije biće sačuvane.");
}

QCoro::Task<std::optional<QStringList>> exportZuvAopXml(ZuvFinancialApi api, QString year, QString folder,
                                                       std::function<bool(int existing)> confirmReplace)
{
    // The plain callback is wrapped in a coroutine and passed to the other overload. The inner
    // task's frame owns the wrapper, so its captured callback lives as long as the question may be
    // open. An empty callback answers no.
    QCoro::Task<std::optional<QStringList>> writing = exportZuvAopXml(
        std::move(api), QStringLiteral("BS"), std::move(year), std::move(folder),
        [confirmReplace](int existing) -> QCoro::Task<bool> { co_return confirmReplace && confirmReplace(existing); });
    co_return co_await std::move(writing);
}

QCoro::Task<std::optional<QStringList>> exportZuvAopXml(ZuvFinancialApi api, QString form, QString year, QString folder,
                                                       std::function<QCoro::Task<bool>(int existing)> confirmReplace)
{
    // Any form's snapshot carries every form's rows and the mapping.
    QCoro::Task<QJsonObject> call = api.request(QStringLiteral("aop/snapshot"), {{"form", form}});
    const QJsonObject snapshot = co_await std::move(call);
    const std::vector<std::pair<QString, QString>> documents = asAppError([&] {
        aop::ZuvAopFormats formats(snapshot.value(QStringLiteral("rows")).toArray(),
                                   snapshot.value(QStringLiteral("configs"))[QStringLiteral("mapping")].toString());
        formats.initialize();
        return formats.exportXml(year);
    });
    const std::filesystem::path target = folder.toStdString();
    const QStringList existing = asAppError([&] { return aop::aopExistingXmlFiles(target, documents); });
    if (!existing.isEmpty()) {
        // Without a way to ask, existing files count as not to be replaced. The empty optional
        // means nothing was written, which differs from an empty list of names.
        if (!confirmReplace)
            co_return std::nullopt;
        // Only the count of files already there is passed on; when the folder holds none of them,
        // no question is asked.
        QCoro::Task<bool> asking = confirmReplace(static_cast<int>(existing.size()));
        if (!co_await std::move(asking))
            co_return std::nullopt;
    }
    // One stamp serves the whole export. The clock gives milliseconds and the factor brings it to
    // the scale of microseconds, so 1700000000123 becomes 1700000000123000.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    asAppError([&] {
        aop::aopWriteXmlFiles(target, documents, stamp);
        return 0;
    });
    // The names cover every document of this export, new files and replaced ones alike.
    QStringList names;
    for (const auto& [name, text] : documents)
        names.append(name);
    co_return names;
}

} // namespace zuv
