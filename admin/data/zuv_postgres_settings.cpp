/*
 * Shows, checks and stores the PostgreSQL settings of this device. showZuvPostgresSettings opens a
 * form whose fields follow the order of zuvPostgresKeys; on saving, the form hands its values back
 * as JSON text, which is checked again and written to the credential store. Testing the
 * connection, proposing values from an installation and picking a database run as coroutines
 * beside the form. They share one busy flag, and after a wait they must check that the form still
 * exists. A "*" in the database name stays in the stored settings and is replaced by a year just
 * for the connection test.
 */
#include "admin/data/zuv_postgres_settings.h"

#include "admin/data/zuv_database_transfer.h"
#include "admin/data/zuv_postgres_config.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_credential_store.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace zuv::admin {

namespace {

// A failure of the settings' own form (the year, the port).
class FormatFailure : public AppError
{
public:
    using AppError::AppError;
};

// A chooser registered with ZuvServices takes the place of the system dialog, which lets a test
// answer without one. An entry without a callable falls back to the system dialog. An empty result
// means that nothing was chosen.
QString chooseInstallationFolder(QWidget* parent, const QString& start)
{
    if (const auto* chooser = ZuvServices::find<ZuvPostgresFolderChooser>(parent); chooser && chooser->choose)
        return chooser->choose(parent, start);
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Folder ZUV instalacije"), start);
}

// Goes through QVariant so that a number is accepted too: a port stored as 5432 reads "5432",
// where toString on the JSON value would give an empty text. A missing key also gives an empty
// text.
QString text(const QJsonObject& settings, const QString& key)
{
    return settings.value(key).toVariant().toString();
}

// The form inside the dialog window. It is built first and gets its closing buttons through attach
// afterwards. Its long operations are static coroutines holding a QPointer to the form, because
// the user can close the window while they wait.
class ZuvPostgresSettingsDialog : public QWidget
{
public:
    ZuvPostgresSettingsDialog(const QJsonObject& settings, QString year)
        : m_year(std::move(year))
    {
        setObjectName(QStringLiteral("ZuvPostgresSettingsDialog"));
        setFixedWidth(430);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_busyBar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar);
        m_busyBar->setIndicatorSize(6);
        layout->addWidget(m_busyBar);
        m_status = new QLabel;
        m_status->setObjectName(QStringLiteral("statusLine"));
        m_status->setWordWrap(true);
        m_status->hide();
        layout->addWidget(m_status);
        m_error = new QLabel;
        m_error->setObjectName(QStringLiteral("errorLine"));
        m_error->setWordWrap(true);
        m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
        m_error->hide();
        layout->addWidget(m_error);
        m_source = new QLabel;
        m_source->setObjectName(QStringLiteral("sourceFolder"));
        m_source->setWordWrap(true);
        m_source->hide();
        layout->addWidget(m_source);
        auto* form = new QFormLayout;
        // Paired with zuvPostgresKeys by position; a key added or moved there needs the same
        // change here.
        const QStringList labels{QStringLiteral("Server"), QStringLiteral("Port"), QStringLiteral("Baza"), QStringLiteral("Šema"),
                                 QStringLiteral("Korisnik"), QStringLiteral("Lozinka"), QStringLiteral("SSL režim")};
        for (int i = 0; i < zuvPostgresKeys().size(); ++i) {
            auto* field = new QLineEdit(text(settings, zuvPostgresKeys()[i]));
            field->setObjectName(zuvPostgresKeys()[i]);
            // textEdited fires for typing but not for setText. An edit thus clears the last test
            // result, while code that fills the fields has to clear it itself.
            connect(field, &QLineEdit::textEdited, this, [this] { setStatus({}, false); });
            m_fields.append(field);
            if (zuvPostgresKeys()[i] == u"password")
                field->setEchoMode(QLineEdit::Password);
            if (zuvPostgresKeys()[i] == u"database") {
                // The field's help stands under it, readable while the field holds a name.
                auto* cell = new QVBoxLayout;
                cell->setContentsMargins(0, 0, 0, 0);
                cell->setSpacing(2);
                auto* row = new QHBoxLayout;
                row->setContentsMargins(0, 0, 0, 0);
                row->addWidget(field, 1);
                m_pick = new QToolButton;
                m_pick->setObjectName(QStringLiteral("pickDatabase"));
                m_pick->setIcon(zuvIcon(ZuvIcon::Storage));
                m_pick->setToolTip(QStringLiteral("Izaberi bazu sa servera"));
                row->addWidget(m_pick);
                cell->addLayout(row);
                auto* help = new QLabel(QStringLiteral("* se pri prenosu zamenjuje poslovnom godinom."));
                help->setObjectName(QStringLiteral("databaseHelp"));
                help->setWordWrap(true);
                QFont small = help->font();
                small.setPointSizeF(small.pointSizeF() * 0.9);
                help->setFont(small);
                help->setStyleSheet(QStringLiteral("color: #616161;"));
                cell->addWidget(help);
                form->addRow(labels[i], cell);
            } else {
                form->addRow(labels[i], field);
            }
        }
        layout->addLayout(form);
        auto* tools = new QHBoxLayout;
        m_propose = new QPushButton(QStringLiteral("Predlog iz ZUV-a"));
        tools->addWidget(m_propose);
        m_test = new QPushButton(QStringLiteral("Test"));
        tools->addWidget(m_test);
        tools->addStretch(1);
        layout->addLayout(tools);
        // The lambdas pass this guard instead of the bare pointer, since a coroutine can outlive
        // the form. The returned task is dropped on purpose of nothing waiting for it; a QCoro
        // task starts at once and keeps running without its handle.
        QPointer<ZuvPostgresSettingsDialog> guard(this);
        connect(m_test, &QPushButton::clicked, this, [guard] { test(guard); });
        connect(m_propose, &QPushButton::clicked, this, [guard] { propose(guard); });
        connect(m_pick, &QToolButton::clicked, this, [guard] { pickDatabase(guard); });
    }

