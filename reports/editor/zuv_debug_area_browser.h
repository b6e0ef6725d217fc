#pragma once

#include <QJsonValue>
#include <QVariantMap>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QTableWidget;

namespace zuv {

class ZuvBusyIndicator;

// Delivers the page of 100 records at an offset ({offset, total, fields, rows: [{recno, values}]}),
// or throws the text to show.
using ZuvAreaPageLoader = std::function<QCoro::Task<QVariantMap>(qint64 offset)>;

// The records of one work area of a run, a page at a time, for looking only; all of them exported
// to Excel or PDF.
class ZuvAreaBrowser : public QWidget
{
    Q_OBJECT
public:
    ZuvAreaBrowser(QString title, qint64 recno, ZuvAreaPageLoader loader, QWidget* parent = nullptr);

    QCoro::Task<void> load(qint64 offset);
    void go(qint64 record);
    QCoro::Task<void> exportAll(bool xlsx);

    bool busy() const { return m_busy; }
    qint64 current() const { return m_current; }
    qint64 offset() const;
    qint64 total() const;
    QString error() const { return m_error; }
    QTableWidget* table() const { return m_table; }

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void reveal();

    QString m_title;
    qint64 m_opened = 1;
    ZuvAreaPageLoader m_loader;
    QVariantMap m_page;
    bool m_busy = true;
    QString m_error;
    qint64 m_current = 1;
    QLabel* m_recordLine = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_errorLine = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_range = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_excel = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
};

// The browser over its parent until it is closed.
QCoro::Task<void> showZuvDebugArea(QWidget* context, QString title, qint64 recno, ZuvAreaPageLoader loader);

// A "browse" question of a report job: pages are asked by answering it with {"offset": n}, the end
// with {"close": true}; answers the id of the last question it handled.
QCoro::Task<QString> showZuvReportBrowse(QWidget* context, QVariantMap question,
                                         std::function<QCoro::Task<void>(QString questionId, QJsonValue answer)> answer,
                                         std::function<QCoro::Task<QVariantMap>()> status);

} // namespace zuv
