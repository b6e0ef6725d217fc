#pragma once

#include "app/session/app_session.h"
#include "ui/table/zuv_table_row.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace zuv {

// "Tarifni broj" of a goods form: the tariff numbers of the local tariff list, loaded once when
// the control starts; "— Bez tarifnog broja —" clears the code, and a code the list does not know
// stays offered under its own text.
class ZuvGoodsTariffDropdown : public QWidget
{
    Q_OBJECT
public:
    ZuvGoodsTariffDropdown(AppSession session, QString value, bool enabled, QWidget* parent = nullptr);

    QString value() const { return m_value; }
    bool isLoaded() const { return m_loaded; }
    QString hint() const;
    QComboBox* choice() const { return m_choice; }
    // Shows another stored code (a form that loaded its record after the control was made).
    void setValue(const QString& code);

signals:
    void valueChanged(const QString& code);

private:
    void load();
    void rebuild();

    AppSession m_session;
    QString m_value;
    bool m_enabled = true;
    bool m_loaded = false;
    QString m_error;
    ZuvOrderedTexts m_choices;
    QComboBox* m_choice = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace zuv
