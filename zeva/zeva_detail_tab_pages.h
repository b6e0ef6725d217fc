#pragma once

#include "zeva/detail/zeva_workflow_rules.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

class QTabWidget;
class QTableView;
class QWidget;

namespace zuv {

// The pages of the detail's tabs ("Osnovno", "Pošiljalac/Primalac", "Prevoznik", "Odredište",
// "Roba"), read-only, built again from each detail shown; every page keeps where it was scrolled.
class ZevaDetailTabPages : public QObject
{
public:
    // What the pages' own buttons do.
    struct Actions
    {
        std::function<void(int position, QVariantMap attachment)> openAttachment;
        std::function<void()> openLinkedDespatchPdf;
        std::function<void()> showLinkedStatuses;
    };
    // What the pages show.
    struct Content
    {
        QVariantMap detail;
        ZevaWorkflowRules rules;
        QList<QVariantMap> warehouses;
        bool statusesLoading = false;
    };

    explicit ZevaDetailTabPages(Actions actions, QObject* parent = nullptr);
    // The tabs' pages replaced with the content's, the current tab kept.
    void rebuild(QTabWidget* tabs, Content content);
    // The goods grid, null while the document has no goods.
    QTableView* goodsView() const { return m_goods; }

private:
    QWidget* buildOsnovno();
    QWidget* buildParties();
    QWidget* buildCarrier();
    QWidget* buildDestination();
    QWidget* buildGoods();
    QWidget* buildAttachments();
    QWidget* wrapScroll(QWidget* content, int tab);

    Actions m_actions;
    std::optional<Content> m_content;
    QTableView* m_goods = nullptr;
    int m_scroll[5] = {0, 0, 0, 0, 0};
};

} // namespace zuv
