/*
 * Moves a firm's eRačuni and eOtpremnice for one business year from the ZUV source database to the
 * server, from a dialog with module checkboxes and XML folders. The free functions find the files
 * to send and work out folder names and relative paths. A run goes in a fixed order: the XML files
 * one by one, the server's table job polled until it is done, the clearing of the local copies,
 * then a summary that closes the dialog. Each step reports through setStatus(), and refresh()
 * derives the widgets' state from the shared fields. A local clearing that fails is remembered in
 * m_pendingClear, and the start button then repeats just that step.
 */
#include "admin/company/zuv_import_dialog.h"

#include "admin/company/company_settings_data.h"
#include "app/local_db/local_db.h"
#include "app/session/login_http.h"
#include "platform/zuv_json_number.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv::admin {

namespace {

// Asks for a folder through a ZuvImportFolderChooser if the services reachable from `parent` hold
// one with a `choose` function, otherwise through Qt's own dialog. An empty result means nothing
// was chosen.
QString chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    if (const auto* chooser = ZuvServices::find<ZuvImportFolderChooser>(parent); chooser && chooser->choose)
        return chooser->choose(parent, title, start);
    return QFileDialog::getExistingDirectory(parent, title, start);
}

// Blank text is ruled out before the disk is asked; the path is trimmed here, so callers may pass
// a field's text as it stands.
bool existingFolder(const QString& text) { return !text.trimmed().isEmpty() && QFileInfo(text.trimmed()).isDir(); }

// A missing or non-numeric member prints as "0", so a count the server leaves out still gives a
// complete sentence.
QString number(const QJsonValue& v) { return v.isDouble() ? zuvJsonNumberText(v.toDouble()) : QStringLiteral("0"); }

// Whole percents lose the decimal, others keep one: 40.0 gives "40", 37.46 gives "37.5".
QString percentText(double percent)
{
    return percent == std::floor(percent) ? QString::number(qint64(percent)) : QString::number(percent, 'f', 1);
}

} // namespace

// Goes three folders up from the eRačuni folder and appends "eOtprem": "C:\A\B\C\D" becomes
// "C:\A\eOtprem". Gives an empty string when the path is blank or too short for three steps. The
// disk is not consulted, so the caller checks whether the folder exists.
QString zuvImportSuggestedZevaFolder(const QString& eracFolder)
{
    const QString t = eracFolder.trimmed();
    if (t.isEmpty())
        return {};
    // One backslash anywhere makes the backslash the separator of the whole result, even if the
    // input mixes both kinds.
    const QChar sep = t.contains(u'\\') ? u'\\' : u'/';
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QStringList parts = t.split(separators, Qt::SkipEmptyParts);
    const bool drive = !parts.isEmpty() && parts.first().endsWith(u':');
    const bool absolute = t.startsWith(u'/') || t.startsWith(u'\\');
    // A drive such as "C:" is the first part and must survive the climb. "C:\A\B" has three parts:
    // two steps leave "C:", and the third finds nothing above it and gives up.
    const qsizetype root = drive ? 1 : 0;
    for (int up = 0; up < 3; ++up) {
        // A root is its own parent: there is nothing above it.
        if (parts.size() <= root)
            return {};
        parts.removeLast();
    }
    // A relative path of exactly three parts has nothing left to hang the new folder on, while
    // "/a/b/c" still has its root and gives "/eOtprem".
    if (parts.isEmpty() && !absolute)
        return {};
    return (absolute && !drive ? QString(sep) : QString()) + parts.join(sep) + (parts.isEmpty() ? QString() : QString(sep))
           + QStringLiteral("eOtprem");
}

