/*
 * Lets a user back up or restore a firm's database, or transfer it between MySQL, PostgreSQL and
 * Access, with a progress window and a closing summary. Both public entry points lead to
 * showDatabaseDialog, which wraps a ZuvDatabaseDialog in a resizable window and then attaches the
 * buttons. The start button enters run(), which gathers the file or checks the two sides, asks for
 * consent, and builds a job that zuvDatabaseProcess carries out while a ZuvDatabaseProgress feeds
 * the progress view. The result object is then turned into text and a list of tables left behind.
 * A busy flag holds off a second run, edits and closing meanwhile. Coroutines outlive single
 * events, so the dialog is reached through a QPointer that is tested again after a wait.
 */
#include "admin/data/zuv_database_dialog.h"

#include "admin/data/zuv_postgres_settings.h"

#include "platform/zuv_awaited.h"
#include "platform/zuv_credential_store.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_icon.h"

#include <QCoro/QCoroTimer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QFileDialog>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <memory>

namespace zuv::admin {

namespace {

// Prefix of two preference keys: "source" or "target" is appended, and the value is that side's
// last MDB path.
const QString kAccessKey = QStringLiteral("zuv.database.access.");

// Where a file dialog starts: the folder of the first file already chosen, else the user's
// documents; never the program's working folder.
QString startFolder(const QStringList& chosen)
{
    // Blank entries are passed over, so the order of the list is the order of preference: {"",
    // "D:/baze/a.mdb"} gives "D:/baze". The file itself need not exist, as just the path text is
    // taken apart.
    for (const QString& known : chosen)
        if (!known.trimmed().isEmpty())
            return QFileInfo(known).absolutePath();
    // Qt returns an empty string when the platform has no such location, hence the fall back to
    // the home folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// Both kinds of dialog return an empty string when the user cancels, and the callers here take an
// empty path as "nothing chosen". A chooser registered as a service for this parent goes before
// the Qt file dialogs.
QString chooseFile(QWidget* parent, const ZuvDatabaseFileRequest& request)
{
    if (const auto* chooser = ZuvServices::find<ZuvDatabaseFileChooser>(parent); chooser && chooser->choose)
        return chooser->choose(parent, request);
    return request.save ? QFileDialog::getSaveFileName(parent, request.title, request.suggested, request.filter)
                        : QFileDialog::getOpenFileName(parent, request.title, request.suggested, request.filter);
}

// A count of the result as the summary shows it: a whole number, 0 when absent.
QString countText(const QJsonValue& value)
{
    // JSON numbers arrive as doubles. Going through qint64 keeps large counts in plain digits:
    // 1234567 stays "1234567", where formatting the double directly would give "1.23457e+06".
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    // A count sent as a string is passed through unchanged, while null and a missing value both
    // become empty text and so read "0".
    const QString text = value.toVariant().toString();
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// "1 red", "3 reda", "12 redova": a count of rows as it is said.
QString rowsText(const QString& count)
{
    // Text that is not a whole number cannot choose a word form, so it gets the general plural.
    bool whole = false;
    const qint64 n = count.toLongLong(&whole);
    if (!whole)
        return count + QStringLiteral(" redova");
    // The last two digits are tested before the last one, because 11 to 14 take the plural
    // whatever they end in. So 112 has tens 12 and gives "redova", while 21 has ones 1 and gives
    // "red", and 23 gives "reda".
    const qint64 tens = n % 100;
    const qint64 ones = n % 10;
    const char* word = (tens >= 11 && tens <= 14) ? "redova" : ones == 1 ? "red" : (ones >= 2 && ones <= 4) ? "reda" : "redova";
    return count + u' ' + QString::fromLatin1(word);
}

// The list of what a server export did not carry: one table a line, with as many lines as there
// are tables and no more room than the dialog gives it; it scrolls when the window is lower, by
// the keys of the dialog's action too (which keeps the focus, so Enter still closes).
class LeftTablesList : public QListWidget
{
public:
    // The list takes neither focus nor selection, so the keyboard stays with the dialog's button;
    // readBy() is what makes it scrollable by keys. Scrolling by pixel lets a wrapped, taller line
    // move past smoothly.
    explicit LeftTablesList(const QStringList& lines)
    {
        setObjectName(QStringLiteral("databaseLeftTables"));
        addItems(lines);
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setUniformItemSizes(true);
        setTextElideMode(Qt::ElideNone);
        setWordWrap(true);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    // Asks for the room that shows every line without scrolling: the widest text plus frame,
    // scroll bar and a margin, by one row height per table. With 5 tables and rows of 18 pixels
    // the height is 90 plus the frame.
    QSize sizeHint() const override
    {
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, fontMetrics().horizontalAdvance(item(i)->text()));
        // Qt answers -1 for the row hint of an empty list, so the font height serves as the lower
        // bound.
        const int row = std::max(sizeHintForRow(0), fontMetrics().height());
        return {widest + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 16, count() * row + 2 * frameWidth()};
    }
    // Three text lines are the least the layout may shrink the list to; below the full hint the
    // scroll bar takes over.
    QSize minimumSizeHint() const override { return {80, 3 * fontMetrics().height()}; }

    // Up, Down and the page keys pressed on `action` move the list instead.
    void readBy(QWidget* action)
    {
        // Has to be called once the button exists. The pointer is compared in eventFilter() and
        // clears itself if the button is deleted first.
        m_reader = action;
        action->installEventFilter(this);
    }

protected:
    // Returning true swallows the key, returning false lets the button handle it as usual. Events
    // from any other object go to the base class, whose own filtering must keep working.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_reader || event->type() != QEvent::KeyPress)
            return QListWidget::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // Combinations with Ctrl, Alt or Meta are left to the button and its window. Shift is not
        // in the mask, so Shift+Down scrolls like Down.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        static const std::pair<int, QAbstractSlider::SliderAction> moves[] = {
            {Qt::Key_Down, QAbstractSlider::SliderSingleStepAdd},
            {Qt::Key_Up, QAbstractSlider::SliderSingleStepSub},
            {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
            {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
        };
        for (const auto& [pressed, move] : moves)
            if (key->key() == pressed) {
                // The scroll bar clamps at its ends, and the key counts as handled even there.
                // Otherwise a Down pressed at the bottom would reach the button, where arrow keys
                // can move the focus.
                verticalScrollBar()->triggerAction(move);
                return true;
            }
        return false;
    }

private:
    QPointer<QWidget> m_reader;
};

// The summary of a finished job in a dialog of its own: the counts, then what was not carried as
// a list a person reads, then the server's word on it.
QCoro::Task<void> showDatabaseSummary(QWidget* context, QString text, QStringList leftTables, QString leftNote)
{
    // With nothing left behind a plain message is enough, and the server's note is joined as a
    // last line. The texts are taken by value because the coroutine is suspended while the user
    // reads, when a caller's temporaries could be gone.
    if (leftTables.isEmpty()) {
        QCoro::Task<void> informing = ZuvConfirmDialog::inform(context, leftNote.isEmpty() ? text : text + u'\n' + leftNote,
                                                               QStringLiteral("Proces je završen"));
        co_await informing;
        co_return;
    }
    ZuvDialogOptions options;
    // The builder refers to the parameters held in this coroutine's frame, which stays alive while
    // the result is awaited below.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("databaseSummary"));
            dialog->setMaximumDialogWidth(640);
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Proces je završen"));
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            // The server's note reads as a few lines, not a narrow column under the list.
            if (!leftNote.isEmpty())
                content->setMinimumWidth(400);
            auto* head = new QLabel(text);
            head->setWordWrap(true);
            head->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(head);
            column->addWidget(new QLabel(QStringLiteral("Nije preneto:")));
            auto* list = new LeftTablesList(leftTables);
            // Stretch 1 gives the list the spare height, so the heading and the note keep their
            // natural size as the window grows.
            column->addWidget(list, 1);
            if (!leftNote.isEmpty()) {
                auto* note = new QLabel(leftNote);
                note->setWordWrap(true);
                note->setTextInteractionFlags(Qt::TextSelectableByMouse);
                column->addWidget(note);
            }
            dialog->setContent(content);
            QPushButton* ok = dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Text, true);
            // Connects the focused button to the list, so arrows scroll while Enter still presses
            // the button.
            list->readBy(ok);
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
}

// Leading "Exception:" words of a failure text are not the user's business.
QString shownError(const std::exception& e)
{
    // Ten is the length of "Exception:", so "Exception: nema veze" becomes "nema veze". The match
    // is case-sensitive and takes off a single leading prefix.
    QString text = zuvErrorText(e);
    if (text.startsWith(QStringLiteral("Exception:")))
        text = text.mid(10).trimmed();
    return text;
}

// The dialog's content: the firm and year, the two sides of a transfer or the direction of the
// archive, the error line.
class ZuvDatabaseDialog : public QWidget
{
public:
    // Builds one of two forms, archive or transfer, and leaves the widgets of the other form null.
    // The buttons are not made here but in attach(), as they belong to the surrounding dialog.
    ZuvDatabaseDialog(bool archive, QString firmId, bool restore, QString serverUrl, QString token, QString year)
        : m_archive(archive)
        , m_firmId(std::move(firmId))
        , m_serverUrl(std::move(serverUrl))
        , m_token(std::move(token))
        , m_year(std::move(year))
        , m_restore(restore)
        , m_pgSettings(zuvPostgresDefaults())
    {
        setObjectName(archive ? QStringLiteral("ZuvDatabaseArchiveDialog") : QStringLiteral("ZuvDatabaseTransferDialog"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Members are read from here on, since the string parameters were moved from in the
        // initializer list and can no longer be relied on.
        auto* firm = new QLabel(QStringLiteral("Firma: ") + m_firmId + QStringLiteral("    Godina: ") + yearText());
        firm->setObjectName(QStringLiteral("firmLine"));
        layout->addWidget(firm);
        m_error = new QLabel;
        m_error->setObjectName(QStringLiteral("errorLine"));
        m_error->setWordWrap(true);
        m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
        m_error->hide();
        // Has to come before the sides are built, because refreshSides() reads the stored paths
        // and PostgreSQL settings.
        load();
        if (archive) {
            auto* group = new QGroupBox(QStringLiteral("Arhiviranje podataka"));
            auto* choices = new QVBoxLayout(group);
            m_backupChoice = new QRadioButton(QStringLiteral("Odlaganje baze podataka sa servera na odredište"));
            m_restoreChoice = new QRadioButton(QStringLiteral("Vraćanje sa odredišta baze podataka na server"));
            choices->addWidget(m_backupChoice);
            choices->addWidget(m_restoreChoice);
            (m_restore ? m_restoreChoice : m_backupChoice)->setChecked(true);
            // Connected after the initial choice is set. The signal comes for both switching on
            // and switching off, so this one connection keeps m_restore in step with the pair.
            connect(m_restoreChoice, &QRadioButton::toggled, this, [this](bool on) { m_restore = on; });
            layout->addWidget(group);
        } else {
            auto* sides = new QHBoxLayout;
            // Index 0 is the source and 1 the target, here and in every two-element member array.
            for (int side = 0; side < 2; ++side) {
                auto* group = new QGroupBox(side == 0 ? QStringLiteral("Izvor") : QStringLiteral("Odredište"));
                auto* column = new QVBoxLayout(group);
                auto* kind = new QComboBox;
                kind->setObjectName(side == 0 ? QStringLiteral("sourceKind") : QStringLiteral("targetKind"));
                column->addWidget(kind);
                // An empty holder whose layout refreshSides() clears and fills again whenever a
                // kind or the PostgreSQL settings change.
                auto* detail = new QWidget;
                detail->setLayout(new QVBoxLayout);
                detail->layout()->setContentsMargins(0, 0, 0, 0);
                column->addWidget(detail);
                column->addStretch(1);
                sides->addWidget(group, 1);
                m_kinds[side] = kind;
                m_details[side] = detail;
            }
            m_kinds[0]->addItems({QStringLiteral("MySQL"), QStringLiteral("PostgreSQL"), QStringLiteral("Access")});
            // Set before the signal is connected, so the handler does not run while the target box
            // is still without items.
            m_kinds[0]->setCurrentText(m_sourceKind);
            connect(m_kinds[0], &QComboBox::currentTextChanged, this, [this](const QString& kind) {
                // The kind is stored before refreshSides() runs. Its setCurrentText() on this box
                // then changes nothing and sends no signal, which is why this handler needs no
                // m_filling test.
                m_sourceKind = kind;
                // A target that the new source still allows is kept; otherwise the first allowed
                // one is taken, or empty text if the list is empty.
                if (!zuvDatabaseTargets(kind).contains(m_targetKind))
                    m_targetKind = zuvDatabaseTargets(kind).value(0);
                refreshSides();
            });
            connect(m_kinds[1], &QComboBox::currentTextChanged, this, [this](const QString& kind) {
                // Clearing and refilling the box sends this signal too, first with empty text and
                // then with the first item. Without the flag those would overwrite the target that
                // refreshSides() is about to select again.
                if (!m_filling && zuvDatabaseTargets(m_sourceKind).contains(kind)) {
                    m_targetKind = kind;
                    refreshSides();
                }
            });
            layout->addLayout(sides);
            refreshSides();
        }
        layout->addWidget(m_error);
        layout->addStretch(1);
    }

    // Must follow construction and the making of the outer dialog. Until then m_exit, m_start and
    // m_surface are null, which setBusy() and close() allow for.
    void attach(ZuvDialogSurface* surface, ZuvConfirmDialog* actions)
    {
        m_surface = surface;
        m_exit = actions->addLeadingAction(QStringLiteral("Izlaz"));
        m_start = actions->addAction(m_archive ? QStringLiteral("Pokreni") : QStringLiteral("Pokreni prenos"),
                                     ZuvConfirmDialog::ActionStyle::Filled, true);
        QPointer<ZuvDatabaseDialog> guard(this);
        connect(m_exit, &QPushButton::clicked, this, [guard] {
            if (guard)
                guard->close();
        });
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle. No caller is there to receive an exception, so run() turns standard
        // exceptions into the error line.
        connect(m_start, &QPushButton::clicked, this, [guard] { run(guard); });
        // Escape takes the same path as the exit button, including the refusal while a run is
        // busy.
        actions->setOnEscape([guard] {
            if (guard)
                guard->close();
        });
        // The window's own close waits while a run is busy.
        surface->setCloseGuard([guard]() -> QCoro::Task<bool> { co_return !guard || !guard->m_busy; });
    }

private:
    // For display alone: an empty year is shown as the shared database, while the service and file
    // names get m_year as it is.
    QString yearText() const { return m_year.isEmpty() ? QStringLiteral("Zajednička baza") : m_year; }

    void close()
    {
        // Reached from the exit button, Escape and the end of run(). In the last case busy has to
        // be cleared first, or the call does nothing.
        if (m_busy)
            return;
        if (m_surface)
            m_surface->finish();
    }

    // A failure is reported but does not stop the dialog from opening: what was not yet read keeps
    // its starting value, which for PostgreSQL is the defaults. The credential store is read
    // first, so if it throws, the two MDB paths stay empty.
    void load()
    {
        try {
            if (const auto stored = ZuvCredentialStore::system().read(kZuvPostgresStoreKey); stored && !stored->isEmpty())
                m_pgSettings = QJsonDocument::fromJson(stored->toUtf8()).object();
            m_mdb[0] = ZuvPreferences::value(kAccessKey + QStringLiteral("source")).toString();
            m_mdb[1] = ZuvPreferences::value(kAccessKey + QStringLiteral("target")).toString();
        } catch (const std::exception& e) {
            setError(QStringLiteral("Podešavanja veze nisu učitana: ") + shownError(e));
        }
    }

    // The target list follows the source; each side shows what its kind needs.
    void refreshSides()
    {
        // Held just while the target box is rebuilt, so that its signals are not taken for a
        // choice by the user.
        m_filling = true;
        m_kinds[0]->setCurrentText(m_sourceKind);
        m_kinds[1]->clear();
        m_kinds[1]->addItems(zuvDatabaseTargets(m_sourceKind));
        m_kinds[1]->setCurrentText(m_targetKind);
        m_filling = false;
        for (int side = 0; side < 2; ++side) {
            QLayout* box = m_details[side]->layout();
            // takeAt() hands over the layout item, and a layout item does not own its widget, so
            // both must be deleted or the old controls would stay on screen.
            while (QLayoutItem* item = box->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            const QString kind = side == 0 ? m_sourceKind : m_targetKind;
            m_mdbFields[side] = nullptr;
            m_pgButtons[side] = nullptr;
            if (kind == u"Access") {
                auto* label = new QLabel(QStringLiteral("MDB fajl"));
                auto* row = new QWidget;
                auto* rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                auto* path = new QPlainTextEdit(m_mdb[side]);
                path->setObjectName(side == 0 ? QStringLiteral("sourceMdb") : QStringLiteral("targetMdb"));
                // The path is shown, not typed: chooseMdb() is what changes it, so the field and
                // m_mdb stay equal.
                path->setReadOnly(true);
                path->setFixedHeight(path->fontMetrics().lineSpacing() * 2 + 12);
                auto* choose = new QToolButton;
                choose->setIcon(zuvIcon(ZuvIcon::Folder));
                choose->setToolTip(QStringLiteral("Izbor MDB fajla"));
                rowLayout->addWidget(path, 1);
                rowLayout->addWidget(choose);
                connect(choose, &QToolButton::clicked, this, [this, side] { chooseMdb(side); });
                box->addWidget(label);
                box->addWidget(row);
                m_mdbFields[side] = path;
                m_mdbButtons[side] = choose;
            } else if (kind == u"PostgreSQL") {
                // The label is read from the settings when the button is made. A change therefore
                // shows after refreshSides() has built a new one.
                auto* button = new QPushButton(zuvIcon(ZuvIcon::Settings), m_pgSettings.value(QStringLiteral("host")).toString() + QStringLiteral(" / ")
                                               + m_pgSettings.value(QStringLiteral("database")).toString());
                button->setObjectName(QStringLiteral("pgSettings"));
                QPointer<ZuvDatabaseDialog> guard(this);
                connect(button, &QPushButton::clicked, this, [guard] { editPostgres(guard); });
                box->addWidget(button);
                m_pgButtons[side] = button;
            } else {
                // MySQL has nothing to set up here, as the firm and year identify the data;
                // config() likewise returns an empty object for it.
                box->addWidget(new QLabel(QStringLiteral("Firma ") + m_firmId + u'\n' + QStringLiteral("Godina ") + yearText()));
            }
        }
        // New widgets start out enabled, so the present busy state is applied again to the ones
        // just made.
        setBusy(m_busy);
    }

    // Picks the MDB file for one side: an existing file to open for the source, a file to save for
    // the target.
    void chooseMdb(int side)
    {
        if (m_busy)
            return;
        ZuvDatabaseFileRequest request;
        request.save = side == 1;
        request.title = side == 0 ? QStringLiteral("Izvor") : QStringLiteral("Odredište");
        request.filter = QStringLiteral("ZUV Access MDB (*.mdb)");
        // This side's folder first, then the other side's.
        const QString folder = startFolder({m_mdb[side], m_mdb[1 - side]});
        // The target gets a proposed name, not just a folder. For firm 12 and year 2024 with a
        // known file in D:/baze, that is "D:/baze/12_2024.mdb".
        request.suggested = side == 0 ? folder : QDir(folder).filePath(m_firmId + u'_' + m_year + QStringLiteral(".mdb"));
        QString path = chooseFile(this, request);
        // Cancelled: the earlier path stays.
        if (path.isEmpty())
            return;
        // A name typed without the extension gets it, so "kopija" becomes "kopija.mdb";
        // "KOPIJA.MDB" passes as it is because case is ignored.
        if (side == 1 && !path.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
            path += QStringLiteral(".mdb");
        m_mdb[side] = path;
        // m_mdb is what the transfer reads; the field is its display and exists just while this
        // side's kind is Access.
        if (m_mdbFields[side])
            m_mdbFields[side]->setPlainText(path);
    }

    // Static, with a guarded pointer in place of "this", because the dialog may be destroyed while
    // the settings window is open.
    static QCoro::Task<void> editPostgres(QPointer<ZuvDatabaseDialog> self)
    {
        if (!self || self->m_busy)
            co_return;
        // This copy is both what the settings window starts from and what the error text is
        // prepared with, and it does not depend on the dialog still being there.
        const QJsonObject before = self->m_pgSettings;
        try {
            QCoro::Task<std::optional<QJsonObject>> editing = showZuvPostgresSettings(self, before, self->m_year);
            const std::optional<QJsonObject> chosen = co_await editing;
            // No value means nothing was chosen, and the present settings stay.
            if (self && chosen) {
                self->m_pgSettings = *chosen;
                self->refreshSides();
            }
        } catch (const std::exception& e) {
            if (self)
                self->setError(safeZuvPostgresError(e, before));
        }
    }

    // Empty text hides the line, which is how run() clears the message of an earlier attempt.
    void setError(const QString& text)
    {
        m_error->setText(text);
        m_error->setVisible(!text.isEmpty());
    }

    // Sets the flag that run(), chooseMdb(), editPostgres(), close() and the window's close guard
    // test, and greys out the controls to match.
    void setBusy(bool busy)
    {
        m_busy = busy;
        // Holds the controls of both forms. Those of the other form, or of a side kind not now
        // shown, are null and are skipped.
        QList<QWidget*> controls{m_backupChoice, m_restoreChoice, m_exit, m_start, m_kinds[0], m_kinds[1],
                                 m_mdbButtons[0], m_mdbButtons[1], m_pgButtons[0], m_pgButtons[1]};
        for (QWidget* w : controls)
            if (w)
                w->setEnabled(!busy);
    }

    // The settings handed to the service for one side.
    QJsonObject config(int side, const QString& kind) const
    {
        // Access needs its file; PostgreSQL gets the settings resolved for this year; MySQL falls
        // through to an empty object, since the service itself is given the firm and year.
        if (kind == u"Access")
            return {{QStringLiteral("file"), m_mdb[side]}};
        if (kind == u"PostgreSQL")
            return resolveZuvPostgresConfig(m_pgSettings, m_year);
        return {};
    }

    // What is missing before a transfer can start, in the user's words; empty when nothing.
    QString transferProblem() const
    {
        // Direction is checked first, since a file or connection matters just for a pair that is
        // allowed. The first problem found is the one reported.
        if (!zuvDatabaseTargets(m_sourceKind).contains(m_targetKind))
            return QStringLiteral("Nedozvoljen smer prenosa: ") + m_sourceKind + QStringLiteral(" → ") + m_targetKind
                   + QStringLiteral(". Prenos je moguć samo između MySQL i Access/PostgreSQL.");
        for (int side = 0; side < 2; ++side) {
            const QString kind = side == 0 ? m_sourceKind : m_targetKind;
            // A path of blanks counts as missing. With Access as the source and m_mdb[0] empty,
            // the user is asked to choose the file for "izvor".
            if (kind == u"Access" && m_mdb[side].trimmed().isEmpty())
                return QStringLiteral("Izaberite MDB fajl za ") + (side == 0 ? QStringLiteral("izvor") : QStringLiteral("odredište")) + u'.';
        }
        // The database name and the user are what is required here; the other settings are not
        // examined at this point.
        if ((m_sourceKind == u"PostgreSQL" || m_targetKind == u"PostgreSQL")
            && (m_pgSettings.value(QStringLiteral("database")).toString().trimmed().isEmpty()
                || m_pgSettings.value(QStringLiteral("user")).toString().trimmed().isEmpty()))
            return QStringLiteral("Podesite PostgreSQL vezu.");
        return {};
    }

    // One whole run from question to summary. Each way out either ends with the controls enabled
    // again or finds the dialog gone, in which case there is nothing left to restore.
    static QCoro::Task<void> run(QPointer<ZuvDatabaseDialog> self)
    {
        if (!self || self->m_busy)
            co_return;
        // Set before the first dialog opens, since events are still handled during it and a second
        // start could otherwise slip in.
        self->setBusy(true);
        self->setError({});
        // Declared outside the try block so that the folder lasts through the job and its summary,
        // and is removed whether the job succeeds or throws.
        std::unique_ptr<QTemporaryDir> work;
        bool closeAfter = false;
        try {
            const bool archive = self->m_archive;
            const bool restore = self->m_restore;
            QString file;
            QString question;
            if (archive) {
                ZuvDatabaseFileRequest request;
                request.save = !restore;
                request.title = QStringLiteral("Arhiviranje baza podataka");
                request.filter = QStringLiteral("ZIP arhiva (*.zip)");
                // Restoring starts in a folder, as the user looks for an existing file. A backup
                // also proposes a name such as "12_2024_backup.zip".
                request.suggested = restore ? startFolder({})
                                            : QDir(startFolder({})).filePath(self->m_firmId + u'_' + self->m_year + QStringLiteral("_backup.zip"));
                file = chooseFile(self, request);
                // The file dialog runs its own event loop, during which this dialog may have been
                // destroyed.
                if (!self)
                    co_return;
                if (restore)
                    question = QStringLiteral("Vratiti bazu firme ") + self->m_firmId + QStringLiteral(", godina ") + self->m_year
                               + QStringLiteral(", iz izabrane arhive? Postojeći podaci biće zamenjeni uz rezervnu kopiju. Ostali "
                                                "korisnici treba da završe rad.");
            } else {
                // Thrown so that a missing setting ends in the same error line and cleanup as a
                // failed job.
                if (const QString problem = self->transferProblem(); !problem.isEmpty())
                    throw AppError(problem);
                question = QStringLiteral("Preneti ") + self->m_sourceKind + QStringLiteral(" → ") + self->m_targetKind
                           + QStringLiteral("?\nPostojeće odredišne tabele/fajl biće zamenjeni uz rezervnu kopiju.\nIzvor ostaje "
                                            "sačuvan.\nOstali korisnici treba da završe rad u odredištu.");
            }
            // A cancelled file choice in archive mode skips all the work and goes on to the
            // cleanup below. A backup leaves the question empty and so starts without asking,
            // whereas a restore and a transfer replace data and need consent.
            bool go = !archive || !file.isEmpty();
            if (go && !question.isEmpty()) {
                QCoro::Task<bool> asking = ZuvConfirmDialog::ask(self, question, false);
                go = co_await asking;
                if (!self)
                    co_return;
            }
            if (go) {
                // Remembered once the user has agreed to go on, not at every choice. The outcome
                // is ignored, so a preference that cannot be stored does not stop the job.
                static_cast<void>(ZuvPreferences::setValue(kAccessKey + QStringLiteral("source"), self->m_mdb[0]));
                static_cast<void>(ZuvPreferences::setValue(kAccessKey + QStringLiteral("target"), self->m_mdb[1]));
                // Qt replaces the six X characters with random ones, so runs at the same time get
                // separate folders. The folder and its contents are deleted with the object.
                work = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zuv-database-transfer-XXXXXX"));
                // Shared because the job captures it and may be copied; the service lives as long
                // as the last copy of the job.
                auto service = std::make_shared<ZuvDatabaseService>(self->m_serverUrl, self->m_token, self->m_firmId, self->m_year);
                ZuvDatabaseJob job;
                if (archive) {
                    job = [service, file, restore](ZuvDatabaseProgress* progress) -> QCoro::Task<QJsonObject> {
                        return restore ? service->restore(file, progress) : service->backup(file, progress);
                    };
                } else {
                    const QString source = self->m_sourceKind;
                    const QString target = self->m_targetKind;
                    // Both configurations are copied into the job now, so it does not reach back
                    // into the dialog while it runs.
                    const QJsonObject sourceConfig = self->config(0, source);
                    const QJsonObject targetConfig = self->config(1, target);
                    const QString folder = work->path();
                    job = [service, source, target, sourceConfig, targetConfig, folder](ZuvDatabaseProgress* progress) {
                        return service->transfer(QDir(folder).filePath(QStringLiteral("transfer.zip")), progress, source, sourceConfig,
                                                 target, targetConfig, folder);
                    };
                }
                QCoro::Task<QJsonObject> processing = zuvDatabaseProcess(self, job);
                // A failure of the job comes out here as an exception and skips the summary.
                const QJsonObject result = co_await processing;
                if (!self)
                    co_return;
                // The file line appears for an archive alone; a transfer passes an empty name,
                // which leaves that line out.
                QCoro::Task<void> informing = showDatabaseSummary(self, zuvDatabaseResultText(result, archive ? file : QString()),
                                                                  zuvDatabaseLeftTables(result), result.value(QStringLiteral("left_note")).toString());
                co_await informing;
                // A finished transfer closes the dialog after its summary, while the archive
                // dialog stays open for another backup or restore.
                closeAfter = !archive;
            }
        } catch (const std::exception& e) {
            // A transfer may involve PostgreSQL, so its failure text is prepared together with the
            // connection settings; archive failures lose just their technical prefix.
            if (self)
                self->setError(self->m_archive ? shownError(e) : safeZuvPostgresError(e, self->m_pgSettings));
        }
        // Done before the controls come back, so a new run cannot begin while the old working
        // folder still exists.
        work.reset();
        if (!self)
            co_return;
        // Has to precede close(), which returns without effect while busy is set.
        self->setBusy(false);
        if (closeAfter)
            self->close();
        else if (self->m_start)
            // The run disabled the button that had the focus; Enter runs again from here.
            self->m_start->setFocus(Qt::OtherFocusReason);
    }

    bool m_archive = false;
    QString m_firmId;
    QString m_serverUrl;
    QString m_token;
    QString m_year;
    // In archive mode it follows the radio buttons, so the value given at construction is just the
    // first choice.
    bool m_restore = false;
    bool m_busy = false;
    // True while refreshSides() refills the target box; tells those signals from the user's own
    // choice.
    bool m_filling = false;
    // The starting pair is Access to MySQL. After that refreshSides() puts these two values into
    // the boxes, so they, and not the boxes, are what counts.
    QString m_sourceKind = QStringLiteral("Access");
    QString m_targetKind = QStringLiteral("MySQL");
    QJsonObject m_pgSettings;
    // MDB paths by side. They are kept when a side changes to another kind, so returning to Access
    // shows the earlier file.
    QString m_mdb[2];
    QPointer<ZuvDialogSurface> m_surface;
    QPointer<QRadioButton> m_backupChoice;
    QPointer<QRadioButton> m_restoreChoice;
    QPointer<QComboBox> m_kinds[2];
    QPointer<QWidget> m_details[2];
    // Guarded pointers, as refreshSides() deletes these widgets and makes new ones as the kinds
    // change.
    QPointer<QPlainTextEdit> m_mdbFields[2];
    QPointer<QToolButton> m_mdbButtons[2];
    QPointer<QPushButton> m_pgButtons[2];
    QLabel* m_error = nullptr;
    QPointer<QPushButton> m_exit;
    QPointer<QPushButton> m_start;
};

// Returns when the dialog has ended, so a caller that awaits it knows the user is done.
QCoro::Task<void> showDatabaseDialog(QWidget* context, bool archive, QString firmId, bool restore, QString serverUrl, QString token,
                                     QString year)
{
    ZuvDialogOptions options;
    // A click outside does not dismiss the window; leaving goes through the exit button, Escape or
    // the window's own close.
    options.barrierDismissible = false;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* content = new ZuvDatabaseDialog(archive, firmId, restore, serverUrl, token, year);
            ZuvResizableAlertConfig config;
            // Each form has its own geometry id, so the two are kept apart and start from
            // different sizes.
            config.geometryId = archive ? QStringLiteral("database.archive") : QStringLiteral("database.transfer");
            config.title = archive ? QStringLiteral("Arhiviranje baza podataka") : QStringLiteral("Prenos baza podataka");
            config.size = archive ? QSizeF(712, 354) : QSizeF(704, 380);
            config.keyboardActions = true;
            config.actionsAlignment = Qt::AlignRight;
            auto* dialog = new ZuvResizableAlertDialog(parent, config, content);
            // The last step, as the action buttons live on the confirm dialog that the resizable
            // one has just created.
            content->attach(parent, dialog->confirmDialog());
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
}

// The progress window's content: the message, the bar, the percent.
class ZuvDatabaseProgressView : public QWidget
{
public:
    // Follows the progress object through its changed signal, which redraws everything from the
    // current state and not from values carried by the signal.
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

    // The buttons belong to the dialog and are made after the view. Refreshing here gives them the
    // right state before the first signal arrives.
    void setButtons(QPushButton* cancel, QPushButton* end)
    {
        m_cancel = cancel;
        m_end = end;
        refresh();
    }

    void refresh()
    {
        // The progress object belongs to the coroutine that runs the job and may be destroyed
        // before the window is.
        if (!m_progress)
            return;
        m_message->setText(m_progress->message());
        if (const auto percent = m_progress->percent()) {
            // A range of 1000 gives the bar steps of a tenth of a percent. For 42.37 the bar
            // stands at 423, as the conversion cuts off, while the text rounds to "42.4 %".
            m_bar->setRange(0, 1000);
            m_bar->setValue(int(*percent * 10));
            m_percent->setText(QString::number(*percent, 'f', 1) + QStringLiteral(" %"));
        } else {
            // An empty range makes Qt show a moving bar of unknown length, used until a percentage
            // is known.
            m_bar->setRange(0, 0);
            m_percent->setText(QStringLiteral("Priprema…"));
        }
        // Once a cancel has been asked for, the button stays disabled so the request is not
        // repeated while the job winds down.
        if (m_cancel)
            m_cancel->setEnabled(m_progress->canCancel() && !m_progress->cancelRequested());
        if (m_end)
            m_end->setVisible(m_progress->canForceEnd());
    }

private:
    QPointer<ZuvDatabaseProgress> m_progress;
    QLabel* m_message = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    QPointer<QPushButton> m_cancel;
    QPointer<QPushButton> m_end;
};

} // namespace

// Lines are added by what the result contains, not by the kind of job. A table_count of 12 and
// rows of 3400 give "Tabela: 12" and "Redova: 3400".
QString zuvDatabaseResultText(const QJsonObject& result, const QString& archiveFile)
{
    // The key table_count goes before tables, which is read when the former is absent; if neither
    // is present the count reads 0.
    const QJsonValue tables = result.contains(QStringLiteral("table_count")) ? result.value(QStringLiteral("table_count"))
                                                                            : result.value(QStringLiteral("tables"));
    QString text = QStringLiteral("Tabela: ") + countText(tables) + QStringLiteral("\nRedova: ")
                   + countText(result.value(QStringLiteral("rows")));
    if (!archiveFile.isEmpty())
        text += QStringLiteral("\nFajl: ") + archiveFile;
    // The two backup entries are separate keys and may both appear. The conversion through
    // QVariant also shows a value that is not a JSON string, such as a number.
    if (result.contains(QStringLiteral("backup_schema")))
        text += QStringLiteral("\nRezervna baza: ") + result.value(QStringLiteral("backup_schema")).toVariant().toString();
    if (result.contains(QStringLiteral("backup")))
        text += QStringLiteral("\nRezervna kopija: ") + result.value(QStringLiteral("backup")).toVariant().toString();
    return text;
}

// An empty list makes showDatabaseSummary() use the plain message. A missing left_tables key reads
// as an empty array and so has the same effect. A table "kupci" with 3 rows becomes "kupci (3
// reda)".
QStringList zuvDatabaseLeftTables(const QJsonObject& result)
{
    // Working tables (a leading "_") are counted only, as their names say nothing to a user.
    QStringList named;
    int working = 0;
    for (const QJsonValue& v : result.value(QStringLiteral("left_tables")).toArray()) {
        const QString name = v.toObject().value(QStringLiteral("name")).toString();
        if (name.startsWith(u'_'))
            ++working;
        else
            named.append(name + QStringLiteral(" (") + rowsText(countText(v.toObject().value(QStringLiteral("rows")))) + u')');
    }
    // Sorted before the line of working tables is added, so that this line stays last whatever the
    // names are.
    named.sort();
    if (working > 0)
        named.append(QStringLiteral("radnih tabela servera: ") + QString::number(working));
    return named;
}

// Runs the job behind a window the user cannot close and passes on its result or its exception. On
// both paths the window is finished and the progress disposed of before the caller continues.
QCoro::Task<QJsonObject> zuvDatabaseProcess(QWidget* context, ZuvDatabaseJob job)
{
    // Owned by this coroutine's frame, so it outlasts the job; the window and the job get a plain
    // pointer to it.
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
            // The view is the connection's context, so the handler is dropped with it. Cancelling
            // is a request: the window stays until the job itself returns.
            QObject::connect(cancel, &QPushButton::clicked, view, [shown] { static_cast<void>(shown->cancel()); });
            QPushButton* end = dialog->addAction(QStringLiteral("Završi pomoćni program"));
            QObject::connect(end, &QPushButton::clicked, view, [shown] { shown->forceEnd(); });
            // The window is closed by its job alone.
            dialog->setOnEscape([] {});
            view->setButtons(cancel, end);
            // Refuses each attempt to close the window from outside; surface->finish() below is
            // what ends it.
            parent->setCloseGuard([]() -> QCoro::Task<bool> { co_return false; });
            return dialog;
        },
        false, true);
    // The job starts after the window's first frame.
    QCoro::Task<> frame = QCoro::sleepFor(std::chrono::milliseconds(0));
    // A zero delay still goes back to the event loop, which gives the window its chance to be
    // drawn before the job takes over.
    co_await frame;
    QJsonObject result;
    std::exception_ptr failure;
    try {
        // The job is a parameter held by value, so what it captured stays alive until the task has
        // finished.
        QCoro::Task<QJsonObject> running = job(shown);
        result = co_await running;
    } catch (...) {
        // Kept for later instead of leaving at once, because the window would otherwise stay open
        // with no way for the user to close it. Catching everything covers exceptions not derived
        // from std::exception too.
        failure = std::current_exception();
    }
    if (surface)
        surface->finish();
    // Comes after the window is finished and before the exception is passed on, so both outcomes
    // leave the progress in the same state.
    progress->dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

// The restore flag chooses which radio button is set at first; the user can still change the
// direction before starting.
QCoro::Task<void> showZuvDatabaseArchive(QWidget* context, QString firmId, bool restore, QString serverUrl, QString token,
                                         QString year)
{
    QCoro::Task<void> showing = showDatabaseDialog(context, true, firmId, restore, serverUrl, token, year);
    co_await showing;
}

QCoro::Task<void> showZuvDatabaseTransfer(QWidget* context, QString firmId, QString legacyNumber, QString serverUrl, QString token,
                                          QString year)
{
    // The legacy number is the caller's; the transfer does not need it.
    static_cast<void>(legacyNumber);
    // The restore argument is false as the transfer form has no such choice and run() reads it for
    // archives alone.
    QCoro::Task<void> showing = showDatabaseDialog(context, false, firmId, false, serverUrl, token, year);
    co_await showing;
}

} // namespace zuv::admin
