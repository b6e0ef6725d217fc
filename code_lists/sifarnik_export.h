#pragma once

#include "app/session/app_session.h"
#include "code_lists/sifarnik_list_rules.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;

namespace zuv {

class SifarnikListPage;

// "Kolone za štampu / izvoz": every field checked at the start; "U redu" needs at least one.
class SifarnikExportColumnsDialog : public QWidget
{
    Q_OBJECT
public:
    // 520 wide and 60 % of the height of the view it opens over (viewHeight).
    SifarnikExportColumnsDialog(QList<SifarnikExportField> fields, int viewHeight, QWidget* parent = nullptr);
    QList<SifarnikExportField> chosen() const;
    QList<QCheckBox*> boxes() const { return m_boxes; }
    QPushButton* okButton() const { return m_ok; }
    void setOkButton(QPushButton* ok);
    void setAll(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    QList<SifarnikExportField> m_fields;
    QList<QCheckBox*> m_boxes;
    QPushButton* m_ok = nullptr;
};

QCoro::Task<std::optional<QList<SifarnikExportField>>> chooseSifarnikExportFields(QWidget* context,
                                                                                   QList<SifarnikExportField> fields);

// The document of the listed rows, built under the cancellable progress window and rendered on a
// worker; nothing when the user stopped it.
QCoro::Task<std::optional<QByteArray>> prepareSifarnikOutput(SifarnikListPage& page, QList<SifarnikExportField> fields,
                                                             bool xlsx, bool printing);

// The page's "Export" and "Print". "Export" saves where zuvAskExportSaveLocation says (the window's
// ZuvExportSaveServices, else the system's save dialog).
QCoro::Task<> exportSifarnik(SifarnikListPage& page);
QCoro::Task<> printSifarnik(SifarnikListPage& page);

// How a window hands a written export to the mail client (file, subject, body); a window without it
// opens a mail message with the subject and body, and the file stays in the user's own export folder.
struct SifarnikMailServices
{
    std::function<void(QWidget* context, const AppSession& session, const QString& path, const QString& subject,
                       const QString& body)>
        handoff;
};

// The folder of exports handed to the mail client: the user's own data folder, never the shared
// temporary one.
QString sifarnikMailExportFolder();

} // namespace zuv
