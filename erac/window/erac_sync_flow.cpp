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
#include <cmath>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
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

// ---- the offer at open ----

namespace {

// A date of the server's suggestion: an ISO date or date-time, its local calendar day.
std::optional<QDate> apiDate(const QJsonValue& value)
{
    const QString text = value.isString() ? value.toString().trimmed() : QString();
    if (text.isEmpty())
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date;
    const QDateTime stamp = QDateTime::fromString(text, Qt::ISODate);
    if (stamp.isValid())
        return stamp.toLocalTime().date();
    return std::nullopt;
}

QString formatApiDate(const QString& value)
{
    const std::optional<QDate> date = apiDate(QJsonValue(value));
    return date ? formatDate(*date) : value.trimmed();
}

} // namespace

QStringList EracHomePage::missingPeriodQuestion(QDate from, const QString& lastCompletedDay, QDate to)
{
    const QString period = formatDate(from) + QStringLiteral(" - ") + formatDate(to);
    if (lastCompletedDay.trimmed().isEmpty())
        return {QStringLiteral("Za ovu firmu ne postoji evidentirana uspešna SEF provera eRačuna."),
                QStringLiteral("Radi kontrole podataka prenetih iz ZUV-a"),
                QStringLiteral("predlaže se provera perioda ") + period + u'.', QStringLiteral("Pokrenuti sinhronizaciju?")};
    return {QStringLiteral("SEF eRačuni nisu potvrđeno provereni posle ") + formatApiDate(lastCompletedDay) + u'.',
            QStringLiteral("Nedostaje period ") + period + u'.', QStringLiteral("Podaci će biti provereni i usklađeni sa SEF-om."),
            QStringLiteral("Pokrenuti sinhronizaciju sada?")};
}

