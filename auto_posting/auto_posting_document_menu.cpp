// The document list's row menu: the marking commands (clear, invert, by origin, by partner, by
// document number) and re-reading stored bank statements from their PDF. Marking only adds marks or
// replaces them as a whole and never moves the selection; nothing is offered while the window is busy.

#include "auto_posting/auto_posting_document_menu.h"

#include "auto_posting/auto_posting_dialog.h"

#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "bank/bank_statement_repository.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table_config.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace zuv {

namespace {

// An already finished task, for menu actions that do all their work at once but must still return
// one.
QCoro::Task<void> done()
{
    co_return;
}

// The partner key used for both the menu label and the matching, so the rows marked are those the
// label names.
QString partnerKeyOf(const QVariantMap& row)
{
    return postingPartnerKey(ZuvValue(row.value(QStringLiteral("pib")).toString().trimmed()));
}

// A field the row lacks gives an empty text, which the conditions below treat like an empty value.
QString text(const QVariantMap& row, const char* key)
{
    return row.value(QLatin1String(key)).toString();
}

ZuvTableOption rowOption(const QString& label, QStringList columns = {})
{
    ZuvTableOption option;
    option.label = label;
    option.columns = std::move(columns);
    option.rowSpecific = true;
    return option;
}

} // namespace

// Any field other than "pib" is matched by document number. A blank key matches nothing; otherwise
// one row without a number would gather all the others without one. Only that check trims:
// document numbers are compared exactly, so "12" does not match " 12".
QList<QVariantMap> postingMatchingDocuments(const QList<QVariantMap>& rows, const QVariantMap& row, const QString& field)
{
    const auto keyOf = [&field](const QVariantMap& r) { return field == u"pib" ? partnerKeyOf(r) : text(r, "document"); };
    const QString key = keyOf(row);
    QList<QVariantMap> matching;
    if (key.trimmed().isEmpty())
        return matching;
    for (const QVariantMap& r : rows) {
        if (keyOf(r) == key)
            matching.append(r);
    }
    return matching;
}

// Keeps references to the host and the state, so both must outlive the menu.
AutoPostingDocumentMenu::AutoPostingDocumentMenu(AutoPostingHost& host, AutoPostingState& state)
    : m_host(host)
    , m_s(state)
{
}

AutoPostingDocumentMenu::~AutoPostingDocumentMenu() = default;

// Marks are kept by row key and not by position, so they still fit after the list is reordered.
// The redraw comes once, after the last mark.
void AutoPostingDocumentMenu::addMarks(const QList<QVariantMap>& rows)
{
    for (const QVariantMap& row : rows)
        m_s.marks.insert(AutoPostingApp::rowKey(row));
    m_host.redraw();
}

// The options' functions hold this menu, so they may not be used after it is gone. Whether an
// option is enabled is worked out when asked, from the busy flag and marks of that moment.
QList<ZuvTableOption> AutoPostingDocumentMenu::markingOptions()
{
    QList<ZuvTableOption> options;

    ZuvTableOption clear = rowOption(QStringLiteral("Remarkiraj označene redove"));
    clear.enabled = [this](const ZuvTableRow&) -> std::optional<bool> { return !m_s.busy && !m_s.marks.isEmpty(); };
    clear.action = [this](ZuvTableRow) {
        m_s.marks.clear();
        m_host.redraw();
        return done();
    };
    options.append(clear);

    ZuvTableOption invert = rowOption(QStringLiteral("Obrni oznake"));
    invert.enabled = [this](const ZuvTableRow&) -> std::optional<bool> { return !m_s.busy && !m_s.shown.isEmpty(); };
    invert.action = [this](ZuvTableRow) {
        // Built from the shown rows only and then put in place of the old marks: with A, B and C
        // shown and B marked, A and C end up marked. A mark on a row that is not shown is dropped.
        AutoPostingMarks inverted;
        for (const QVariantMap& row : std::as_const(m_s.shown)) {
            const QString key = AutoPostingApp::rowKey(row);
            if (!m_s.marks.contains(key))
                inverted.insert(key);
        }
        m_s.marks = inverted;
        m_host.redraw();
        return done();
    };
    options.append(invert);

    ZuvTableOption byOrigin = rowOption(QStringLiteral("Markiraj sve redove po izvoru"));
    byOrigin.labelFor = [](const ZuvTableRow& row) -> std::optional<QString> {
        return QStringLiteral("Markiraj sve redove \"") + text(row.toMap(), "origin") + u'"';
    };
    byOrigin.enabled = [this](const ZuvTableRow& row) -> std::optional<bool> {
        return !m_s.busy && !text(row.toMap(), "origin").isEmpty();
    };
    byOrigin.action = [this](ZuvTableRow row) {
        // The origin is compared exactly. Rows without one cannot start this command, since it is
        // disabled for them.
        const QString origin = text(row.toMap(), "origin");
        QList<QVariantMap> same;
        for (const QVariantMap& shown : std::as_const(m_s.shown)) {
            if (text(shown, "origin") == origin)
                same.append(shown);
        }
        addMarks(same);
        return done();
    };
    options.append(byOrigin);

    ZuvTableOption byPartner
        = rowOption(QStringLiteral("Markiraj sve račune za PIB"), {QStringLiteral("partner"), QStringLiteral("pib")});
    byPartner.labelFor = [](const ZuvTableRow& row) -> std::optional<QString> {
        return QStringLiteral("Markiraj sve račune za PIB:") + partnerKeyOf(row.toMap());
    };
    // Looks at the written number, while the action compares partner keys; should the key come out
    // blank, the matching returns no rows and no mark is added.
    byPartner.enabled = [this](const ZuvTableRow& row) -> std::optional<bool> {
        return !m_s.busy && !text(row.toMap(), "pib").trimmed().isEmpty();
    };
    byPartner.action = [this](ZuvTableRow row) {
        addMarks(postingMatchingDocuments(m_s.shown, row.toMap(), QStringLiteral("pib")));
        return done();
    };
    options.append(byPartner);

    ZuvTableOption byDocument
        = rowOption(QStringLiteral("Markiraj sve račune sa brojem dokumenta"), {QStringLiteral("document")});
    byDocument.labelFor = [](const ZuvTableRow& row) -> std::optional<QString> {
        return QStringLiteral("Markiraj sve račune sa brojem dokumenta: ") + text(row.toMap(), "document");
    };
    byDocument.enabled = [this](const ZuvTableRow& row) -> std::optional<bool> {
        return !m_s.busy && !text(row.toMap(), "document").trimmed().isEmpty();
    };
    byDocument.action = [this](ZuvTableRow row) {
        addMarks(postingMatchingDocuments(m_s.shown, row.toMap(), QStringLiteral("document")));
        return done();
    };
    options.append(byDocument);
    return options;
}

