// The first size of a code-list picker as an operator meets it: real widgets offscreen over the
// real zuv_server, sizes in the real preferences store.

#include "app/desktop/zuv_native_preview.h"
#include "code_lists/code_list_test_support.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "code_lists/sifarnici_home.h"
#include "code_lists/sifarnik_list_page.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"

#include <QApplication>

#include <qcoro/qcorotask.h>

using namespace zuv;
using namespace zuv::test;

namespace {

class PickerSizeTest : public CodeListSuite
{
protected:
    void SetUp() override
    {
        CodeListSuite::SetUp();
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, {}});
    }
};

} // namespace

// The point-of-sale picker starts from the size the user gave the plain goods picker, wider by the
// price column; once it has a size of its own, that one holds.
TEST_F(PickerSizeTest, GoodsPickerWithPricesStartsFromThePlainPickersRememberedSize)
{
    // Sizes are remembered per device: the session names one.
    AppSession session = m_session;
    session.deviceId = QStringLiteral("picker-device");
    const ZuvDesktopSession desktop = zuvDesktopSession(session);
    ASSERT_TRUE(TableWindowPreferences::scopedKey(desktop, "sifarnik.roba.picker", "dialog"));
    ASSERT_TRUE(TableWindowPreferences::saveSize(desktop, "sifarnik.roba.picker", QSizeF(700, 500)));
    const auto openedWidth = [&]() -> double {
        ZuvSifarnikPickerOptions options;
        options.priceLoader = [](const QVariantMap&) { return QStringLiteral("1,00"); };
        std::optional<std::optional<QVariantMap>> picked;
        auto running = [](QWidget* parent, AppSession session, ZuvSifarnikPickerOptions o,
                          std::optional<std::optional<QVariantMap>>* out) -> QCoro::Task<void> {
            *out = co_await openSifarnikPicker(parent, "roba", session, "Roba", o);
        }(m_window.get(), session, options, &picked);
        ZuvResizableDialog* frame = nullptr;
        SifarnikListPage* page = nullptr;
        if (!waitUntil([&] {
                ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
                frame = surface ? surface->findChild<ZuvResizableDialog*>() : nullptr;
                page = frame ? frame->findChild<SifarnikListPage*>() : nullptr;
                return page && page->isVisible() && !page->isLoading();
            }))
            return -1;
        const double width = frame->requestedSize().width();
        page->table()->setFocus();
        key(page->table(), Qt::Key_Escape);
        if (!waitUntil([&] { return picked.has_value(); }))
            return -2;
        return width;
    };
    EXPECT_EQ(openedWidth(), 700 + 140);
    ASSERT_TRUE(TableWindowPreferences::saveSize(desktop, "sifarnik.roba.picker.price", QSizeF(1000, 600)));
    EXPECT_EQ(openedWidth(), 1000);
}