QCoro::Task<bool> EracHomePage::confirmMissingPeriod(QDate from, QString lastCompletedDay, QDate to)
{
    const QString text = missingPeriodQuestion(from, lastCompletedDay, to).join(u'\n');
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [text](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracMissingPeriod"));
        dialog->setTitle(QStringLiteral("Provera ažurnosti eRačuna"));
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("Ne sada"), false);
        dialog->addCloseAction(QStringLiteral("Pokreni"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<void> EracHomePage::offerMissingSync()
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    const EracRepository repository = m_repository;
    try {
        const QJsonObject suggestion = co_await repository.syncPeriodSuggestion();
        if (!self || suggestion.value(QStringLiteral("up_to_date")) == QJsonValue(true))
            co_return;
        const std::optional<QDate> from = apiDate(suggestion.value(QStringLiteral("date_from")));
        const std::optional<QDate> to = apiDate(suggestion.value(QStringLiteral("date_to")));
        if (!from || !to || *from > *to)
            co_return;
        const QJsonValue lastValue = suggestion.value(QStringLiteral("last_completed_day"));
        // A named value: a coroutine's by-value parameter made from a conditional's temporary is
        // destroyed twice by this compiler.
        const QString last = lastValue.isString() ? lastValue.toString() : QString();
        const bool start = co_await confirmMissingPeriod(*from, last, *to);
        if (!start || !self)
            co_return;
        co_await syncPeriod(*from, *to);
    } catch (const AppError& e) {
        if (self)
            setStatus(QStringLiteral("Provera poslednjeg SEF ažuriranja nije uspela: ") + e.message());
    }
}

QCoro::Task<void> EracHomePage::smartSync()
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    try {
        const QJsonObject suggestion = co_await m_repository.syncPeriodSuggestion();
        if (!self)
            co_return;
        if (suggestion.value(QStringLiteral("up_to_date")) != QJsonValue(true)) {
            const QDate from = QDate::fromString(suggestion.value(QStringLiteral("date_from")).toString().left(10), Qt::ISODate);
            const QDate to = QDate::fromString(suggestion.value(QStringLiteral("date_to")).toString().left(10), Qt::ISODate);
            if (from.isValid() && to.isValid() && from <= to)
                co_await syncPeriod(from, to);
            co_return;
        }
        m_busy = true;
        setStatus(QStringLiteral("Proveravam WEB promene preko DT_LAST..."));
        const QList<EracRow> out = co_await m_repository.pullChanges(QStringLiteral("OUT"));
        const QList<EracRow> in = co_await m_repository.pullChanges(QStringLiteral("IN"));
        co_await reloadBothLists();
        if (!self)
            co_return;
        m_busy = false;
        setStatus(QStringLiteral("SEF je proveren zaključno sa jučerašnjim danom. WEB→lokalno osveženo %1 slogova.").arg(out.size() + in.size()));
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_busy = false;
        setStatus(QStringLiteral("Sinhronizacija nije pokrenuta: ") + e.message());
    }
}

namespace {

// A progress dialog whose only action stops the work after the step in hand.
class EracStopProgress : public ZuvConfirmDialog
{
public:
    EracStopProgress(const QString& name, const QString& title, int width)
    {
        setObjectName(name);
        setTitle(title);
        content = new QWidget();
        content->setMinimumWidth(width);
        layout = new QVBoxLayout(content);
    }
    // Once the content is laid out: the content and the stop button.
    void addStop(const QString& text)
    {
        setContent(content);
        stop = addAction(text, ActionStyle::Filled, true);
        setKeyboardActions(true);
    }
    QWidget* content = nullptr;
    QVBoxLayout* layout = nullptr;
    QPushButton* stop = nullptr;
};

// The progress of one synchronisation job: two bars, three lines and "Stop".
class EracSyncProgress : public EracStopProgress
{
public:
    EracSyncProgress()
        : EracStopProgress(QStringLiteral("eracSyncProgress"), QStringLiteral("Sinhronizacija eRačuna"), 500)
    {
        period = new QLabel(QStringLiteral("Priprema perioda..."), content);
        period->setObjectName(QStringLiteral("eracSyncPeriod"));
        days = new QProgressBar(content);
        days->setRange(0, 100);
        message = new QLabel(QStringLiteral("Čekanje na obradu..."), content);
        message->setObjectName(QStringLiteral("eracSyncMessage"));
        items = new QProgressBar(content);
        items->setRange(0, 100);
        detail = new QLabel(content);
        auto* note = new QLabel(QStringLiteral("STOP završava samo tekući SEF zahtev ili preuzimanje jednog XML-a, a zatim prekida pre sledećeg dokumenta."), content);
        note->setWordWrap(true);
        QFont small = note->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        note->setFont(small);
        detail->setFont(small);
        for (QWidget* w : {static_cast<QWidget*>(period), static_cast<QWidget*>(days), static_cast<QWidget*>(message),
                 static_cast<QWidget*>(items), static_cast<QWidget*>(detail), static_cast<QWidget*>(note)})
            layout->addWidget(w);
        addStop(QStringLiteral("Stop"));
    }
    QLabel* period = nullptr;
    QLabel* message = nullptr;
    QLabel* detail = nullptr;
    QProgressBar* days = nullptr;
    QProgressBar* items = nullptr;
};

} // namespace

QCoro::Task<void> EracHomePage::syncPeriod(QDate from, QDate to)
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    m_busy = true;
    setStatus(QStringLiteral("Provera podešavanja za sinhronizaciju..."));
    QString refused;
    try {
        co_await m_repository.checkSyncAccess();
    } catch (const AppError& e) {
        refused = e.message();
    }
    if (!self)
        co_return;
    if (!refused.isEmpty()) {
        m_busy = false;
        setStatus(QStringLiteral("Sinhronizacija nije pokrenuta: ") + refused);
        co_await ZuvConfirmDialog::inform(this, refused, QStringLiteral("Sinhronizacija nije pokrenuta"));
        co_return;
    }
    m_syncStopRequested = false;
    setStatus(QStringLiteral("Sinhronizacija sa SEF-om je pokrenuta..."));
    const QDate yesterday = QDate::currentDate().addDays(-1);
    if (to > yesterday)
        to = yesterday;
    if (from > to)
        from = to;
    m_syncFrom = from;
    m_syncTo = to;
    QPointer<EracSyncProgress> progress;
    QPointer<ZuvDialogSurface> surface = zuvParentDialogRoute(this, [&](ZuvDialogSurface*) -> QWidget* {
        progress = new EracSyncProgress();
        return progress;
    }, false);
    QString jobId;
    bool ended = false;
    const auto requestStop = [this, self, &jobId, progress]() -> QCoro::Task<void> {
        if (!self || m_syncStopRequested)
            co_return;
        m_syncStopRequested = true;
        if (progress) {
            progress->message->setText(QStringLiteral("Zaustavljanje posle tekućeg SEF zahteva..."));
            progress->stop->setEnabled(false);
        }
        if (jobId.isEmpty())
            co_return;
        try {
            co_await m_repository.stopSyncJob(jobId);
        } catch (const AppError& e) {
            if (!self)
                co_return;
            m_syncStopRequested = false;
            if (progress) {
                progress->message->setText(QStringLiteral("Server nije potvrdio zaustavljanje. Pokušajte ponovo."));
                progress->detail->setText(e.message());
                progress->stop->setEnabled(true);
            }
        }
    };
    if (progress)
        connect(progress->stop, &QPushButton::clicked, this, [requestStop] { requestStop(); });
    try {
        const QJsonObject started = co_await m_repository.startSyncJob(from, to);
        jobId = started.value(QStringLiteral("job_id")).toVariant().toString();
        if (jobId.isEmpty())
            throw AppError(QStringLiteral("Server nije vratio identifikator sinhronizacije."));
        if (m_syncStopRequested) {
            m_syncStopRequested = false;
            co_await requestStop();
        }
        QString state;
        QString lastMessage;
        QString previous;
        QDateTime lastChange = QDateTime::currentDateTime();
        for (;;) {
            const QJsonObject s = co_await m_repository.syncJobStatus(jobId);
            if (!self)
                co_return;
            state = s.value(QStringLiteral("state")).toString();
            lastMessage = s.value(QStringLiteral("message")).toString();
            QStringList signatureParts;
            for (const char* k : {"state", "day_index", "direction", "phase", "item_index", "item_total", "current_invoice_id", "message"})
                signatureParts.append(s.value(QLatin1String(k)).toVariant().toString());
            const QString signature = signatureParts.join(u'|');
            if (signature == previous && lastChange.secsTo(QDateTime::currentDateTime()) > 180) {
                co_await requestStop();
                throw AppError(QStringLiteral("Server tri minuta ne prijavljuje napredak. Zatraženo je zaustavljanje."));
            }
            if (signature != previous)
                lastChange = QDateTime::currentDateTime();
            previous = signature;
            const int dayIndex = intOf(s.value(QStringLiteral("day_index")));
            const int dayTotal = intOf(s.value(QStringLiteral("day_total")));
            const int itemIndex = intOf(s.value(QStringLiteral("item_index")));
            const int itemTotal = intOf(s.value(QStringLiteral("item_total")));
            if (progress) {
                const double dayFraction = dayTotal >= 1 ? std::clamp(double(dayIndex) / dayTotal, 0.0, 1.0) : 0.0;
                const double itemFraction = itemTotal >= 1 ? std::clamp(double(itemIndex) / itemTotal, 0.0, 1.0) : 0.0;
                progress->days->setValue(qRound(dayFraction * 100));
                progress->items->setValue(qRound(itemFraction * 100));
                QString period = QStringLiteral("Priprema perioda...");
                if (dayTotal >= 1) {
                    period = QStringLiteral("Period: dan %1 od %2").arg(dayIndex).arg(dayTotal);
                    const QString day = s.value(QStringLiteral("current_day")).toString();
                    const QDate d = QDate::fromString(day, Qt::ISODate);
                    if (!day.isEmpty())
                        period += QStringLiteral(" – ") + (d.isValid() ? formatDate(d) : day);
                }
                progress->period->setText(period);
                const QString message = s.value(QStringLiteral("message")).toString();
                if (!m_syncStopRequested)
                    progress->message->setText(itemTotal < 1 ? (message.isEmpty() ? QStringLiteral("Čekanje na obradu...") : message)
                                                             : QStringLiteral("%1 – %2 od %3").arg(message.isEmpty() ? QStringLiteral("Obrada") : message).arg(itemIndex).arg(itemTotal));
                QString detail = QStringLiteral("Smer: ") + (s.value(QStringLiteral("direction")).toString() == u"IN" ? QStringLiteral("primljeni") : QStringLiteral("poslati"));
                const QString current = s.value(QStringLiteral("current_invoice_id")).toString();
                if (!current.isEmpty())
                    detail += QStringLiteral("   SEF ID: ") + current;
                progress->detail->setText(detail);
            }
            if (state == u"completed" || state == u"stopped" || state == u"error")
                break;
            co_await pause(500);
            if (!self)
                co_return;
        }
        ended = true;
        if (state == u"error")
            throw AppError(lastMessage.isEmpty() ? QStringLiteral("Sinhronizacija nije uspela.") : lastMessage);
        m_syncStopRequested = state == u"stopped";
        if (progress) {
            progress->period->setText(m_syncStopRequested ? QStringLiteral("Sinhronizacija je zaustavljena.") : QStringLiteral("Period je obrađen."));
            progress->message->setText(QStringLiteral("Prenos promena u lokalnu bazu..."));
        }
        const QList<EracRow> out = co_await m_repository.pullChanges(QStringLiteral("OUT"));
        const QList<EracRow> in = co_await m_repository.pullChanges(QStringLiteral("IN"));
        co_await reloadBothLists();
        if (!self)
            co_return;
        const qsizetype count = out.size() + in.size();
        m_status = m_syncStopRequested
                       ? QStringLiteral("Sinhronizacija je zaustavljena. Završeni dokumenti su sačuvani; lokalno je osveženo %1 slogova.").arg(count)
                       : QStringLiteral("Sinhronizacija je završena. Lokalno je osveženo %1 slogova.").arg(count);
    } catch (const AppError& e) {
        if (!self)
            co_return;
        QString warning;
        if (!jobId.isEmpty() && !ended)
            warning = QStringLiteral(" Završetak serverskog posla %1 nije potvrđen; nemojte pokretati novu sinhronizaciju dok se stanje ne proveri.").arg(jobId);
        m_status = QStringLiteral("Sinhronizacija nije uspela: ") + e.message() + warning;
    }
    if (surface)
        surface->finish();
    if (!self)
        co_return;
    m_busy = false;
    redraw();
}

