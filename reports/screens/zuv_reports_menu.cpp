#include "reports/screens/zuv_reports_menu.h"

#include "app/session/zuv_device_config.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/host/zuv_report_protocol.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "code_lists/common/zuv_shared_dictionary.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QMutex>
#include <QPointer>


namespace zuv {

QMap<QString, QString> ZuvReportRequest::arguments() const
{
    QMap<QString, QString> out = query;
    if (reportEntry)
        out.insert(QStringLiteral("report_entry"), *reportEntry);
    return out;
}

bool zuvReportDebugRequested()
{
    return ZuvKeyboardState::ctrlHeld();
}

ZuvReportChannelServices zuvReportChannelServices(std::shared_ptr<ZuvReportChannel> channel)
{
    return ZuvReportChannelServices{[channel = std::move(channel)](const AppSession&) { return channel; }};
}

const ZuvReportEditorServices* zuvReportEditorOf(const QWidget* context)
{
    const auto* editor = ZuvServices::find<ZuvReportEditorServices>(context);
    return editor && editor->open ? editor : nullptr;
}

QCoro::Task<std::optional<QByteArray>> zuvEditReportAttachment(QWidget* context, QVariantMap question)
{
    const auto* editor = ZuvServices::find<ZuvAttachmentEditorServices>(context);
    if (!editor || !editor->edit) {
        const ZuvMissingService missing = ZuvServices::missing(context, QStringLiteral("ZuvAttachmentEditorServices.edit"));
        QCoro::Task<void> telling = ZuvConfirmDialog::inform(context, missing.message());
        co_await telling;
        co_return std::nullopt;
    }
    const auto edit = editor->edit;
    QCoro::Task<std::optional<QByteArray>> editing = edit(context, std::move(question));
    std::optional<QByteArray> edited = co_await editing;
    co_return edited;
}

namespace {

// A code list's rows as a run reads them, made once per snapshot: a snapshot never changes (a newer
// load replaces it whole) and runs only read the rows, so every run of the process shares them.
std::vector<ZuvRecord> recordsOf(const std::shared_ptr<const SifarnikRamTable>& table)
{
    struct Converted
    {
        std::weak_ptr<const SifarnikRamTable> table;
        std::vector<ZuvRecord> rows;
    };
    static QMutex mutex;
    static QHash<const SifarnikRamTable*, Converted> converted;
    QMutexLocker lock(&mutex);
    for (auto it = converted.begin(); it != converted.end();)
        it = it->table.expired() ? converted.erase(it) : std::next(it);
    if (const auto it = converted.constFind(table.get()); it != converted.constEnd() && it->table.lock() == table)
        return it->rows;
    std::vector<ZuvRecord> rows;
    rows.reserve(size_t(table->size()));
    const QStringList& columns = table->columns();
    for (const QStringList& values : table->rows()) {
        std::vector<ZuvRecordData::Field> fields;
        fields.reserve(size_t(columns.size()));
        for (qsizetype c = 0; c < columns.size(); ++c)
            fields.emplace_back(columns.at(c), ZuvValue(c < values.size() ? values.at(c) : QString()));
        rows.push_back(zuvNewRecord(std::move(fields)));
    }
    converted.insert(table.get(), Converted{table, rows});
    return rows;
}

} // namespace

QHash<QString, std::vector<ZuvRecord>> zuvReportCodeLists(const QString& authorization, const QString& base,
                                                          const QString& firmId, const QString& posGod)
{
    QHash<QString, std::vector<ZuvRecord>> lists;
    const ZuvSharedDictionary::Tables tables = ZuvSharedDictionary::snapshot(authorization, base, firmId, posGod);
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        if (it.value())
            lists.insert(it.key().toLower(), recordsOf(it.value()));
    return lists;
}

std::shared_ptr<ZuvReportChannel> zuvNewLocalReportChannel(const std::function<void(ZuvReportHost& host)>& connectHost)
{
    auto host = std::make_shared<ZuvReportHost>(
        [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
            return zuvReportHttp(method, address, headers, body, 60000);
        },
        [] { return zuvReportAplDirectory(zuvIniFile(ZuvDeviceConfig::activeIniPath())); });
    // Runs read the code lists already in memory instead of asking the server for them again.
    host->setCodeLists(zuvReportCodeLists);
    if (connectHost)
        connectHost(*host);
    return zuvLocalReportChannel(std::move(host));
}

std::shared_ptr<ZuvReportChannel> zuvReportsMenuChannel(const QWidget* context, const AppSession& session)
{
    const auto* given = ZuvServices::find<ZuvReportChannelServices>(context);
    if (!given || !given->channel)
        throw ZuvServices::missing(context, QStringLiteral("ZuvReportChannelServices.channel"));
    return given->channel(session);
}

QCoro::Task<void> showZuvReports(QWidget* context, AppSession session, ZuvReportRequest request)
{
    // A window put together without its report requests has no menu to show: it says what is missing.
    if (const auto* given = ZuvServices::find<ZuvReportChannelServices>(context); !given || !given->channel) {
        const ZuvMissingService missing = ZuvServices::missing(context, QStringLiteral("ZuvReportChannelServices.channel"));
        QCoro::Task<void> telling = ZuvConfirmDialog::inform(context, missing.message());
        co_await telling;
        co_return;
    }
    ZuvReportFocusServices::Lease lease;
    if (const auto* shell = ZuvServices::find<ZuvReportFocusServices>(context); shell && shell->captureFocus) {
        lease = shell->captureFocus(context);
    } else {
        QPointer<QWidget> focus = context ? context->focusWidget() : nullptr;
        if (!focus)
            focus = context;
        lease.restore = [focus] {
            if (focus)
                focus->setFocus(Qt::OtherFocusReason);
        };
    }
    auto handedOver = std::make_shared<bool>(false);
    ZuvReportsMenuDialog::Options options;
    options.session = std::move(session);
    options.request = std::move(request);
    options.debugAtOpen = zuvReportDebugRequested();
    options.channel = zuvReportsMenuChannel(context, options.session);
    options.ownerWorkspace = ZuvWorkspaceScope::maybeOf(context);
    options.handOver = [handedOver, handOver = lease.handOver] {
        *handedOver = true;
        if (handOver)
            handOver();
    };

    ZuvDialogOptions dialogOptions;
    dialogOptions.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context, [&](ZuvDialogSurface* parent) { return new ZuvReportsMenuDialog(parent, options); }, dialogOptions);
    co_await zuvDialogResult(surface);
    if (!*handedOver && lease.restore)
        lease.restore();
}

ZuvReportRequest zuvModuleReportRequest(const QString& module, const ZuvReportContext& record)
{
    ZuvReportRequest request;
    const bool finance = module.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0;
    request.title = QStringLiteral("Izveštaji");
    request.menuPath = finance ? report::kFinanceMenu : report::kDocumentMenu;
    request.jobsPath = finance ? report::kFinanceJobs : report::kDocumentJobs;
    request.query.insert(QStringLiteral("modul"), module);
    if (!record.account.isEmpty())
        request.query.insert(QStringLiteral("konto"), record.account);
    if (!record.partner.isEmpty())
        request.query.insert(QStringLiteral("sifpp"), record.partner);
    if (!record.code.isEmpty())
        request.query.insert(QStringLiteral("sifra"), record.code);
    return request;
}

QCoro::Task<void> showZuvModuleReports(QWidget* context, AppSession session, QString module, ZuvReportContext record)
{
    auto showZuvReportsTask = showZuvReports(context, std::move(session), zuvModuleReportRequest(module, record));
    co_await showZuvReportsTask;
}

} // namespace zuv
