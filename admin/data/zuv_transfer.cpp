/*
 * Moves a firm's data between the work server and a package file through a chain of dialogs. Both
 * directions begin with the server's catalog. An export asks for parameters and a target, then
 * fetches, encodes and writes the tables; an import decodes a package, lets the server preview it
 * and commits the plan that the preview returned. The slow work goes through runAsync inside a
 * step window that shows a failure before passing it on. Windows can close during any co_await, so
 * widgets are held in QPointers and checked before further use. A tool button starts the flow and
 * reports what it throws.
 */
#include "admin/data/zuv_transfer.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"

#include "admin/data/zuv_admin_text.h"
#include "admin/data/zuv_file_replace.h"

#include "admin/data/zuv_transfer_codec.h"
#include "admin/data/zuv_transfer_parameters.h"
#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/session/zuv_device_config.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "reports/host/zuv_apl_local.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace zuv::admin {

namespace {

// Holds for each request by itself, the commit with its backup included; the request gets 120 ×
// 1000 = 120000 ms.
constexpr int kTimeoutSeconds = 120;

// "sif" gives zs and "fin" gives zf; any other kind falls through to zr and isn't rejected here.
QString extensionOf(const QString& kind)
{
    return kind == u"sif" ? QStringLiteral("zs") : kind == u"fin" ? QStringLiteral("zf") : QStringLiteral("zr");
}

// One operation of /sifarnici/transfer/ on the work server: the reply object, else the server's words.
QJsonObject transferRequest(const AppSession& session, const QString& operation, const QString& kind, const QJsonObject& members)
{
    QJsonObject body{{"firm_id", session.firmId()}, {"pos_god", session.posGod}, {"kind", kind}};
    // The operation's own members go in last, so one named like a common key would replace it.
    for (auto it = members.begin(); it != members.end(); ++it)
        body.insert(it.key(), it.value());
    const server::ApiClient client(session.displayWorkServerUrl());
    server::HttpRequest request;
    request.method = "POST";
    request.url = client.uri(QStringLiteral("/sifarnici/transfer/") + operation);
    request.timeoutMs = kTimeoutSeconds * 1000;
    request.headers.append(qMakePair(QByteArray("Authorization"), session.bearerToken().toUtf8()));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const server::HttpResponse response = server::HttpClient::perform(request);
    // Parsed before the status is looked at, because an error reply carries its words in "detail".
    // A body that isn't JSON gives an empty document, so a 502 with an HTML page becomes "HTTP
    // 502".
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (response.status >= 400) {
        const QString detail = doc.object().value(QStringLiteral("detail")).toString();
        throw AppError(detail.isEmpty() ? QStringLiteral("HTTP ") + QString::number(response.status) : detail);
    }
    // A successful reply that is an array or no JSON at all stops here; callers can read members
    // without checking the shape again.
    if (!doc.isObject())
        throw AppError(QStringLiteral("Odgovor servera nije JSON objekat."));
    return doc.object();
}

QString chooseFile(QWidget* parent, const ZuvTransferFileRequest& request)
{
    // A ZuvTransferFiles service found from the parent takes the place of the system's choosers.
    // The callers take an empty text as a cancelled choice.
    if (const auto* files = ZuvServices::find<ZuvTransferFiles>(parent); files && files->choose)
        return files->choose(parent, request);
    return request.save ? QFileDialog::getSaveFileName(parent, QStringLiteral("Izdvajanje"), QDir(request.folder).filePath(request.suggested), request.filter)
                        : QFileDialog::getOpenFileName(parent, QStringLiteral("Dodavanje"), request.folder, request.filter);
}

// The package over the target: a replaced file stays as a .bak copy; a failure leaves the old file.
void writePackage(const QString& target, const QByteArray& bytes)
{
    // The temporary file stands beside the target, so the final rename stays within one folder.
    // The names come from the clock: at 1700000000000 ms "A.ZF" gets "A.ZF.1700000000000000.tmp",
    // and its backup, if taken in the same millisecond, ends in 1.bak.
    const QString temporary = target + u'.' + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + QStringLiteral(".tmp");
    if (QFile::exists(target)) {
        const QString backup = target + u'.' + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000 + 1) + QStringLiteral(".bak");
        // A copy and not a move, so the target stays in place until the rename. QFile::copy
        // refuses to overwrite, so an earlier backup is not lost, and a failed copy stops before
        // anything is written.
        if (!QFile::copy(target, backup))
            throw AppError(QStringLiteral("Rezervna kopija postojećeg paketa nije napravljena: ") + backup);
    }
    QFile file(temporary);
    // A short write, as on a full disk, counts as a failure, and flush brings out errors of data
    // still in the buffer. Only a complete file may reach the rename.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    // Closed before the rename because Windows doesn't rename a file that is held open this way.
    file.close();
    if (!written || !zuvRenameOver(temporary, target)) {
        QFile::remove(temporary);
        throw AppError(QStringLiteral("Paket nije upisan: ") + target);
    }
}