namespace {

// The progress of a status rebuild: a line, a bar with its percentage and "STOP".
class EracRebuildProgress : public EracStopProgress
{
public:
    EracRebuildProgress()
        : EracStopProgress(QStringLiteral("eracRebuildProgress"), QStringLiteral("Rekonstrukcija statusa eRačuna"), 480)
    {
        text = new QLabel(QStringLiteral("Priprema rekonstrukcije statusa..."), content);
        text->setObjectName(QStringLiteral("eracRebuildText"));
        auto* row = new QHBoxLayout();
        bar = new QProgressBar(content);
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        percent = new QLabel(QStringLiteral("0%"), content);
        percent->setObjectName(QStringLiteral("eracRebuildPercent"));
        row->addWidget(bar, 1);
        row->addWidget(percent);
        layout->addWidget(text);
        layout->addLayout(row);
        addStop(QStringLiteral("STOP"));
    }
    void show(const QString& line, int done, int total)
    {
        text->setText(line);
        const int value = total > 0 ? int(std::lround(100.0 * done / total)) : 0;
        bar->setValue(value);
        percent->setText(QStringLiteral("%1%").arg(value));
    }
    QLabel* text = nullptr;
    QLabel* percent = nullptr;
    QProgressBar* bar = nullptr;
};

} // namespace