// Lists the eRačuni files directly in `folder`, without its subfolders, as sorted paths.
QStringList zuvImportEracFiles(const QString& folder)
{
    // The whole name must match, in any letter case: "ID_In_12-a.xml2" and "Day_Out_20260305.xml"
    // pass, "Day_Out_2026.xml" does not, because the day form needs eight digits.
    static const QRegularExpression pattern(QStringLiteral("^(ID_(In|Out)_[A-Za-z0-9_.-]+\\.xml2|Day_(In|Out)_\\d{8}\\.xml)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QDirIterator it(folder.trimmed(), QDir::Files | QDir::NoSymLinks);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (pattern.match(f.fileName()).hasMatch())
            out.append(f.filePath());
    }
    // QDirIterator promises no order; sorting makes the upload order and the "n od m" numbering
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// Lists the eOtpremnice files at any depth under `folder`, keeping those with a SEF or SEFD folder
// somewhere between `folder` and the file. The result is sorted, as for eRačuni.
QStringList zuvImportZevaFiles(const QString& folder)
{
    const QString base = folder.trimmed();
    QStringList out;
    QDirIterator it(base, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            continue;
        // As the dialog says: only the files of the SEF and SEFD folders.
        const QStringList parts = zuvImportRelativePath(base, path).split(u'/');
        // The last part is the file's own name and is left out of the test. "03/SEF/a.xml" is
        // taken; "a.xml" directly in the base has no folder parts and is not. The base's own name
        // does not count either, since the path is relative to it.
        const bool inSef = std::any_of(parts.begin(), parts.end() - 1, [](const QString& p) {
            return p.compare(u"SEF", Qt::CaseInsensitive) == 0 || p.compare(u"SEFD", Qt::CaseInsensitive) == 0;
        });
        if (inSef)
            out.append(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The path of `file` below `base` with forward slashes, whatever separators came in: base
// "C:\x\eOtprem" and file "C:/x/eOtprem/SEF/a.xml" give "SEF/a.xml". A file outside the base gives
// its bare name.
QString zuvImportRelativePath(const QString& base, const QString& file)
{
    // A path with a colon is taken as written even where QDir does not call it absolute; otherwise
    // a drive path would be glued to the current directory on a system without drives.
    QString b = QString(QDir::isAbsolutePath(base) || base.contains(u':') ? base : QDir(base).absolutePath()).replace(u'\\', u'/');
    const QString f = QString(QDir::isAbsolutePath(file) || file.contains(u':') ? file : QDir(file).absolutePath()).replace(u'\\', u'/');
    while (b.endsWith(u'/'))
        b.chop(1);
    // The slash added to the base keeps "/a/b" from matching "/a/bc/f.xml". Letter case is ignored
    // in the comparison, but the returned part keeps the file's own case.
    if (f.toLower().startsWith(b.toLower() + u'/')) {
        QString rest = f.mid(b.size());
        while (rest.startsWith(u'/'))
            rest.remove(0, 1);
        return rest;
    }
    return f.mid(f.lastIndexOf(u'/') + 1);
}

// Builds the widgets from the server's status reply and the suggested folder, then connects them
// and calls refresh() once. The API client is created from m_session, not from the moved-from
// parameter, so m_session has to be declared before m_api.
ZuvImportDialog::ZuvImportDialog(AppSession session, QJsonObject status, QString suggestedEracFolder, ZuvDialogSurface* surface,
                                 QWidget* parent)
    : QFrame(parent)
    , m_session(std::move(session))
    , m_api(m_session.masterServerUrl)
    , m_statusReply(std::move(status))
    , m_surface(surface)
{
    setObjectName(QStringLiteral("zuvImportDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    // The card hides what stands behind it; its margins would show the dimmed window through.
    setAutoFillBackground(true);
    const QJsonObject erac = m_statusReply.value(QStringLiteral("erac")).toObject();
    const QJsonObject zeva = m_statusReply.value(QStringLiteral("zeva")).toObject();
    // Only a JSON `true` counts as available; a missing member, a 1 or a text leaves the module
    // switched off.
    const bool eracAvailable = erac.value(QStringLiteral("available")) == QJsonValue(true);
    const bool zevaAvailable = zeva.value(QStringLiteral("available")) == QJsonValue(true);
    m_erac = eracAvailable;
    m_zeva = zevaAvailable;

    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Prenos podataka iz ZUV-a na WEB"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    zuvSetDesignFont(title, 15);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Izvorna baza: ") + firmRawText(m_statusReply.value(QStringLiteral("source_db"))), this));
    column->addWidget(new QLabel(QStringLiteral("Firma: ") + m_session.shownFirmId() + QStringLiteral("   Poslovna godina: ")
                                     + m_session.displayPosGod(),
                                 this));
    // Adds a module's checkbox with its source row count and an indented note below it. Whether
    // the box can be used is settled later, in refresh().
    const auto moduleBox = [&](const QString& name, const QString& label, const QJsonObject& info, bool available) {
        auto* check = new QCheckBox(label + QStringLiteral(" (") + number(info.value(QStringLiteral("source_count"))) + QStringLiteral(" slogova)"),
                                    this);
        check->setObjectName(name);
        column->addWidget(check);
        auto* note = new QLabel(available ? QStringLiteral("Centralna tabela za ovu firmu i godinu je prazna.") : QStringLiteral("Prenos nije dostupan."),
                                this);
        note->setContentsMargins(24, 0, 0, 0);
        column->addWidget(note);
        return check;
    };
    m_eracCheck = moduleBox(QStringLiteral("importErac"), QStringLiteral("eRačuni"), erac, eracAvailable);
    m_zevaCheck = moduleBox(QStringLiteral("importZeva"), QStringLiteral("eOtpremnice"), zeva, zevaAvailable);

    // Adds a label, a path field and a pick button, and hands the two widgets back through the
    // pointers. The field is read-only, so its text comes from the suggestion or from
    // pickFolder(), not from typing.
    const auto folderRow = [&](const QString& label, const QString& name, const QString& hint, QLineEdit** field, QPushButton** pick) {
        column->addWidget(new QLabel(label, this));
        auto* row = new QHBoxLayout;
        *field = new QLineEdit(this);
        (*field)->setObjectName(name);
        (*field)->setReadOnly(true);
        (*field)->setPlaceholderText(hint);
        *pick = new QPushButton(this);
        (*pick)->setObjectName(name + QStringLiteral("Pick"));
        zuvSetIconOnly(*pick, ZuvIcon::FolderOpen, QStringLiteral("Izaberi folder"));
        row->addWidget(*field, 1);
        row->addWidget(*pick);
        column->addLayout(row);
    };
    m_eracXml = new QCheckBox(QStringLiteral("Prenesi XML2 i Day XML fajlove eRačuna"), this);
    m_eracXml->setObjectName(QStringLiteral("importEracXml"));
    column->addWidget(m_eracXml);
    folderRow(QStringLiteral("Folder eRačuna"), QStringLiteral("importEracFolder"), QString(), &m_eracFolder, &m_eracPick);
    m_zevaXml = new QCheckBox(QStringLiteral("Prenesi XML fajlove eOtpremnica"), this);
    m_zevaXml->setObjectName(QStringLiteral("importZevaXml"));
    column->addWidget(m_zevaXml);
    auto* zevaNote = new QLabel(QStringLiteral("Prenose se samo .XML fajlovi iz SEF/SEFD podfoldera."), this);
    zevaNote->setContentsMargins(24, 0, 0, 0);
    column->addWidget(zevaNote);
    folderRow(QStringLiteral("Folder eOtpremnica"), QStringLiteral("importZevaFolder"), QStringLiteral("...\\eRačuni\\F_003\\2026\\eOtprem"),
              &m_zevaFolder, &m_zevaPick);
    m_eracFolder->setText(suggestedEracFolder);
    const QString zevaSuggestion = zuvImportSuggestedZevaFolder(suggestedEracFolder);
    m_zevaFolder->setText(zevaSuggestion);
    // Ticked beforehand only if the module is available and its folder exists. This stands before
    // the toggled signals are connected, because refresh() touches the status label, the bar and
    // the buttons, which do not exist yet at this point.
    m_eracXml->setChecked(m_erac && existingFolder(suggestedEracFolder));
    m_zevaXml->setChecked(m_zeva && existingFolder(zevaSuggestion));

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("importStatus"));
    m_statusLabel->setWordWrap(true);
    column->addWidget(m_statusLabel);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("importProgress"));
    column->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    m_start = new QPushButton(zuvIcon(ZuvIcon::Play), QStringLiteral("Pokreni prenos"), this);
    m_start->setObjectName(QStringLiteral("importStart"));
    m_stopButton = new QPushButton(zuvIcon(ZuvIcon::Stop), QStringLiteral("Zaustavi"), this);
    m_stopButton->setObjectName(QStringLiteral("importStop"));
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setObjectName(QStringLiteral("importClose"));
    buttons->addWidget(m_start);
    buttons->addWidget(m_stopButton);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    // As wide as the window less a margin, at most 720; its rows are few and stand in any window's height.
    setFixedWidth(int(zuvDialogSize(surface, ZuvDialogSizeRule{.widthMargin = 80, .maxWidth = 720}, QSizeF(responsiveDialogWidth(surface, 720), 0)).width()));

    // m_erac and m_zeva mirror the two module boxes; run() and refresh() read these fields, not
    // the boxes.
    connect(m_eracCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_erac = on;
        refresh();
    });
    connect(m_zevaCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_zeva = on;
        refresh();
    });
    connect(m_eracXml, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(m_zevaXml, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(m_eracPick, &QPushButton::clicked, this, [this] { pickFolder(true); });
    connect(m_zevaPick, &QPushButton::clicked, this, [this] { pickFolder(false); });
    connect(m_start, &QPushButton::clicked, this, [this] {
        // A QCoro task starts at once and runs on after its Task object is gone, so the handler
        // need not wait for it. Failures of the transfer are shown by run() itself.
        QCoro::Task<> running = run();
        Q_UNUSED(running);
    });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { stop(); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_running && m_surface)
            m_surface->finish();
    });
    {
        // The fields already hold these values, so the toggled handlers are muted and the single
        // refresh() below brings the widgets into line.
        const QSignalBlocker a(m_eracCheck), b(m_zevaCheck);
        m_eracCheck->setChecked(m_erac);
        m_zevaCheck->setChecked(m_zeva);
    }
    refresh();
}