// A step in the window "Prenos podataka": it closes by itself when the step succeeds; on a
// failure it shows the step with the error until the user goes on, then the error passes on.
template<typename T>
QCoro::Task<T> transferPhase(QWidget* context, QString label, std::function<QCoro::Task<T>()> action)
{
    // The step may outlast the window that it was opened over, and the dialog goes with that
    // window; these pointers then turn null instead of dangling.
    QPointer<ZuvConfirmDialog> window;
    QPointer<QLabel> text;
    ZuvDialogOptions options;
    // A click outside must not close the window while the step is running. It also has no close
    // button until the step has failed.
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("ZuvTransferPhase"));
            dialog->setTitle(QStringLiteral("Prenos podataka"));
            auto* content = new QLabel(label + QStringLiteral("…"));
            content->setObjectName(QStringLiteral("transferStep"));
            content->setWordWrap(true);
            content->setMinimumWidth(380);
            dialog->setContent(content);
            window = dialog;
            text = content;
            return dialog;
        },
        options);
    // C++ doesn't allow co_await inside a catch handler, so the exception is stored here and shown
    // after the handler ends.
    std::exception_ptr failure;
    QString shown;
    try {
        // The callers pass coroutine lambdas, whose captures live in the lambda object and not in
        // its coroutine. The action is a by-value parameter kept in this frame, so the captures
        // last until the step ends.
        QCoro::Task<T> running = action();
        T result = co_await running;
        if (surface)
            surface->finish();
        co_return result;
    } catch (const std::exception& e) {
        failure = std::current_exception();
        shown = zuvFailureText(e);
    }
    // If the window is already gone there is nowhere to show the error, and it passes on at once.
    if (window && text) {
        text->setText(label + QStringLiteral(": ") + shown);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        window->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        co_await zuvDialogResult(surface);
    }
    // Rethrows the stored exception itself, so the caller still sees its original type and text.
    std::rethrow_exception(failure);
}

// Ends only when the user has closed the dialog, so whatever the caller does next waits for that.
// The text can be selected, which lets a path or an error be copied.
QCoro::Task<void> transferMessage(QWidget* context, QString title, QString message)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setKeyboardActions(true);
            dialog->setTitle(title);
            auto* text = new QLabel(message);
            text->setObjectName(QStringLiteral("transferMessage"));
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            dialog->setContent(text);
            dialog->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
}

// A read-only grid of the preview over rows of texts keyed by the columns' keys; a text wider
// than its column shows whole under the pointer.
struct PreviewColumn
{
    QString key;
    QString title;
    int width = 0;
};

