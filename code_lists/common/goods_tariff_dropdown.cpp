/*
 * Shows a combo box whose entries are rebuilt from three pieces of state: the chosen code, the
 * loaded choices and the error text. The constructor draws it once in its waiting state and starts
 * load, which fills in the choices or the error later and calls rebuild again. Only a user's pick
 * emits valueChanged; setValue and rebuild change the display silently.
 */
#include "code_lists/common/goods_tariff_dropdown.h"

#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/goods_tariffs.h"
#include "platform/app_error.h"
#include "ui/widgets/zuv_elided_combo_box.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace zuv {

ZuvGoodsTariffDropdown::ZuvGoodsTariffDropdown(AppSession session, QString value, bool enabled, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_value(std::move(value))
    , m_enabled(enabled)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A long tariff name stands on one line, cut with an ellipsis, in the field and in its list; it
    // never widens the form.
    auto* choice = new ZuvElidedComboBox(this);
    choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choice->setMinimumContentsLength(12);
    choice->setListAtFieldWidth(true);
    m_choice = choice;
    m_choice->setObjectName(QStringLiteral("fax"));
    layout->addWidget(m_choice);
    m_hint = new QLabel(this);
    layout->addWidget(m_hint);
    // Qt emits activated for user choices only, so the clear and setCurrentIndex calls in rebuild
    // do not come back here and overwrite m_value.
    connect(m_choice, &QComboBox::activated, this, [this](int index) {
        m_value = m_choice->itemData(index).toString();
        emit valueChanged(m_value);
    });
    rebuild();
    load();
}

QString ZuvGoodsTariffDropdown::hint() const
{
    return m_hint->text();
}

void ZuvGoodsTariffDropdown::setValue(const QString& code)
{
    if (code == m_value)
        return;
    m_value = code;
    rebuild();
}

void ZuvGoodsTariffDropdown::load()
{
    // The lambda captures nothing and takes its data as parameters, because a coroutine keeps its
    // parameters across a suspension but not the captures of a temporary lambda. The control may
    // be destroyed during the wait, hence the QPointer.
    [](QPointer<ZuvGoodsTariffDropdown> self, AppSession session) -> QCoro::Task<> {
        try {
            const SifarnikRepository repo(session);
            QFuture<void> preparing = repo.prepareLookup(QStringLiteral("s_tbr"));
            co_await preparing;
            // The future has already finished, so this does not block; it rethrows a failure
            // stored in it, which the catch below turns into the hint.
            preparing.waitForFinished();
            ZuvOrderedTexts choices{{QString(), QStringLiteral("— Bez tarifnog broja —")}};
            choices += zuvGoodsTariffChoices(*repo.ramAlias(QStringLiteral("s_tbr")));
            if (self) {
                self->m_choices = choices;
                self->m_loaded = true;
                self->rebuild();
            }
        } catch (const std::exception& e) {
            if (self) {
                const auto* app = dynamic_cast<const AppError*>(&e);
                self->m_error = app ? app->message() : QString::fromUtf8(e.what());
                self->rebuild();
            }
        }
    }(this, m_session);
}

void ZuvGoodsTariffDropdown::rebuild()
{
    m_choice->clear();
    ZuvOrderedTexts options = m_choices;
    bool known = false;
    for (const auto& o : options)
        known = known || o.first == m_value;
    // Before loading, a value of "3" is offered as plain "3"; once the list is there, the same
    // code finds its full label.
    if (!m_value.isEmpty() && !known)
        options.append({m_value, m_value});
    for (const auto& [code, label] : options)
        m_choice->addItem(label, code);
    // An empty code selects the entry without a tariff only after loading; until then nothing is
    // selected.
    m_choice->setCurrentIndex(m_loaded || !m_value.isEmpty() ? m_choice->findData(m_value) : -1);
    m_choice->setEnabled(m_enabled && m_loaded);
    m_hint->setText(!m_error.isEmpty() ? m_error : m_loaded ? QString() : QStringLiteral("Učitavanje..."));
    m_hint->setStyleSheet(m_error.isEmpty() ? QString() : QStringLiteral("color: #c62828;"));
    m_hint->setVisible(!m_hint->text().isEmpty());
}

} // namespace zuv