QCoro::Task<void> EracHomePage::rebuildPeriod(QDate from, QDate to)
{
    // Only the main operator rebuilds statuses; the server refuses anyone else anyway.
    if (m_busy || m_session.permissionOperId().trimmed() != u"00" || !from.isValid() || !to.isValid() || to < from)
        co_return;
    QPointer<EracHomePage> self(this);
    const int days = int(from.daysTo(to)) + 1;
    int done = 0;
    int reset = 0;
    int rebuilt = 0;
    m_rebuildStopRequested = false;
    m_busy = true;
    setStatus(QStringLiteral("Rekonstrukcija statusa je pokrenuta..."));
    QPointer<EracRebuildProgress> progress;
    QPointer<ZuvDialogSurface> surface = zuvParentDialogRoute(this, [&](ZuvDialogSurface*) -> QWidget* {
        progress = new EracRebuildProgress();
        return progress;
    }, false);
    if (progress)
        connect(progress->stop, &QPushButton::clicked, this, [this, progress] {
            m_rebuildStopRequested = true;
            if (progress) {
                progress->text->setText(QStringLiteral("Zaustavljanje posle tekućeg dana..."));
                progress->stop->setEnabled(false);
            }
        });
    co_await pause(0);
    bool failed = false;
    try {
        for (QDate day = from; day <= to && !m_rebuildStopRequested; day = day.addDays(1)) {
            if (progress)
                progress->show(QStringLiteral("Obrada %1 — dan %2 od %3...").arg(formatDate(day)).arg(done + 1).arg(days), done, days);
            const QJsonObject reply = co_await m_repository.rebuildDay(day);
            if (!self)
                co_return;
            reset += intOf(reply.value(QStringLiteral("reset_fields")));
            rebuilt += intOf(reply.value(QStringLiteral("rebuilt_changes")));
            ++done;
            if (progress && !m_rebuildStopRequested)
                progress->show(QStringLiteral("Završen %1 — %2 od %3 dana.").arg(formatDate(day)).arg(done).arg(days), done, days);
        }
    } catch (const AppError& e) {
        if (!self)
            co_return;
        failed = true;
        m_status = QStringLiteral("Rekonstrukcija statusa nije uspela: ") + e.message();
    }
    if (!failed) {
        const bool stopped = m_rebuildStopRequested;
        if (progress)
            progress->text->setText(QStringLiteral("Prenos promena u lokalnu bazu..."));
        try {
            co_await m_repository.replaceLocalFromServer(QStringLiteral("OUT"));
            co_await m_repository.replaceLocalFromServer(QStringLiteral("IN"));
            co_await reloadBothLists();
            if (!self)
                co_return;
            m_status = stopped ? QStringLiteral("Rekonstrukcija je zaustavljena posle %1 od %2 dana. Završene promene su sačuvane.").arg(done).arg(days)
                               : QStringLiteral("Rekonstrukcija završena: %1 dana, %2 poništenih i %3 ponovo upisanih statusa.")
                                     .arg(done)
                                     .arg(reset)
                                     .arg(rebuilt);
        } catch (const AppError& e) {
            if (!self)
                co_return;
            m_status = QStringLiteral("Rekonstrukcija statusa nije uspela: ") + e.message();
        }
    }
    if (surface)
        surface->finish();
    if (!self)
        co_return;
    m_busy = false;
    redraw();
}

