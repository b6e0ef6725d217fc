#pragma once

class QMenu;

namespace zuv {

// A menu of items `itemHeight` px high that grows to at most `maxHeight` px and scrolls beyond it
// (the arrows at its ends, the wheel and the keys reach every item).
void zuvSizeMenu(QMenu* menu, int maxHeight, int itemHeight = 24);

} // namespace zuv
