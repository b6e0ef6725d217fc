#include "code_lists/common/goods_tariff_dropdown.h"

#include "code_lists/common/code_lists_test_support.h"
#include "testing/zuv_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>

using namespace zuv;
using namespace zuv::test;

namespace {

const QString kLongName = QStringLiteral("Promet dobara i usluga koji se oporezuje po posebnoj stopi PDV-a, osim prometa iz člana 23");

QImage painted(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// A tariff whose name is longer than the form is wide: the closed field keeps the form's width and
// shows the label on one line cut with an ellipsis, and the open list is as wide as the field, each
// option on one line, cut the same way.
TEST(GoodsTariffDropdown, ALongTariffIsCutWithAnEllipsisInTheFieldAndInItsList)
{
    LocalCodeLists lists;
    lists.put(QStringLiteral("s_tbr"), {row(QStringLiteral("1"), QStringLiteral("Opšta stopa")), row(QStringLiteral("3"), kLongName)});
    auto window = shownWindow(QSize(320, 240));
    window->setFixedSize(320, 240); // a narrow form: what it shows has to fit in it
    auto* layout = new QVBoxLayout(window.get());
    auto* dropdown = new ZuvGoodsTariffDropdown(lists.session, QStringLiteral("3"), true, window.get());
    layout->addWidget(dropdown);
    layout->addStretch();
    dropdown->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropdown->isLoaded(); }, 15000)) << dropdown->hint().toStdString();
    QComboBox* field = dropdown->choice();
    const QString label = QStringLiteral("3 — ") + kLongName;
    ASSERT_EQ(field->currentText(), label);
    const int room = window->width() - layout->contentsMargins().left() - layout->contentsMargins().right();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible() && field->width() == room; }, 5000))
        << field->width() << " in " << room;
    EXPECT_LT(field->minimumSizeHint().width(), room) << "a long label does not widen the form";

    // The closed field as painted: the label cut where the field ends, with an ellipsis (compared
    // without the focus frame, which the plain drop-down beside it does not have).
    field->clearFocus();
    QStyleOptionComboBox option;
    option.initFrom(field);
    const QRect text = field->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, field);
    const QString cut = field->fontMetrics().elidedText(label, Qt::ElideRight, text.width() - 2);
    ASSERT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    auto* expected = new QComboBox(window.get());
    expected->setFont(field->font());
    expected->addItem(cut);
    expected->setFocusPolicy(Qt::NoFocus);
    expected->setGeometry(QRect(field->geometry().bottomLeft() + QPoint(0, 8), field->size()));
    expected->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return expected->isVisible(); }, 5000));
    EXPECT_TRUE(painted(*field) == painted(*expected)) << "the closed field shows the cut label";
    delete expected;

    // The open list: the field's width, no sideways scrolling, each option on one line.
    field->showPopup();
    QAbstractItemView* list = field->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->window()->width() <= field->width(); }, 5000))
        << list->window()->width() << " > " << field->width();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(list->textElideMode(), Qt::ElideRight);
    const QModelIndex longest = field->model()->index(field->findData(QStringLiteral("3")), 0);
    EXPECT_EQ(list->visualRect(longest).height(), list->visualRect(field->model()->index(0, 0)).height()) << "one line";
    EXPECT_LT(list->visualRect(longest).width(), list->fontMetrics().horizontalAdvance(label));
    saveScreenshot(list->window(), QStringLiteral("goods_tariff_dropdown_long_list"));
    field->hidePopup();
    saveScreenshot(window.get(), QStringLiteral("goods_tariff_dropdown_long"));
}