QCoro::Task<void> EracHomePage::openSettings()
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    const bool mainOperator = m_session.permissionOperId().trimmed() == u"00";
    QDate from = m_syncFrom;
    QDate to = m_syncTo;
    // The server's proposal of the period to check, when it reads; a failure leaves the page's.
    try {
        const QJsonObject suggestion = co_await m_repository.syncPeriodSuggestion();
        if (const std::optional<QDate> d = apiDate(suggestion.value(QStringLiteral("date_from"))))
            from = *d;
        if (const std::optional<QDate> d = apiDate(suggestion.value(QStringLiteral("date_to"))))
            to = *d;
        if (from > to)
            from = to;
    } catch (const AppError&) {
    }
    if (!self)
        co_return;
    const QDate yesterday = QDate::currentDate().addDays(-1);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [from, to, mainOperator, yesterday](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSyncSettings"));
        dialog->setTitle(QStringLiteral("Podešavanja"));
        auto* content = new QFrame();
        content->setObjectName(QStringLiteral("eracSyncSettingsBox"));
        content->setStyleSheet(QStringLiteral("#eracSyncSettingsBox{border:1px solid #c8c8c8;}"));
        content->setMinimumWidth(680);
        auto* column = new QVBoxLayout(content);
        auto* heading = new QLabel(QStringLiteral("Period provere statusa dokumenata:"), content);
        heading->setStyleSheet(QStringLiteral("font-weight:bold;"));
        column->addWidget(heading);
        auto* line = new QHBoxLayout();
        const auto dateEdit = [&](const QString& name, QDate value) {
            auto* edit = new QDateEdit(value, content);
            edit->setObjectName(name);
            edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            edit->setMinimumDate(QDate(2021, 1, 1));
            edit->setMaximumDate(yesterday);
            edit->setFixedWidth(145);
            return edit;
        };
        QDateEdit* fromEdit = dateEdit(QStringLiteral("eracSyncFrom"), from);
        QDateEdit* toEdit = dateEdit(QStringLiteral("eracSyncTo"), to);
        keepDateOrder(dialog, fromEdit, toEdit);
        line->addWidget(fromEdit);
        line->addWidget(new QLabel(QStringLiteral("-"), content));
        line->addWidget(toEdit);
        auto* sync = new QPushButton(QStringLiteral("Sinhronizacija"), content);
        sync->setObjectName(QStringLiteral("eracSettingsSync"));
        line->addWidget(sync);
        line->addStretch(1);
        column->addLayout(line);
        QObject::connect(sync, &QPushButton::clicked, dialog, [dialog, fromEdit, toEdit] {
            dialog->closeWith(QVariantList{QStringLiteral("sync"), fromEdit->date(), toEdit->date()});
        });
        if (mainOperator) {
            auto* rebuild = new QPushButton(QStringLiteral("Rekonstrukcija statusa"), content);
            rebuild->setObjectName(QStringLiteral("eracSettingsRebuild"));
            column->addWidget(rebuild, 0, Qt::AlignLeft);
            QObject::connect(rebuild, &QPushButton::clicked, dialog, [dialog, fromEdit, toEdit] {
                const QString question = QStringLiteral("Statusi za period %1 - %2 biće ponovo izgrađeni iz postojećih Day fajlova na WEB serveru. Nastaviti?")
                                             .arg(formatDate(fromEdit->date()), formatDate(toEdit->date()));
                QPointer<ZuvDialogSurface> ask = showZuvDialog(dialog, [question](ZuvDialogSurface*) -> QWidget* {
                    auto* confirm = new ZuvConfirmDialog();
                    confirm->setObjectName(QStringLiteral("eracRebuildQuestion"));
                    confirm->setTitle(QStringLiteral("Rekonstrukcija statusa"));
                    confirm->setText(question);
                    confirm->addCloseAction(QStringLiteral("Odustani"), false);
                    confirm->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
                    confirm->setKeyboardActions(true);
                    return confirm;
                });
                QPointer<ZuvConfirmDialog> settings(dialog);
                [](QPointer<ZuvDialogSurface> asked, QPointer<ZuvConfirmDialog> owner, QDate a, QDate b) -> QCoro::Task<void> {
                    const QVariant yes = co_await zuvDialogResult(asked);
                    if (yes.toBool() && owner)
                        owner->closeWith(QVariantList{QStringLiteral("rebuild"), a, b});
                }(ask, settings, fromEdit->date(), toEdit->date());
            });
        }
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!self || !answer.isValid())
        co_return;
    const QVariantList chosen = answer.toList();
    m_syncFrom = chosen.value(1).toDate();
    m_syncTo = chosen.value(2).toDate();
    redraw();
    if (chosen.value(0).toString() == u"rebuild")
        co_await rebuildPeriod(m_syncFrom, m_syncTo);
    else
        co_await syncPeriod(m_syncFrom, m_syncTo);
}

} // namespace zuv
