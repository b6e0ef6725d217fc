#pragma once

class QWidget;

namespace zuv {

// Dialog size caps of phone and tablet platforms; on the desktop the value is unchanged.
bool zuvIsMobileDialogPlatform();
double responsiveDialogWidth(const QWidget* context, double width);
double responsiveDialogHeight(const QWidget* context, double height);
double responsiveDialogWidthFor(bool mobile, double screenWidth, double width);
double responsiveDialogHeightFor(bool mobile, double screenHeight, double height);

} // namespace zuv
