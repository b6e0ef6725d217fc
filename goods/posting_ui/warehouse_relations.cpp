/*
 * Moves warehouse relations (kind REL) and the firm's tax formulas (kind POR) to and from named
 * files on the server, and lets the user edit the tax formulas in a dialog. Requests go through
 * warehouseExchange(), which turns a reply that does not report success into an AppError. The file
 * exchange lists the files, shows the choice, asks before anything is replaced, and sends back the
 * checksum and revision it was given. The tax dialog draws itself from one stored reply: a change
 * is sent, the list is fetched again and rebuild() redraws both grids. Since a widget may be
 * destroyed during an await, the coroutines test a guarded pointer or a weak marker before they
 * use it again.
 */
#include "goods/posting_ui/warehouse_relations.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "platform/zuv_async.h"
#include "goods/posting_ui/posting_ui_support.h"
#include "goods/posting_ui/warehouse_options.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTabBar>
#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

namespace zuv {

namespace {

// The using-declaration puts request() in the public part of this class, which lets the free
// function warehouseExchange() call it.
class DefinitionsApi : public server::ApiClient
{
public:
    using ApiClient::ApiClient;
    using ApiClient::request;
    static constexpr auto kHeaders = A | J;
};

ZuvTableColumn column(const char* key, const char* title, double width, bool editable)
{
    return warehouseColumn(key, title, width, editable);
}

// Only the exact text "global" counts as the shared scope; an empty or unknown scope is shown as
// the user's own.
QString scopeText(const QString& scope)
{
    return scope == u"global" ? QStringLiteral("SYS") : QStringLiteral("SYS/USER");
}

// The outcome of one awaited exchange, the failure kept rather than thrown (the compiler in use
// cannot co_return inside a try block).
QCoro::Task<QJsonObject> exchanged(QFuture<QJsonObject> reply)
{
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> waiting = posting_ui::outcomeOf(reply);
    const std::pair<QJsonObject, std::exception_ptr> outcome = co_await waiting;
    // Rethrown here, the failure reaches the caller at its own co_await, so callers need no check
    // of the outcome.
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return outcome.first;
}

// Title and text are taken by value because the coroutine is suspended while the question is open,
// and references to the caller's strings could dangle by then.
QCoro::Task<bool> confirm(QWidget* context, QString title, QString text)
{
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(context, title + u'\n' + text, false);
    const bool yes = co_await asking;
    co_return yes;
}

} // namespace

QFuture<QJsonObject> warehouseExchange(const AppSession& session, const QByteArray& method, const QString& path,
                                       const QList<std::pair<QString, QString>>& query, const QJsonObject& body)
{
    // The server address and the token are read from the session here, before the work is handed
    // over, so the lambda below does not touch the session.
    const DefinitionsApi api(session.displayWorkServerUrl());
    const QString token = session.bearerToken();
    server::ApiQuery q;
    for (const auto& [key, value] : query)
        q.append({key, value});
    // The lambda copies all it uses, including the arguments passed by reference, because it can
    // still run after this function has returned.
    return runAsync([=] {
        // Only a method spelled exactly "POST" carries the body; with another one the body
        // argument is ignored.
        const server::HttpResponse reply = api.request(
            method, path, q, DefinitionsApi::kHeaders, token,
            method == "POST" ? std::optional<QByteArray>(QJsonDocument(body).toJson(QJsonDocument::Compact)) : std::nullopt, 60);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
        // The parse is judged before the status. The "HTTP …" message at the end is therefore
        // reached only by a reply that is well-formed JSON without a `detail`.
        if (error.error != QJsonParseError::NoError)
            throw AppError(error.errorString());
        const QJsonObject object = doc.object();
        // All three must hold: a status of 200 with "ok" false or absent is still a failure, since
        // toBool() gives false for a missing value.
        if (reply.status == 200 && doc.isObject() && object.value(QStringLiteral("ok")).toBool())
            return object;
        if (doc.isObject() && object.contains(QStringLiteral("detail")))
            throw AppError(object.value(QStringLiteral("detail")).toString());
        throw AppError(QStringLiteral("HTTP %1").arg(reply.status));
    });
}

QFuture<QJsonObject> WarehouseRelationsApi::request(const QString& endpoint, const QJsonObject& body) const
{
    // Firm and year go in first and the caller's keys after them, so a body with a key of the same
    // name replaces the session's value.
    QJsonObject sent{{"firm_id", m_session.firmId()}, {"pos_god", m_session.displayPosGod()}};
    for (auto it = body.begin(); it != body.end(); ++it)
        sent.insert(it.key(), it.value());
    return warehouseExchange(m_session, "POST", QStringLiteral("/sifarnici/") + endpoint, {}, sent);
}

// The ending is compared without regard to case, but `kind` itself must be in upper case. For REL,
// "abc" becomes "abc.REL" and "abc.rel" stays as typed. "abc.POR" becomes "abc.POR.REL", which
// warehouseFileError() then refuses because the stem may hold no dot.
QString warehouseFileName(const QString& typed, const QString& kind)
{
    return typed.toUpper().endsWith(u'.' + kind) ? typed : typed + u'.' + kind;
}

// Expects the name with its ending, so warehouseFileName() has to run first. An empty entry
// arrives as ".REL" and fails the minimum of one character. The name is checked before the
// description, so only the first error is reported.
std::optional<QString> warehouseFileError(const QString& name, const QString& description)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,8}\\.(REL|POR)$"), QRegularExpression::CaseInsensitiveOption);
    if (!plain.match(name).hasMatch())
        return QStringLiteral("Naziv: 1–8 slova/cifara, _ ili -.");
    if (description.size() > 40)
        return QStringLiteral("Opis može imati najviše 40 znakova.");
    return std::nullopt;
}

