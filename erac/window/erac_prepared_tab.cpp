#include "erac/window/erac_home_page.h"

#include <algorithm>
#include <array>

#include "reports/screens/zuv_report_question_dialogs.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/session/app_session_lifecycle.h"
#include "app/desktop/zuv_module_registry.h"
#include "erac/register/erac_background_sync.h"
#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_document_posting.h"
#include "erac/window/service_key_status_banner.h"
#include "app/login/login_screen.h"
#include "app/server/api_client.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"

#include <QScreen>
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_config.h"

#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroSignal>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include "erac/window/erac_window_support.h"

namespace zuv {

using namespace erac_window;

// ---- the prepared list ----

QCoro::Task<void> EracHomePage::loadPrepared()
{
    // A CRF menu that is open keeps its row; a load already running is enough.
    if (m_crfMenuOpen || m_loadingPrepared)
        co_return;
    QPointer<EracHomePage> self(this);
    m_loadingPrepared = true;
    m_preparedFailure.clear();
    m_busy = true;
    m_status.clear();
    redraw();
    try {
        QList<EracPreparedRow> rows = co_await m_repository.preparedRows();
        if (!self)
            co_return;
        m_prepared = std::move(rows);
        QSet<QString> still;
        for (const EracPreparedRow& r : m_prepared)
            if (m_checkedPrepared.contains(r.fileName))
                still.insert(r.fileName);
        m_checkedPrepared = still;
        m_currentPrepared = std::clamp(m_currentPrepared, 0, std::max(0, int(m_prepared.size()) - 1));
        // The draft a legacy prompt named is looked for until it is listed, then never again.
        if (!m_focusPreparedXml.isEmpty() && tab() == Prepared)
            for (int i = 0; i < m_prepared.size(); ++i)
                if (m_prepared[i].fileName.compare(m_focusPreparedXml, Qt::CaseInsensitive) == 0) {
                    m_currentPrepared = i;
                    m_focusPreparedXml.clear();
                    break;
                }
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_preparedFailure = e.message();
        m_status = QStringLiteral("Greška pri učitavanju pripremljenih dokumenata: ") + e.message();
    }
    try {
        const bool enabled = co_await m_repository.preparedSendingEnabled();
        if (!self)
            co_return;
        m_preparedSendingEnabled = enabled;
        if (!enabled && m_status.isEmpty())
            m_status = QStringLiteral("Pregled je dostupan; API nije potvrdio mogućnost slanja.");
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_status = QStringLiteral("Provera slanja nije uspela: ") + e.message();
    }
    m_loadingPrepared = false;
    m_busy = false;
    redraw();
}

void EracHomePage::setPreparedChecked(const QString& fileName, bool checked)
{
    if (checked)
        m_checkedPrepared.insert(fileName);
    else
        m_checkedPrepared.remove(fileName);
    redraw();
}

void EracHomePage::toggleAllPrepared()
{
    if (m_busy)
        return;
    const bool all = allPreparedChecked();
    m_checkedPrepared.clear();
    // A draft that cannot be read is never sent or deleted, so it is never checked either.
    if (!all)
        for (const EracPreparedRow& r : std::as_const(m_prepared))
            if (r.readable)
                m_checkedPrepared.insert(r.fileName);
    redraw();
}

void EracHomePage::setCurrentPrepared(int index)
{
    if (index < 0 || index >= m_prepared.size())
        return;
    m_currentPrepared = index;
    redraw();
}

bool EracHomePage::allPreparedChecked() const
{
    qsizetype readable = 0;
    for (const EracPreparedRow& r : m_prepared)
        readable += r.readable ? 1 : 0;
    return readable > 0 && checkedPrepared().size() == readable;
}

QList<EracPreparedRow> EracHomePage::checkedPrepared() const
{
    QList<EracPreparedRow> checked;
    for (const EracPreparedRow& r : m_prepared)
        if (m_checkedPrepared.contains(r.fileName))
            checked.append(r);
    return checked;
}

QList<EracPreparedRow> EracHomePage::startPreparedRun()
{
    const QList<EracPreparedRow> checked = checkedPrepared();
    if (!checked.isEmpty()) {
        m_busy = true;
        redraw();
    }
    return checked;
}

void EracHomePage::dropPrepared(const QString& fileName)
{
    m_checkedPrepared.remove(fileName);
    m_prepared.removeIf([&](const EracPreparedRow& r) { return r.fileName == fileName; });
    redraw();
}

void EracHomePage::fillPreparedGrid()
{
    m_preparedTitle->setText(QStringLiteral("Slanje dokumenata: (br.stavki: %1)").arg(m_prepared.size()));
    m_checkAll->setChecked(allPreparedChecked());
    m_checkAll->setEnabled(!m_busy);
    ZuvTableConfig config;
    ZuvTableColumn check = gridColumn("izbor", QString(), 44);
    check.header = m_checkAll;
    ZuvTableColumn crf = gridColumn("crf", QStringLiteral("CRF"), 70);
    crf.align = Qt::AlignCenter;
    QPointer<EracHomePage> self(this);
    crf.tooltip = [self](const ZuvTableRow& row) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        const int index = row.value(QStringLiteral("index")).toInt();
        const bool available = !self->m_prepared.value(index).jbkjs.trimmed().isEmpty();
        return available ? QStringLiteral("Izaberite Da, Ne ili ? nedefinisano") : QStringLiteral("CRF nije dostupan za izmenu");
    };
    // A cell that cannot be changed now shows its value greyed.
    crf.richText = [self](const ZuvTableRow& row) -> std::optional<ZuvTextSpans> {
        if (!self)
            return std::nullopt;
        const EracPreparedRow r = self->m_prepared.value(row.value(QStringLiteral("index")).toInt());
        const bool enabled = !self->m_busy && !self->m_session.firmReadOnly && !r.jbkjs.trimmed().isEmpty();
        if (enabled || !r.readable)
            return std::nullopt;
        ZuvTextSpan span{row.value(QStringLiteral("crf")).toString(), {}};
        span.style.color = QColor(0x9e, 0x9e, 0x9e);
        return ZuvTextSpans{span};
    };
    crf.onTap = [self](const ZuvTableRow& row) {
        if (self)
            self->openCrfMenu(row.value(QStringLiteral("index")).toInt());
    };
    config.columns = {check, gridColumn("broj", QStringLiteral("Broj dokumenta"), 165), gridColumn("predmet", QStringLiteral("Predmet"), 155), crf,
        gridColumn("datum", QStringLiteral("Datum prometa"), 115), gridColumn("kupac", QStringLiteral("PIB, kupac"), 250),
        gridColumn("mesto", QStringLiteral("Mesto"), 125), gridColumn("iznos", QStringLiteral("Iznos"), 117, true)};
    config.rowActions = {};
    config.rowHeight = 34;
    config.headerHeight = 36;
    config.wholeRows = true;
    QList<ZuvTableRow> rows;
    for (int i = 0; i < m_prepared.size(); ++i) {
        const EracPreparedRow& r = m_prepared[i];
        if (!r.readable) {
            rows.append(ZuvTableRow{{QStringLiteral("index"), i}, {QStringLiteral("izbor"), QString()},
                {QStringLiteral("broj"), r.fileName}, {QStringLiteral("kupac"), QStringLiteral("Neispravan XML")},
                {QStringLiteral("mesto"), r.error}});
            continue;
        }
        const bool available = !r.jbkjs.trimmed().isEmpty();
        rows.append(ZuvTableRow{{QStringLiteral("index"), i},
            {QStringLiteral("izbor"), m_checkedPrepared.contains(r.fileName) ? QStringLiteral("[x]") : QStringLiteral("[ ]")},
            {QStringLiteral("broj"), r.number}, {QStringLiteral("predmet"), r.subject()},
            {QStringLiteral("crf"), (available && !crfValue(r.crf).isEmpty() ? crfLabel(r.crf) : QStringLiteral("?")) + QStringLiteral(" ▾")},
            {QStringLiteral("datum"), r.supplyDate}, {QStringLiteral("kupac"), r.partnerDisplay()}, {QStringLiteral("mesto"), r.place},
            {QStringLiteral("iznos"), r.payableText.isEmpty() ? ubl::money(r.payableAmount, r.currency) : r.payableText}});
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = m_currentPrepared;
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_currentPrepared = index;
    };
    // Space checks or unchecks the current draft; Enter opens it; Ctrl+D and Ctrl+N choose its CRF.
    params.onMark = [self](int index) {
        if (!self || self->m_busy)
            return;
        self->m_currentPrepared = index;
        const EracPreparedRow row = self->m_prepared.value(index);
        if (row.readable)
            self->setPreparedChecked(row.fileName, !self->m_checkedPrepared.contains(row.fileName));
    };
    params.onActivate = [self](int index) {
        if (!self || self->m_busy)
            return;
        self->m_currentPrepared = index;
        self->openPrepared(index);
    };
    params.onKey = [self](QKeyEvent* event) -> std::optional<bool> {
        if (!self || self->m_busy || event->modifiers() != Qt::ControlModifier)
            return std::nullopt;
        if (event->key() == Qt::Key_D || event->key() == Qt::Key_N) {
            self->setPreparedCrf(event->key() == Qt::Key_D ? QStringLiteral("D") : QStringLiteral("N"));
            return true;
        }
        return std::nullopt;
    };
    m_preparedGrid->build(std::move(rows), config, std::move(params));
    m_preparedEmpty->setVisible(m_prepared.isEmpty() && !m_busy);
    if (m_preparedEmpty->isVisible())
        m_preparedEmpty->setGeometry(m_preparedGrid->rect().adjusted(0, 40, 0, 0));
}