// The clicked row must be a bank statement in every case. Without marks it is the one to read.
// With marks they decide instead: if only invoices are marked, a click on a statement offers
// nothing, because the action would find no statement to read.
bool AutoPostingDocumentMenu::refreshOffered(const QVariantMap& row) const
{
    if (m_s.busy || m_s.session.firmReadOnly || m_host.rowSource(row) != u"BANK")
        return false;
    if (m_s.marks.isEmpty())
        return true;
    return std::any_of(m_s.shown.begin(), m_s.shown.end(), [this](const QVariantMap& shown) {
        return m_s.marks.contains(AutoPostingApp::rowKey(shown)) && m_host.rowSource(shown) == u"BANK";
    });
}

ZuvTableOption AutoPostingDocumentMenu::refreshOption()
{
    ZuvTableOption option = rowOption(QStringLiteral("Ponovo očitaj izvod"));
    option.enabled = [this](const ZuvTableRow& row) -> std::optional<bool> { return refreshOffered(row.toMap()); };
    option.action = [this](ZuvTableRow row) { return refreshBankPdf(row.toMap()); };
    return option;
}

// Loads the list again and puts the selection and marks back by row key, since positions may
// differ after loading. Marks of rows no longer shown are not restored.
QCoro::Task<void> AutoPostingDocumentMenu::reloadKeepingSelection()
{
    const QPointer<QObject> guard(this);
    // The selected position may be negative or past the end of the list; the key is then empty.
    const QString selected = m_s.selected >= 0 && m_s.selected < m_s.shown.size() ? AutoPostingApp::rowKey(m_s.shown.at(m_s.selected)) : QString();
    // A copy taken before loading, so restoring does not depend on what the load leaves in the
    // state.
    const AutoPostingMarks marks = m_s.marks;
    QCoro::Task<void> loading = m_host.load(false);
    co_await loading;
    // The menu may have been destroyed during the wait; its members, and the references they hold,
    // may be used only after this check.
    if (!guard)
        co_return;
    QSet<QString> shownKeys;
    // If the selected row is no longer there, the selection stays as the load left it.
    for (int i = 0; i < m_s.shown.size(); ++i) {
        const QString key = AutoPostingApp::rowKey(m_s.shown.at(i));
        if (key == selected)
            m_s.selected = i;
        shownKeys.insert(key);
    }
    // The marks come back in the order they were made.
    for (const QString& key : marks.inOrder())
        if (shownKeys.contains(key))
            m_s.marks.insert(key);
    m_host.redraw();
}

