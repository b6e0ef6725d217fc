#pragma once

// The grid's menus: the row menu (right click) with the owner's options and the standard ones,
// the input modes of a cell (Shift+Enter) and the search dialog (Alt+P).

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QString>

#include <optional>

namespace zuv {

class ZuvTableHost;
struct ZuvTableState;

class ZuvTableMenus
{
public:
    ZuvTableMenus(ZuvTableState& state, ZuvTableHost& host);

    QCoro::Task<void> showRowMenu(QPoint global, std::optional<int> row, std::optional<QString> columnKey);
    QCoro::Task<void> chooseInputMode();
    QCoro::Task<void> requestSearch();

private:
    ZuvTableState& m_s;
    ZuvTableHost& m_host;
    bool m_menuOpen = false;
};

} // namespace zuv