QCoro::Task<void> EracHomePage::setPreparedCrf(QString crf)
{
    if (m_busy || m_currentPrepared >= m_prepared.size())
        co_return;
    QPointer<EracHomePage> self(this);
    const EracPreparedRow row = m_prepared.value(m_currentPrepared);
    try {
        const EracPreparedRow changed = co_await m_repository.updatePreparedCrf(row, crf);
        if (!self)
            co_return;
        for (EracPreparedRow& r : m_prepared)
            if (r.fileName == changed.fileName)
                r = changed;
    } catch (const AppError& e) {
        if (!self)
            co_return;
        showMessage(QStringLiteral("CRF nije izmenjen: ") + e.message());
    }
    redraw();
}

QCoro::Task<void> EracHomePage::openCrfMenu(int index)
{
    const EracPreparedRow row = m_prepared.value(index);
    if (m_busy || m_crfMenuOpen || m_session.firmReadOnly || !row.readable || row.jbkjs.trimmed().isEmpty())
        co_return;
    QPointer<EracHomePage> self(this);
    m_currentPrepared = index;
    m_crfMenuOpen = true;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("eracCrfMenu"));
    const QString current = crfValue(row.crf);
    for (const auto& [label, value] : {std::pair{QStringLiteral("Da"), QStringLiteral("D")}, std::pair{QStringLiteral("Ne"), QStringLiteral("N")},
             std::pair{QStringLiteral("? nedefinisano"), QString()}}) {
        QAction* action = menu->addAction(label);
        action->setData(value);
        action->setCheckable(true);
        action->setChecked(value == current);
    }
    // The menu opens beside the cursor's row without blocking: its answer comes as a signal.
    auto chosen = std::make_shared<std::optional<QString>>();
    connect(menu, &QMenu::triggered, menu, [chosen](QAction* a) { *chosen = a->data().toString(); });
    menu->popup(m_preparedGrid->mapToGlobal(QPoint(m_preparedGrid->width() / 3, 40 + 34 * index)));
    co_await qCoro(menu, &QMenu::aboutToHide);
    // The chosen entry is reported after the menu has hidden.
    co_await pause(0);
    if (!self)
        co_return;
    menu->deleteLater();
    if (*chosen) {
        QCoro::Task<void> changing = setPreparedCrf(**chosen);
        co_await changing;
    }
    if (!self)
        co_return;
    m_crfMenuOpen = false;
    redraw();
}

