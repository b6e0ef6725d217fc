#pragma once

// Print and export of the list of the financial code-list page's first panel: how much of it, in
// which format, collected and rendered under the cancellable progress dialog.
//
//   ZuvFinancialListOutput output(page, session, alive, host);
//   QCoro::Task<> printing = output.run(true);

#include "app/session/app_session.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuv {

// Where the page's outputs go, replaceable by tests: the file an export is saved to (empty:
// cancelled), the viewer of a printed list or checked form, and the folder of the XML files.
struct ZuvFinancialDictionaryOutputs
{
    std::function<QString(QWidget* page, const QString& suggested, bool xlsx)> saveLocation;
    std::function<QCoro::Task<>(QWidget* page, QByteArray pdf, QString fileName, QString title)> showPdf;
    std::function<QString(QWidget* page)> xmlFolder;
};
ZuvFinancialDictionaryOutputs& zuvFinancialDictionaryOutputs();

// The first panel's list as the output takes it, once every panel finished its editing.
struct ZuvFinancialListSource
{
    QString entity;
    QString title;
    QVariantMap parent;
    // The rows the panel shows and its selected one.
    QList<QVariantMap> shown;
    std::optional<QVariantMap> current;
    // The page has no child panels: the shown rows are the whole output.
    bool onePanel = true;
};

// What the output asks of its page.
struct ZuvFinancialListOutputHost
{
    // Finishes the editing in every panel; false when one refuses.
    std::function<QCoro::Task<bool>()> finishEdits;
    std::function<ZuvFinancialListSource()> source;
    // A failure, shown in the first panel's message line.
    std::function<void(QString text)> message;
    // The output became busy or free.
    std::function<void()> changed;
    // The keys go back to the list unless something else took them meanwhile.
    std::function<void()> returnFocus;
};

// A member of the page; `alive` turns false when the page goes.
class ZuvFinancialListOutput
{
public:
    ZuvFinancialListOutput(QWidget* page, AppSession session, std::shared_ptr<bool> alive, ZuvFinancialListOutputHost host);

    // Print (the PDF viewer) or export (Excel or PDF into a chosen file); failures become the
    // page's message.
    QCoro::Task<> run(bool print);
    bool busy() const { return m_busy; }

private:
    QCoro::Task<std::optional<bool>> askScope(bool hasCurrent);
    QCoro::Task<QString> askFormat();
    QCoro::Task<std::optional<QByteArray>> render(ZuvFinancialListSource source, bool whole, bool xlsx, bool print, QString reportTitle);
    QCoro::Task<> deliver(QByteArray bytes, QString entity, QString format, bool print, QString reportTitle);
    void finish();

    QWidget* m_page;
    AppSession m_session;
    std::shared_ptr<bool> m_alive;
    ZuvFinancialListOutputHost m_host;
    bool m_busy = false;
};

} // namespace zuv
