/*
 * Lists the local SQLite files of the user's firms and, after a question, empties one table of the
 * selected file or removes the whole file. The constructor scans the folder once and keeps the
 * firms that have a file there. The selection lives in m_identity and m_year; handlers change
 * these and call rebuild(), which writes the state back into the widgets. Both deletions are
 * coroutines on one path: take the selected file, ask, turn busy, let the shared database go,
 * touch the file, set m_status, drop busy and rebuild.
 */
#include "app/login/local_databases_dialog.h"

#include "app/session/app_session.h"
#include "app/session/zuv_device_registrations.h"
#include "app/login/zuv_dialog_wait.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace zuv {
namespace {

// Capture 1 is the identity, capture 2 the year: "tarn_app_a_2023_2024.db" gives "a_2023" and
// "2024", since the year is the last four digits before ".db". The end anchor keeps out journal
// files such as "tarn_app_a_2024.db-wal".
const QRegularExpression& fileName()
{
    static const QRegularExpression pattern(QStringLiteral("^tarn_app_([A-Za-z0-9_-]+)_(\\d{4})\\.db$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Empties one table of a database file when the file has it; the file is closed in every case.
void emptyTable(const QString& path, const QString& table)
{
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    // The message is copied into a QString before the close, because sqlite3_errmsg() returns text
    // owned by the connection. The lambda always throws, so the code after a failed step is not
    // reached.
    auto fail = [&](const QString& what) {
        // Without a handle only a missing library has a reason to tell.
        const QString reason = db || sqlite3_errcode(db) == SQLITE_CANTOPEN ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        const QString text = what + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        sqlite3_close(db);
        throw AppError(text);
    };
    // Without SQLITE_OPEN_CREATE a path that no longer exists is an error; with it, SQLite would
    // leave a new empty database behind.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Lokalna baza nije otvorena"));
    // Another connection may hold a lock on the file; SQLite then retries for up to 15000 ms,
    // blocking the calling thread, before it reports the file busy.
    sqlite3_busy_timeout(db, 15000);
    sqlite3_stmt* exists = nullptr;
    const QByteArray name = table.toUtf8();
    // Here the table name is a value, so it can be bound. In the DELETE below it is an identifier,
    // which SQLite does not accept as a parameter, so there it is joined into the text.
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?", -1, &exists, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Provera tabele nije uspela"));
    sqlite3_bind_text(exists, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(exists) == SQLITE_ROW;
    // The statement has to be finalized before the connection closes: sqlite3_close() refuses with
    // SQLITE_BUSY while a statement is still open.
    sqlite3_finalize(exists);
    if (found) {
        // The name comes from the fixed list of the dialog's buttons, never from outside.
        const QByteArray sql = "DELETE FROM \"" + name + "\"";
        // A single statement outside a transaction commits by itself: either all rows go or none
        // do. The table and its columns stay.
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("Brisanje nije uspelo"));
    }
    sqlite3_close(db);
}

} // namespace

// Builds the nested map: "tarn_app_F1_2024.db" becomes files["F1"]["2024"] with the absolute path.
// The identity keeps the letter case of the file name. A missing folder lists no entries and so
// gives an empty scan.
LocalDatabaseScan LocalDatabaseScan::of(const QString& folder)
{
    LocalDatabaseScan scan;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        const auto match = fileName().match(info.fileName());
        if (match.hasMatch())
            scan.files[match.captured(1)][match.captured(2)] = info.absoluteFilePath();
    }
    return scan;
}

// Reads the folder anew rather than using an earlier scan, so it sees the files as they are at the
// call. The identity is compared without regard to case, while lookups in the map from of() are
// exact.
QStringList LocalDatabaseScan::find(const QString& folder, const QString& identity, const QString& year)
{
    QMap<QString, QString> byLower;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        const auto match = fileName().match(info.fileName());
        if (!match.hasMatch() || match.captured(1).trimmed().toLower() != identity.trimmed().toLower())
            continue;
        if (!year.trimmed().isEmpty() && match.captured(2).trimmed() != year.trimmed())
            continue;
        // With a year given, matching names can differ only in letter case, so they fold into one
        // key and the result holds at most one path; the entry listed last supplies it.
        byLower.insert(info.absoluteFilePath().toLower(), info.absoluteFilePath());
    }
    QStringList out = byLower.values();
    out.sort();
    return out;
}