// The table is created before its configuration because the tooltips ask it for the column widths
// at the moment of pointing, which the user may have changed since the build.
ZuvTable* previewGrid(const QString& name, const QList<PreviewColumn>& columns, QList<ZuvTableRow> rows)
{
    auto* table = new ZuvTable;
    table->setObjectName(name);
    ZuvTableConfig config;
    for (const PreviewColumn& c : columns) {
        ZuvTableColumn column;
        column.key = c.key;
        column.title = c.title;
        column.width = c.width;
        // The tooltip runs long after this loop, so it keeps copies of the key and the index. The
        // index is taken before the column is appended and so equals its position: 0 for the
        // first.
        const QString key = c.key;
        const int index = int(config.columns.size());
        column.tooltip = [table, key, index](const ZuvTableRow& row) -> std::optional<QString> {
            const QString text = row.value(key).toString();
            // A column 120 wide leaves 120 - 12 = 108 for the text: one measuring 110 gets a
            // tooltip, one measuring 108 an empty text.
            const double room = table->columnWidths().value(index) - 12; // the text keeps 6 from each side
            return QFontMetrics(table->font()).horizontalAdvance(text) > room ? text : QString();
        };
        config.columns << column;
    }
    config.rowActions = {};
    config.wholeRows = true;
    ZuvTableParams params;
    params.editable = false;
    table->build(std::move(rows), std::move(config), std::move(params));
    return table;
}

ZuvTableRow previewRow(const QList<PreviewColumn>& columns, const QStringList& cells)
{
    ZuvTableRow row;
    // value() gives an empty text past the end of the list, so a row with fewer cells than columns
    // is still filled for each key.
    for (int c = 0; c < columns.size(); ++c)
        row.insert(columns[c].key, cells.value(c));
    return row;
}

// The preview's tabs: 900 × 620, less where the window is smaller.
class PreviewTabs : public QTabWidget
{
public:
    QSize sizeHint() const override { return {900, 620}; }
    QSize minimumSizeHint() const override { return {320, 200}; }
};

