#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

struct ZevaTabDef;

// The text filter of one box: parts of the number, the party's name and its PIB.
struct ZevaTableFilter
{
    QString broj;
    QString partner;
    QString pib;

    bool isActive() const;
    // "Broj otpremnice: 12, PIB: 1001" for the "Aktivan filter: " line.
    QString summary(const ZevaTabDef& tab) const;
};

// What the search dialog answers: the box's text filter, the statuses and the period.
struct ZevaSearchResult
{
    ZevaTableFilter filter;
    QStringList statuses;
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// "Pretraga / Filter - <tab>": the fields of one search, checked on "Pretraga".
class ZevaSearchForm : public QWidget
{
    Q_OBJECT
public:
    ZevaSearchForm(const ZevaTabDef& tab, const ZevaTableFilter& filter, const QStringList& statuses, std::optional<QDate> from,
                   std::optional<QDate> to, QWidget* parent = nullptr);

    QLineEdit* brojField() const { return m_broj; }
    QLineEdit* partnerField() const { return m_partner; }
    QLineEdit* pibField() const { return m_pib; }
    QCheckBox* statusBox(const QString& status) const;
    QCheckBox* allDates() const { return m_allDates; }
    QString errorText() const;
    // The picked dates, as the date boxes and "Odaberi mesec" set them.
    void setFrom(const QDate& date);
    void setTo(const QDate& date);
    void setMonth(const QDate& from, const QDate& to);
    // The result, or none with the reason in the error line.
    std::optional<ZevaSearchResult> submit();

    std::function<void(const ZevaSearchResult&)> onResult;

private:
    QCoro::Task<void> pickDate(bool from);
    QCoro::Task<void> selectMonth();
    void redrawDates();

    QLineEdit* m_broj = nullptr;
    QLineEdit* m_partner = nullptr;
    QLineEdit* m_pib = nullptr;
    QList<QCheckBox*> m_statuses;
    QCheckBox* m_allDates = nullptr;
    QPushButton* m_from = nullptr;
    QPushButton* m_to = nullptr;
    QLabel* m_error = nullptr;
    std::optional<QDate> m_fromDate;
    std::optional<QDate> m_toDate;
};

// Shows the dialog; its result, an empty result for "Poništi filter", or none when left.
QCoro::Task<std::optional<ZevaSearchResult>> showZevaSearchDialog(QWidget* context, ZevaTabDef tab, ZevaTableFilter filter,
                                                                  QStringList statuses, std::optional<QDate> from, std::optional<QDate> to);

} // namespace zuv
