#pragma once

#include "app/session/app_session.h"
#include "goods/rob_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QLineEdit;

namespace zuv {

class ZuvDictionarySelector;

// A warehouse or partner filter of the stock reports, picked from its code list: it takes the empty
// code (all of them) and the codes of the start lists only, typed with or without their leading
// blanks. The chosen code is the start list's own form.
class RobCodeChoice : public QWidget
{
public:
    // `allLabel` names the empty code; with `showName` the chosen entry's name stands beside the field.
    RobCodeChoice(AppSession session, QString table, QString label, QString allLabel, bool showName,
                  std::function<void(const QString& code)> onChosen, QWidget* parent = nullptr);

    // The start list's entries (code, name); `chosen` stays when it is one of them, else all.
    void offer(const QList<std::pair<QString, QString>>& entries, const QString& chosen);
    QString code() const { return m_code; }
    // The offered entries, each code once, in the start list's order.
    const QList<std::pair<QString, QString>>& entries() const { return m_entries; }
    // The chosen entry as the drop-downs labelled it: code — name, or `allLabel` for the empty code.
    QString text() const;
    ZuvDictionarySelector* selector() const { return m_selector; }
    QLineEdit* edit() const;
    QLabel* nameLabel() const { return m_name; }

private:
    void refresh();
    QString listed(const QString& typed) const;

    AppSession m_session;
    QString m_table;
    QString m_label;
    QString m_allLabel;
    std::function<void(const QString&)> m_onChosen;
    QList<std::pair<QString, QString>> m_entries;
    QString m_code;
    ZuvDictionarySelector* m_selector = nullptr;
    QLabel* m_name = nullptr;
};

// "Magacin" over the code list of warehouses; "Svi dozvoljeni magacini" is the empty code.
RobCodeChoice* robWarehouseChoice(const AppSession& session, bool showName, std::function<void(const QString&)> onChosen, QWidget* parent);
// A partner filter over the code list of partners; "Svi partneri" is the empty code.
RobCodeChoice* robPartnerChoice(const AppSession& session, const QString& label, std::function<void(const QString&)> onChosen,
                                QWidget* parent);

// The warehouses of the start data, each code once and none without a code, in their order, also
// offered by the choice, which keeps `chosen` when it is one of them.
QList<RobMagacin> robOfferWarehouses(const RobInitInfo& info, RobCodeChoice* choice, const QString& chosen);
// The partners of the start data offered by every choice, each keeping its own `chosen` code when
// the list has it, else all partners.
void robOfferPartners(const RobInitInfo& info, const QList<std::pair<RobCodeChoice*, QString>>& choices);

} // namespace zuv