// Sets what is enabled, shown and written from m_running, m_pendingClear, the module choices,
// m_status and m_progress. It changes none of these fields, so it may be called after any change
// to them.
void ZuvImportDialog::refresh()
{
    const QJsonObject erac = m_statusReply.value(QStringLiteral("erac")).toObject();
    const QJsonObject zeva = m_statusReply.value(QStringLiteral("zeva")).toObject();
    const bool idle = !m_running;
    // The module choice is locked during a run, which reads m_erac and m_zeva again after its
    // waits, and also while a local clearing is pending, since that belongs to a transfer already
    // made.
    m_eracCheck->setEnabled(idle && erac.value(QStringLiteral("available")) == QJsonValue(true) && !m_pendingClear);
    m_zevaCheck->setEnabled(idle && zeva.value(QStringLiteral("available")) == QJsonValue(true) && !m_pendingClear);
    m_eracXml->setEnabled(idle && m_erac);
    // A folder can be changed only when its module and its XML box are both on; the pick button
    // follows the field.
    m_eracFolder->setEnabled(idle && m_erac && m_eracXml->isChecked());
    m_eracPick->setEnabled(m_eracFolder->isEnabled());
    m_zevaXml->setEnabled(idle && m_zeva);
    m_zevaFolder->setEnabled(idle && m_zeva && m_zevaXml->isChecked());
    m_zevaPick->setEnabled(m_zevaFolder->isEnabled());
    m_statusLabel->setText(m_status);
    m_statusLabel->setVisible(!m_status.isEmpty());
    m_bar->setVisible(m_running);
    // Progress runs from 0 to 1 and is shown in thousandths: 0.375 sets 375. Without a value the
    // range 0 to 0 turns the bar into Qt's busy indicator.
    if (m_progress) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(*m_progress * 1000));
    } else {
        m_bar->setRange(0, 0);
    }
    // While running only "Zaustavi": the dialog cannot be closed meanwhile.
    m_start->setVisible(!m_running);
    m_close->setVisible(!m_running);
    m_stopButton->setVisible(m_running);
    m_start->setText(m_pendingClear ? QStringLiteral("Ponovi brisanje lokalnih kopija") : QStringLiteral("Pokreni prenos"));
    // A pending clearing keeps the button usable even with both modules off, as the retry does not
    // depend on them.
    m_start->setEnabled(m_erac || m_zeva || m_pendingClear);
    // Measured after the text is set, because the retry caption is longer than the usual one.
    m_start->setMinimumWidth(m_start->sizeHint().width());
}