// Takes the row by value because the coroutine goes on after its caller has returned. It gathers
// the statements, asks, reads them one by one inside the host's run, reloads the list and reports.
QCoro::Task<void> AutoPostingDocumentMenu::refreshBankPdf(QVariantMap row)
{
    // The same conditions as in refreshOffered, tested again because the state may have changed
    // between showing the menu and choosing the command.
    if (m_s.busy || m_s.session.firmReadOnly || m_host.rowSource(row) != u"BANK")
        co_return;
    QList<QVariantMap> statements;
    if (m_s.marks.isEmpty()) {
        statements.append(row);
    } else {
        for (const QVariantMap& shown : std::as_const(m_s.shown)) {
            if (m_s.marks.contains(AutoPostingApp::rowKey(shown)) && m_host.rowSource(shown) == u"BANK")
                statements.append(shown);
        }
    }
    if (statements.isEmpty())
        co_return;
    const QPointer<QObject> guard(this);
    // Chooses the wording: one statement gives "izabrani izvod", three give "3 označenih izvoda".
    const qsizetype n = statements.size();
    const QString question = QStringLiteral("Ponovo očitati sačuvani PDF za ")
                             + (n == 1 ? QStringLiteral("izabrani izvod") : QString::number(n) + QStringLiteral(" označenih izvoda"))
                             + QStringLiteral("? Prethodni podaci biće sačuvani. Iznosi i knjiženi podaci se ne menjaju.");
    const AutoPostingQuestion refresh{QStringLiteral("autoPostingRefreshQuestion"), QStringLiteral("Ponovo očitaj izvod"), question,
                                      QStringLiteral("Odustani"), QStringLiteral("Očitaj")};
    const bool confirmed = co_await autoPostingAsk(m_host.hostWidget(), refresh);
    if (!guard || !confirmed)
        co_return;

    // These live in this coroutine's frame and are filled by reference from the action below, so
    // the frame must stay until the run has ended; the await on it sees to that.
    int read = 0;
    int matching = 0;
    QStringList failures;
    QStringList warnings;
    const AutoPostingHost::Action rereading = [this, statements, &read, &matching, &failures, &warnings]() -> QCoro::Task<void> {
        const QPointer<QObject> open(this);
        const BankStatementRepository repository(m_s.session);
        for (const QVariantMap& statement : statements) {
            if (!open)
                co_return;
            const QString document = text(statement, "document");
            try {
                const BankMap answer = co_await repository.refreshPdf(text(statement, "id"));
                // Counted before the answer is looked at, so statements already in agreement are
                // part of this number too, and a warning does not turn a reading into a failure.
                ++read;
                const ZuvJsonValue* unchanged = answer.find(QStringLiteral("unchanged"));
                if (unchanged && unchanged->toBool())
                    ++matching;
                const ZuvJsonValue* warning = answer.find(QStringLiteral("cache_warning"));
                if (warning && warning->isText() && !warning->text().isEmpty())
                    warnings.append(document + QStringLiteral(": ") + warning->text());
            } catch (const AppError& e) {
                failures.append(document + QStringLiteral(": ") + e.message());
                // Goes on with the next statement and skips the clearing below, so a statement
                // that could not be read keeps its earlier answers and problems.
                continue;
            } catch (const std::exception& e) {
                failures.append(document + QStringLiteral(": ") + QString::fromUtf8(e.what()));
                continue;
            }
            if (!open)
                co_return;
            // The statement's earlier answers and problems belong to its previous reading.
            const QString key = AutoPostingApp::rowKey(statement);
            // Done after each successful reading and not once at the end, so the state is right
            // for the statements already read even if a later one fails or the window closes.
            m_s.bankChoices.remove(key);
            m_s.rowProblems.remove(key);
            m_s.rowSchemaSelections.remove(key);
            m_s.results.invalidate(QStringLiteral("Izvod je ponovo očitan iz PDF-a."));
            m_host.redraw();
        }
    };
    QCoro::Task<void> running = m_host.run(rereading);
    co_await running;
    if (!guard)
        co_return;
    // When every statement failed there is nothing new to show, and the list is left as it is.
    if (read > 0) {
        QCoro::Task<void> reloading = reloadKeepingSelection();
        co_await reloading;
    }
    if (!guard)
        co_return;
    // With three statements, one of them refused and one unchanged, the report starts "Uspešno
    // očitano: 2 od 3.", "Već usaglašeno: 1.", "Neuspešno: 1.", followed by the error and warning
    // texts, each opened by its document number.
    QStringList lines{QStringLiteral("Uspešno očitano: ") + QString::number(read) + QStringLiteral(" od ") + QString::number(n)
                      + u'.'};
    if (matching > 0)
        lines.append(QStringLiteral("Već usaglašeno: ") + QString::number(matching) + u'.');
    if (!failures.isEmpty())
        lines.append(QStringLiteral("Neuspešno: ") + QString::number(failures.size()) + u'.');
    lines += failures;
    lines += warnings;
    autoPostingShowTexts(m_host.hostWidget(), QStringLiteral("autoPostingRefreshReport"), QStringLiteral("Ponovno očitavanje izvoda"),
                         lines.join(u'\n'));
}

} // namespace zuv