    // Must follow construction, as the buttons belong to the surrounding dialog. Until it has run,
    // m_surface, m_cancel and m_save are null, which is why the other methods test them.
    void attach(ZuvDialogSurface* surface, ZuvConfirmDialog* actions)
    {
        m_surface = surface;
        m_cancel = actions->addLeadingAction(QStringLiteral("Odustani"));
        m_save = actions->addAction(QStringLiteral("Sačuvaj i izađi"), ZuvConfirmDialog::ActionStyle::Filled);
        // Finishing without a value is what the caller reads as cancelled. While an operation is
        // running the window stays open.
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (!m_busy && m_surface)
                m_surface->finish();
        });
        connect(m_save, &QPushButton::clicked, this, [this] { save(); });
        // Escape does not pass through the Cancel button, so it needs the same busy check of its
        // own.
        actions->setOnEscape([this] {
            if (!m_busy && m_surface)
                m_surface->finish();
        });
    }

    // Takes the texts as typed, without trimming; m_fields and the keys must therefore stay in the
    // same order.
    QJsonObject values() const
    {
        QJsonObject out;
        for (int i = 0; i < m_fields.size(); ++i)
            out.insert(zuvPostgresKeys()[i], m_fields[i]->text());
        return out;
    }

private:
    void setStatus(const QString& line, bool ok)
    {
        m_status->setText(line);
        m_status->setStyleSheet(ok ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: #c62828;"));
        m_status->setVisible(!line.isEmpty());
    }

    void setError(const QString& line)
    {
        m_error->setText(line);
        m_error->setVisible(!line.isEmpty());
    }

    // Sets the flag that the actions check on entry and disables the controls to match. Every path
    // that sets it must clear it again, or the form can be neither saved nor cancelled.
    void setBusy(bool busy)
    {
        m_busy = busy;
        m_busyBar->setRunning(busy);
        for (QLineEdit* f : std::as_const(m_fields))
            f->setEnabled(!busy);
        // The list mixes button classes, hence the casts to a common type. The two closing buttons
        // are null before attach.
        for (QWidget* w : {static_cast<QWidget*>(m_propose), static_cast<QWidget*>(m_test), static_cast<QWidget*>(m_pick),
                           static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_save)})
            if (w)
                w->setEnabled(!busy);
    }

    // A refused form stays open with the reason in the error line. Otherwise the values travel
    // through the surface as compact JSON and the window closes; storing them is left to
    // showZuvPostgresSettings.
    void save()
    {
        if (m_busy)
            return;
        const QJsonObject settings = values();
        try {
            validateZuvPostgresSettings(settings);
        } catch (const std::exception& e) {
            setError(safeZuvPostgresError(e, settings));
            return;
        }
        if (m_surface)
            m_surface->finish(QJsonDocument(settings).toJson(QJsonDocument::Compact));
    }

    // Tries the connection with the values as they stand in the fields, without storing them.
    // Failures of the form, of the year and of the server all end in the status line.
    static QCoro::Task<void> test(QPointer<ZuvPostgresSettingsDialog> self)
    {
        if (!self || self->m_busy)
            co_return;
        self->setBusy(true);
        self->setStatus({}, false);
        self->setError({});
        // A copy taken before the wait, so the error text can still be cleared of the password
        // when the form is gone.
        const QJsonObject settings = self->values();
        QString line;
        bool ok = false;
        try {
            validateZuvPostgresSettings(settings);
            // A name such as "zuv_*" is tried as "zuv_2026" when the year is 2026. The task is
            // kept in a local variable until it has been awaited.
            QCoro::Task<void> probing = testZuvPostgres(resolveZuvPostgresConfig(settings, self->m_year));
            co_await probing;
            line = QStringLiteral("Baza postoji i povezivanje je uspešno.");
            ok = true;
        } catch (const std::exception& e) {
            line = QStringLiteral("TEST nije uspeo: ") + safeZuvPostgresError(e, settings);
        }
        // The form may have been destroyed during the wait; without this check the next lines
        // would use a null pointer.
        if (!self)
            co_return;
        self->setStatus(line, ok);
        self->setBusy(false);
    }

    // The settings of an older installation on this workstation, from the folder the user picks.
    static QCoro::Task<void> propose(QPointer<ZuvPostgresSettingsDialog> self)
    {
        if (!self || self->m_busy)
            co_return;
        // Busy is set before the folder dialog opens, because that dialog runs its own event loop
        // in which a second click could arrive.
        self->setBusy(true);
        self->setError({});
        self->setStatus({}, false);
        const QString folder = chooseInstallationFolder(self, self->m_lastFolder);
        // The form can also vanish while the folder dialog is open, although nothing has been
        // awaited yet.
        if (!self)
            co_return;
        // Nothing was chosen: the fields stay as they are, and the busy state has to be lifted
        // here because the end of the method is not reached.
        if (folder.isEmpty()) {
            self->setBusy(false);
            co_return;
        }
        QString failure;
        std::optional<ZuvPostgresConfig> found;
        try {
            // The folder is captured by value, so the reading does not depend on the form.
            QFuture<ZuvPostgresConfig> reading = runAsync([folder] { return readZuvPostgresConfig(folder); });
            found = co_await reading;
        } catch (const AppError& e) {
            // AppError carries a text meant for the user; it is caught before the general case,
            // which has just what() to offer.
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (found) {
            // The proposal replaces every field, including those the user has filled in. Nothing
            // is stored until the user saves.
            for (int i = 0; i < self->m_fields.size(); ++i)
                self->m_fields[i]->setText(text(found->settings, zuvPostgresKeys()[i]));
            // Remembered after a successful read only, so a wrong choice does not become the next
            // starting point.
            self->m_lastFolder = folder;
            self->m_source->setText(QStringLiteral("Preuzeto iz: ") + found->folder);
            self->m_source->show();
        } else {
            self->setError(failure.isEmpty() ? QStringLiteral("Nije moguće pročitati ZUV konfiguraciju.") : failure);
        }
        self->setBusy(false);
    }

    // Asks the server for its databases and puts the chosen one into the form. Cancelling the list
    // leaves the field unchanged.
    static QCoro::Task<void> pickDatabase(QPointer<ZuvPostgresSettingsDialog> self)
    {
        if (!self || self->m_busy)
            co_return;
        const QJsonObject settings = self->values();
        self->setBusy(true);
        self->setError({});
        self->setStatus({}, false);
        try {
            QJsonObject asked = settings;
            // Listing needs some database to connect to, and the field may be empty or hold a "*"
            // name. "postgres" is the usual maintenance database, and putting it in the copy also
            // satisfies the check for an empty name.
            asked.insert(QStringLiteral("database"), QStringLiteral("postgres"));
            validateZuvPostgresSettings(asked);
            QCoro::Task<QStringList> listing = listZuvPostgresDatabases(asked);
            const QStringList names = co_await listing;
            if (names.isEmpty())
                throw AppError(QStringLiteral("Na serveru nema dostupnih baza."));
            if (!self)
                co_return;
            // The server has answered, so the form is released before the wait for the user's
            // choice in the list.
            self->setBusy(false);
            QCoro::Task<QString> choosing = chooseDatabase(self, names);
            const QString chosen = co_await choosing;
            if (self && !chosen.isEmpty()) {
                // Index 2 is "database" in zuvPostgresKeys. setText does not raise textEdited, so
                // the old test result is cleared by hand.
                self->m_fields[2]->setText(chosen);
                self->setStatus({}, false);
            }
        } catch (const std::exception& e) {
            if (self)
                self->setError(safeZuvPostgresError(e, settings));
        }
        // Also reached after an error, when busy is still set; after a choice it has no further
        // effect.
        if (self)
            self->setBusy(false);
    }

    // The names are taken by value because they must live in the coroutine while the dialog is
    // open. The context is used before the first wait and not after it. Returns an empty text when
    // the user cancels.
    static QCoro::Task<QString> chooseDatabase(QWidget* context, QStringList names)
    {
        ZuvDialogOptions options;
        options.barrierDismissible = false;
        QPointer<ZuvDialogSurface> surface = showZuvDialog(
            context,
            [&](ZuvDialogSurface* parent) {
                auto* dialog = new ZuvConfirmDialog(parent);
                dialog->setKeyboardActions(true);
                dialog->setTitle(QStringLiteral("Izaberite PostgreSQL bazu"));
                auto* list = new QListWidget;
                list->setObjectName(QStringLiteral("databaseList"));
                list->setFixedSize(400, 320);
                list->addItems(names);
                // With the first row current, a keyboard user can accept an entry without
                // selecting one first.
                list->setCurrentRow(0);
                QObject::connect(list, &QListWidget::itemActivated, dialog,
                                 [dialog](QListWidgetItem* item) { dialog->closeWith(item->text()); });
                dialog->setContent(list);
                // The invalid QVariant becomes an empty text at the end of this method, which
                // pickDatabase takes as no choice.
                dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
                list->setFocus();
                return dialog;
            },
            options);
        const QVariant result = co_await zuvDialogResult(surface);
        co_return result.toString();
    }

    QString m_year;
    bool m_busy = false;
    // Guarded because the surface is owned elsewhere and can be gone before the form uses it.
    QPointer<ZuvDialogSurface> m_surface;
    ZuvBusyIndicator* m_busyBar = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    QList<QLineEdit*> m_fields;
    QLabel* m_source = nullptr;
    QString m_lastFolder;
    QToolButton* m_pick = nullptr;
    QPushButton* m_propose = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace

// The order matters beyond this list: the form's labels, the index used by pickDatabase and the
// stored JSON rely on it.
const QStringList& zuvPostgresKeys()
{
    static const QStringList keys{QStringLiteral("host"), QStringLiteral("port"),     QStringLiteral("database"), QStringLiteral("schema"),
                                  QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("sslmode")};
    return keys;
}

// Database and user are left empty, so the defaults fail validation until the user has supplied
// both.
QJsonObject zuvPostgresDefaults()
{
    return {{"host", "localhost"}, {"port", "5432"}, {"database", ""}, {"schema", "public"},
            {"user", ""},          {"password", ""}, {"sslmode", "prefer"}};
}

// Trims for the checks but does not change the settings. Port 0, 65536 and "abc" are refused, and
// a database name with "*" passes. Schema, password and sslmode are not checked.
void validateZuvPostgresSettings(const QJsonObject& settings)
{
    bool ok = false;
    const int port = text(settings, QStringLiteral("port")).trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535 || text(settings, QStringLiteral("host")).trimmed().isEmpty()
        || text(settings, QStringLiteral("database")).trimmed().isEmpty() || text(settings, QStringLiteral("user")).trimmed().isEmpty())
        throw FormatFailure(QStringLiteral("Popunite server, ispravan port, bazu i korisnika."));
}