// ---- the file dialog

namespace {

// A dialog of a set size where the window it opens over has room; in a smaller window it keeps
// inside it, so that its title row and buttons stay in sight and its lists give up the room.
class WarehouseWindowFit : public QObject
{
public:
    // The filter is a child of the dialog and is deleted with it, which is why `m_dialog` can be a
    // plain pointer.
    WarehouseWindowFit(QWidget* dialog, QSize size)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_size(size)
    {
        dialog->setFixedSize(size);
        dialog->installEventFilter(this);
    }

    // The window is looked up at Show and not in the constructor, since a dialog can be built
    // without a parent and placed over a window later, as the file dialog is.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show) {
            QWidget* over = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
            // A dialog shown again over another window moves its filter there; otherwise resizing
            // the old window would go on changing the dialog.
            if (over != m_window) {
                if (m_window)
                    m_window->removeEventFilter(this);
                m_window = over;
                if (m_window)
                    m_window->installEventFilter(this);
            }
            fit();
        } else if (watched == m_window && event->type() == QEvent::Resize) {
            fit();
        }
        // The filter only watches: returning false lets both widgets handle their events as usual.
        return false;
    }

private:
    void fit()
    {
        if (!m_window)
            return;
        // The surface keeps 40 pixels free on every side of a dialog.
        constexpr int kMargin = 80;
        // The set width is the upper limit; the smallest width the dialog's contents ask for,
        // applied below, is the lower one.
        const ZuvDialogSizeRule rule{.widthMargin = kMargin, .maxWidth = double(m_size.width())};
        const int width = int(zuvDialogSize(m_window, rule, QSizeF(m_size)).width());
        // With a set height of 600, a window 500 high gives 420, one 900 high gives 600, and one
        // 350 high gives 320 instead of 270. The set height must be at least 320, because
        // std::clamp needs its lower bound not to exceed the upper.
        m_dialog->setFixedSize(std::max(width, m_dialog->minimumSizeHint().width()),
                               std::clamp(m_window->height() - kMargin, 320, m_size.height()));
    }

    QWidget* m_dialog;
    QSize m_size;
    // Guarded because the window is not owned here and can be destroyed first; it then reads as
    // null and fit() does nothing.
    QPointer<QWidget> m_window;
};

} // namespace

void warehouseFitInWindow(QWidget* dialog, QSize size)
{
    // No pointer is kept, since the dialog owns the object.
    new WarehouseWindowFit(dialog, size);
}

// Registers the topic for the whole scope and also returns a button for it. The button is a child
// of `scope`, but the caller still has to put it into a layout.
QWidget* warehouseHelp(QWidget* scope, const QString& topicId, const QString& title, const AppSession& session, int priority)
{
    ZuvHelpScope::set(scope, ZuvHelpTopic{topicId, title}, priority);
    return new ZuvHelpButton(topicId, title, zuvDesktopSession(session), scope);
}

// Separate from the constructor, which gets no session. It relies on the title row made there and
// appends the button at the right end of it.
void WarehouseRelationsFileDialog::addHelp(const AppSession& session)
{
    const bool relations = m_kind == u"REL";
    m_titleRow->addWidget(warehouseHelp(this, relations ? QStringLiteral("warehouse.documents") : QStringLiteral("warehouse.tax_formulas"),
                                        relations ? QStringLiteral("Relacije magacina i poreske formule")
                                                  : QStringLiteral("Poreske formule — definicije firme"),
                                        session, 35));
}

