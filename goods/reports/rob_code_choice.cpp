/*
 * Lets a report take one code from a start list, and creates and fills the warehouse and partner
 * variants of that choice. offer() stores the entries and settles the kept code, then refresh()
 * rebuilds the selector's options from that state. A code accepted by the selector comes back
 * through onChanged, is turned into its stored form by listed() and goes on to the owner's
 * callback. Entries and code are the shared state, so both must be set before refresh() runs.
 */
#include "goods/reports/rob_code_choice.h"

#include "code_lists/common/zuv_code_list_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>

namespace zuv {

RobCodeChoice::RobCodeChoice(AppSession session, QString table, QString label, QString allLabel, bool showName,
                             std::function<void(const QString& code)> onChosen, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_table(std::move(table))
    , m_label(std::move(label))
    , m_allLabel(std::move(allLabel))
    , m_onChosen(std::move(onChosen))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    ZuvDictionarySelectorOptions options;
    options.session = m_session;
    options.table = m_table;
    options.label = m_label;
    // Nothing but the empty code until the start lists are in.
    options.allowedCodes = QSet<QString>();
    m_selector = new ZuvDictionarySelector(options, this);
    m_selector->setAccessibleName(m_label);
    row->addWidget(m_selector, showName ? 0 : 1);
    if (showName) {
        m_selector->setFixedWidth(130);
        m_name = new QLabel(this);
        m_name->setWordWrap(true);
        row->addWidget(m_name, 1, Qt::AlignBottom);
    }
    setFocusProxy(m_selector);
    refresh();
}

// Settles the code without calling m_onChosen: only a change made in the selector reaches the
// owner, so a caller that needs the resulting code reads code() afterwards.
void RobCodeChoice::offer(const QList<std::pair<QString, QString>>& entries, const QString& chosen)
{
    m_entries.clear();
    QSet<QString> seen;
    for (const auto& entry : entries) {
        // Duplicates are compared by the untrimmed code, so " 12" and "12" count as two entries,
        // while an entry of blanks only is dropped because blank input already means all.
        if (entry.first.trimmed().isEmpty() || seen.contains(entry.first))
            continue;
        seen.insert(entry.first);
        m_entries.append(entry);
    }
    m_code = listed(chosen);
    refresh();
}

QString RobCodeChoice::text() const
{
    if (m_code.isEmpty())
        return m_allLabel;
    for (const auto& [code, name] : m_entries)
        if (code == m_code)
            return name.isEmpty() ? code : code + QStringLiteral(" — ") + name;
    return m_code;
}

QLineEdit* RobCodeChoice::edit() const
{
    return m_selector->field()->edit();
}

// Maps typed text to the stored code. With " 12" in the list, typing "12" matches through the
// trimmed comparison and returns " 12"; an unlisted or blank text returns the empty code, which
// means all.
QString RobCodeChoice::listed(const QString& typed) const
{
    const QString wanted = typed.trimmed();
    if (wanted.isEmpty())
        return QString();
    for (const auto& entry : m_entries)
        if (entry.first == typed || entry.first.trimmed() == wanted)
            return entry.first;
    return QString();
}

void RobCodeChoice::refresh()
{
    ZuvDictionarySelectorOptions options;
    options.session = m_session;
    options.table = m_table;
    options.label = m_label;
    // The field shows the trimmed form, while m_code keeps the stored one with its blanks.
    options.value = m_code.trimmed();
    // The stored codes of the start lists, and the same without their leading blanks as typed.
    QSet<QString> allowed;
    for (const auto& entry : std::as_const(m_entries)) {
        allowed.insert(entry.first);
        allowed.insert(entry.first.trimmed());
    }
    options.allowedCodes = allowed;
    // The selector keeps this callback, so it holds a guarded pointer and does nothing once the
    // widget is gone.
    QPointer<RobCodeChoice> self(this);
    options.onChanged = [self](const QString& accepted) {
        if (!self)
            return;
        self->m_code = self->listed(accepted);
        // Runs before the owner is told, so the field and the name label already agree with m_code
        // when m_onChosen reads them.
        self->refresh();
        if (self->m_onChosen)
            self->m_onChosen(self->m_code);
    };
    m_selector->update(options);
    // The label exists only when the widget was made with showName.
    if (m_name) {
        QString name = m_code.isEmpty() ? m_allLabel : QString();
        for (const auto& [code, entryName] : std::as_const(m_entries))
            if (!m_code.isEmpty() && code == m_code)
                name = entryName;
        m_name->setText(name);
    }
}

RobCodeChoice* robWarehouseChoice(const AppSession& session, bool showName, std::function<void(const QString&)> onChosen, QWidget* parent)
{
    auto* choice = new RobCodeChoice(session, QStringLiteral("s_mag"), QStringLiteral("Magacin"), QStringLiteral("Svi dozvoljeni magacini"),
                                     showName, std::move(onChosen), parent);
    choice->setObjectName(QStringLiteral("robWarehouseChoice"));
    return choice;
}

RobCodeChoice* robPartnerChoice(const AppSession& session, const QString& label, std::function<void(const QString&)> onChosen, QWidget* parent)
{
    auto* choice = new RobCodeChoice(session, QStringLiteral("s_pp"), label, QStringLiteral("Svi partneri"), false, std::move(onChosen), parent);
    choice->setObjectName(QStringLiteral("robPartnerChoice"));
    return choice;
}

// Filters the list itself, by the same rule as offer(), because the caller gets whole warehouse
// records back and offer() keeps only code and name.
QList<RobMagacin> robOfferWarehouses(const RobInitInfo& info, RobCodeChoice* choice, const QString& chosen)
{
    QList<RobMagacin> kept;
    QSet<QString> seen;
    QList<std::pair<QString, QString>> entries;
    for (const RobMagacin& m : info.magacini) {
        if (m.sifra.trimmed().isEmpty() || seen.contains(m.sifra))
            continue;
        seen.insert(m.sifra);
        kept.append(m);
        entries.append({m.sifra, m.naziv});
    }
    choice->offer(entries, chosen);
    return kept;
}

void robOfferPartners(const RobInitInfo& info, const QList<std::pair<RobCodeChoice*, QString>>& choices)
{
    QList<std::pair<QString, QString>> entries;
    entries.reserve(info.partneri.size());
    for (const RobPartner& p : info.partneri)
        entries.append({p.sifra, p.naziv});
    for (const auto& [choice, chosen] : choices)
        choice->offer(entries, chosen);
}

} // namespace zuv
