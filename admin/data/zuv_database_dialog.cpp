#include "admin/data/zuv_database_dialog.h"

#include "platform/zuv_awaited.h"
#include "platform/zuv_credential_store.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <memory>

namespace zuv::admin {

namespace {

const QString kPostgresKey = QStringLiteral("zuv.database.postgres.v1");
const QString kAccessKey = QStringLiteral("zuv.database.access.");

ZuvDatabaseFileChooser& fileChooser()
{
    static ZuvDatabaseFileChooser chooser;
    return chooser;
}

QString chooseFile(QWidget* parent, const ZuvDatabaseFileRequest& request)
{
    if (fileChooser())
        return fileChooser()(parent, request);
    return request.save ? QFileDialog::getSaveFileName(parent, request.title, request.suggested, request.filter)
                        : QFileDialog::getOpenFileName(parent, request.title, request.suggested, request.filter);
}

// A count of the result as the summary shows it: a whole number, 0 when absent.
QString countText(const QJsonValue& value)
{
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    const QString text = value.toVariant().toString();
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// Leading "Exception:" words of a failure text are not the user's business.
QString shownError(const std::exception& e)
{
    QString text = zuvErrorText(e);
    if (text.startsWith(QStringLiteral("Exception:")))
        text = text.mid(10).trimmed();
    return text;
}

// The dialog's content: the firm and year, the direction of the archive, the error line.
class ZuvDatabaseArchiveDialog : public QWidget
{
public:
    ZuvDatabaseArchiveDialog(QString firmId, bool restore, QString serverUrl, QString token, QString year)
        : m_firmId(std::move(firmId))
        , m_serverUrl(std::move(serverUrl))
        , m_token(std::move(token))
        , m_year(std::move(year))
        , m_restore(restore)
    {
        setObjectName(QStringLiteral("ZuvDatabaseArchiveDialog"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* firm = new QLabel(QStringLiteral("Firma: ") + m_firmId + QStringLiteral("    Godina: ")
                                + (m_year.isEmpty() ? QStringLiteral("Zajednička baza") : m_year));
        firm->setObjectName(QStringLiteral("firmLine"));
        layout->addWidget(firm);
        auto* group = new QGroupBox(QStringLiteral("Arhiviranje podataka"));
        auto* choices = new QVBoxLayout(group);
        m_backupChoice = new QRadioButton(QStringLiteral("Odlaganje baze podataka sa servera na odredište"));
        m_restoreChoice = new QRadioButton(QStringLiteral("Vraćanje sa odredišta baze podataka na server"));
        choices->addWidget(m_backupChoice);
        choices->addWidget(m_restoreChoice);
        (m_restore ? m_restoreChoice : m_backupChoice)->setChecked(true);
        connect(m_restoreChoice, &QRadioButton::toggled, this, [this](bool on) { m_restore = on; });
        layout->addWidget(group);
        m_error = new QLabel;
        m_error->setObjectName(QStringLiteral("errorLine"));
        m_error->setWordWrap(true);
        m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
        m_error->hide();
        layout->addWidget(m_error);
        layout->addStretch(1);
        load();
    }

    void attach(ZuvDialogSurface* surface, ZuvConfirmDialog* actions)
    {
        m_surface = surface;
        m_exit = actions->addLeadingAction(QStringLiteral("Izlaz"));
        m_start = actions->addAction(QStringLiteral("Pokreni"), ZuvConfirmDialog::ActionStyle::Filled, true);
        QPointer<ZuvDatabaseArchiveDialog> guard(this);
        connect(m_exit, &QPushButton::clicked, this, [guard] {
            if (guard)
                guard->close();
        });
        connect(m_start, &QPushButton::clicked, this, [guard] { run(guard); });
        actions->setOnEscape([guard] {
            if (guard)
                guard->close();
        });
        // The window's own close waits while a run is busy.
        surface->setCloseGuard([guard]() -> QCoro::Task<bool> { co_return !guard || !guard->m_busy; });
    }

private:
    void close()
    {
        if (m_busy)
            return;
        if (m_surface)
            m_surface->finish();
    }

    void load()
    {
        try {
            if (const auto stored = ZuvCredentialStore::system().read(kPostgresKey); stored && !stored->isEmpty())
                m_pgSettings = QJsonDocument::fromJson(stored->toUtf8()).object();
            m_mdbSource = ZuvPreferences::value(kAccessKey + QStringLiteral("source")).toString();
            m_mdbTarget = ZuvPreferences::value(kAccessKey + QStringLiteral("target")).toString();
        } catch (const std::exception& e) {
            setError(QStringLiteral("Podešavanja veze nisu učitana: ") + shownError(e));
        }
    }

    void setError(const QString& text)
    {
        m_error->setText(text);
        m_error->setVisible(!text.isEmpty());
    }

    void setBusy(bool busy)
    {
        m_busy = busy;
        for (QWidget* w : {static_cast<QWidget*>(m_backupChoice), static_cast<QWidget*>(m_restoreChoice),
                           static_cast<QWidget*>(m_exit), static_cast<QWidget*>(m_start)})
            if (w)
                w->setEnabled(!busy);
    }

    static QCoro::Task<void> run(QPointer<ZuvDatabaseArchiveDialog> self)
    {
        if (!self || self->m_busy)
            co_return;
        self->setBusy(true);
        self->setError({});
        std::unique_ptr<QTemporaryDir> work;
        try {
            const bool restore = self->m_restore;
            ZuvDatabaseFileRequest request;
            request.save = !restore;
            request.title = QStringLiteral("Arhiviranje baza podataka");
            request.filter = QStringLiteral("ZIP arhiva (*.zip)");
            if (!restore)
                request.suggested = self->m_firmId + u'_' + self->m_year + QStringLiteral("_backup.zip");
            const QString file = chooseFile(self, request);
            if (!self)
                co_return;
            bool go = !file.isEmpty();
            if (go && restore) {
                QCoro::Task<bool> asking = ZuvConfirmDialog::ask(
                    self,
                    QStringLiteral("Vratiti bazu firme ") + self->m_firmId + QStringLiteral(", godina ") + self->m_year
                        + QStringLiteral(", iz izabrane arhive? Postojeći podaci biće zamenjeni uz rezervnu kopiju. Ostali "
                                         "korisnici treba da završe rad."),
                    false);
                go = co_await asking;
                if (!self)
                    co_return;
            }
            if (go) {
                static_cast<void>(ZuvPreferences::setValue(kAccessKey + QStringLiteral("source"), self->m_mdbSource));
                static_cast<void>(ZuvPreferences::setValue(kAccessKey + QStringLiteral("target"), self->m_mdbTarget));
                work = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zuv-database-transfer-XXXXXX"));
                auto service = std::make_shared<ZuvDatabaseService>(self->m_serverUrl, self->m_token, self->m_firmId, self->m_year);
                ZuvDatabaseJob job = [service, file, restore](ZuvDatabaseProgress* progress) -> QCoro::Task<QJsonObject> {
                    return restore ? service->restore(file, progress) : service->backup(file, progress);
                };
                QCoro::Task<QJsonObject> processing = zuvDatabaseProcess(self, job);
                const QJsonObject result = co_await processing;
                if (!self)
                    co_return;
                QCoro::Task<void> informing =
                    ZuvConfirmDialog::inform(self, zuvDatabaseResultText(result, file), QStringLiteral("Proces je završen"));
                co_await informing;
            }
        } catch (const std::exception& e) {
            if (self)
                self->setError(shownError(e));
        }
        work.reset();
        if (self)
            self->setBusy(false);
    }

    QString m_firmId;
    QString m_serverUrl;
    QString m_token;
    QString m_year;
    bool m_restore = false;
    bool m_busy = false;
    QJsonObject m_pgSettings;
    QString m_mdbSource;
    QString m_mdbTarget;
    QPointer<ZuvDialogSurface> m_surface;
    QRadioButton* m_backupChoice = nullptr;
    QRadioButton* m_restoreChoice = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_exit = nullptr;
    QPushButton* m_start = nullptr;
};

// The progress window's content: the message, the bar, the percent.
class ZuvDatabaseProgressView : public QWidget
{
public:
    explicit ZuvDatabaseProgressView(ZuvDatabaseProgress* progress)
        : m_progress(progress)
    {
        setObjectName(QStringLiteral("ZuvDatabaseProgressView"));
        setFixedWidth(440);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_message = new QLabel;
        m_message->setObjectName(QStringLiteral("progressMessage"));
        m_message->setWordWrap(true);
        layout->addWidget(m_message);
        layout->addSpacing(12);
        m_bar = new QProgressBar;
        m_bar->setTextVisible(false);
        layout->addWidget(m_bar);
        layout->addSpacing(8);
        m_percent = new QLabel;
        m_percent->setObjectName(QStringLiteral("progressPercent"));
        layout->addWidget(m_percent);
        connect(progress, &ZuvDatabaseProgress::changed, this, [this] { refresh(); });
    }

    void setCancelButton(QPushButton* button)
    {
        m_cancel = button;
        refresh();
    }

    void refresh()
    {
        if (!m_progress)
            return;
        m_message->setText(m_progress->message());
        if (const auto percent = m_progress->percent()) {
            m_bar->setRange(0, 1000);
            m_bar->setValue(int(*percent * 10));
            m_percent->setText(QString::number(*percent, 'f', 1) + QStringLiteral(" %"));
        } else {
            m_bar->setRange(0, 0);
            m_percent->setText(QStringLiteral("Priprema…"));
        }
        if (m_cancel)
            m_cancel->setEnabled(m_progress->canCancel() && !m_progress->cancelRequested());
    }

private:
    QPointer<ZuvDatabaseProgress> m_progress;
    QLabel* m_message = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QPointer<QPushButton> m_cancel;
};

} // namespace

void setZuvDatabaseFileChooser(ZuvDatabaseFileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

QString zuvDatabaseResultText(const QJsonObject& result, const QString& archiveFile)
{
    const QJsonValue tables = result.contains(QStringLiteral("table_count")) ? result.value(QStringLiteral("table_count"))
                                                                            : result.value(QStringLiteral("tables"));
    QString text = QStringLiteral("Tabela: ") + countText(tables) + QStringLiteral("\nRedova: ")
                   + countText(result.value(QStringLiteral("rows")));
    if (!archiveFile.isEmpty())
        text += QStringLiteral("\nFajl: ") + archiveFile;
    if (result.contains(QStringLiteral("backup_schema")))
        text += QStringLiteral("\nRezervna baza: ") + result.value(QStringLiteral("backup_schema")).toVariant().toString();
    if (result.contains(QStringLiteral("backup")))
        text += QStringLiteral("\nRezervna kopija: ") + result.value(QStringLiteral("backup")).toVariant().toString();
    return text;
}

QCoro::Task<QJsonObject> zuvDatabaseProcess(QWidget* context, ZuvDatabaseJob job)
{
    auto progress = std::make_unique<ZuvDatabaseProgress>();
    ZuvDatabaseProgress* shown = progress.get();
    QPointer<ZuvDialogSurface> surface = zuvParentDialogRoute(
        context,
        [shown](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("ZuvDatabaseProgressWindow"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Prenos baze podataka"));
            dialog->setMaximumDialogWidth(480);
            auto* view = new ZuvDatabaseProgressView(shown);
            dialog->setContent(view);
            QPushButton* cancel = dialog->addAction(QStringLiteral("Prekini"), ZuvConfirmDialog::ActionStyle::Text, true);
            QObject::connect(cancel, &QPushButton::clicked, view, [shown] { static_cast<void>(shown->cancel()); });
            // The window is closed by its job alone.
            dialog->setOnEscape([] {});
            view->setCancelButton(cancel);
            parent->setCloseGuard([]() -> QCoro::Task<bool> { co_return false; });
            return dialog;
        },
        false, true);
    // The job starts after the window's first frame.
    QCoro::Task<> frame = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await frame;
    QJsonObject result;
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> running = job(shown);
        result = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (surface)
        surface->finish();
    progress->dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<void> showZuvDatabaseArchive(QWidget* context, QString firmId, bool restore, QString serverUrl, QString token,
                                         QString year)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* content = new ZuvDatabaseArchiveDialog(firmId, restore, serverUrl, token, year);
            ZuvResizableAlertConfig config;
            config.geometryId = QStringLiteral("database.archive");
            config.title = QStringLiteral("Arhiviranje baza podataka");
            config.size = QSizeF(712, 354);
            config.keyboardActions = true;
            config.actionsAlignment = Qt::AlignRight;
            auto* dialog = new ZuvResizableAlertDialog(parent, config, content);
            content->attach(parent, dialog->confirmDialog());
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
}

} // namespace zuv::admin
