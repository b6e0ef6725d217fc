/*
 * Holds one code chosen from an offered list and keeps a selector widget in step with it. What the
 * user types or picks comes back through the selector's callback into choose(), the same path the
 * page uses, so a stored code is either empty or a trimmed offered one. After a change of state
 * the selector gets a freshly built set of options. Two free functions prepare a representative
 * list for an operator and the text for one entry.
 */
#include "finance/partner_reports/fin_partner_code_choice.h"

#include "code_lists/common/zuv_code_list_field.h"
#include "finance/reports/fin_report_pages.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zuv {

FinCodeChoice::FinCodeChoice(AppSession session, QString table, QString label, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_table(std::move(table))
    , m_label(std::move(label))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Nothing but the empty code until the page's lists are in.
    m_selector = new ZuvDictionarySelector(options(), this);
    column->addWidget(m_selector);
    setFocusProxy(m_selector);
}

QLineEdit* FinCodeChoice::edit() const
{
    return m_selector->field()->edit();
}

// Both sides are compared trimmed. The empty code is never on offer, so clearing a field works
// through the fallback to an empty string in offer() and choose().
bool FinCodeChoice::offers(const QString& code) const
{
    const QString wanted = code.trimmed();
    if (wanted.isEmpty())
        return false;
    for (const FinCode& c : m_codes)
        if (c.sifra.trimmed() == wanted)
            return true;
    return false;
}

// The pointer leads into m_codes, so it must not be kept across offer(), which replaces that list.
const FinCode* FinCodeChoice::chosenEntry() const
{
    if (m_code.isEmpty())
        return nullptr;
    for (const FinCode& c : m_codes)
        if (c.sifra.trimmed() == m_code)
            return &c;
    return nullptr;
}

QString FinCodeChoice::chosenText() const
{
    const FinCode* c = chosenEntry();
    return c ? c->displayText() : QString();
}

void FinCodeChoice::offer(const QList<FinCode>& codes, const QString& chosen)
{
    m_codes = codes;
    // The list has to be replaced first, because offers() searches it. With 2020 and 2040 on
    // offer, " 2040 " is kept as "2040" and "9999" leaves no choice.
    m_code = offers(chosen) ? chosen.trimmed() : QString();
    m_selector->field()->setText(m_code);
    refresh();
}

void FinCodeChoice::choose(const QString& code)
{
    // The old code is kept so the signal goes out only on a real change, and last, when the field
    // and the selector already show the new one.
    const QString was = m_code;
    m_code = offers(code) ? code.trimmed() : QString();
    m_selector->field()->setText(m_code);
    refresh();
    if (m_code != was)
        emit changed(m_code);
}

void FinCodeChoice::accepted(const QString& typed)
{
    // The selector took only an offered code or the empty one.
    choose(typed);
}

void FinCodeChoice::setLabel(const QString& label)
{
    m_label = label;
    refresh();
}

void FinCodeChoice::setChoiceEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    refresh();
}

void FinCodeChoice::setAccountCode(const QString& account)
{
    m_account = account;
    refresh();
}

ZuvDictionarySelectorOptions FinCodeChoice::options()
{
    // The callback can run after this widget is gone; the guarded pointer is then null and the
    // code is dropped.
    QPointer<FinCodeChoice> self(this);
    ZuvDictionarySelectorOptions options = finCodeSelectorOptions(m_session, m_table == u"s_pp", m_code, m_enabled, m_codes, m_account,
                                                                  [self](const QString& code) {
                                                                      if (self)
                                                                          self->accepted(code);
                                                                  });
    options.table = m_table;
    options.label = m_label;
    return options;
}

void FinCodeChoice::refresh()
{
    m_selector->update(options());
}

FinKomercijalistiOffer finKomercijalistiOffer(const QList<FinCode>& komercijalisti, const FinInitInfo& info)
{
    FinKomercijalistiOffer offer;
    const QString own = info.operatorKomer.trimmed();
    // A restriction without an own code locks nothing and leaves `chosen` empty.
    offer.locked = info.restrictedByKomer && !own.isEmpty();
    // The operator's own representative stays his choice even when the list does not name him.
    bool listed = false;
    for (const FinCode& k : komercijalisti)
        listed = listed || k.sifra.trimmed() == own;
    // With own code 07 and a list of 01 and 02, the offer becomes 07, 01, 02, the first without a
    // name.
    if (offer.locked && !listed)
        offer.codes.append(FinCode{own, {}, {}});
    for (const FinCode& k : komercijalisti)
        offer.codes.append(FinCode{k.sifra.trimmed(), k.naziv.trimmed(), k.email});
    if (offer.locked)
        offer.chosen = own;
    return offer;
}

// Code 07 with the name Jug gives "07 - Jug"; a blank code gives an empty text even when there is
// a name.
QString finKomercijalistaText(const FinCode& komercijalista)
{
    const QString code = komercijalista.sifra.trimmed();
    const QString name = komercijalista.naziv.trimmed();
    return code.isEmpty() ? QString() : name.isEmpty() ? code : code + QStringLiteral(" - ") + name;
}

} // namespace zuv
