#pragma once

#include "app/session/app_session.h"
#include "goods/posting/posting_result.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QSet>

class QCheckBox;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace zuv {

class ZuvTable;

// The review of a prepared posting, before anything is written: by order and document with every
// problem, and the prepared lines in a grid. Accepting is possible only for a result without
// errors that has lines; the review itself changes nothing.
class RobKontiranjeReport : public QFrame
{
    Q_OBJECT
public:
    RobKontiranjeReport(AppSession session, PostingResult result, QWidget* parent = nullptr);

    // True for "Prihvati kontiranje"; false for "Odbaci", Escape or a review that went away.
    static QCoro::Task<bool> open(QWidget* context, AppSession session, PostingResult result);

    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* discardButton() const { return m_discard; }
    QCheckBox* problemsOnly() const { return m_problemsOnly; }
    QTabWidget* tabs() const { return m_tabs; }
    ZuvTable* linesGrid() const { return m_grid; }
    // The texts of the "Izveštaj" list as shown, top to bottom.
    QStringList reportTexts() const;

    // Closes the review once with false, however often it is asked.
    void discard();

signals:
    void decided(bool accepted);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QString documentOrder(const PostingDocument& document) const;
    // Whether the order is listed while only the problems are shown.
    bool orderVisibleWithProblemsOnly(const PostingOrder& order) const;
    static bool problem(const PostingDocument& document);
    void addDocument(QVBoxLayout* list, int position);

    AppSession m_session;
    PostingResult m_result;
    QTabWidget* m_tabs = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QCheckBox* m_problemsOnly = nullptr;
    QPushButton* m_toggleAll = nullptr;
    ZuvTable* m_grid = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_discard = nullptr;
    QSet<QString> m_expandedOrders;
    QSet<int> m_expandedDocuments;
    bool m_closing = false;
    QString m_summary;
    QStringList m_globalErrors;
};

} // namespace zuv