// "Pregled pre dodavanja": what will be added and skipped per table, and the renumbered orders.
QCoro::Task<bool> showPreview(QWidget* context, QJsonObject reply)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    options.helpId = QStringLiteral("table.transfer_preview");
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("ZuvTransferPreview"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Pregled pre dodavanja"));
            auto* tabs = new PreviewTabs;
            const QList<PreviewColumn> tableColumns{{QStringLiteral("table"), QStringLiteral("Tabela"), 300},
                                                    {QStringLiteral("add"), QStringLiteral("Dodaje se"), 120},
                                                    {QStringLiteral("skip"), QStringLiteral("Preskače se"), 120}};
            const QJsonObject add = reply.value(QStringLiteral("add")).toObject();
            const QJsonObject skip = reply.value(QStringLiteral("skip")).toObject();
            QList<ZuvTableRow> tableRows;
            // The rows follow the keys of "add", which QJsonObject keeps sorted. Counts pass
            // through QVariant, so a number and a text both print; a table without an entry in
            // "skip" gets an empty cell, not a zero.
            for (auto it = add.begin(); it != add.end(); ++it)
                tableRows << previewRow(tableColumns, {it.key(), it.value().toVariant().toString(),
                                                       skip.contains(it.key()) ? skip.value(it.key()).toVariant().toString() : QString()});
            ZuvTable* tables = previewGrid(QStringLiteral("previewTables"), tableColumns, std::move(tableRows));
            const QList<PreviewColumn> mappingColumns{{QStringLiteral("from"), QStringLiteral("Izvorni nalog"), 120},
                                                      {QStringLiteral("to"), QStringLiteral("Odredišni nalog"), 120},
                                                      {QStringLiteral("status"), QStringLiteral("Postupak"), 350}};
            QList<ZuvTableRow> mappingRows;
            for (const QJsonValue& v : reply.value(QStringLiteral("mapping")).toArray()) {
                const QJsonObject m = v.toObject();
                mappingRows << previewRow(mappingColumns, {m.value(QStringLiteral("from")).toVariant().toString(),
                                                           m.value(QStringLiteral("to")).toVariant().toString(),
                                                           m.value(QStringLiteral("status")).toVariant().toString()});
            }
            ZuvTable* mapping = previewGrid(QStringLiteral("previewMapping"), mappingColumns, std::move(mappingRows));
            tabs->addTab(tables, QStringLiteral("Tabele"));
            tabs->addTab(mapping, QStringLiteral("Prenumeracija naloga"));
            dialog->setContent(tabs);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->addCloseAction(QStringLiteral("Dodaj podatke"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    // A dialog closed without a value gives an empty QVariant, which converts to false, so only
    // the "Dodaj podatke" action lets the import go on.
    co_return answer.toBool();
}

} // namespace

// Takes the folder from the ZuvTransferFiles service when it names one, otherwise the TRANSFER
// entry of the active ini file's directories. The folder exists when this returns; failing to find
// or create it throws.
QString zuvTransferDirectory(const QObject* context)
{
    const auto* files = ZuvServices::find<ZuvTransferFiles>(context);
    QString folder = files ? files->folder : QString();
    if (folder.isEmpty()) {
        const QString ini = zuvIniFile(ZuvDeviceConfig::activeIniPath());
        const std::optional<QString> apl = zuvAplDirectory(ini, true, true);
        // Without a result the folder stays empty and ends in the same "nije podešen" message as a
        // missing TRANSFER entry.
        if (apl)
            folder = zuvAssetDirectories(ini, *apl).value(QStringLiteral("TRANSFER"));
    }
    if (folder.isEmpty())
        throw AppError(QStringLiteral("Folder za prenos (TRANSFER) nije podešen."));
    // mkpath also succeeds when the folder already exists, so no separate check is needed.
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Folder za prenos nije moguće napraviti: ") + folder);
    return folder;
}

// Cancelling any dialog ends the flow quietly, while failures leave as exceptions for the caller
// to show. The session, texts and callback are taken by value because the coroutine goes on after
// the caller's expression has ended.
QCoro::Task<void> showZuvTransfer(QWidget* context, AppSession session, bool import, QString kind,
                                  std::function<QCoro::Task<void>()> onImported, QString vnal, QString nalog)
{
    QPointer<QWidget> screen(context);
    const QString ext = extensionOf(kind);
    const QString filter = QStringLiteral("ZUV ") + ext.toUpper() + QStringLiteral(" (*.") + ext + u')';
    // Resolved before the first request, so an unset folder is reported before the server is asked
    // for anything.
    const QString folder = zuvTransferDirectory(context);

    QCoro::Task<QJsonObject> cataloging = transferPhase<QJsonObject>(
        context, QStringLiteral("Priprema izbora za prenos"), [session, kind]() -> QCoro::Task<QJsonObject> {
            // The inner lambda has its own copies of the session and kind, so the work started by
            // runAsync doesn't refer to the coroutine's variables.
            QFuture<QJsonObject> asking = runAsync([session, kind] { return transferRequest(session, QStringLiteral("catalog"), kind, {}); });
            co_return co_await asking;
        });
    const QJsonObject catalog = co_await cataloging;
    if (!screen)
        co_return;

    // Filled only for an import; an export leaves it empty and gets its tables from the server.
    ZuvTransferTables package;
    if (import) {
        const QString file = chooseFile(screen, {false, folder, QString(), filter});
        if (file.isEmpty() || !screen)
            co_return;
        QCoro::Task<ZuvTransferTables> checking = transferPhase<ZuvTransferTables>(
            screen, QStringLiteral("Provera ZUV paketa"), [file, kind]() -> QCoro::Task<ZuvTransferTables> {
                QFuture<ZuvTransferTables> reading = runAsync([file, kind] {
                    QFile f(file);
                    if (!f.open(QIODevice::ReadOnly))
                        throw AppError(QStringLiteral("Paket nije moguće pročitati: ") + file);
                    // The size is checked before readAll, so an oversized file is refused without
                    // being loaded into memory.
                    if (f.size() > ZuvTransferCodec::kMaxPackageBytes)
                        throw ZuvError(QStringLiteral("Neispravan ili prevelik paket"));
                    return ZuvTransferCodec::decode(kind, f.readAll());
                });
                co_return co_await reading;
            });
        package = co_await checking;
        if (!screen)
            co_return;
    }

    QJsonObject parameters;
    // An import of "sif" has no parameters to choose; the object then stays empty and goes to the
    // preview as it is.
    if (!(import && kind == u"sif")) {
        QCoro::Task<std::optional<QJsonObject>> asking = showZuvTransferParameters(screen, session, kind, vnal, nalog, import, catalog);
        const std::optional<QJsonObject> chosen = co_await asking;
        if (!chosen || !screen)
            co_return;
        parameters = *chosen;
    }

    if (import) {
        // The server gets the decoded tables as JSON, not the package's bytes, so a package that
        // can't be decoded never reaches the preview.
        const QJsonObject tables = ZuvTransferCodec::toJson(package);
        QCoro::Task<QJsonObject> previewing = transferPhase<QJsonObject>(
            screen, QStringLiteral("Pregled dodavanja podataka"), [session, kind, parameters, tables]() -> QCoro::Task<QJsonObject> {
                QFuture<QJsonObject> asking = runAsync([session, kind, parameters, tables] {
                    return transferRequest(session, QStringLiteral("preview"), kind, {{"parameters", parameters}, {"tables", tables}});
                });
                co_return co_await asking;
            });
        const QJsonObject preview = co_await previewing;
        if (!screen)
            co_return;
        QCoro::Task<bool> showing = showPreview(screen, preview);
        if (!co_await showing || !screen)
            co_return;
        // The commit sends back only the plan from the preview's reply, without tables or
        // parameters. What is added therefore follows from the preview that the user accepted; a
        // new choice needs a new preview.
        const QJsonValue plan = preview.value(QStringLiteral("plan"));
        QCoro::Task<QJsonObject> committing = transferPhase<QJsonObject>(
            screen, QStringLiteral("Dodavanje podataka i rezervna kopija"), [session, kind, plan]() -> QCoro::Task<QJsonObject> {
                QFuture<QJsonObject> asking = runAsync([session, kind, plan] {
                    return transferRequest(session, QStringLiteral("commit"), kind, {{"plan", plan}});
                });
                co_return co_await asking;
            });
        const QJsonObject done = co_await committing;
        // Runs even when the screen has closed meanwhile, since the server's data has already
        // changed. The check for the screen comes after it and guards only the closing message.
        if (onImported) {
            QCoro::Task<void> reloading = onImported();
            co_await reloading;
        }
        if (!screen)
            co_return;
        QCoro::Task<void> telling = transferMessage(screen, QStringLiteral("Dodavanje je završeno"),
                                                    QStringLiteral("Dodato redova: ") + done.value(QStringLiteral("added")).toVariant().toString()
                                                        + QStringLiteral("\nRezervna kopija: ") + done.value(QStringLiteral("backup")).toString());
        co_await telling;
        co_return;
    }

    // With "2026" as the year's text, "fin" suggests "FIN_2026.ZF" and "sif" suggests
    // "AOP_2026.ZS".
    const QString suggested = (kind == u"sif" ? QStringLiteral("AOP") : kind.toUpper()) + u'_' + session.displayPosGod() + u'.' + ext.toUpper();
    QString target = chooseFile(screen, {true, folder, suggested, filter});
    if (target.isEmpty() || !screen)
        co_return;
    // Compared in lower case, so for "fin" both "nalog.zf" and "nalog.ZF" stay as typed, while
    // "nalog" becomes "nalog.ZF".
    if (!target.toLower().endsWith(u'.' + ext))
        target += u'.' + ext.toUpper();
    // Request, encoding and writing form one step with the writing last, so a server or encoding
    // error leaves an existing target untouched. It returns a bool because transferPhase keeps the
    // result in a variable, which can't be void.
    QCoro::Task<bool> exporting = transferPhase<bool>(
        screen, QStringLiteral("Izdvajanje ZUV podataka"), [session, kind, parameters, target]() -> QCoro::Task<bool> {
            QFuture<bool> work = runAsync([session, kind, parameters, target] {
                const QJsonObject reply = transferRequest(session, QStringLiteral("export"), kind, {{"parameters", parameters}});
                const QByteArray bytes =
                    ZuvTransferCodec::encode(kind, ZuvTransferCodec::fromJson(kind, reply.value(QStringLiteral("tables")).toObject()));
                writePackage(target, bytes);
                return true;
            });
            co_return co_await work;
        });
    co_await exporting;
    if (!screen)
        co_return;
    QCoro::Task<void> telling = transferMessage(screen, QStringLiteral("Izdvajanje je završeno"), QDir::toNativeSeparators(target));
    co_await telling;
}

ZuvTransferButton::ZuvTransferButton(AppSession session, QString kind, std::function<QCoro::Task<void>()> onImported, QWidget* parent)
    : QToolButton(parent)
    , m_session(std::move(session))
    , m_kind(std::move(kind))
    , m_onImported(std::move(onImported))
{
    setObjectName(QStringLiteral("ZuvTransferButton"));
    setToolTip(QStringLiteral("Prenos podataka"));
    setIcon(zuvIcon(ZuvIcon::ImportExport));
    setIconSize(QSize(18, 18));
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    // The menu's actions hold the button only through this pointer, and run receives it instead of
    // a raw one.
    QPointer<ZuvTransferButton> guard(this);
    // The returned task is dropped on purpose: a QCoro task starts at once and goes on without its
    // object. No caller is left to catch an exception, so run handles failures itself.
    menu->addAction(QStringLiteral("Izdvajanje naloga"), this, [guard] { run(guard, false); });
    menu->addAction(QStringLiteral("Dodavanje naloga"), this, [guard] { run(guard, true); });
    setMenu(menu);
}

// Only stored here; the values are copied when a transfer starts, so a change during one takes
// effect with the next.
void ZuvTransferButton::setOrder(QString vnal, QString nalog)
{
    m_vnal = std::move(vnal);
    m_nalog = std::move(nalog);
}

// Kept apart from the busy state, so a change made during a transfer isn't lost: refresh combines
// the two again when the transfer ends.
void ZuvTransferButton::setAllowed(bool allowed)
{
    m_allowed = allowed;
    refresh();
}

void ZuvTransferButton::refresh()
{
    // The busy circle takes the icon's place (18 x 18) and gives back the enabled state it found,
    // so it goes before this button's own rule.
    ZuvButtonBusy::set(this, m_busy);
    setEnabled(m_allowed && !m_busy);
}

// Works through the guarded pointer and not through this, because the button can be destroyed at
// each co_await.
QCoro::Task<void> ZuvTransferButton::run(QPointer<ZuvTransferButton> self, bool import)
{
    if (!self || self->m_busy)
        co_return;
    // Set before the first suspension, so a second menu choice during the transfer returns at the
    // check above.
    self->m_busy = true;
    self->refresh();
    // Holds the text until the handler has ended, since the message dialog needs a co_await. An
    // empty text means success or a cancelled dialog, and neither shows a message.
    QString failure;
    try {
        QCoro::Task<void> running = showZuvTransfer(self->window(), self->m_session, import, self->m_kind, self->m_onImported, self->m_vnal,
                                                    self->m_nalog);
        co_await running;
    } catch (const std::exception& e) {
        failure = zuvFailureText(e);
    }
    // With the button gone there is no window left to show the failure over and no state to reset.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        QCoro::Task<void> telling = transferMessage(self->window(), QStringLiteral("Prenos nije završen"), failure);
        co_await telling;
    }
    // Checked again because the message dialog was another suspension. The button stays busy until
    // that message is closed.
    if (self) {
        self->m_busy = false;
        self->refresh();
    }
}

} // namespace zuv::admin