// Shows the message of an AppError; any other exception gets a general text, so its what() does
// not reach the user. The password is masked in the result, in case a message quotes it.
QString safeZuvPostgresError(const std::exception& failure, const QJsonObject& settings)
{
    const auto* own = dynamic_cast<const AppError*>(&failure);
    QString shown = own && !own->message().isEmpty()
                        ? own->message()
                        : QStringLiteral("Proverite server, bazu, korisnika i dostupnost PostgreSQL drajvera.");
    const QString password = text(settings, QStringLiteral("password"));
    // Replacing an empty text would insert the stars between all characters, so an empty password
    // is skipped.
    if (!password.isEmpty())
        shown.replace(password, QStringLiteral("***"));
    return shown;
}

// Returns a copy with the year in place of each "*": "zuv_*" and "2026" give "zuv_2026". Without a
// "*" the year is not looked at, so a fixed name works with no year chosen.
QJsonObject resolveZuvPostgresConfig(const QJsonObject& settings, const QString& year)
{
    QJsonObject out = settings;
    const QString database = text(settings, QStringLiteral("database"));
    if (!database.contains(u'*'))
        return out;
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (!fourDigits.match(year).hasMatch())
        throw FormatFailure(QStringLiteral("Za PostgreSQL bazu izaberite poslovnu godinu."));
    out.insert(QStringLiteral("database"), QString(database).replace(u'*', year));
    return out;
}