QString LocalDatabasesDialog::databaseFolder()
{
    // The folders the local database uses: ZUVWEB in the local application data, and per
    // registration registrations/<id>/databases inside it.
    const QString local = qEnvironmentVariable("LOCALAPPDATA").trimmed();
    // An unset or blank LOCALAPPDATA falls back to Qt's application data folder. With LOCALAPPDATA
    // as "D:/data" the base is "D:/data/ZUVWEB".
    const QString base = QDir(local.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : local)
                             .filePath(QStringLiteral("ZUVWEB"));
    const QString id = ZuvDeviceRegistrations::store().activeId();
    if (id.isEmpty())
        return base;
    // The id becomes a folder name, so its form is checked before the path is built: 64 lower-case
    // hexadecimal digits, otherwise AppError.
    static const QRegularExpression idPattern(QStringLiteral("^[a-f0-9]{64}$"));
    if (!idPattern.match(id).hasMatch())
        throw AppError(QStringLiteral("Neispravna registracija."));
    return QDir(base).filePath(QStringLiteral("registrations/") + id + QStringLiteral("/databases"));
}

// The result is looked up in the scan, so it has to equal the identity part of a file name
// exactly, letter case included. The address comes from effectiveUrl(), with the central one
// passed in.
QString LocalDatabasesDialog::identityOf(const UserFirm& firm, const QString& centralUrl)
{
    return localDataIdentity(firm.firmId.trimmed(), firm.localNumber.trimmed(), firm.ownerId.trimmed(), firm.effectiveUrl(centralUrl));
}

