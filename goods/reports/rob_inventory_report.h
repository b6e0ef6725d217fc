#pragma once

// The count lists of one warehouse's inventory: "full" (counted and book values with the
// differences), "blank" (an empty column to count into by hand) and "prices" (the counted prices),
// on screen and as a PDF.

#include "app/session/app_session.h"
#include "goods/reports/engine/rob_inventory_engine.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace zuv {

class ZuvReportPresentation;
class ZuvTable;

// A cell of a count list: money with two decimals and spaced thousands, a number without trailing
// zeros, else the value's text; a missing or empty value is an empty cell.
QString inventoryCellText(const QJsonObject& reportRow, const RobInventoryColumn& column);

// A4 landscape in DejaVu Sans: the header row, one line per item and, on the full list, the
// "UKUPNO" line of the four value columns (the sums of the rounded row values). Runs anywhere (no
// widgets); a value that is no decimal fails with the decimal's message.
QByteArray buildInventoryPdf(const QString& title, const QList<QJsonObject>& items, const QString& listKind);

class RobInventoryReport : public QWidget
{
    Q_OBJECT

public:
    RobInventoryReport(AppSession session, QString reportTitle, QList<QJsonObject> itemRows, QString listKind, QWidget* parent = nullptr);

    ZuvTable* table() const { return m_table; }
    ZuvReportPresentation* presentation() const { return m_presentation; }
    QPushButton* pdfButton() const { return m_pdfButton; }
    QString message() const;
    bool opening() const { return m_opening; }

    // Esc or the presentation's own close.
    std::function<void()> onClose;
    // Where the PDF of the title bar's button goes; the default is the document viewer.
    std::function<QCoro::Task<void>(QWidget* context, QByteArray pdf, QString title)> showPdf;

private:
    QCoro::Task<void> openPdf();

    AppSession m_session;
    QString m_title;
    QList<QJsonObject> m_items;
    QString m_kind;
    ZuvTable* m_table = nullptr;
    ZuvReportPresentation* m_presentation = nullptr;
    QPushButton* m_pdfButton = nullptr;
    QLabel* m_message = nullptr;
    bool m_opening = false;
};

} // namespace zuv