// The settings and the year are taken by value because the coroutine outlasts the call. The result
// is empty on cancelling; failures of the last check or of storing reach the awaiting caller as
// exceptions.
QCoro::Task<std::optional<QJsonObject>> showZuvPostgresSettings(QWidget* context, QJsonObject settings, QString year)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("ZuvPostgresSettingsWindow"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("PostgreSQL — ovaj uređaj"));
            auto* content = new ZuvPostgresSettingsDialog(settings, year);
            dialog->setContent(content);
            // A short window scrolls the form instead of cutting its lower rows.
            dialog->setScrollable(true);
            dialog->setActionsAlignment(Qt::AlignRight);
            // Adds the buttons to the dialog and gives the form the surface it closes; without
            // this call there would be no way to save.
            content->attach(parent, dialog);
            return dialog;
        },
        options);
    const QVariant result = co_await zuvDialogResult(surface);
    // Cancel and Escape finish without a value, so they leave here before the store is touched.
    if (!result.isValid())
        co_return std::nullopt;
    const QJsonObject chosen = QJsonDocument::fromJson(result.toByteArray()).object();
    // The values come back as text, and text that is not a JSON object would give an empty one;
    // this check stops it before it replaces the stored settings.
    validateZuvPostgresSettings(chosen);
    QJsonObject ordered;
    // Copies the known keys as texts and leaves out others. QJsonObject sorts its keys by name, so
    // the order has to be given separately when the text is written.
    for (const QString& key : zuvPostgresKeys())
        ordered.insert(key, text(chosen, key));
    // The stored text keeps the seven in their order.
    const QByteArray stored = zuvOrderedJson(ordered, zuvPostgresKeys());
    // Stored before the result is returned, so a caller that receives settings knows that writing
    // them did not throw.
    ZuvCredentialStore::system().writeVerified(kZuvPostgresStoreKey, QString::fromUtf8(stored));
    co_return ordered;
}

} // namespace zuv::admin
