#pragma once

#include "erac/window/erac_document_tab.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zuv {

// What "Pretraga dokumenata" edits for one document tab: the four texts in one row, the offered
// statuses in a bordered box that wraps, "Svi datumi" with the days from and to, each chosen in
// the date picker, and "Odaberi mesec" for a whole month at once. The tab's criteria change only
// when the dialog applies (criteria()); until then the form works on its own copy.
class EracSearchForm : public QWidget
{
    Q_OBJECT
public:
    EracSearchForm(const EracSearchCriteria& current, bool inbound, int width, QWidget* parent = nullptr);

    // The criteria as the form holds them, texts trimmed; the days only while "Svi datumi" is off.
    EracSearchCriteria criteria() const;
    // "Pretraga" by Enter in the partner's name.
    std::function<void()> onApply;

    // The picker of "Od" (from) or "Do"; a day before "Od" or after "Do" moves the other with it.
    QCoro::Task<void> pickDate(bool from);
    // "Odaberi mesec": the month's first and last day, "Svi datumi" off.
    QCoro::Task<void> selectMonth();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTexts(const EracSearchCriteria& current, bool inbound);
    void buildStatuses(const EracSearchCriteria& current);
    void buildPeriod();
    void redrawDates();

    EracSearchCriteria m_work;
    QLineEdit* m_id = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_pib = nullptr;
    QLineEdit* m_partner = nullptr;
    QList<QCheckBox*> m_statuses;
    QCheckBox* m_allDates = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QPushButton* m_month = nullptr;
};

} // namespace zuv