// Stores the text and the progress, then refreshes. A caller that also changes m_running must do
// so first, or the buttons would still show the former state; std::nullopt means progress of
// unknown length.
void ZuvImportDialog::setStatus(const QString& text, std::optional<double> progress)
{
    m_status = text;
    m_progress = progress;
    refresh();
}

// Lets the user pick one of the two folders, starting at the one the field shows. A new eRačuni
// folder may also bring a new suggestion for eOtpremnice.
void ZuvImportDialog::pickFolder(bool erac)
{
    // The folder dialog runs its own event loop, in which this dialog can be destroyed; the
    // pointer is tested before any member is touched again.
    QPointer<ZuvImportDialog> self(this);
    const QString title = erac ? QStringLiteral("Izaberi folder eRačuna") : QStringLiteral("Izaberi folder eOtpremnica");
    const QString start = (erac ? m_eracFolder : m_zevaFolder)->text();
    const QString chosen = chooseFolder(this, title, start);
    if (!self || chosen.isEmpty())
        return;
    if (!erac) {
        m_zevaFolder->setText(chosen);
    } else {
        m_eracFolder->setText(chosen);
        // An eOtpremnice folder that exists is left alone. Otherwise the suggestion is written
        // even if it is not on the disk, and the XML box is ticked only if it is.
        if (!existingFolder(m_zevaFolder->text())) {
            const QString suggestion = zuvImportSuggestedZevaFolder(chosen);
            m_zevaFolder->setText(suggestion);
            m_zevaXml->setChecked(m_zeva && existingFolder(suggestion));
        }
    }
    refresh();
}

