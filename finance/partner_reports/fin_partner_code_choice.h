#pragma once

// The code fields of the partner report pages: an account, a partner or a sales representative
// picked from its code list (F2 or the field's button) or typed and checked on Enter, taking only
// the codes the page offers; an emptied field is none (for a partner or a representative: all).

#include "app/session/app_session.h"
#include "finance/reports/api/fin_api.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace zuv {

class ZuvDictionarySelector;
struct ZuvDictionarySelectorOptions;

class FinCodeChoice : public QWidget
{
    Q_OBJECT
public:
    // `table` is the code list F2 opens: "s_kp", "s_pp" or "s_kom".
    FinCodeChoice(AppSession session, QString table, QString label, QWidget* parent = nullptr);

    // The codes on offer; `chosen` stays chosen when it is one of them, else none is. No signal.
    void offer(const QList<FinCode>& codes, const QString& chosen);
    // Another choice by the page: an offered code or none; `changed` when it differs.
    void choose(const QString& code);
    // The chosen code (trimmed), empty for none.
    QString code() const { return m_code; }
    bool hasChoice() const { return !m_code.isEmpty(); }
    const QList<FinCode>& codes() const { return m_codes; }
    bool offers(const QString& code) const;
    // The chosen entry's code and name ("2020  —  Kupci"), empty for none.
    QString chosenText() const;
    const FinCode* chosenEntry() const;

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setChoiceEnabled(bool enabled);
    bool choiceEnabled() const { return m_enabled; }
    // The account whose subanalytics a partner field offers in its picker.
    void setAccountCode(const QString& account);

    ZuvDictionarySelector* selector() const { return m_selector; }
    QLineEdit* edit() const;

signals:
    // The chosen code changed, by the user or by the page.
    void changed(const QString& code);

private:
    void accepted(const QString& typed);
    ZuvDictionarySelectorOptions options();
    void refresh();

    AppSession m_session;
    QString m_table;
    QString m_label;
    QString m_account;
    bool m_enabled = true;
    QList<FinCode> m_codes;
    QString m_code;
    ZuvDictionarySelector* m_selector = nullptr;
};

// The sales representatives on offer for `info`'s operator: each listed one, and first his own
// when he is bound to a representative the list does not hold; `locked` when he is bound.
struct FinKomercijalistiOffer
{
    QList<FinCode> codes;
    QString chosen;
    bool locked = false;
};
FinKomercijalistiOffer finKomercijalistiOffer(const QList<FinCode>& komercijalisti, const FinInitInfo& info);
// A representative as the outputs name him: his code, " - " and his name; the code alone without one.
QString finKomercijalistaText(const FinCode& komercijalista);

} // namespace zuv
