/*
 * Builds the button column for the AOP forms and runs the chosen action as a coroutine. A click
 * leads to run(), which lets the host finish open edits, marks the panel busy, awaits the action
 * and reports an error through the host. The enabled state and tooltips are computed afresh in
 * update() from the host's selection, permissions and loading state. The panel may be destroyed
 * while an action is suspended, so a shared flag is checked after each wait before members are
 * used again.
 */
#include "finance/code_lists/page/zuv_aop_action_panel.h"

#include "finance/code_lists/page/zuv_aop_actions.h"
#include "platform/zuv_awaited.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

ZuvAopActionPanel::ZuvAopActionPanel(QWidget* page, AppSession session, ZuvFinancialApi api, bool selectionMode,
                                     std::shared_ptr<bool> alive, ZuvAopActionHost host)
    : m_page(page)
    , m_session(std::move(session))
    , m_api(std::move(api))
    , m_selectionMode(selectionMode)
    , m_alive(std::move(alive))
    , m_host(std::move(host))
{
}

// Creates the widgets that update() fills in, so it has to run first. The returned scroll area
// belongs to the given parent.
QWidget* ZuvAopActionPanel::build(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("aop-actions"));
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* layout = new QVBoxLayout(inner);
    // The boxes and their lines: one line of "Parametri", then "Obračun" and "Prikaži obrazac".
    const QList<std::pair<const char*, QList<QStringList>>> boxes{
        {"Odabrani obrazac", {{"parameters"}, {"calculate", "show"}}},
        {"Svi obrasci", {{"check", "notes", "xml"}}},
        {"Šabloni", {{"load_forms", "save_forms"}}}};
    for (const auto& [title, lines] : boxes) {
        auto* box = new QGroupBox(QString::fromUtf8(title), inner);
        auto* boxLayout = new QVBoxLayout(box);
        for (const QStringList& line : lines) {
            auto* row = new QHBoxLayout;
            for (const QString& key : line) {
                QString label;
                // The boxes above fix the layout, and the captions come from the shared button
                // list by key. A key not found there would give a button without text.
                for (const ZuvAopActionButton& b : zuvAopActionButtons()) {
                    if (key == QLatin1String(b.key))
                        label = QString::fromUtf8(b.label);
                }
                auto* button = new QPushButton(label, box);
                button->setObjectName(QStringLiteral("aop-") + key);
                // The key is captured by value, because the list it comes from is gone by the time
                // of a click.
                connect(button, &QPushButton::clicked, this, [this, key] { run(key); });
                row->addWidget(button, 1);
                m_buttons.insert(key, button);
            }
            boxLayout->addLayout(row);
        }
        layout->addWidget(box);
    }
    m_invalid = new QLabel(inner);
    m_invalid->setWordWrap(true);
    m_invalid->setStyleSheet(QStringLiteral("color: #b3261e;"));
    layout->addWidget(m_invalid);
    m_note = new QLabel(QStringLiteral("Učitajte obrasce, zatim izaberite obrazac: Parametri → Obračun → Prikaži obrazac."), inner);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);
    auto* progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, inner);
    m_progress = progress;
    layout->addWidget(progress);
    layout->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

void ZuvAopActionPanel::update()
{
    const std::optional<QVariantMap> row = m_host.selectedForm();
    const QString invalid = row ? row->value(QStringLiteral("__invalid")).toString() : QString();
    // The common condition: a selected row without an error, no action running and no forms being
    // loaded. The branches below tighten it or, for load_forms, replace it.
    const bool ready = row && invalid.isEmpty() && !m_busy && !m_host.formsLoading();
    const QJsonObject permissions = m_host.permissions();
    for (auto it = m_buttons.constBegin(); it != m_buttons.constEnd(); ++it) {
        const QString& key = it.key();
        QPushButton* button = it.value();
        bool enabled = ready;
        QString tip = button->text();
        // Importing forms must work while there is no form to select, so it ignores the row and
        // asks for the add permission instead.
        if (key == u"load_forms") {
            enabled = !m_busy && !m_selectionMode && permissions.value(QStringLiteral("add")).toBool();
            tip = QStringLiteral("Uvoz zapisa obrazaca u radnu bazu zahteva pravo Dodavanje za AOP izveštaje. "
                                 "Podešavanja firme → Dozvole → operater → Šifarnici → AOP izveštaji.");
        } else if (!invalid.isEmpty()) {
            // A row's own error takes precedence over the permission hint, since the permission
            // would not help with such a row.
            tip = invalid;
        } else if (key == u"calculate") {
            enabled = ready && !m_selectionMode && permissions.value(QStringLiteral("edit")).toBool();
            tip = QStringLiteral("Zahteva pravo Izmena za AOP izveštaje i upis u radnu bazu. "
                                 "Podešavanja firme → Dozvole → operater → Šifarnici → AOP izveštaji.");
        }
        if (key == u"calculate" && !invalid.isEmpty())
            enabled = false;
        button->setEnabled(enabled);
        button->setToolTip(tip);
    }
    m_invalid->setText(invalid);
    m_invalid->setVisible(!invalid.isEmpty());
    // The hint on how to begin shows only while no form is selected.
    m_note->setVisible(!row);
    m_progress->setRunning(m_busy);
}

// The key is taken by value so that the coroutine keeps its own copy across suspensions; a
// reference could outlive the caller's text.
QCoro::Task<> ZuvAopActionPanel::run(QString key)
{
    if (m_busy)
        co_return;
    // The row is read before the wait, so the action works on the form selected at the click even
    // if the selection moves meanwhile.
    const std::optional<QVariantMap> selected = m_host.selectedForm();
    if (!selected && key != u"load_forms")
        co_return;
    if (key != u"load_forms" && selected && !selected->value(QStringLiteral("__invalid")).toString().isEmpty())
        co_return;
    // A local copy of the pointer keeps the flag readable after the panel, and m_alive with it, is
    // gone.
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> finishing = m_host.finishEdits();
    // Stops if the edits could not be finished. The flag is read after the wait, because the panel
    // may have gone during it.
    if (!co_await std::move(finishing) || !*alive)
        co_return;
    // Without a selection only load_forms gets this far, and it receives a row with an empty
    // sifra.
    const QVariantMap row = selected.value_or(QVariantMap{{QStringLiteral("sifra"), QString()}});
    m_busy = true;
    m_host.changed();
    // Captures copies of the flag, the host's function and the row instead of this, so calling it
    // after the panel is gone does nothing. The local variable keeps the captures alive while the
    // action is awaited.
    const std::function<QCoro::Task<>()> committed = [alive, committing = m_host.committed, row]() -> QCoro::Task<> {
        if (!*alive)
            co_return;
        QCoro::Task<> refreshing = committing(row);
        co_await std::move(refreshing);
    };
    // A standard exception ends here as a message, so the code below still clears the busy state
    // after a failed action.
    try {
        QCoro::Task<> running = runZuvAopAction(m_page, m_session, key, row, committed, m_api);
        co_await std::move(running);
    } catch (const std::exception& e) {
        if (*alive)
            m_host.message(zuvErrorText(e));
    }
    // Past this point members are used, which is allowed only while the panel still exists.
    if (!*alive)
        co_return;
    m_busy = false;
    m_host.changed();
    // The forms took no input meanwhile: the keys go back to them.
    m_host.returnFocus();
}

} // namespace zuv