void ZuvImportDialog::stop()
{
    if (!m_running)
        return;
    // Only a request: run() reads the flag before each file and once more before the tables are
    // started, so the upload under way is allowed to finish.
    m_stop = true;
    setStatus(QStringLiteral("Zaustavljanje posle tekućeg koraka..."), m_progress);
}

// Shows a notice and completes when it is closed. The texts are taken by value, because a
// coroutine's reference parameters could dangle once it is suspended.
QCoro::Task<> ZuvImportDialog::message(QString title, QString text)
{
    ZuvDialogSurface* shown = showZuvDialog(this, [title, text](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("importMessage"));
        dialog->setTitle(title);
        dialog->setText(text);
        return dialog;
    });
    QCoro::Task<QVariant> closed = zuvDialogResult(shown);
    co_await closed;
}

// Clears the local copies named by m_pendingClear, which must hold a value, and adds the row
// counts to m_summary. On true, m_running is still set and the caller resets it. On false, either
// the dialog is gone or the error is already shown, so the caller just returns.
QCoro::Task<bool> ZuvImportDialog::clearReplicas()
{
    QPointer<ZuvImportDialog> self(this);
    // A copy in the order zeva, erac, the same order in which run() fills the pair; swapping one
    // side would clear the wrong module.
    const auto [zeva, erac] = *m_pendingClear;
    try {
        QFuture<QMap<QString, int>> clearing =
            LocalDb::instance().clearModuleCaches(zeva, erac, m_session.firmId(), m_session.displayPosGod());
        const QMap<QString, int> cleared = co_await clearing;
        if (!self)
            co_return false;
        if (cleared.contains(QStringLiteral("erac")))
            m_summary.append(QStringLiteral("lokalni eRačuni obrisani: %1 slogova").arg(cleared.value(QStringLiteral("erac"))));
        if (cleared.contains(QStringLiteral("zeva_cache")))
            m_summary.append(QStringLiteral("lokalne eOtpremnice obrisane: %1 slogova").arg(cleared.value(QStringLiteral("zeva_cache"))));
        // Reset only after success. A failure skips this line, so the pending pair stays and
        // refresh() offers the retry caption.
        m_pendingClear.reset();
        co_return true;
    } catch (...) {
        // The error can arrive after the dialog was destroyed, so this test comes before any
        // member is used.
        if (!self)
            co_return false;
        m_running = false;
        setStatus(firmCleanError(cleanErrorMessage(std::current_exception())), std::nullopt);
        co_return false;
    }
}

