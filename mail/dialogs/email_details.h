#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

class QLabel;

namespace zuv {
class ZuvTable;
}

namespace zuv::mail {

// "Email — prilozi i pronađeni dokumenti": the items of one message with what the check made of
// them, and the preview of their files.
QCoro::Task<void> showEmailDetails(QWidget* context, ZuvDesktopSession session, QVariantMap message);

// "UR-FIS", "Izvod", "RI-ZUZ", "Prateći fajl" or "?".
QString emailItemKindLabel(const QVariantMap& item);

// How a saved file is shown. Only documents are: PDF in the program's viewer, the receipt link of
// the verification site in the browser, pictures, XML, text and CSV (and a receipt page the intake
// cached itself) in the system's application after asking. Anything else is refused.
struct EmailPreview
{
    enum class Way { Pdf, Link, External };
    Way way = Way::External;
    QString path;
    QString link;
};
// Fails with the user's text: a missing file, a foreign link, a type that is no document.
EmailPreview emailPreviewOf(const QVariantMap& item, const QString& fiscalHost);

// Shows one item's file; a failure ends in "Pregled priloga", never with the caller.
QCoro::Task<void> previewEmailItem(QWidget* context, ZuvDesktopSession session, QVariantMap item);

class EmailDetailsForm : public QWidget
{
    Q_OBJECT
public:
    EmailDetailsForm(ZuvDesktopSession session, QVariantMap message);

    ZuvTable* table() const { return m_table; }
    QLabel* reasonPane() const { return m_reason; }
    QLabel* header() const { return m_header; }
    QSize sizeHint() const override;

private:
    void buildTable();
    void showReason();
    QVariantMap itemAt(int row) const;

    ZuvDesktopSession m_session;
    QVariantList m_items;
    QLabel* m_header = nullptr;
    ZuvTable* m_table = nullptr;
    QLabel* m_reason = nullptr;
};

} // namespace zuv::mail