// Builds the dialog for both directions. The name and description fields exist only when saving,
// and the global box only when the user may also save globally, so code that uses them must test
// the mode or the pointer first.
WarehouseRelationsFileDialog::WarehouseRelationsFileDialog(QJsonArray files, bool save, bool canGlobalSave, QString kind,
                                                           QWidget* parent)
    : QFrame(parent)
    , m_files(std::move(files))
    , m_save(save)
    , m_canGlobalSave(canGlobalSave)
    , m_kind(std::move(kind))
{
    setObjectName(QStringLiteral("warehouse-relations-files"));
    setProperty("zuvDialogCard", true);
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    warehouseFitInWindow(this, QSize(1000, 600));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("%1 %2 (%3)")
                                 .arg(m_save ? QStringLiteral("Snimi") : QStringLiteral("Učitaj"),
                                      m_kind == u"REL" ? QStringLiteral("relacije magacina") : QStringLiteral("poreske definicije"),
                                      m_kind),
                             this);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(title, 17);
    m_titleRow = new QHBoxLayout;
    m_titleRow->addWidget(title, 1);
    layout->addLayout(m_titleRow);
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    layout->addWidget(new QLabel(QStringLiteral("SYS — globalne definicije   •   SYS/USER — sopstvene definicije"), this));
    m_grid = new ZuvTable(this);
    layout->addWidget(m_grid, 1);

    // The rows keep the order of `m_files`, because choose() and accept() use the grid's index
    // directly as an index into that array.
    QList<ZuvTableRow> rows;
    for (const QJsonValue& f : m_files) {
        QVariantMap row = f.toObject().toVariantMap();
        row.insert(QStringLiteral("scope_text"), scopeText(row.value(QStringLiteral("scope")).toString()));
        rows.append(row);
    }
    ZuvTableConfig config;
    ZuvTableColumn scope = column("scope", "Izvor", 90, false);
    scope.display = [](const ZuvTableRow& r) { return std::optional<QString>(scopeText(r.value(QStringLiteral("scope")).toString())); };
    ZuvTableColumn modified = column("modified", "Izmenjeno", 180, false);
    modified.display = [](const ZuvTableRow& r) { return std::optional<QString>(zuvDateTimeDisplay(r.value(QStringLiteral("modified")))); };
    config.columns = {scope, column("name", "Fajl", 130, false), column("description", "Opis", 360, false),
                      column("type", "Tip", 55, false), modified};
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = 0;
    // The grid stores these callbacks, so they go through a guarded pointer instead of a bare
    // `this`.
    QPointer<WarehouseRelationsFileDialog> self(this);
    params.onSelectionChanged = [self](int i) {
        if (self)
            self->choose(i);
    };
    // The activated row is chosen first, so that accept() works on it and not on an earlier
    // selection. When saving, this fills in the row's name and description and submits them at
    // once.
    params.onActivate = [self](int i) {
        if (!self)
            return;
        self->choose(i);
        self->accept();
    };
    m_grid->build(rows, config, params);

    auto* bottom = new QHBoxLayout;
    if (m_save) {
        bottom->addWidget(new QLabel(QStringLiteral("Naziv fajla (.%1)").arg(m_kind), this));
        m_name = new QLineEdit(this);
        m_name->setFixedWidth(190);
        bottom->addWidget(m_name);
        bottom->addWidget(new QLabel(QStringLiteral("Opis"), this));
        m_description = new QLineEdit(this);
        bottom->addWidget(m_description, 1);
        if (m_canGlobalSave) {
            m_global = new QCheckBox(QStringLiteral("Globalno u SYS"), this);
            bottom->addWidget(m_global);
        }
        connect(m_name, &QLineEdit::returnPressed, this, &WarehouseRelationsFileDialog::accept);
        connect(m_description, &QLineEdit::returnPressed, this, &WarehouseRelationsFileDialog::accept);
    } else {
        bottom->addStretch(1);
    }
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), this);
    m_main = new QPushButton(m_save ? QStringLiteral("Snimi") : QStringLiteral("Učitaj relaciju"), this);
    m_main->setDefault(true);
    // With nothing listed there is nothing to load, while saving needs no existing file.
    m_main->setEnabled(m_save || !m_files.isEmpty());
    bottom->addWidget(exit);
    bottom->addWidget(m_main);
    layout->addLayout(bottom);
    connect(exit, &QPushButton::clicked, this, &WarehouseRelationsFileDialog::closed);
    connect(m_main, &QPushButton::clicked, this, &WarehouseRelationsFileDialog::accept);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes the dialog only while the focus is on it or inside it, so the key stays free
    // for the rest of the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &WarehouseRelationsFileDialog::closed);
}

QString WarehouseRelationsFileDialog::errorText() const
{
    return m_error->text();
}

// An empty text hides the label, so that it takes no room in the layout.
void WarehouseRelationsFileDialog::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// The index is stored even when it is -1; accept() brings it back into range. When loading, that
// is all that happens, as there are no fields to fill.
void WarehouseRelationsFileDialog::choose(int index)
{
    m_selected = index;
    if (!m_save || index < 0 || index >= m_files.size())
        return;
    const QJsonObject file = m_files[index].toObject();
    m_name->setText(file.value(QStringLiteral("name")).toString());
    m_description->setText(file.value(QStringLiteral("description")).toString());
    // Without the right to save globally there is no box, so picking a global file takes over its
    // name and description, but the save goes to the user's own scope.
    if (m_global)
        m_global->setChecked(m_canGlobalSave && file.value(QStringLiteral("scope")).toString() == u"global");
}