// Runs the whole transfer, or only the local clearing if one is pending; both ways end in the same
// summary. After each wait `self` is tested first, since the dialog may have been destroyed
// meanwhile, and only then are members used.
QCoro::Task<> ZuvImportDialog::run()
{
    if (m_running)
        co_return;
    QPointer<ZuvImportDialog> self(this);
    if (m_pendingClear) {
        // The job is done on the server: only the local clearing is tried again.
        m_running = true;
        // m_summary is not emptied on this path: the lines of the finished transfer stay, and the
        // clearing adds its own to them.
        setStatus(QStringLiteral("Brisanje lokalnih kopija..."), std::nullopt);
        QCoro::Task<bool> clearing = clearReplicas();
        const bool cleared = co_await clearing;
        if (!self || !cleared)
            co_return;
        m_running = false;
        refresh();
    } else {
        if (!m_erac && !m_zeva)
            co_return;
        // Read once here, so the upload lists and the summary lines further down go by the same
        // choice.
        const bool eracXml = m_eracXml->isChecked();
        const bool zevaXml = m_zevaXml->isChecked();
        // The folders are checked before m_running is set, so returning after the notice leaves
        // the dialog idle and ready for another try.
        if (eracXml && !(m_erac && existingFolder(m_eracFolder->text()))) {
            QCoro::Task<> telling = message(QStringLiteral("Folder eRačuna nije pronađen"),
                                            QStringLiteral("Isključite prenos XML fajlova eRačuna ili izaberite postojeći folder."));
            co_await telling;
            co_return;
        }
        if (zevaXml && !(m_zeva && existingFolder(m_zevaFolder->text()))) {
            QCoro::Task<> telling = message(QStringLiteral("Folder eOtpremnica nije pronađen"),
                                            QStringLiteral("Isključite prenos XML fajlova eOtpremnica ili izaberite postojeći folder."));
            co_await telling;
            co_return;
        }
        const QStringList eracFiles = m_erac && eracXml ? zuvImportEracFiles(m_eracFolder->text()) : QStringList();
        const QString zevaBase = m_zevaFolder->text().trimmed();
        const QStringList zevaFiles = m_zeva && zevaXml ? zuvImportZevaFiles(zevaBase) : QStringList();
        // One total for both kinds, so the numbering continues across them: with 2 eRačuni and 3
        // eOtpremnice files, the first eOtpremnica is 3 of 5 and sets the bar to 600. With a total
        // of 0 neither loop runs, so the division by it is not reached.
        const qsizetype total = eracFiles.size() + zevaFiles.size();
        m_running = true;
        // A stop request left from an earlier run would otherwise end this one before its first
        // file.
        m_stop = false;
        m_summary.clear();
        setStatus(total == 0 ? QStringLiteral("Prenos tabela u ZUVWEB...") : QStringLiteral("Najpre se prenose izabrani XML fajlovi..."), std::nullopt);
        const QString firm = m_session.firmId();
        const QString year = m_session.displayPosGod();
        const QString token = m_session.bearerToken();
        int started = 0, eracUp = 0, eracThere = 0, eracNoRow = 0, zevaUp = 0, zevaThere = 0;
        try {
            for (const QString& path : eracFiles) {
                if (m_stop)
                    break;
                ++started;
                setStatus(QStringLiteral("eRačuni XML %1 od %2: ").arg(started).arg(total) + QFileInfo(path).fileName(), double(started) / total);
                QFuture<QJsonObject> sending = m_api.zuvImportFile(path, firm, QStringLiteral("ERAC"), year, token);
                const QJsonObject reply = co_await sending;
                if (!self)
                    co_return;
                // The missing row is tested first, so a reply with both flags counts once, as a
                // file without its row. A reply with neither flag set to true counts as uploaded.
                if (reply.value(QStringLiteral("not_in_erac")) == QJsonValue(true))
                    ++eracNoRow;
                else if (reply.value(QStringLiteral("skipped")) == QJsonValue(true))
                    ++eracThere;
                else
                    ++eracUp;
            }
            for (const QString& path : zevaFiles) {
                if (m_stop)
                    break;
                ++started;
                setStatus(QStringLiteral("eOtpremnice XML %1 od %2: ").arg(started).arg(total) + QFileInfo(path).fileName(), double(started) / total);
                // The path below the chosen folder goes along, for example "03/SEF/a.xml", so
                // files with the same name in different subfolders remain distinguishable.
                QFuture<QJsonObject> sending =
                    m_api.zuvImportFile(path, firm, QStringLiteral("ZEVA"), year, token, zuvImportRelativePath(zevaBase, path));
                const QJsonObject reply = co_await sending;
                if (!self)
                    co_return;
                if (reply.value(QStringLiteral("skipped")) == QJsonValue(true))
                    ++zevaThere;
                else
                    ++zevaUp;
            }
            // Also catches a stop pressed during the last upload, when no further pass of a loop
            // would see it. The tables have not been started yet, and files already sent are not
            // taken back here.
            if (m_stop) {
                m_running = false;
                setStatus(QStringLiteral("Prenos je zaustavljen pre prenosa tabela."), std::nullopt);
                co_return;
            }
            setStatus(QStringLiteral("Prenos tabela i usaglašavanje slogova sa postojećim XML fajlovima..."), std::nullopt);
            // Comes after the uploads because this step reconciles the rows with the XML files
            // already there, as the status line says.
            QFuture<QJsonObject> starting = m_api.zuvImportStart(m_zeva, m_erac, firm, year, token);
            const QJsonObject startReply = co_await starting;
            if (!self)
                co_return;
            const QString jobId = firmRawText(startReply.value(QStringLiteral("job_id"))).trimmed();
            // Without an id there is nothing to poll; the exception goes to the handler below,
            // which frees the dialog and shows the text.
            if (jobId.isEmpty())
                throw std::runtime_error("Server nije vratio identifikator procesa prenosa.");
            QJsonObject progress;
            // Begins with an empty object, so at least one reply is fetched, with half a second
            // before each request. The loop ends when `done` is a JSON true or when a request
            // throws.
            while (progress.value(QStringLiteral("done")) != QJsonValue(true)) {
                QCoro::Task<> pausing = QCoro::sleepFor(std::chrono::milliseconds(500));
                co_await pausing;
                if (!self)
                    co_return;
                QFuture<QJsonObject> asking = m_api.zuvImportProgress(jobId, token);
                progress = co_await asking;
                if (!self)
                    co_return;
                // A missing or non-numeric percent counts as 0 and the rest is held to 0..100, so
                // the bar's fraction stays between 0 and 1.
                const double percent = std::clamp(progress.value(QStringLiteral("percent")).isDouble() ? progress.value(QStringLiteral("percent")).toDouble() : 0.0,
                                                  0.0, 100.0);
                const QJsonValue phase = progress.value(QStringLiteral("phase_text"));
                QString line = (phase.isString() ? phase.toString() : QStringLiteral("Prenos podataka...")) + QStringLiteral("  ") + percentText(percent) + u'%';
                if (progress.contains(QStringLiteral("xml2_checked")))
                    line += QStringLiteral("  Provereno: ") + number(progress.value(QStringLiteral("xml2_checked"))) + QStringLiteral(", ažurirano: ")
                            + number(progress.value(QStringLiteral("xml2_updated"))) + QStringLiteral(", bez XML2: ")
                            + number(progress.value(QStringLiteral("xml2_missing")));
                setStatus(line, percent / 100);
            }
            // `done` says only that the job has ended. The error text is looked at first, so the
            // server's own reason is shown rather than the general message about a missing result.
            const QString error = firmRawText(progress.value(QStringLiteral("error"))).trimmed();
            if (!error.isEmpty())
                throw std::runtime_error(error.toStdString());
            if (!progress.value(QStringLiteral("result")).isObject())
                throw std::runtime_error("Server nije vratio rezultat završenog prenosa.");
            const QJsonObject result = progress.value(QStringLiteral("result")).toObject();
            // A part may be absent or null, meaning that module has no result; any other value
            // that is not an object is refused before the summary is written.
            for (const char* part : {"erac", "zeva"}) {
                const QJsonValue v = result.value(QLatin1StringView(part));
                if (!v.isUndefined() && !v.isNull() && !v.isObject())
                    throw std::runtime_error("Server nije vratio rezultat završenog prenosa.");
            }
            const bool eracDone = result.value(QStringLiteral("erac")).isObject();
            const bool zevaDone = result.value(QStringLiteral("zeva")).isObject();
            if (eracDone) {
                const QJsonObject e = result.value(QStringLiteral("erac")).toObject();
                m_summary.append(QStringLiteral("eRačuni: ") + number(e.value(QStringLiteral("read_rows"))) + QStringLiteral(" slogova"));
                m_summary.append(QStringLiteral("XML2 provereno: ") + number(e.value(QStringLiteral("xml2_checked"))) + QStringLiteral(", ažurirano: ")
                                 + number(e.value(QStringLiteral("xml2_updated"))) + QStringLiteral(", bez XML2: ")
                                 + number(e.value(QStringLiteral("xml2_missing"))));
            }
            if (zevaDone)
                m_summary.append(QStringLiteral("eOtpremnice: ") + number(result.value(QStringLiteral("zeva")).toObject().value(QStringLiteral("read_rows")))
                                 + QStringLiteral(" slogova"));
            if (eracXml)
                m_summary.append(QStringLiteral("eRačuni fajlovi: preneti %1, već postoje %2, bez ERAC sloga %3").arg(eracUp).arg(eracThere).arg(eracNoRow));
            else if (m_erac)
                m_summary.append(QStringLiteral("eRačuni XML fajlovi nisu prenošeni."));
            if (zevaXml)
                m_summary.append(QStringLiteral("eOtpremnice XML fajlovi: preneti %1, već postoje %2").arg(zevaUp).arg(zevaThere));
            else if (m_zeva)
                m_summary.append(QStringLiteral("eOtpremnice XML fajlovi nisu prenošeni."));
            // Only a module that was asked for and came back with a result has its local copy
            // cleared: both asked but only `erac` returned gives {false, true}. As this is set
            // last, an earlier failure leaves nothing pending and the next start repeats the full
            // transfer.
            m_pendingClear = std::pair<bool, bool>{m_zeva && zevaDone, m_erac && eracDone};
        } catch (...) {
            if (!self)
                co_return;
            // Reset before setStatus(), whose refresh then brings back the start and close buttons
            // beside the error text.
            m_running = false;
            setStatus(firmCleanError(cleanErrorMessage(std::current_exception())), std::nullopt);
            co_return;
        }
        // From here the server's part is done, so a failure leads to the retry of the clearing and
        // not to a second transfer.
        QCoro::Task<bool> clearing = clearReplicas();
        const bool cleared = co_await clearing;
        if (!self || !cleared)
            co_return;
        m_running = false;
        refresh();
    }
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // The text is joined into a local that the builder copies, so the summary does not depend on
    // this dialog's fields.
    const QString lines = m_summary.join(u'\n');
    ZuvDialogSurface* summary = showZuvDialog(
        this,
        [lines](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("importSummary"));
            dialog->setTitle(QStringLiteral("Prenos je završen"));
            dialog->setText(lines);
            dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->setKeyboardActions(true);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> closed = zuvDialogResult(summary);
    co_await closed;
    // Once the summary is closed the import dialog closes too, unless it has already been
    // destroyed.
    if (self && m_surface)
        m_surface->finish();
}

// Escape closes the dialog only when no transfer runs, just like the close button. Escape and
// Enter both return without the base handler, so the accepted event does not travel on to the
// parent widget.
void ZuvImportDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_running && m_surface)
            m_surface->finish();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the focused button; with the focus elsewhere it does nothing, so it cannot
        // start a transfer by accident.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Shows the dialog and completes when its surface is finished. A click on the barrier does not
// close it, which leaves closing to the dialog's own checks on m_running.
QCoro::Task<> showZuvImportDialog(QWidget* context, AppSession session, QJsonObject status, QString suggestedEracFolder)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvDialogSurface* surface = showZuvDialog(
        context, [=](ZuvDialogSurface* s) { return new ZuvImportDialog(session, status, suggestedEracFolder, s, s); }, options);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
}

} // namespace zuv::admin
