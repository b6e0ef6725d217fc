// The groups of a SEF record's fields as the operator sees them: whole headings over as many lines
// as they take, two fields a row from 750 pixels of room inside a group on, a group of one field
// as wide as one of two, and a group folded by its box or its caption.

#include "vat/pdv_sef_form_fields.h"
#include "vat/pdv_sef_form_group.h"

#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/desktop_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

ZuvJsonMap field(const QString& path, const QString& label)
{
    ZuvJsonList keys;
    for (const QString& key : path.split(u'.'))
        keys.push_back(ZuvJsonValue(key));
    ZuvJsonMap f;
    f.set(QStringLiteral("path"), ZuvJsonValue(std::move(keys)));
    f.set(QStringLiteral("label"), label);
    f.set(QStringLiteral("type"), QStringLiteral("N"));
    return f;
}

const QString kPart5 = s("Deo 5)  Ispravke odbitka prethodnog poreza");
const QString kLong = s("2.2)  Promet dobara i usluga (osim prenosa prava raspolaganja na gradjevinskim objektima) za koji je poreski "
                        "dužnik obveznik PDV - primalac dobara i usluga");
const QString kFarmer = s("Deo 4)  PDV nadoknada plaćena poljoprivredniku, uključujući i povećanje");

// An input-VAT record of three groups: two fields of part 5, two under the longest heading and
// one alone under part 4.
struct ShownForm
{
    std::unique_ptr<PdvFormFields> form;

    ShownForm()
    {
        const QString recipient = s("TurnoverAsRecipient.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.");
        const QList<ZuvJsonMap> fields = {field(s("VatDeductionRecordNumber"), s("Broj evidencije")), field(s("Year"), s("Godina")),
                                          field(recipient + s("InternalInvoiceVatPayer_Base"), s("Osnovica")),
                                          field(recipient + s("InternalInvoiceVatPayer_Vat"), s("PDV")),
                                          field(s("VatPaidToFarmer.TotalVatPaidToFarmer"), s("PDV nadoknada poljoprivredniku"))};
        form = std::make_unique<PdvFormFields>(s("EPP"), fields, QStringList(fields.size(), QString()), false);
        form->resize(1000, 700);
        form->show();
    }
    PdvFormGroup* group(const QString& heading) const
    {
        for (PdvFormGroup* g : form->groups())
            if (g->heading() == heading)
                return g;
        return nullptr;
    }
    QLineEdit* edit(const char* path) const { return form->findChild<QLineEdit*>(s("pdv-field-") + s(path)); }
    // Widens or narrows the form until the groups have `room` pixels for their fields (a vertical
    // scroll bar that comes or goes changes what the form's width leaves them).
    bool giveRoom(int room) const
    {
        PdvFormGroup* g = group(kPart5);
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int now = g->fieldRoom();
            if (now == room && waitForState([&] { return !g->body()->layout()->geometry().isEmpty(); }))
                return true;
            form->resize(form->width() + room - now, form->height());
            waitForState([&] { return g->fieldRoom() != now; }, 2000);
            runQueuedWork();
        }
        return g->fieldRoom() == room;
    }
};

// At 750 pixels of room inside a group (the Part's width of two fields a row) the fields stand two
// side by side, each (room - 16) / 2 wide, also the one field of a group of its own; at 749 they
// stand one under another, each the room's width.
TEST(PdvFormGroups, TwoFieldsARowFromSevenHundredFiftyPixelsOfRoomInAGroup)
{
    struct Case
    {
        int room;
        bool twoAcross;
    };
    const Case cases[] = {{750, true}, {749, false}, {900, true}, {600, false}};
    ShownForm shown;
    QLineEdit* first = shown.edit("VatDeductionRecordNumber");
    QLineEdit* second = shown.edit("Year");
    QLineEdit* alone = shown.edit("VatPaidToFarmer.TotalVatPaidToFarmer");
    ASSERT_TRUE(first && second && alone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        ASSERT_TRUE(shown.giveRoom(c.room)) << shown.group(kPart5)->fieldRoom();
        const int width = c.twoAcross ? (c.room - 16) / 2 : c.room;
        const auto top = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)); };
        EXPECT_TRUE(waitForState([&] {
            const bool placed = c.twoAcross ? top(first).y() == top(second).y() && top(second).x() == top(first).x() + width + 16
                                            : top(first).x() == top(second).x() && top(second).y() > top(first).y();
            return placed && first->width() == width && second->width() == width && alone->width() == width;
        })) << top(first).x() << "," << top(first).y() << " " << top(second).x() << "," << top(second).y() << " widths " << first->width()
            << " " << second->width() << " alone " << alone->width();
        EXPECT_FALSE(shown.form->horizontalScrollBar()->isVisible());
    }
}

