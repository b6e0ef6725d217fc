#pragma once

class QTabWidget;

namespace zuv {

// The VAT screens' tab rows: the selected tab filled with the tables' "inactive" colour (the light
// primary tone of the chosen row) and labelled in its readable foreground, bold when `bold`; the
// other tabs keep the normal text colour and weight.
void pdvColourSelectedTab(QTabWidget* tabs, bool bold = false);

} // namespace zuv