void WarehouseRelationsFileDialog::accept()
{
    if (m_save) {
        // The ending is added before the check, so the user may type the bare stem. A refused name
        // leaves the dialog open with the message.
        const QString name = warehouseFileName(m_name->text(), m_kind);
        if (const std::optional<QString> error = warehouseFileError(name, m_description->text())) {
            setError(*error);
            return;
        }
        emit chosen({{"name", name},
                     {"scope", m_global && m_global->isChecked() ? QStringLiteral("global") : QStringLiteral("user")},
                     {"description", m_description->text()}});
        return;
    }
    if (m_files.isEmpty())
        return;
    // The list is not empty here, so the upper bound is at least 0. An index of -1 becomes the
    // first file.
    const QJsonObject file = m_files[std::clamp(m_selected, 0, int(m_files.size()) - 1)].toObject();
    // A file can be listed together with an error of its own. It then shows that error when picked
    // and the dialog stays open instead of handing it on.
    const QString error = file.value(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        setError(error);
        return;
    }
    emit chosen({{"scope", file.value(QStringLiteral("scope")).toString()}, {"name", file.value(QStringLiteral("name")).toString()}});
}

// ---- the exchange

QCoro::Task<void> showWarehouseRelationsFiles(QWidget* context, WarehouseRelationsApi api, QString kind,
                                              std::function<QCoro::Task<void>()> afterLoad, bool save, QString warehouse,
                                              std::function<void(QString)> notice)
{
    // The widget may be deleted during any of the waits below, so it is held by a guarded pointer
    // and tested before it is used again.
    const QPointer<QWidget> screen(context);
    const QString endpoint = QStringLiteral("warehouse-relations");
    QCoro::Task<QJsonObject> listing = exchanged(api.request(endpoint, {{"action", "list"}, {"kind", kind}}));
    const QJsonObject listed = co_await listing;
    // A reply without a file list ends the exchange quietly. An empty list goes on, since saving
    // works without any files.
    if (!screen || !listed.value(QStringLiteral("files")).isArray())
        co_return;
    const QJsonArray files = listed.value(QStringLiteral("files")).toArray();
    ZuvDialogOptions options;
    // A click beside the dialog does not dismiss it, so a typed name and description are not lost
    // by accident.
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        screen,
        [&](ZuvDialogSurface* s) -> QWidget* {
            auto* dialog = new WarehouseRelationsFileDialog(files, save, listed.value(QStringLiteral("can_global_save")).toBool(), kind);
            dialog->addHelp(api.session());
            // The surface is the context of both connections, so they end with it and never call
            // finish() on a deleted object.
            QObject::connect(dialog, &WarehouseRelationsFileDialog::chosen, s, [s](const QVariantMap& choice) { s->finish(choice); });
            QObject::connect(dialog, &WarehouseRelationsFileDialog::closed, s, [s] { s->finish(); });
            return dialog;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant result = co_await waiting;
    // No valid result means that the dialog closed without a choice, and nothing more is sent.
    if (!result.isValid() || !screen)
        co_return;
    const QVariantMap choice = result.toMap();
    const QString scope = choice.value(QStringLiteral("scope")).toString();
    const QString name = choice.value(QStringLiteral("name")).toString();

    if (save) {
        // Starts as null, which stands for no listed file of that scope and name. The same name in
        // the other scope is a different file and does not count.
        QJsonValue expected;
        for (const QJsonValue& f : files) {
            const QJsonObject o = f.toObject();
            if (o.value(QStringLiteral("scope")).toString() == scope && o.value(QStringLiteral("name")).toString() == name) {
                expected = o.value(QStringLiteral("sha256"));
                break;
            }
        }
        // Only a listed file that has a checksum leads to the question; a new name is saved
        // without asking.
        if (!expected.isNull() && !expected.isUndefined()) {
            QCoro::Task<bool> asking = confirm(screen, QStringLiteral("Prepisati fajl?"),
                                               scopeText(scope) + QStringLiteral(" / ") + name + QStringLiteral("\nPrethodna verzija biće sačuvana."));
            const bool yes = co_await asking;
            if (!yes || !screen)
                co_return;
        }
        // Inserting an undefined value into a QJsonObject leaves the key out, so a file listed
        // without a checksum sends an explicit null. Otherwise "expected" is the checksum from the
        // list, the state the user's answer was based on.
        QCoro::Task<QJsonObject> saving = exchanged(api.request(
            endpoint, {{"action", "save"}, {"kind", kind}, {"sifra", warehouse}, {"name", name}, {"scope", scope},
                       {"description", choice.value(QStringLiteral("description")).toString()},
                       {"expected", expected.isUndefined() ? QJsonValue() : expected}}));
        // A failed save leaves the coroutine here as an exception, so the notice below appears
        // only after success.
        co_await saving;
        if (screen && notice)
            notice(QStringLiteral("Definicije su snimljene u fajl."));
        co_return;
    }

    // Loading takes two requests. The preview supplies the description for the question, along
    // with the checksum and revision that the load has to quote.
    QCoro::Task<QJsonObject> previewing = exchanged(
        api.request(endpoint, {{"action", "preview"}, {"kind", kind}, {"sifra", warehouse}, {"scope", scope}, {"name", name}}));
    const QJsonObject preview = co_await previewing;
    if (!screen)
        co_return;
    // The two kinds differ in reach: REL replaces the relations of the one warehouse, POR the
    // formulas of the whole firm. The user has to see which it is before agreeing.
    const QString replaced = kind == u"REL" ? QStringLiteral("Zameniće se sve relacije magacina %1.").arg(warehouse.trimmed())
                                            : QStringLiteral("Zameniće se sve poreske formule firme.");
    QCoro::Task<bool> asking = confirm(screen, QStringLiteral("Učitati definicije?"),
                                       QStringLiteral("%1 (%2)\n%3\n%4")
                                           .arg(name, scopeText(scope), preview.value(QStringLiteral("description")).toString(), replaced));
    const bool yes = co_await asking;
    if (!yes || !screen)
        co_return;
    // Checksum and revision are those of the preview, so the load names exactly the state that the
    // user confirmed.
    QCoro::Task<QJsonObject> loading = exchanged(api.request(
        endpoint, {{"action", "load"}, {"kind", kind}, {"sifra", warehouse}, {"scope", scope}, {"name", name},
                   {"expected", preview.value(QStringLiteral("sha256"))}, {"revision", preview.value(QStringLiteral("revision"))}}));
    co_await loading;
    // Runs even if the screen is gone, so the callback must guard itself. `afterLoad` is a
    // parameter held in this coroutine's frame, which keeps the captures of a lambda coroutine
    // alive until it finishes.
    if (afterLoad) {
        QCoro::Task<void> after = afterLoad();
        co_await after;
    }
    if (screen && notice)
        notice(QStringLiteral("Definicije su učitane."));
}

// ---- the tax formulas

QString warehouseTaxDate(const QVariant& value)
{
    // The strict form, used for what is sent: a value that is no date throws, so the request is
    // never made.
    const std::optional<QDate> date = zuvParseDateOnly(zuvDateOnly(value));
    if (!date || !date->isValid())
        throw AppError(QStringLiteral("Neispravan datum važenja"));
    return date->toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

// The same reading without the throw, for use while drawing: one row with an unreadable date must
// not stop the whole grid.
std::optional<QString> taxDateOrNone(const QVariant& value)
{
    const std::optional<QDate> date = zuvParseDateOnly(zuvDateOnly(value));
    if (!date || !date->isValid())
        return std::nullopt;
    return date->toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Makes the widgets once; what they show and allow is set by rebuild(), which runs again after
// each change of state.
WarehouseTaxFormulasDialog::WarehouseTaxFormulasDialog(WarehouseRelationsApi api, QString warehouse, QWidget* parent)
    : QFrame(parent)
    , m_api(std::move(api))
    , m_warehouse(std::move(warehouse))
{
    setObjectName(QStringLiteral("warehouse-tax-formulas"));
    setProperty("zuvDialogCard", true);
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Poreske formule — definicije firme"), this);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    // In a narrow window the title wraps rather than pushing the file buttons out of the dialog.
    title->setWordWrap(true);
    zuvSetDesignFont(title, 17);
    top->addWidget(title, 1);
    m_loadFiles = new QPushButton(QStringLiteral("Učitaj poreske definicije"), this);
    m_saveFiles = new QPushButton(QStringLiteral("Snimi poreske definicije"), this);
    top->addWidget(m_loadFiles);
    top->addWidget(m_saveFiles);
    top->addWidget(warehouseHelp(this, QStringLiteral("warehouse.tax_formulas"), QStringLiteral("Poreske formule — definicije firme"),
                                 m_api.session(), 30));
    layout->addLayout(top);
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    layout->addWidget(new QLabel(QStringLiteral("Definicije važe za firmu. Brisanje datuma uklanja i njegove formule."), this));
    m_tabs = new QTabBar(this);
    m_tabs->addTab(QStringLiteral("Poreske osnovice"));
    m_tabs->addTab(QStringLiteral("Poreske osnovice (2)"));
    m_tabs->addTab(QStringLiteral("Poreske osnovice (3)"));
    layout->addWidget(m_tabs);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setIndicatorSize(4);
    layout->addWidget(m_progress);
    auto* grids = new QHBoxLayout;
    m_dates = new ZuvTable(this);
    m_dates->setFixedWidth(230);
    m_lines = new ZuvTable(this);
    grids->addWidget(m_dates);
    grids->addWidget(m_lines, 1);
    layout->addLayout(grids, 1);
    m_exit = new QPushButton(QStringLiteral("Izlaz"), this);
    layout->addWidget(m_exit, 0, Qt::AlignRight);
    warehouseFitInWindow(this, QSize(1200, 660));

    // The tabs stand for the groups "P", "2" and "3" in that order. The clamp keeps an index of
    // -1, which Qt reports for a bar with no current tab, inside the array.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        static const char* const groups[] = {"P", "2", "3"};
        setGroup(QLatin1String(groups[std::clamp(index, 0, 2)]));
    });
    connect(m_loadFiles, &QPushButton::clicked, this, [this] { files(false); });
    connect(m_saveFiles, &QPushButton::clicked, this, [this] { files(true); });
    connect(m_exit, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            emit closed();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // rebuild() disables the exit button while work is running, but not this shortcut, so it needs
    // its own test.
    connect(escape, &QShortcut::activated, this, [this] {
        if (!m_busy)
            emit closed();
    });
    // Drawn once before the request, so that the grids are hidden and the progress bar runs while
    // the first list is on its way.
    rebuild();
    // Not awaited: the task runs on by itself, and a failure is shown through `m_errorText`.
    load();
}

WarehouseTaxFormulasDialog::~WarehouseTaxFormulasDialog() = default;

// False while busy, before the first reply and for a right the reply does not name. Because of the
// busy test, a single rebuild() locks the adding, editing and deleting of both grids at once.
bool WarehouseTaxFormulasDialog::right(const char* name) const
{
    return !m_busy && m_reply && m_reply->value(QStringLiteral("rights")).toObject().value(QLatin1String(name)).toBool();
}

// Dates and formula lines share one list. A date is a row of the current group with a blank
// status, a line has "*"; the status is trimmed because dates are saved with a single blank.
QList<QVariantMap> WarehouseTaxFormulasDialog::dates() const
{
    if (!m_reply)
        return {};
    return warehouseRowsWhere(m_reply->value(QStringLiteral("rows")).toArray(), [this](const QJsonObject& o) {
        return o.value(QStringLiteral("tip")).toString() == m_group && o.value(QStringLiteral("status")).toString().trimmed().isEmpty();
    });
}

// The index is clamped because the list can shrink: with index 2 and two dates left after a
// delete, the second one is returned.
std::optional<QVariantMap> WarehouseTaxFormulasDialog::selectedDate() const
{
    const QList<QVariantMap> d = dates();
    if (d.isEmpty())
        return std::nullopt;
    return d[std::clamp(m_selectedDate, 0, int(d.size()) - 1)];
}

void WarehouseTaxFormulasDialog::setGroup(const QString& group)
{
    // Setting the current group again must not throw the selected date back to the first one.
    if (group == m_group)
        return;
    m_group = group;
    m_selectedDate = 0;
    // No request is needed, since the stored reply covers every group and dates() filters it anew.
    rebuild();
}

// The rebuild is part of the change, because the rights that the grids were built with depend on
// the busy flag.
void WarehouseTaxFormulasDialog::setBusy(bool busy)
{
    m_busy = busy;
    rebuild();
}

QCoro::Task<void> WarehouseTaxFormulasDialog::load(bool propagate)
{
    // `m_alive` belongs to the dialog, so the weak pointer expires with it. After the await this
    // is the only way to tell whether the members may still be used.
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> waiting
        = posting_ui::outcomeOf(m_api.request(QStringLiteral("warehouse-tax-formulas"), {{"action", "list"}}));
    const std::pair<QJsonObject, std::exception_ptr> outcome = co_await waiting;
    if (alive.expired())
        co_return;
    // A failed fetch keeps the previous reply, so the grids go on showing the last known rows
    // under the error. `propagate` also passes the failure to a caller that has its own steps to
    // stop.
    if (outcome.second) {
        m_errorText = posting_ui::failureText(outcome.second);
        rebuild();
        if (propagate)
            std::rethrow_exception(outcome.second);
        co_return;
    }
    m_reply = outcome.first;
    rebuild();
}

// Saves or deletes one row: `status` is "*" for a formula line and a blank for a date. `row` is
// the stored row and `edited` the one with the user's values. The list is fetched again before the
// dialog is released, so the next change carries the new revision.
QCoro::Task<void> WarehouseTaxFormulasDialog::mutate(QString action, QString status, QVariantMap row, QVariantMap edited)
{
    // Thrown rather than skipped, so that the grid does not take the row for saved.
    if (m_busy)
        throw AppError(QStringLiteral("Obrada je u toku"));
    const std::weak_ptr<bool> alive = m_alive;
    setBusy(true);
    // The failure is held until the busy state has been lifted, so success and failure leave the
    // dialog the same way.
    std::exception_ptr failure;
    try {
        const bool line = status == u"*";
        const std::optional<QVariantMap> date = selectedDate();
        QJsonObject copy = QJsonObject::fromVariantMap(edited);
        if (line) {
            // The number goes out as an integer: the text "7" parses directly, while "7.0" fails
            // toInt() and goes through the double to 7. A value that is no number becomes 0.
            const QVariant rbr = edited.value(QStringLiteral("rbr"));
            bool ok = false;
            const int parsed = rbr.toString().trimmed().toInt(&ok);
            copy.insert(QStringLiteral("rbr"), ok ? parsed : int(std::trunc(rbr.toDouble())));
        }
        // A line takes its day from the selected date, not from its own cells; a date row takes it
        // from the edited cell. An unreadable date throws inside this try, so nothing is sent and
        // the message is shown.
        const QString day = warehouseTaxDate(line ? (date ? date->value(QStringLiteral("datum")) : QVariant())
                                                  : edited.value(QStringLiteral("datum")));
        // "auto" comes from the stored row, so editing cannot change which record is meant; for a
        // new row without one it is null. The revision is that of the last list fetched.
        const QJsonObject body{{"action", action},
                               {"group", m_group},
                               {"status", status},
                               {"date", day},
                               {"auto", QJsonValue::fromVariant(row.value(QStringLiteral("auto")))},
                               {"revision", m_reply ? m_reply->value(QStringLiteral("revision")) : QJsonValue()},
                               {"row", copy}};
        QCoro::Task<QJsonObject> changing = exchanged(m_api.request(QStringLiteral("warehouse-tax-formulas"), body));
        co_await changing;
        if (!alive.expired()) {
            // The dialog is still busy during this fetch, so the rebuild inside load() draws the
            // new rows with their editing still locked.
            QCoro::Task<void> reloading = load(true);
            co_await reloading;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // With the dialog gone there is nowhere to show a failure, so it is dropped here.
    if (alive.expired())
        co_return;
    // Set before setBusy(), whose rebuild puts the text on screen. Success clears an earlier
    // message.
    m_errorText = failure ? posting_ui::failureText(failure) : QString();
    setBusy(false);
    // Thrown on to the grid's save or delete callback, which would otherwise end as if the change
    // had gone through.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> WarehouseTaxFormulasDialog::files(bool save)
{
    if (!right("edit"))
        co_return;
    // setBusy() below rebuilds both grids, so an entry still open in a table has to be finished
    // first.
    if (ZuvTable::anyEditing()) {
        m_errorText = QStringLiteral("Prvo završite unos u tabeli.");
        rebuild();
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    QPointer<WarehouseTaxFormulasDialog> self(this);
    // Stays set for the whole exchange, including the time the file dialog is open, so this dialog
    // cannot be closed or edited underneath it.
    setBusy(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> exchange = showWarehouseRelationsFiles(
            this, m_api, QStringLiteral("POR"),
            [self]() -> QCoro::Task<void> {
                if (self) {
                    // The failure is passed on, so it travels through the exchange to the catch
                    // below and the notice of a finished load is not shown.
                    QCoro::Task<void> reloading = self->load(true);
                    co_await reloading;
                }
            },
            save, m_warehouse,
            // The short notice of a finished save or load stands over the dialog for its 4 s.
            [self](const QString& text) {
                if (self)
                    zuvShowTransientMessage(self, text);
            });
        co_await exchange;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    // Shown but not rethrown: the button handlers do not wait for this task, so nobody would
    // receive the exception.
    if (failure)
        m_errorText = posting_ui::failureText(failure);
    setBusy(false);
}

// Redraws everything from the stored reply, the group, the selected date and the busy flag. The
// grids get fresh rows, rights and callbacks on each call, so a change to one of these shows only
// after this has run.
void WarehouseTaxFormulasDialog::rebuild()
{
    m_error->setText(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
    m_loadFiles->setEnabled(right("edit"));
    m_saveFiles->setEnabled(right("edit"));
    m_exit->setEnabled(!m_busy);
    m_progress->setRunning(!m_reply);
    m_dates->setVisible(m_reply.has_value());
    m_lines->setVisible(m_reply.has_value());
    // Everything below reads the reply, so this return has to stay ahead of it.
    if (!m_reply)
        return;
    QPointer<WarehouseTaxFormulasDialog> self(this);
    // Makes the save callback for one kind of row. mutate() rebuilds the grids and hands them new
    // callbacks while this one is suspended, so nothing captured is used after the await.
    auto saving = [self](const char* status) {
        return [self, status = QString::fromLatin1(status)](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
            if (!self)
                co_return;
            QCoro::Task<void> changing = self->mutate(QStringLiteral("save"), status, stored, edited);
            co_await changing;
        };
    };
    auto deleting = [self](const char* status) {
        return [self, status = QString::fromLatin1(status)](ZuvTableRow row) -> QCoro::Task<void> {
            if (!self)
                co_return;
            // A delete has no edited version, so the stored row serves as both; mutate() then
            // finds the date or line number where it looks for it.
            QCoro::Task<void> changing = self->mutate(QStringLiteral("delete"), status, row, row);
            co_await changing;
        };
    };

    // Dates: a new one starts today and, once saved, is only deleted.
    const QList<QVariantMap> dateRows = dates();
    // The corrected index is written back, so that the grid's selection and selectedDate() agree
    // after a date has gone.
    m_selectedDate = dateRows.isEmpty() ? 0 : std::clamp(m_selectedDate, 0, int(dateRows.size()) - 1);
    QList<ZuvTableRow> shownDates;
    for (const QVariantMap& d : dateRows)
        shownDates.append(d);
    ZuvTableConfig dateConfig;
    ZuvTableColumn datum = column("datum", "Datum važenja", 200, true);
    datum.date = true;
    datum.canEdit = [](const ZuvTableRow& row) { return std::optional<bool>(row.contains(kZuvCreateMode)); };
    dateConfig.columns = {datum};
    dateConfig.allowInsert = right("add");
    dateConfig.allowInsertBefore = false; // dates are appended only
    dateConfig.allowDelete = right("delete");
    dateConfig.verticalEdit = true;
    dateConfig.verticalNewRows = true;
    dateConfig.memoryKey = QStringLiteral("tax-dates:") + m_group;
    // The test reads the right when it is called, not when the grid was built, and goes through
    // the guarded pointer.
    dateConfig.rowEditable = [self](const ZuvTableRow& row) { return std::optional<bool>(self && row.contains(kZuvCreateMode) && self->right("add")); };
    dateConfig.rowDeletable = [self](const ZuvTableRow&) { return std::optional<bool>(self && self->right("delete")); };
    // Evaluated when a row is added, so the date is right even if the dialog has been open since
    // the day before.
    dateConfig.newRowDefaults = [] { return ZuvTableRow{{"datum", QDate::currentDate()}}; };
    ZuvTableParams dateParams;
    dateParams.editable = right("add");
    dateParams.showActions = true;
    dateParams.selectedIndex = m_selectedDate;
    dateParams.onSelectionChanged = [self](int i) {
        // An unchanged index is ignored, so a selection reported again by the rebuilt grid does
        // not start another rebuild.
        if (self && i != self->m_selectedDate) {
            self->m_selectedDate = i;
            // Queued because the call comes from within the grid that rebuild() would build anew.
            // The dialog may be gone before the queue is reached, hence the second test.
            QMetaObject::invokeMethod(self, [self] {
                if (self)
                    self->rebuild();
            }, Qt::QueuedConnection);
        }
    };
    dateParams.onSaveRow = saving(" ");
    dateParams.onDeleteRow = deleting(" ");
    // The callback does no work of its own, since a new row gets its values from newRowDefaults;
    // it is set only for users who may add.
    if (right("add"))
        dateParams.onAdd = []() -> QCoro::Task<void> { co_return; };
    m_dates->build(shownDates, dateConfig, dateParams);

    // The formula lines of the chosen date.
    const std::optional<QVariantMap> date = selectedDate();
    QList<ZuvTableRow> shownLines;
    if (date) {
        const std::optional<QString> day = taxDateOrNone(date->value(QStringLiteral("datum")));
        for (const QJsonValue& r : m_reply->value(QStringLiteral("rows")).toArray()) {
            const QJsonObject o = r.toObject();
            // Both dates are brought to yyyy-MM-dd, so a different spelling of the same day still
            // matches. The test of `day` matters because two unreadable dates are both empty and
            // would compare as equal.
            if (o.value(QStringLiteral("tip")).toString() == m_group && o.value(QStringLiteral("status")).toString().trimmed() == u"*"
                && day && taxDateOrNone(o.value(QStringLiteral("datum")).toVariant()) == day)
                shownLines.append(o.toVariantMap());
        }
    }
    ZuvTableConfig lineConfig;
    lineConfig.columns = {warehouseNumberColumn("rbr", "R.br.", 50), column("naziv", "Uslov", 350, true), column("adresa", "Osnovica za obračun poreza", 290, true),
                          column("posta", "Osnovica se množi sa", 240, true)};
    lineConfig.numberKey = QStringLiteral("rbr");
    // A line belongs to a date, so without one there is nothing to add it to.
    lineConfig.allowInsert = right("add") && date.has_value();
    lineConfig.allowInsertBefore = false;
    lineConfig.allowDelete = right("delete");
    lineConfig.verticalEdit = true;
    lineConfig.verticalAllFields = true;
    // The key holds the group and the date's own id, so the lines of different dates do not share
    // one.
    lineConfig.memoryKey = QStringLiteral("tax-lines:%1:%2").arg(m_group, date ? date->value(QStringLiteral("auto")).toString() : QString());
    // A new row asks for the right to add and a stored one for the right to edit, so a user with
    // only one of them can still use the grid.
    lineConfig.rowEditable = [self](const ZuvTableRow& row) {
        return std::optional<bool>(self && (row.contains(kZuvCreateMode) ? self->right("add") : self->right("edit")));
    };
    lineConfig.rowDeletable = [self](const ZuvTableRow&) { return std::optional<bool>(self && self->right("delete")); };
    lineConfig.newRowDefaults = [shownLines] {
        int highest = 0;
        for (const ZuvTableRow& r : shownLines)
            highest = std::max(highest, warehousePostingInteger(r.value(QStringLiteral("rbr"))).toInt());
        return ZuvTableRow{{"rbr", highest + 1}, {"naziv", ".T."}, {"adresa", ""}, {"posta", ""}};
    };
    ZuvTableParams lineParams;
    // Either right opens the grid as a whole; rowEditable then decides for each row.
    lineParams.editable = right("add") || right("edit");
    lineParams.showActions = true;
    // The selected line is not remembered, so each rebuild goes back to the first one.
    lineParams.selectedIndex = 0;
    lineParams.onSaveRow = saving("*");
    lineParams.onDeleteRow = deleting("*");
    if (right("add") && date)
        lineParams.onAdd = []() -> QCoro::Task<void> { co_return; };
    m_lines->build(shownLines, lineConfig, lineParams);
}

} // namespace zuv