// Every heading stands whole, in bold, wrapped over as many lines as the width leaves it: at 640
// pixels the longest takes two lines or more, and nothing is cut.
TEST(PdvFormGroups, LongHeadingsStandWholeOverTheirLines)
{
    ShownForm shown;
    for (const int width : {1000, 640}) {
        SCOPED_TRACE(width);
        shown.form->resize(width, 700);
        QWidget* viewport = shown.form->viewport();
        for (const QString& heading : {kPart5, kLong, kFarmer}) {
            SCOPED_TRACE(heading.toStdString());
            PdvFormGroup* g = shown.group(heading);
            ASSERT_NE(g, nullptr);
            QLabel* caption = g->caption();
            EXPECT_TRUE(caption->font().bold());
            EXPECT_TRUE(waitForState([&] {
                const QRect lines = caption->fontMetrics().boundingRect(QRect(0, 0, caption->width(), 10000), Qt::TextWordWrap, heading);
                return caption->isVisible() && caption->text() == heading && caption->height() >= lines.height()
                       && caption->mapTo(viewport, QPoint(caption->width(), 0)).x() <= viewport->width();
            })) << caption->text().toStdString() << " " << caption->width() << "x" << caption->height();
        }
        const QLabel* longest = shown.group(kLong)->caption();
        if (width == 640)
            EXPECT_GE(longest->height(), 2 * longest->fontMetrics().lineSpacing()) << longest->height();
        EXPECT_FALSE(shown.form->horizontalScrollBar()->isVisible());
        // The picture once the fields stand at their full height and width under the wrapped headings.
        const QList<QLineEdit*> edits = shown.form->edits();
        const int room = shown.group(kPart5)->fieldRoom();
        const int fieldWidth = room >= 750 ? (room - 16) / 2 : room;
        EXPECT_TRUE(waitForState([&] {
            return std::all_of(edits.begin(), edits.end(), [&](const QLineEdit* e) {
                return e->height() >= e->minimumSizeHint().height() && e->width() == fieldWidth;
            });
        }));
        saveScreenshot(shown.form.get(), QStringLiteral("vat_sef_form_groups_%1").arg(width));
    }
}

// Space on a group's box folds it, its fields out of sight and its caption still shown; a click on
// the caption opens it again.
TEST(PdvFormGroups, AGroupFoldsByItsBoxAndByItsCaption)
{
    ShownForm shown;
    PdvFormGroup* g = shown.group(kLong);
    QLineEdit* base = shown.edit("TurnoverAsRecipient.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.InternalInvoiceVatPayer_Base");
    ASSERT_TRUE(g && base);
    ASSERT_TRUE(waitForState([&] { return base->isVisible(); }));
    g->foldBox()->setFocus();
    ASSERT_TRUE(waitForState([&] { return g->foldBox()->hasFocus(); }));
    QTest::keyClick(g->foldBox(), Qt::Key_Space);
    EXPECT_TRUE(waitForState([&] { return !base->isVisible() && !g->isOpen(); }));
    EXPECT_TRUE(g->caption()->isVisible()) << "the caption stays";
    QTest::mouseClick(g->caption(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_TRUE(waitForState([&] { return base->isVisible() && g->isOpen(); }));
}

} // namespace
} // namespace zuv