LocalDatabasesDialog::LocalDatabasesDialog(QList<UserFirm> firms, QString centralUrl, QString folder,
                                           std::function<void()> closeSharedDatabase, ZuvDialogSurface* surface, QWidget* parent)
    : QFrame(parent)
    , m_folder(std::move(folder))
    , m_closeSharedDatabase(std::move(closeSharedDatabase))
    , m_surface(surface)
{
    m_scan = LocalDatabaseScan::of(m_folder);
    // Firms keep the order of the given list, and those without a file in the folder are left out.
    // The first one kept becomes the initial selection.
    for (const UserFirm& f : firms) {
        const QString identity = identityOf(f, centralUrl);
        if (m_scan.files.contains(identity))
            m_firms.append({identity, identity + QStringLiteral(" — ") + f.displayName()});
    }
    setObjectName(QStringLiteral("localDatabasesDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_width = int(responsiveDialogWidth(surface, 650));
    setMaximumWidth(m_width);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Interna baza izabrane firme"), this);
    // Named as the framework's dialog titles, so F1 opens help under this title.
    title->setObjectName(QStringLiteral("zuvDialogTitle"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    layout->addWidget(title);
    // In this branch the boxes, labels and action buttons stay null. rebuild() recognises it by
    // the null m_firmBox and stops before using them.
    if (m_firms.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Nisu pronađene lokalne baze za firme koje su dodeljene ovom korisniku."), this);
        none->setObjectName(QStringLiteral("noLocalDatabases"));
        none->setWordWrap(true);
        layout->addWidget(none);
    } else {
        layout->addWidget(new QLabel(QStringLiteral("Firma"), this));
        m_firmBox = new QComboBox(this);
        m_firmBox->setObjectName(QStringLiteral("firmBox"));
        for (const auto& [identity, label] : m_firms)
            m_firmBox->addItem(label, identity);
        layout->addWidget(m_firmBox);
        layout->addWidget(new QLabel(QStringLiteral("Poslovna godina"), this));
        m_yearBox = new QComboBox(this);
        m_yearBox->setObjectName(QStringLiteral("yearBox"));
        layout->addWidget(m_yearBox);
        m_path = new QLabel(this);
        m_path->setObjectName(QStringLiteral("databasePath"));
        m_path->setWordWrap(true);
        m_path->setStyleSheet(QStringLiteral("color: grey;"));
        // The path in small type, under the two choices it follows.
        QFont small = m_path->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        m_path->setFont(small);
        layout->addWidget(m_path);
        // Each entry holds the button's label, the table to empty and a heading. The heading is
        // both the title of the question and the start of the success text.
        const QList<std::tuple<QString, QString, QString>> buttons = {
            {QStringLiteral("Obriši lokalne podatke eOtpremnica"), QStringLiteral("zeva_cache"), QStringLiteral("Obriši lokalne eOtpremnice")},
            {QStringLiteral("Obriši lokalne podatke eRačuna"), QStringLiteral("erac"), QStringLiteral("Obriši lokalne eRačune")},
        };
        for (const auto& [label, table, heading] : buttons) {
            auto* b = new QPushButton(label, this);
            // Table and heading are captured by value, since the list and the loop variables are
            // gone when a click comes. The returned task is dropped: a QCoro task starts at once
            // and runs on without its handle.
            connect(b, &QPushButton::clicked, this, [this, table, heading] { clearTable(table, heading); });
            layout->addWidget(b);
            m_actions.append(b);
        }
        auto* whole = new QPushButton(QStringLiteral("Obriši celu lokalnu bazu"), this);
        connect(whole, &QPushButton::clicked, this, [this] { deleteWholeDatabase(); });
        layout->addWidget(whole);
        m_actions.append(whole);
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
        layout->addWidget(m_progress);
        m_statusLabel = new QLabel(this);
        m_statusLabel->setObjectName(QStringLiteral("databaseStatus"));
        m_statusLabel->setWordWrap(true);
        layout->addWidget(m_statusLabel);
        // The visible text also carries the firm's name, so the identity is read from the item
        // data.
        connect(m_firmBox, &QComboBox::activated, this, [this](int index) {
            if (!m_filling)
                selectIdentity(m_firmBox->itemData(index).toString());
        });
        connect(m_yearBox, &QComboBox::activated, this, [this](int index) {
            if (m_filling)
                return;
            m_year = m_yearBox->itemText(index);
            m_status.clear();
            rebuild();
        });
        // Runs after every widget of this branch exists, because it calls rebuild(), which fills
        // them. The close button is not made yet, and rebuild() allows for that.
        selectIdentity(m_firms.first().first);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    connect(m_close, &QPushButton::clicked, this, [this] {
        // While an operation runs the click does nothing, in addition to rebuild() disabling the
        // button.
        if (!m_busy && m_surface)
            m_surface->finish();
    });
    row->addWidget(m_close);
    layout->addLayout(row);
    rebuild();
}

// The width stays at the value computed in the constructor; only the height follows the content.
QSize LocalDatabasesDialog::sizeHint() const { return {m_width, QFrame::sizeHint().height()}; }

// Switches the firm and moves to its latest year: with files for 2022 and 2024 the year becomes
// 2024. The old status is cleared because it spoke of the former selection.
void LocalDatabasesDialog::selectIdentity(const QString& identity)
{
    m_identity = identity;
    const QStringList years = m_scan.files.value(identity).keys();
    m_year = years.isEmpty() ? QString() : years.last(); // keys sort as text: the last is the latest
    m_status.clear();
    rebuild();
}

// QMap::value() yields an empty value for an unknown identity or year, so an empty path means that
// nothing is selected. The deletions and rebuild() rely on this.
QString LocalDatabasesDialog::selectedFile() const { return m_scan.files.value(m_identity).value(m_year); }

// The one place that brings the widgets in line with the members. Call it after each change of
// m_identity, m_year, m_status or m_busy, or the screen keeps the old state.
void LocalDatabasesDialog::rebuild()
{
    if (m_close)
        m_close->setEnabled(!m_busy);
    if (!m_firmBox)
        return;
    // Set while the boxes are refilled, so that their handlers do not take the change for a user's
    // choice and call rebuild() again.
    m_filling = true;
    m_firmBox->setCurrentIndex(m_firmBox->findData(m_identity));
    m_yearBox->clear();
    QStringList years = m_scan.files.value(m_identity).keys();
    // The map gives the years ascending; reversed, 2022, 2023, 2024 show as 2024, 2023, 2022. A
    // year not in the list is therefore replaced by the latest, or by an empty text when there are
    // none.
    std::reverse(years.begin(), years.end());
    m_yearBox->addItems(years);
    if (!years.contains(m_year))
        m_year = years.value(0);
    m_yearBox->setCurrentIndex(years.indexOf(m_year));
    m_filling = false;
    m_firmBox->setEnabled(!m_busy);
    m_yearBox->setEnabled(!m_busy);
    const QString file = selectedFile();
    m_path->setText(file);
    m_path->setVisible(!file.isEmpty());
    for (QPushButton* b : m_actions)
        b->setEnabled(!file.isEmpty() && !m_busy);
    m_progress->setRunning(m_busy);
    m_statusLabel->setText(m_status);
    m_statusLabel->setVisible(!m_status.isEmpty());
    // The colour depends on the text alone: a failure message has to start with "Greška" to be
    // red, and any other status is green.
    m_statusLabel->setStyleSheet(m_status.startsWith(QLatin1String("Greška")) ? QStringLiteral("color: #c62828;")
                                                                               : QStringLiteral("color: #2e7d32;"));
}

// The texts are taken by value because the coroutine outlives the call; its frame keeps them while
// the question is open.
QCoro::Task<bool> LocalDatabasesDialog::confirm(QString title, QString text, QString yes)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvDialogSurface* question = showZuvDialog(
        this,
        [title, text, yes](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("localDatabaseQuestion"));
            dialog->setTitle(title);
            dialog->setText(text);
            // Answered by keys as every question of the program: Enter presses the focused
            // answer, Esc answers no; "Ne" takes the first focus.
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Ne"), false);
            dialog->addCloseAction(yes, true, ZuvConfirmDialog::ActionStyle::Filled);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> answering = awaitDialog(question);
    const QVariant answer = co_await answering;
    // An invalid QVariant converts to false, so an end without an answer counts as no.
    co_return answer.toBool();
}

// Shared first half of both deletions. After true the caller owns the busy state and has to clear
// m_busy and call rebuild() on its way out.
QCoro::Task<bool> LocalDatabasesDialog::confirmAndStart(QString title, QString text, QString yes)
{
    QPointer<LocalDatabasesDialog> self(this);
    QCoro::Task<bool> asking = confirm(title, text, yes);
    const bool go = co_await asking;
    // The dialog may be destroyed while the question is open, so no member is touched before the
    // guarded pointer is checked.
    if (!go || !self)
        co_return false;
    // One operation at a time: every control waits until this one has ended.
    m_busy = true;
    m_status.clear();
    rebuild();
    co_return true;
}

// Throws when there is no callback instead of going on, so the callers stop before they touch a
// file.
void LocalDatabasesDialog::closeSharedDatabase()
{
    if (!m_closeSharedDatabase)
        throw ZuvServices::missing(this, QStringLiteral("LoginServices.closeSharedDatabase"));
    m_closeSharedDatabase();
}

QCoro::Task<> LocalDatabasesDialog::clearTable(QString table, QString title)
{
    // The path is taken before the question, so the file emptied later is the one whose firm and
    // year the question names.
    const QString file = selectedFile();
    if (file.isEmpty() || m_busy)
        co_return;
    QPointer<LocalDatabasesDialog> self(this);
    const QString text = QStringLiteral("Obrisati lokalne podatke za firmu ") + m_identity + QStringLiteral(", poslovnu godinu ") + m_year
        + QStringLiteral("?\n\nPodaci na WEB serveru se ne brišu i biće ponovo preuzeti prilikom sledeće sinhronizacije.");
    const QString yes = QStringLiteral("Da, obriši");
    QCoro::Task<bool> asking = confirmAndStart(title, text, yes);
    if (!co_await asking || !self)
        co_return;
    // An AppError from the closing or from emptyTable() becomes the status text, and control then
    // reaches the same release of the dialog as after success.
    try {
        closeSharedDatabase();
        emptyTable(file, table);
        m_status = title + QStringLiteral(": lokalni podaci su obrisani.");
    } catch (const AppError& e) {
        m_status = QStringLiteral("Greška: ") + e.message();
    }
    m_busy = false;
    rebuild();
}

QCoro::Task<> LocalDatabasesDialog::deleteWholeDatabase()
{
    const QString file = selectedFile();
    if (file.isEmpty() || m_busy)
        co_return;
    QPointer<LocalDatabasesDialog> self(this);
    const QString text = QStringLiteral("Obrisati CELU lokalnu bazu za firmu ") + m_identity + QStringLiteral(", poslovnu godinu ") + m_year
        + QStringLiteral("?\n\nBiće obrisane sve lokalne tabele i svi lokalni podaci iz fajla:\n") + file
        + QStringLiteral("\n\nPodaci na WEB serveru se ne brišu. Lokalna baza će biti ponovo napravljena i popunjena prilikom narednog "
                         "ulaska i sinhronizacije.");
    const QString title = QStringLiteral("Obriši celu lokalnu bazu");
    const QString yes = QStringLiteral("Da, obriši celu bazu");
    QCoro::Task<bool> asking = confirmAndStart(title, text, yes);
    if (!co_await asking || !self)
        co_return;
    QStringList deleted;
    QStringList errors;
    // Searched again after the answer: a file that vanished meanwhile gives an empty list and ends
    // as "nije pronađena", not as an error.
    const QStringList files = LocalDatabaseScan::find(m_folder, m_identity, m_year);
    if (!files.isEmpty()) {
        try {
            // Comes before the removal because Windows normally refuses to delete a file that is
            // still open. With nothing to delete, the shared database is left alone.
            closeSharedDatabase();
        } catch (const AppError& e) {
            m_status = QStringLiteral("Greška: ") + e.message();
            // This early return skips the end of the method, so it has to release the dialog
            // itself.
            m_busy = false;
            rebuild();
            co_return;
        }
    }
    for (const QString& path : files) {
        QFile db(path);
        // A failed removal is noted with its reason and the loop goes on; the journal files of
        // that database then stay with it.
        if (!db.remove()) {
            errors.append(path + QStringLiteral(": ") + db.errorString());
            continue;
        }
        // The journal files of the database go with it.
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        // Counted by the main file alone. The results of the journal removals are ignored, as
        // those files exist only in some journal modes or while a database is in use.
        deleted.append(path);
    }
    // Errors take precedence over successes. Both lists are empty only when the search found no
    // file.
    m_status = !errors.isEmpty() ? QStringLiteral("Greška: ") + errors.join(QLatin1Char('\n'))
               : deleted.isEmpty() ? QStringLiteral("Lokalna baza nije pronađena.")
                                   : QStringLiteral("Cela lokalna baza je obrisana: ") + deleted.first();
    m_busy = false;
    rebuild();
}

} // namespace zuv