QCoro::Task<void> EracHomePage::openPrepared(int index)
{
    const EracPreparedRow row = m_prepared.value(index);
    if (!row.readable)
        co_return;
    QPointer<EracHomePage> self(this);
    const EracRepository repository = m_repository;
    QString failure;
    try {
        EracDetail detail = co_await repository.preparedDetail(row);
        if (!self)
            co_return;
        // The file the list was read from: the copy without the attached files, as the list's copy
        // of a sent invoice is.
        QFile listed(row.file);
        if (!listed.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Fajl %1 ne može da se pročita: %2").arg(row.file, listed.errorString()));
        EracPreparedView view;
        view.xml = listed.readAll();
        view.originalXml = [repository, row]() { return repository.preparedOriginalXmlBytes(row); };
        const EracRow shown = detail.row;
        view.detail = std::move(detail);
        co_await showEracDetailDialog(this, repository, shown, std::move(view));
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (self && !failure.isEmpty())
        showMessage(QStringLiteral("Ne mogu da otvorim pripremljeni XML: ") + failure);
}

namespace {

QString preparedLabel(const EracPreparedRow& row)
{
    return row.number.isEmpty() ? row.fileName : row.number;
}

} // namespace

QCoro::Task<void> EracHomePage::sendCheckedPrepared()
{
    if (!m_preparedSendingEnabled || m_session.firmReadOnly || m_busy || m_crfMenuOpen)
        co_return;
    const QList<EracPreparedRow> checked = startPreparedRun();
    if (checked.isEmpty())
        co_return;
    QPointer<EracHomePage> self(this);
    const int total = int(checked.size());
    QPointer<QLabel> progressText;
    QPointer<QProgressBar> progressBar;
    QPointer<QLabel> progressCounter;
    QPointer<ZuvDialogSurface> progress = zuvParentDialogRoute(this, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSendProgress"));
        dialog->setTitle(QStringLiteral("Slanje na SEF"));
        // On the desktop the dialog keeps its designed width of 410 logical pixels.
        auto* content = new QWidget();
        content->setMinimumWidth(410);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("Priprema slanja..."), content);
        label->setObjectName(QStringLiteral("eracSendProgressText"));
        auto* bar = new QProgressBar(content);
        bar->setObjectName(QStringLiteral("eracSendProgressBar"));
        bar->setRange(0, total);
        bar->setValue(0);
        bar->setTextVisible(false);
        auto* counter = new QLabel(QStringLiteral("0 / %1").arg(total), content);
        counter->setObjectName(QStringLiteral("eracSendProgressCounter"));
        column->addWidget(label);
        column->addWidget(bar);
        column->addWidget(counter, 0, Qt::AlignRight);
        dialog->setContent(content);
        progressText = label;
        progressBar = bar;
        progressCounter = counter;
        return dialog;
    }, false);
    const auto showDone = [&](int done) {
        if (progressCounter)
            progressCounter->setText(QStringLiteral("%1 / %2").arg(done).arg(total));
        if (progressBar)
            progressBar->setValue(done);
    };
    // The dialog is on screen before the first draft goes.
    co_await afterPainted(progressText.data());
    if (!self)
        co_return;
    QStringList results;
    QStringList warnings;
    int accepted = 0;
    int done = 0;
    for (const EracPreparedRow& row : checked) {
        const QString label = preparedLabel(row);
        if (progressText)
            progressText->setText(QStringLiteral("Slanje: ") + label);
        try {
            const QJsonObject reply = co_await m_repository.sendPrepared(row);
            ++accepted;
            results.append(label + QStringLiteral(" — prihvaćen na SEF-u, ID: ") + reply.value(QStringLiteral("invoice_id")).toString());
            for (const QJsonValue& w : reply.value(QStringLiteral("warnings")).toArray())
                warnings.append(label + QStringLiteral(": ") + w.toString());
            if (self)
                dropPrepared(row.fileName);
        } catch (const AppError& e) {
            results.append(label + QStringLiteral(" — slanje nije potvrđeno: ") + e.message());
        }
        ++done;
        if (!self)
            co_return;
        showDone(done);
    }
    m_busy = false;
    co_await loadPrepared();
    if (!self)
        co_return;
    m_busy = true;
    if (!m_preparedFailure.isEmpty())
        warnings.append(QStringLiteral("Osvežavanje pripremljenih dokumenata: ") + m_preparedFailure);
    if (accepted > 0) {
        try {
            co_await m_repository.pullChanges(QStringLiteral("OUT"));
            co_await reloadBothLists();
        } catch (const AppError& e) {
            warnings.append(QStringLiteral("Računi su prihvaćeni, ali osvežavanje poslatih dokumenata nije uspelo: ") + e.message());
        }
    }
    if (progress)
        progress->finish();
    if (!self)
        co_return;
    m_busy = false;
    const QString summary = QStringLiteral("SEF je prihvatio %1 od %2 dokumenata.").arg(accepted).arg(checked.size());
    setStatus(summary);
    QString report = summary + QStringLiteral("\n\n") + results.join(u'\n');
    if (!warnings.isEmpty())
        report += QStringLiteral("\n\nNaknadne operacije:\n") + warnings.join(u'\n');
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [report](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSendReport"));
        dialog->setTitle(QStringLiteral("Rezultat slanja na SEF"));
        auto* text = new QLabel(report);
        text->setObjectName(QStringLiteral("eracSendReportText"));
        text->setWordWrap(true);
        text->setMinimumWidth(520);
        text->setMaximumWidth(600);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        dialog->setContent(text);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    co_await zuvDialogResult(surface);
}

QCoro::Task<void> EracHomePage::deleteCheckedPrepared()
{
    if (m_busy || m_session.firmReadOnly)
        co_return;
    const QList<EracPreparedRow> checked = startPreparedRun();
    if (checked.isEmpty())
        co_return;
    QPointer<EracHomePage> self(this);
    const int count = int(checked.size());
    QPointer<ZuvDialogSurface> ask = showZuvDialog(this, [count](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracDeleteQuestion"));
        dialog->setTitle(QStringLiteral("Brisanje pripremljenih dokumenata"));
        dialog->setText(QStringLiteral("Obrisati %1 označenih dokumenata i njihove XML fajlove?").arg(count));
        dialog->addCloseAction(QStringLiteral("Ne"), false);
        dialog->addCloseAction(QStringLiteral("Da, obriši"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(ask);
    if (!self)
        co_return;
    if (!answer.toBool()) {
        m_busy = false;
        redraw();
        co_return;
    }
    setStatus(QStringLiteral("Brisanje XML fajlova je u toku…"));
    int deleted = 0;
    QString failure;
    for (const EracPreparedRow& row : checked) {
        try {
            co_await m_repository.deletePrepared(row);
        } catch (const AppError& e) {
            failure = e.message();
            break;
        }
        ++deleted;
        if (!self)
            co_return;
        dropPrepared(row.fileName);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        setStatus(QStringLiteral("Obrisano dokumenata i XML fajlova: %1.").arg(deleted));
    } else {
        const QString message = QStringLiteral("Brisanje je prekinuto nakon %1 dokumenata: ").arg(deleted) + failure;
        setStatus(message);
        const QString title = QStringLiteral("Brisanje nije završeno");
        co_await ZuvConfirmDialog::inform(this, message, title);
        if (!self)
            co_return;
    }
    m_busy = false;
    redraw();
}

} // namespace zuv
