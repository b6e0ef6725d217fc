// The carrier tab's look-ups as an operator meets them: real widgets offscreen over the real
// zuv_server; a partner's vehicles and drivers written on the server under the firm's rights, the
// firm's own vehicles and the persons for personal delivery kept on this device.

#include "zeva/zeva_lookup_dialogs.h"

#include "app/local_db/local_db.h"
#include "app/server/server_test_support.h"
#include "app/server/api_client.h"
#include "app/server/sifarnici_api_client.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "testing/fisk_verification_site.h"
#include "testing/zuv_on_event.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "platform/zuv_awaited.h"
#include "zeva/zeva_dialogs.h"
#include "zeva/zeva_edit_dialog.h"
#include "zeva/zeva_editor_fisk.h"
#include "fiscal/receipts/fisk_repository.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"
#include "fiscal/receipts_ui/fisk_receipt_print.h"
#include "zeva/zeva_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::zeva::test::waitUntil;

namespace {

template <typename T>
QCoro::Task<void> keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> value)
{
    *value = co_await std::move(task);
}

// A dialog's task left running while the test drives the dialog, and what it gave at its end.
template <typename T>
class Started
{
public:
    explicit Started(QCoro::Task<T> task)
        : m_value(std::make_shared<std::optional<T>>())
        , m_running(keepResult(std::move(task), m_value))
    {}
    bool isReady() const { return m_value->has_value(); }
    const T& result() const { return **m_value; }

private:
    std::shared_ptr<std::optional<T>> m_value;
    QCoro::Task<void> m_running;
};

QPushButton* buttonNamed(const QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

template <typename T>
T runTaskValue(QCoro::Task<T> task)
{
    return test::runTask(std::move(task));
}

class ZevaLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        zeva::test::openLocalDb(session());
        zevaQuestions().confirm = [this](QWidget*, QString title, QString text, QString, QString) -> QCoro::Task<bool> {
            m_questions.append(title + u'|' + text);
            co_return m_answer;
        };
        ZevaEditor::dialogs().message = [this](QWidget*, QString title, QString text) -> QCoro::Task<void> {
            m_questions.append(title + u'|' + text);
            co_return;
        };
        m_window = test::shownWindow(QSize(1100, 760));
        new QVBoxLayout(m_window.get());
    }
    void TearDown() override
    {
        delete m_editor;
        m_window.reset();
        zevaQuestions() = {};
        ZevaEditor::dialogs() = {};
        LocalDb::instance().close().waitForFinished();
    }

    AppSession session(const QString& oper = QStringLiteral("00")) const
    {
        if (!m_sessions.contains(oper))
            m_sessions.insert(oper, zeva::test::demoSession(*m_server, oper));
        return m_sessions.value(oper);
    }

    // A partner's code as the partner list stores it (its blanks are part of it).
    QString partnerCode(int index = 1) const
    {
        return serverDb().scalar(QStringLiteral("SELECT sifra FROM s_pp ORDER BY sifra LIMIT 1 OFFSET ?"), {index - 1});
    }

    sql::Database serverDb() const { return sql::Database(m_server->dataDir() + QStringLiteral("/firms/00123/2026.db")); }

    QString partner(const char* field, int index = 1) const
    {
        return serverDb().scalar(QStringLiteral("SELECT trim(%1) FROM s_pp ORDER BY sifra LIMIT 1 OFFSET ?").arg(QLatin1StringView(field)),
                                 {index - 1});
    }

    QJsonObject rights(const QString& oper) const
    {
        const server::SifarniciApiClient api(m_server->url());
        const AppSession s = session(oper);
        return api.sifarniciPermissions(s.firmId(), s.posGod, s.token).result();
    }

    template <typename T>
    T* waitFor()
    {
        T* found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            found = m_window->findChild<T*>();
            return found != nullptr;
        }));
        return found;
    }

    template <typename Picker>
    Picker* waitLoaded()
    {
        Picker* picker = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            picker = m_window->findChild<Picker*>();
            return picker && !picker->loading();
        }));
        return picker;
    }

    // Types into the open edit form and saves it.
    void typeAndSave(const QList<std::pair<const char*, QString>>& values)
    {
        ZevaVozEditor* form = waitFor<ZevaVozEditor>();
        ASSERT_TRUE(form);
        for (const auto& [key, text] : values) {
            QLineEdit* f = form->field(QString::fromLatin1(key));
            ASSERT_TRUE(f) << key;
            f->setFocus();
            f->selectAll();
            // QTest types only ASCII keys; the rest of a name goes in as typed text.
            for (const QChar c : text) {
                if (c.unicode() < 128)
                    QTest::keyClick(f, c.toLatin1());
                else
                    f->insert(QString(c));
            }
        }
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return !m_window->findChild<ZevaVozEditor*>(); }));
    }

    QStringList column(QTableWidget* table, int col) const
    {
        QStringList texts;
        for (int r = 0; r < table->rowCount(); ++r)
            texts.append(table->item(r, col) ? table->item(r, col)->text() : QString());
        return texts;
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    mutable QHash<QString, AppSession> m_sessions;
    test::TempFolders m_folders;
    std::unique_ptr<QWidget> m_window;
    QPointer<ZevaEditor> m_editor;
    QStringList m_questions;
    bool m_answer = true;
};

} // namespace

TEST(ZevaPartnerVehicleRights, OnlyAnExactTrueUnderTheVehicleListGrantsARight)
{
    const auto rights = [](QJsonValue entry) { return QJsonObject{{"sif_prava", QJsonObject{{"s_pp_voz", entry}}}}; };
    struct Case
    {
        QJsonObject map;
        bool add;
    };
    const Case cases[] = {
        {rights(QJsonObject{{"add", true}}), true},
        {rights(QJsonObject{{"add", "true"}}), false},
        {rights(QJsonObject{{"add", 1}}), false},
        {rights(QJsonObject{{"edit", true}}), false},
        {rights(QJsonValue(true)), false},
        {QJsonObject{{"sif_prava", QJsonArray{}}}, false},
        {QJsonObject{{"s_pp_voz", QJsonObject{{"add", true}}}}, false},
        {QJsonObject{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZevaPartnerVehiclePicker::right(c.map, QStringLiteral("add")), c.add) << QJsonDocument(c.map).toJson().toStdString();
    EXPECT_TRUE(ZevaEditor::sifarnikActive(rights(QJsonObject{{"active", true}})));
    EXPECT_FALSE(ZevaEditor::sifarnikActive(rights(QJsonObject{{"active", "D"}})));
    EXPECT_FALSE(ZevaEditor::sifarnikActive({}));
}

TEST(ZevaPartnerVehicleRights, ARowIsWrittenUnderItsNumberOrItsCodesAlwaysWithItsPartner)
{
    EXPECT_EQ(ZevaPartnerVehiclePicker::rowKey({{"auto", " 12 "}, {"sifpp", "77"}}, QStringLiteral("5")),
              (QJsonObject{{"auto", "12"}, {"sifpp", "77"}}));
    EXPECT_EQ(ZevaPartnerVehiclePicker::rowKey({{"auto", 3}}, QStringLiteral("5")), (QJsonObject{{"auto", "3"}, {"sifpp", "5"}}));
    EXPECT_EQ(ZevaPartnerVehiclePicker::rowKey({{"auto", " "}, {"tip", "S"}, {"sifra", "2"}}, QStringLiteral("5")),
              (QJsonObject{{"sifpp", "5"}, {"tip", "S"}, {"sifra", "2"}}));
    EXPECT_EQ(ZevaPartnerVehiclePicker::rowKey({}, QStringLiteral("5")), (QJsonObject{{"sifpp", "5"}, {"tip", ""}, {"sifra", ""}}));
    // Stored codes keep their blanks.
    EXPECT_EQ(ZevaPartnerVehiclePicker::rowKey({{"auto", "4"}, {"sifpp", "    7"}}, QStringLiteral("5")),
              (QJsonObject{{"auto", "4"}, {"sifpp", "    7"}}));
    EXPECT_EQ(ZevaPartnerVehiclePicker::rowKey({{"sifpp", "  "}, {"tip", "V"}, {"sifra", "    2"}}, QStringLiteral("    5")),
              (QJsonObject{{"sifpp", "    5"}, {"tip", "V"}, {"sifra", "    2"}}));
    EXPECT_EQ(ZevaPartnerVehiclePicker::title(QStringLiteral(" 5 "), QStringLiteral("Prevoz d.o.o. "), QStringLiteral(" 101")),
              QStringLiteral("Vozila i vozači partnera: (5), Prevoz d.o.o., PIB: 101"));
}

TEST(ZevaVozEditorDates, TheExpiryDateIsReadFromEitherFormAndRollsOver)
{
    const QDate today(2026, 12, 27);
    struct Case
    {
        const char* text;
        QDate date;
    };
    const Case cases[] = {
        {"2024-03-05", QDate(2024, 3, 5)},  {"05.03.2024", QDate(2024, 3, 5)}, {" 05.03.2024 ", QDate(2024, 3, 5)},
        {"5.3.2024", today},                {"", today},                      {"31.13.2024", QDate(2025, 1, 31)},
        {"32.01.2024", QDate(2024, 2, 1)},  {"xx.03.2024", QDate(2024, 3, 27)}, {"2024-0x-05", QDate(2024, 12, 5)},
        {"garbage text", today},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZevaVozEditor::readDate(QString::fromUtf8(c.text), today), c.date) << c.text;
}

TEST_F(ZevaLookupTest, TheEditFormGivesEveryKeyAndAsksBeforeDroppingWhatWasTyped)
{
    // A driver that carries the licence under reg_br: shown as "Vozačka dozvola", saved as reg_broj.
    Started editing(ZevaVozEditor::edit(m_window.get(), session(), QStringLiteral("S"), QVariantMap{{"ime", " Petar "}, {"reg_br", "VD-1"}, {"pib", "9"}}));
    ZevaVozEditor* form = waitFor<ZevaVozEditor>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->field(QStringLiteral("reg_broj"))->text(), QStringLiteral("VD-1"));
    EXPECT_TRUE(form->field(QStringLiteral("naziv"))->isHidden());
    ASSERT_TRUE(waitUntil([&] { return form->saveButton()->isVisible() && form->field(QStringLiteral("ime"))->height() > 0; }));
    // The fields stand 10 px apart and the frame is made as high as they are (plus its own title
    // and foot), not a fixed height with a tall empty band under the fields.
    QList<QLineEdit*> shown;
    for (const char* key : {"ime", "prezime", "reg_broj", "email", "telefon", "jmbg", "lk"})
        shown.append(form->field(QLatin1String(key)));
    for (int i = 1; i < shown.size(); ++i) {
        const int gap = shown[i]->mapTo(form, QPoint()).y() - shown[i - 1]->mapTo(form, QPoint(0, shown[i - 1]->height())).y();
        EXPECT_EQ(gap, 10) << shown[i]->objectName().toStdString();
    }
    const int lastBottom = shown.last()->mapTo(form, QPoint(0, shown.last()->height())).y();
    EXPECT_LE(form->saveButton()->mapTo(form, QPoint()).y() - lastBottom, 100);
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_voz_edit_driver"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return editing.isReady(); }));
    const std::optional<QVariantMap>& saved = editing.result();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 14);
    EXPECT_FALSE(saved->contains(QStringLiteral("reg_br")));
    EXPECT_EQ(saved->value("reg_broj").toString(), QStringLiteral("VD-1"));
    EXPECT_EQ(saved->value("ime").toString(), QStringLiteral("Petar"));
    EXPECT_EQ(saved->value("pib").toString(), QStringLiteral("9"));
    EXPECT_EQ(saved->value("aktivan").toString(), QStringLiteral("D"));
    EXPECT_EQ(saved->value("tip").toString(), QStringLiteral("S"));

    // Esc right away closes without a question; after typing it asks, and "Ne" keeps the form.
    Started untouched(ZevaVozEditor::edit(m_window.get(), session(), QStringLiteral("V"), std::nullopt));
    form = waitFor<ZevaVozEditor>();
    ASSERT_TRUE(form);
    form->field(QStringLiteral("naziv"))->setFocus();
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return untouched.isReady(); }));
    EXPECT_FALSE(untouched.result());

    Started typed(ZevaVozEditor::edit(m_window.get(), session(), QStringLiteral("V"), std::nullopt));
    form = waitFor<ZevaVozEditor>();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->field(QStringLiteral("ime"))->isHidden());
    EXPECT_TRUE(form->field(QStringLiteral("telefon"))->isReadOnly());
    form->field(QStringLiteral("naziv"))->setFocus();
    QTest::keyClicks(form->field(QStringLiteral("naziv")), QStringLiteral("K"));
    test::press(Qt::Key_Escape);
    test::settle();
    ZuvDialogSurface* top = ZuvDialogSurface::topmost(m_window.get());
    auto* question = top ? top->findChild<QLabel*>(QStringLiteral("zuvDialogText")) : nullptr;
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("Odbaciti nezapamćene izmene?"));
    test::press(Qt::Key_Return); // "Ne" is the default answer
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) != top; }));
    EXPECT_FALSE(typed.isReady());
    EXPECT_EQ(QApplication::focusWidget(), form->field(QStringLiteral("naziv")));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return typed.isReady(); }));
    ASSERT_TRUE(typed.result());
    EXPECT_EQ(typed.result()->value("naziv").toString(), QStringLiteral("K"));
    EXPECT_EQ(typed.result()->value("tip").toString(), QStringLiteral("V"));
}

// The vehicle, driver and person forms have their buttons of their own: the frame is as high as
// their fields and buttons, with no band left empty above the buttons for an action row they lack.
TEST_F(ZevaLookupTest, TheVehicleDriverAndPersonFormsStandTheirButtonsRightUnderTheLastField)
{
    const struct
    {
        const char* kind;
        const char* lastField;
    } cases[] = {{"V", "telefon"}, {"S", "lk"}, {"L", "lk"}};
    for (const auto& c : cases) {
        const QString kind = QString::fromLatin1(c.kind);
        Started editing(ZevaVozEditor::edit(m_window.get(), session(), kind, std::nullopt));
        ZevaVozEditor* form = waitFor<ZevaVozEditor>();
        ASSERT_TRUE(form) << c.kind;
        QLineEdit* last = form->field(QString::fromLatin1(c.lastField));
        ASSERT_TRUE(waitUntil([&] { return form->saveButton()->isVisible() && last->isVisible() && last->height() > 0; }));
        test::settle();
        const int lastBottom = last->mapTo(form, QPoint(0, last->height())).y();
        const int buttonsTop = form->saveButton()->mapTo(form, QPoint()).y();
        const int gap = buttonsTop - lastBottom;
        EXPECT_GE(gap, 0) << c.kind;
        EXPECT_LE(gap, 20) << c.kind;
        // And the buttons stand whole inside the frame.
        EXPECT_LE(form->saveButton()->mapTo(form, QPoint(0, form->saveButton()->height())).y(), form->height()) << c.kind;
        test::saveScreenshot(m_window.get(), QStringLiteral("zeva_voz_form_") + kind);
        form->field(QString::fromLatin1(c.lastField))->setFocus();
        test::press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return editing.isReady(); })) << c.kind;
    }
}

// The branch form has its buttons of its own too: new or edited, its frame ends with them, right
// under its last field, and no band stands empty between.
TEST_F(ZevaLookupTest, TheBranchFormStandsItsButtonsRightUnderTheLastField)
{
    const QVariantMap edited{{"auto", "5"}, {"sifra", "B-1"}, {"naziv", "Magacin Sever"}, {"intbrr", "R-1"}};
    for (const std::optional<QVariantMap>& row : {std::optional<QVariantMap>(), std::optional<QVariantMap>(edited)}) {
        const char* which = row ? "edited" : "new";
        Started editing(ZevaBranchEditor::edit(m_window.get(), session(), QStringLiteral("5"), row));
        ZevaBranchEditor* form = waitFor<ZevaBranchEditor>();
        ASSERT_TRUE(form) << which;
        QLineEdit* last = form->field(QStringLiteral("intbrr"));
        ASSERT_TRUE(waitUntil([&] { return form->saveButton()->isVisible() && last->isVisible() && last->height() > 0; })) << which;
        test::settle();
        const int lastBottom = last->mapTo(form, QPoint(0, last->height())).y();
        const int buttonsTop = form->saveButton()->mapTo(form, QPoint()).y();
        EXPECT_GE(buttonsTop - lastBottom, 0) << which;
        EXPECT_LE(buttonsTop - lastBottom, 20) << which;
        // The frame ends with the buttons, whole inside it.
        const QWidget* frame = form;
        while (frame && !qobject_cast<const ZuvResizableAlertDialog*>(frame))
            frame = frame->parentWidget();
        ASSERT_TRUE(frame) << which;
        const int buttonsBottom = form->saveButton()->mapTo(frame, QPoint(0, form->saveButton()->height())).y();
        EXPECT_LE(buttonsBottom, frame->height()) << which;
        EXPECT_LE(form->mapTo(frame, QPoint(0, form->height())).y() - buttonsBottom, 20) << which;
        test::saveScreenshot(m_window.get(), QStringLiteral("zeva_branch_form_") + QString::fromLatin1(which));
        last->setFocus();
        test::press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return editing.isReady(); })) << which;
    }
}

TEST_F(ZevaLookupTest, APartnersVehiclesAreAddedEditedAndDeletedOnTheServerApartFromTheFirmsOwn)
{
    const QString code = partnerCode();
    Started picking(ZevaPartnerVehiclePicker::pick(m_window.get(), session(), code, partner("naziv"), partner("pib"), rights("00")));
    ZevaPartnerVehiclePicker* picker = waitLoaded<ZevaPartnerVehiclePicker>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->errorText().isEmpty()) << picker->errorText().toStdString();
    EXPECT_EQ(picker->vehicles()->rowCount(), 0);
    EXPECT_FALSE(picker->chooseButton()->isEnabled());
    EXPECT_FALSE(picker->editButton(0)->isEnabled());
    ASSERT_TRUE(picker->addButton(0)->isEnabled());

    QTest::mouseClick(picker->addButton(0), Qt::LeftButton);
    typeAndSave({{"naziv", QStringLiteral("Kamion MAN")}, {"reg_broj", QStringLiteral("BG-100-AA")}});
    ASSERT_TRUE(waitUntil([&] { return !picker->loading() && picker->vehicles()->rowCount() == 1; })) << picker->errorText().toStdString();
    QTest::mouseClick(picker->addButton(1), Qt::LeftButton);
    typeAndSave({{"ime", QStringLiteral("Jovan")}, {"prezime", QStringLiteral("Jovanović")}, {"reg_broj", QStringLiteral("VD-9")},
                 {"lk", QStringLiteral("LK-5")}});
    ASSERT_TRUE(waitUntil([&] { return !picker->loading() && picker->drivers()->rowCount() == 1; })) << picker->errorText().toStdString();
    EXPECT_EQ(picker->vehicles()->item(0, 1)->text(), QStringLiteral("BG-100-AA"));
    EXPECT_EQ(picker->drivers()->item(0, 2)->text(), QStringLiteral("VD-9"));

    // Stored with the partner, apart from the firm's own list.
    EXPECT_EQ(serverDb().scalar(QStringLiteral("SELECT count(*) FROM s_pp_voz WHERE sifpp = ?"), {code}), QStringLiteral("2"));
    EXPECT_EQ(serverDb().scalar(QStringLiteral("SELECT count(*) FROM zeva_voz")), QStringLiteral("0"));
    // Another partner sees none of them.
    const server::SifarniciApiClient api(m_server->url());
    const QJsonObject other = api.sifarniciList(QStringLiteral("vozila_vozaci"), session().firmId(), session().posGod, session().token,
                                                partnerCode(2))
                                  .result();
    EXPECT_TRUE(other.value("data").toArray().isEmpty());

    // Edit the vehicle: its registration changes, the row stays one.
    picker->vehicles()->setFocus();
    picker->vehicles()->selectRow(0);
    ASSERT_TRUE(picker->editButton(0)->isEnabled());
    QTest::mouseClick(picker->editButton(0), Qt::LeftButton);
    typeAndSave({{"reg_broj", QStringLiteral("BG-200-BB")}});
    ASSERT_TRUE(waitUntil([&] { return !picker->loading() && !picker->writing() && column(picker->vehicles(), 1) == QStringList{"BG-200-BB"}; }))
        << picker->errorText().toStdString();
    EXPECT_EQ(column(picker->vehicles(), 0), QStringList{QStringLiteral("Kamion MAN")});
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_partner_vehicles"));

    // Delete the driver after the question; "Ne" keeps it.
    picker->drivers()->selectRow(0);
    m_answer = false;
    QTest::mouseClick(picker->deleteButton(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_questions.size() == 1; }));
    EXPECT_EQ(m_questions.first(), QStringLiteral("Brisanje|Da li sigurno želite da obrišete izabrani red?"));
    EXPECT_EQ(picker->drivers()->rowCount(), 1);
    m_answer = true;
    QTest::mouseClick(picker->deleteButton(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !picker->loading() && !picker->writing() && picker->drivers()->rowCount() == 0; }));
    EXPECT_EQ(serverDb().scalar(QStringLiteral("SELECT count(*) FROM s_pp_voz WHERE sifpp = ?"), {code}), QStringLiteral("1"));

    // "Odaberi" with only a vehicle selected gives it and no driver.
    picker->vehicles()->selectRow(0);
    QTest::mouseClick(picker->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picking.isReady(); }));
    const auto& chosen = picking.result();
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(chosen->vozilo);
    EXPECT_EQ(chosen->vozilo->value("reg_broj").toString().trimmed(), QStringLiteral("BG-200-BB"));
    EXPECT_FALSE(chosen->vozac);
}

TEST(ZevaBranchKeys, ABranchIsWrittenUnderItsNumberElseItsPartnerAndCode)
{
    EXPECT_EQ(ZevaBranchPicker::rowKey({{"auto", " 12 "}, {"sifpp", "77"}}, QStringLiteral("5")), (QJsonObject{{"auto", "12"}}));
    EXPECT_EQ(ZevaBranchPicker::rowKey({{"auto", ""}, {"sifra", "  3"}}, QStringLiteral("    5")),
              (QJsonObject{{"sifpp", "    5"}, {"sifra", "  3"}}));
    EXPECT_EQ(ZevaBranchPicker::rowKey({{"sifpp", "  7"}}, QStringLiteral("5")), (QJsonObject{{"sifpp", "  7"}, {"sifra", ""}}));
}

// A partner's branches are added, edited and deleted on the server from the picker, under the
// firm's s_pp_posl rights; the local copy and the list follow every write.
TEST_F(ZevaLookupTest, APartnersBranchesAreAddedEditedAndDeletedOnTheServer)
{
    const QString code = partnerCode(3);
    SifarnikRepository(session()).syncTable(QStringLiteral("s_pp_posl"), true).waitForFinished();
    const QString before = serverDb().scalar(QStringLiteral("SELECT count(*) FROM s_pp_posl WHERE sifpp = ?"), {code});
    Started picking(ZevaBranchPicker::pick(m_window.get(), session(), code, rights("00")));
    ZevaBranchPicker* picker = waitLoaded<ZevaBranchPicker>();
    ASSERT_TRUE(picker);
    const int shownBefore = picker->table()->rowCount();
    EXPECT_EQ(QString::number(shownBefore), before);
    ASSERT_GT(shownBefore, 0);
    EXPECT_EQ(picker->table()->rowHeight(0), 48) << "the rows the page keys count";
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_branch_picker"));
    ASSERT_TRUE(picker->addButton()->isEnabled());
    // The three actions under their marks.
    for (auto [button, mark] : {std::pair{picker->addButton(), ZuvIcon::Add}, std::pair{picker->editButton(), ZuvIcon::Edit},
                                std::pair{picker->deleteButton(), ZuvIcon::Delete}}) {
        const QSize size = button->iconSize();
        EXPECT_TRUE(!button->icon().isNull() && button->icon().pixmap(size).toImage() == zuvIcon(mark).pixmap(size).toImage())
            << button->text().toStdString();
    }

    // "Dodaj": the form, typed, saved.
    QTest::mouseClick(picker->addButton(), Qt::LeftButton);
    ZevaBranchEditor* form = waitFor<ZevaBranchEditor>();
    ASSERT_TRUE(form);
    const std::pair<const char*, const char*> typed[] = {{"sifra", "B-9"}, {"naziv", "Magacin Jug"}, {"posta", "18000 Nis"},
                                                         {"adresa", "Jugova 9"}, {"intbrr", "R-77"}};
    for (const auto& [key, text] : typed) {
        QLineEdit* f = form->field(QString::fromLatin1(key));
        ASSERT_TRUE(f && f->isVisible()) << key;
        f->setFocus();
        QTest::keyClicks(f, QString::fromLatin1(text));
    }
    EXPECT_FALSE(form->field(QStringLiteral("auto"))->isVisible());
    const QVariantMap result = form->result();
    EXPECT_EQ(result.value("sifpp").toString(), code);
    EXPECT_EQ(result.value("intbr").toString(), QStringLiteral("R-77"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_branch_editor"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !picker->writing() && !picker->loading() && picker->table()->rowCount() == shownBefore + 1; }))
        << picker->errorText().toStdString() << " writing=" << picker->writing() << " rows=" << picker->table()->rowCount() << " of "
        << shownBefore << " stored " << serverDb().scalar(QStringLiteral("SELECT count(*) FROM s_pp_posl WHERE sifpp = ?"), {code}).toStdString();
    EXPECT_EQ(serverDb().scalar(QStringLiteral("SELECT intbrr || '|' || intbr FROM s_pp_posl WHERE sifpp = ? AND sifra = 'B-9'"), {code}),
              QStringLiteral("R-77|R-77"))
        << "the routing number is kept under both its names";

    // "Izmeni" the new branch: its name changes, the row stays one.
    int at = -1;
    for (int r = 0; r < picker->table()->rowCount(); ++r)
        if (picker->table()->item(r, 0)->text() == u"B-9")
            at = r;
    ASSERT_GE(at, 0);
    picker->table()->selectRow(at);
    ASSERT_TRUE(picker->editButton()->isEnabled());
    QTest::mouseClick(picker->editButton(), Qt::LeftButton);
    form = waitFor<ZevaBranchEditor>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->field(QStringLiteral("naziv"))->text(), QStringLiteral("Magacin Jug"));
    form->field(QStringLiteral("naziv"))->setFocus();
    QTest::keyClicks(form->field(QStringLiteral("naziv")), QStringLiteral(" 2"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return !picker->writing() && !picker->loading() && column(picker->table(), 1).contains(QStringLiteral("Magacin Jug 2"));
    })) << picker->errorText().toStdString();
    EXPECT_EQ(picker->table()->rowCount(), shownBefore + 1);

    // "Obriši" asks; "Ne" keeps it, "Da" deletes it.
    at = int(column(picker->table(), 1).indexOf(QStringLiteral("Magacin Jug 2")));
    picker->table()->selectRow(at);
    m_answer = false;
    QTest::mouseClick(picker->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_questions.size() == 1; }));
    EXPECT_EQ(m_questions.first(), QStringLiteral("Brisanje poslovnice|Da li sigurno želite da obrišete izabranu poslovnicu?"));
    EXPECT_EQ(picker->table()->rowCount(), shownBefore + 1);
    m_answer = true;
    QTest::mouseClick(picker->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !picker->writing() && !picker->loading() && picker->table()->rowCount() == shownBefore; }))
        << picker->errorText().toStdString();
    EXPECT_EQ(serverDb().scalar(QStringLiteral("SELECT count(*) FROM s_pp_posl WHERE sifpp = ?"), {code}), before);
    QTest::mouseClick(buttonNamed(picker, QStringLiteral("Izlaz")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picking.isReady(); }));
    EXPECT_FALSE(picking.result());

    // Without the rights nothing can be written.
    Started reading(ZevaBranchPicker::pick(m_window.get(), session(), code, QJsonObject{}));
    picker = waitLoaded<ZevaBranchPicker>();
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->addButton()->isEnabled());
    EXPECT_FALSE(picker->editButton()->isEnabled());
    EXPECT_FALSE(picker->deleteButton()->isEnabled());
    QTest::mouseClick(buttonNamed(picker, QStringLiteral("Izlaz")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return reading.isReady(); }));
}

TEST_F(ZevaLookupTest, AnOperatorWithoutTheRightsCannotWriteAPartnersVehiclesNorCanTheServerBeAsked)
{
    const QString code = partnerCode();
    const server::SifarniciApiClient api(m_server->url());
    api.sifarniciSave(QStringLiteral("vozila_vozaci"), session().firmId(), session().posGod,
                      {{"sifpp", code}, {"tip", " v"}, {"naziv", "Kombi"}, {"reg_broj", "NS-1-AA"}}, session().token)
        .waitForFinished();

    const QJsonObject limited = rights("01");
    Started picking(ZevaPartnerVehiclePicker::pick(m_window.get(), session("01"), code, partner("naziv"), partner("pib"), limited));
    ZevaPartnerVehiclePicker* picker = waitLoaded<ZevaPartnerVehiclePicker>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->errorText().isEmpty()) << picker->errorText().toStdString();
    // A kind written " v" is still a vehicle.
    ASSERT_EQ(picker->vehicles()->rowCount(), 1);
    picker->vehicles()->selectRow(0);
    for (int t = 0; t < 2; ++t) {
        EXPECT_FALSE(picker->addButton(t)->isEnabled());
        EXPECT_FALSE(picker->editButton(t)->isEnabled());
        EXPECT_FALSE(picker->deleteButton(t)->isEnabled());
    }
    EXPECT_TRUE(picker->chooseButton()->isEnabled());
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return picking.isReady(); }));
    EXPECT_FALSE(picking.result());

    // The server refuses the same writes sent directly.
    const AppSession s = session("01");
    const QJsonObject key{{"sifpp", code}, {"tip", "V"}, {"sifra", "1"}};
    const auto refused = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return zuvErrorText(e);
        }
        return QString();
    };
    EXPECT_TRUE(refused([&] {
                    api.sifarniciSave(QStringLiteral("vozila_vozaci"), s.firmId(), s.posGod, {{"sifpp", code}, {"tip", "V"}, {"naziv", "X"}},
                                      s.token)
                        .waitForFinished();
                }).contains(QStringLiteral("Nemate pravo izmene šifarnika s_pp_voz.")));
    EXPECT_TRUE(refused([&] {
                    api.sifarniciDelete(QStringLiteral("vozila_vozaci"), s.firmId(), key, s.posGod, s.token).waitForFinished();
                }).contains(QStringLiteral("Nemate pravo")));
    EXPECT_EQ(serverDb().scalar(QStringLiteral("SELECT count(*) FROM s_pp_voz")), QStringLiteral("1"));
}

TEST_F(ZevaLookupTest, APersonIsAddedFoundAndTakenWithEnterIntoPersonalDelivery)
{
    m_editor = new ZevaEditor(session(), {});
    m_window->layout()->addWidget(m_editor);
    m_editor->show();
    m_editor->tabs()->setCurrentIndex(2);
    QComboBox* nacin = nullptr;
    for (QComboBox* c : m_editor->findChildren<QComboBox*>()) {
        if (c->findText(QStringLiteral("Licna dostava")) >= 0)
            nacin = c;
    }
    ASSERT_TRUE(nacin);
    nacin->setCurrentText(QStringLiteral("Licno preuzimanje"));
    EXPECT_TRUE(m_editor->choosePersonButton()->isHidden());
    // Only the person's fields: no carrier, no vehicle.
    EXPECT_TRUE(m_editor->field(QStringLiteral("prevoznik.naziv"))->isHidden());
    EXPECT_TRUE(m_editor->field(QStringLiteral("vozilo.registracija"))->isHidden());
    EXPECT_FALSE(m_editor->field(QStringLiteral("vozac.ime"))->isHidden());
    EXPECT_FALSE(m_editor->field(QStringLiteral("vozac.broj_licne_karte"))->isHidden());
    nacin->setCurrentText(QStringLiteral("Licna dostava"));
    EXPECT_FALSE(m_editor->choosePersonButton()->isHidden());

    QTest::mouseClick(m_editor->choosePersonButton(), Qt::LeftButton);
    ZevaPersonPicker* picker = waitLoaded<ZevaPersonPicker>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->table()->rowCount(), 0);
    // Enter with no one selected leaves the picker open.
    picker->table()->setFocus();
    test::press(Qt::Key_Return);
    EXPECT_TRUE(m_window->findChild<ZevaPersonPicker*>());
    for (const auto& [ime, prezime, lk] : {std::tuple{"Ana", "Anić", "LK-1"}, std::tuple{"Marko", "Marić", "LK-2"}}) {
        QTest::mouseClick(picker->addButton(), Qt::LeftButton);
        typeAndSave({{"ime", QString::fromUtf8(ime)}, {"prezime", QString::fromUtf8(prezime)}, {"lk", QString::fromUtf8(lk)}});
        ASSERT_TRUE(waitUntil([&] { return !picker->loading() && picker->isEnabled(); }));
    }
    ASSERT_EQ(picker->table()->rowCount(), 2);
    EXPECT_EQ(column(picker->table(), 2), (QStringList{"LK-1", "LK-2"}));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_persons"));
    // The keys reach the first and the last person.
    picker->table()->setFocus();
    const std::tuple<Qt::Key, Qt::KeyboardModifiers, int> keys[] = {{Qt::Key_End, Qt::NoModifier, 1},
                                                                    {Qt::Key_Home, Qt::NoModifier, 0},
                                                                    {Qt::Key_PageDown, Qt::ControlModifier, 1},
                                                                    {Qt::Key_PageUp, Qt::ControlModifier, 0},
                                                                    {Qt::Key_PageDown, Qt::NoModifier, 1},
                                                                    {Qt::Key_PageUp, Qt::NoModifier, 0}};
    for (const auto& [key, modifiers, row] : keys) {
        QTest::keyClick(picker->table(), key, modifiers);
        EXPECT_EQ(picker->table()->currentRow(), row) << key;
    }
    // A wheel notch moves one person, never past the ends.
    const auto wheel = [&](int notch) {
        QWidget* rows = picker->table()->viewport();
        const QPointF at(rows->width() / 2.0, 10);
        QWheelEvent turn(at, rows->mapToGlobal(at), QPoint(), QPoint(0, notch * 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(rows, &turn);
        return picker->table()->currentRow();
    };
    EXPECT_EQ(wheel(-1), 1);
    EXPECT_EQ(wheel(-1), 1);
    EXPECT_EQ(wheel(1), 0);
    EXPECT_EQ(wheel(1), 0);
    // A name typed over the rows goes into the search; Enter reads what matches, and where no one
    // does the next Enter takes no one.
    picker->table()->setFocus();
    for (const QChar c : QStringLiteral("zzz"))
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    EXPECT_EQ(picker->searchField()->text(), QStringLiteral("zzz"));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !picker->loading() && picker->table()->rowCount() == 0 && picker->table()->hasFocus(); }));
    test::press(Qt::Key_Return);
    EXPECT_TRUE(m_window->findChild<ZevaPersonPicker*>());
    picker->searchField()->clear();
    QTest::keyClicks(picker->searchField(), QStringLiteral("mar"));
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !picker->loading() && picker->table()->rowCount() == 1; }));
    picker->table()->setFocus();
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZevaPersonPicker*>(); }));
    EXPECT_EQ(m_editor->field(QStringLiteral("vozac.ime"))->text(), QStringLiteral("Marko"));
    EXPECT_EQ(m_editor->field(QStringLiteral("vozac.prezime"))->text(), QStringLiteral("Marić"));
    EXPECT_EQ(m_editor->field(QStringLiteral("vozac.broj_licne_karte"))->text(), QStringLiteral("LK-2"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_personal_delivery"));
    nacin->setCurrentText(QStringLiteral("Prevoznik"));
    EXPECT_FALSE(m_editor->field(QStringLiteral("prevoznik.naziv"))->isHidden());
    // Kept on this device, never on the server.
    EXPECT_EQ(serverDb().scalar(QStringLiteral("SELECT count(*) FROM zeva_voz")), QStringLiteral("0"));
}

// The person picker searches from the magnifier at the search field's end, a turning circle in
// the table's place while it reads; a vehicle's registration date opens its picker by a click on
// the field itself, the calendar button beside it doing the same.
TEST_F(ZevaLookupTest, PickersShowACircleWhileReadingAndTheDateFieldOpensItsPicker)
{
    Started picking(ZevaPersonPicker::pick(m_window.get(), session()));
    ZevaPersonPicker* picker = waitLoaded<ZevaPersonPicker>();
    ASSERT_TRUE(picker);
    auto* busy = picker->findChild<ZuvBusyIndicator*>(QStringLiteral("zevaPickerBusy"));
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(picker->table()->isVisible());
    QAction* find = picker->findChild<QAction*>(QStringLiteral("zevaPickerFind"));
    ASSERT_TRUE(find);
    EXPECT_EQ(find->toolTip(), QStringLiteral("Traži"));
    EXPECT_TRUE(picker->searchField()->actions().contains(find));
    // The read is local and can end before the trigger returns: the picker is read the moment the
    // circle shows.
    bool loading = false;
    bool running = false;
    bool tableShown = true;
    const test::ZuvOnEvent whileReading(busy, QEvent::Show, [&] {
        loading = picker->loading();
        running = busy->isRunning();
        tableShown = picker->table()->isVisible();
    });
    find->trigger();
    ASSERT_TRUE(waitUntil([&] { return !picker->loading(); }));
    // While the read ran the circle turned where the table stood.
    ASSERT_EQ(whileReading.count(), 1);
    EXPECT_TRUE(loading);
    EXPECT_TRUE(running);
    EXPECT_FALSE(tableShown);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(picker->table()->isVisible());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_person_picker_search"));
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return picking.isReady(); }));

    Started editing(ZevaVozEditor::edit(m_window.get(), session(), QStringLiteral("V"), QVariantMap{{"telefon", "05.03.2024"}}));
    ZevaVozEditor* form = waitFor<ZevaVozEditor>();
    ASSERT_TRUE(form);
    QLineEdit* date = form->field(QStringLiteral("telefon"));
    ASSERT_TRUE(date && date->isReadOnly());
    QTest::mouseClick(date, Qt::LeftButton);
    QPointer<ZuvDatePickerDialog> dates;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ZuvDatePickerDialog*>(w); d && d->isVisible())
                dates = d;
        return dates != nullptr;
    }));
    EXPECT_EQ(dates->selectedDate(), std::optional<QDate>(QDate(2024, 3, 5)));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_voz_date_picker"));
    dates->dayChanged(QDate(2025, 6, 30));
    dates->confirm();
    EXPECT_TRUE(waitUntil([&] { return date->text() == u"30.06.2025"; })) << date->text().toStdString();
}

TEST_F(ZevaLookupTest, TheFirmsOwnPickerAddsAVehicleOnThisDevice)
{
    Started picking(ZevaVehiclePicker::pick(m_window.get(), session()));
    ZevaVehiclePicker* picker = waitLoaded<ZevaVehiclePicker>();
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->chooseButton()->isEnabled());
    EXPECT_FALSE(picker->editButton(0)->isEnabled());
    QTest::mouseClick(picker->addButton(0), Qt::LeftButton);
    typeAndSave({{"naziv", QStringLiteral("Dostavno vozilo")}, {"reg_broj", QStringLiteral("NS-77-CC")}});
    ASSERT_TRUE(waitUntil([&] { return !picker->loading() && picker->vehicles()->rowCount() == 1; }));
    EXPECT_EQ(picker->vehicles()->item(0, 1)->text(), QStringLiteral("NS-77-CC"));
    EXPECT_TRUE(picker->chooseButton()->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_own_vehicles"));
    QTest::mouseClick(picker->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return picking.isReady(); }));
    ASSERT_TRUE(picking.result() && picking.result()->vozilo);
    EXPECT_FALSE(picking.result()->vozac);
    EXPECT_EQ(serverDb().scalar(QStringLiteral("SELECT count(*) FROM zeva_voz")), QStringLiteral("0"));
}

TEST_F(ZevaLookupTest, TheCarrierTabOffersThePartnersVehiclesOnlyWithTheListActiveAndAKnownPartner)
{
    m_editor = new ZevaEditor(session(), {});
    m_window->layout()->addWidget(m_editor);
    m_editor->show();
    ASSERT_TRUE(waitUntil([this] { return m_editor->permissionsLoaded(); }));
    m_editor->tabs()->setCurrentIndex(2);
    QComboBox* nacin = nullptr;
    for (QComboBox* c : m_editor->findChildren<QComboBox*>()) {
        if (c->findText(QStringLiteral("Prevoznik")) >= 0)
            nacin = c;
    }
    ASSERT_TRUE(nacin);
    EXPECT_TRUE(m_editor->choosePartnerVehicleButton()->isHidden());
    nacin->setCurrentText(QStringLiteral("Prevoznik"));
    ASSERT_FALSE(m_editor->choosePartnerVehicleButton()->isHidden());

    // A carrier that the partner list does not hold: the message, nothing opens.
    m_editor->field(QStringLiteral("prevoznik.pib"))->setText(QStringLiteral("999999999"));
    QTest::mouseClick(m_editor->choosePartnerVehicleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !m_questions.isEmpty(); }));
    EXPECT_EQ(m_questions.first(),
              QStringLiteral("Vozila i vozači|Najpre odaberite prevoznika ili primaoca koji postoji u šifarniku partnera."));

    // A known carrier: its driver fills every driver field.
    const QString code = partnerCode();
    const server::SifarniciApiClient api(m_server->url());
    api.sifarniciSave(QStringLiteral("vozila_vozaci"), session().firmId(), session().posGod,
                      {{"sifpp", code}, {"TIP", "S"}, {"IME", "Ivan"}, {"PREZIME", "Ivić"}, {"REG_BROJ", "VD-3"}, {"EMAIL", "ivan@prevoz.rs"},
                       {"TELEFON", "064111"}, {"LK", "LK-3"}},
                      session().token)
        .waitForFinished();
    SifarnikRepository(session()).syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    m_editor->field(QStringLiteral("prevoznik.pib"))->setText(partner("pib"));
    m_editor->field(QStringLiteral("prevoznik.naziv"))->setText(partner("naziv"));
    auto choosing = m_editor->choosePartnerVoziloVozac();
    ZevaPartnerVehiclePicker* picker = waitLoaded<ZevaPartnerVehiclePicker>();
    ASSERT_TRUE(picker) << m_questions.join(u'\n').toStdString();
    EXPECT_EQ(m_questions.size(), 1);
    ASSERT_EQ(picker->drivers()->rowCount(), 1);
    picker->drivers()->selectRow(0);
    QTest::mouseClick(picker->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return choosing.isReady(); }));
    EXPECT_EQ(m_editor->field(QStringLiteral("vozac.ime"))->text(), QStringLiteral("Ivan"));
    EXPECT_EQ(m_editor->field(QStringLiteral("vozac.prezime"))->text(), QStringLiteral("Ivić"));
    EXPECT_EQ(m_editor->field(QStringLiteral("vozac.vozacka_dozvola"))->text(), QStringLiteral("VD-3"));
    EXPECT_EQ(m_editor->field(QStringLiteral("vozac.email"))->text(), QStringLiteral("ivan@prevoz.rs"));
    EXPECT_EQ(m_editor->field(QStringLiteral("vozac.telefon"))->text(), QStringLiteral("064111"));
    EXPECT_EQ(m_editor->field(QStringLiteral("vozac.broj_licne_karte"))->text(), QStringLiteral("LK-3"));
    EXPECT_EQ(m_editor->payload().value("vozac").toObject().value("broj_licne_karte").toString(), QStringLiteral("LK-3"));
}

TEST_F(ZevaLookupTest, TheFirmsExtraColumnsAndTheExciseRulesShapeTheGoodsTab)
{
    const server::ApiClient api(m_server->url());
    api.setSetting(session().firmId(), session().posGod, session().token,
                   QJsonObject{{"buyer_code", true},
                               {"columns", QJsonArray{QJsonObject{{"name", "Serija"}, {"source", "partija"}}, QJsonObject{{"name", "Rok"}}}}})
        .waitForFinished();
    m_editor = new ZevaEditor(session(), {{"roba", QVariantList{QVariantMap{{"sifra", "7"}, {"jm", "kom"}, {"kolicina", "2"},
                                                                            {"extra_props", R"({"rok": "2027-01"})"}}}}});
    m_window->layout()->addWidget(m_editor);
    m_editor->show();
    ASSERT_TRUE(waitUntil([this] { return m_editor->itemExtraSettingsLoaded(); }));
    QTableWidget* goods = m_editor->goods();
    ASSERT_EQ(goods->columnCount(), 11);
    EXPECT_EQ(goods->horizontalHeaderItem(9)->text(), QStringLiteral("Serija"));
    EXPECT_EQ(goods->horizontalHeaderItem(10)->text(), QStringLiteral("Rok"));
    EXPECT_FALSE(goods->isColumnHidden(m_editor->goodsColumn(QStringLiteral("sifra_kupca"))));
    // The initial item's extra values waited for their columns.
    EXPECT_EQ(m_editor->goodsText(0, QStringLiteral("Rok")), QStringLiteral("2027-01"));

    // An article fills the bar code (from matbr when it has none), the buyer code and the Serija column.
    m_editor->fillRoba(0, {{"SIFRA", "7"}, {"naziv", "Cigarete"}, {"jm", "KOM"}, {"matbr", "123"}, {"partija", "SERIJA 7"}});
    EXPECT_EQ(m_editor->goodsText(0, QStringLiteral("barkod")), QStringLiteral("123"));
    EXPECT_EQ(m_editor->goodsText(0, QStringLiteral("sifra_kupca")), QStringLiteral("SERIJA 7"));
    EXPECT_EQ(m_editor->goodsText(0, QStringLiteral("Serija")), QStringLiteral("7"));
    EXPECT_EQ(m_editor->goodsText(0, QStringLiteral("kolicina")), QStringLiteral("2"));
    const QJsonObject item = m_editor->payload().value("roba").toArray().first().toObject();
    EXPECT_EQ(item.value("extra_props").toString(), QStringLiteral(R"({"Serija":"7","Rok":"2027-01"})"));
    EXPECT_EQ(item.value("sifra_kupca").toString(), QStringLiteral("SERIJA 7"));

    // Packaging follows the category: Duvan offers its list; a category without one keeps it; none clears it.
    const int category = m_editor->goodsColumn(QStringLiteral("akcizna_kategorija"));
    const int packaging = m_editor->goodsColumn(QStringLiteral("tip_pakovanja_gramaza"));
    EXPECT_FALSE(goods->item(0, packaging)->flags() & Qt::ItemIsEditable);
    m_editor->setGoodsText(0, QStringLiteral("akcizna_kategorija"), QStringLiteral("Duvan"));
    EXPECT_TRUE(goods->item(0, packaging)->flags() & Qt::ItemIsEditable);
    m_editor->tabs()->setCurrentIndex(4);
    goods->setFocus();
    goods->setCurrentCell(0, packaging);
    goods->scrollToItem(goods->item(0, packaging));
    goods->editItem(goods->item(0, packaging));
    auto* combo = goods->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 4);
    combo->setCurrentText(QStringLiteral("Box"));
    test::press(Qt::Key_Return);
    EXPECT_EQ(m_editor->goodsText(0, QStringLiteral("tip_pakovanja_gramaza")), QStringLiteral("Box"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_goods_columns"));
    m_editor->setGoodsText(0, QStringLiteral("akcizna_kategorija"), QStringLiteral("Kafa"));
    EXPECT_EQ(m_editor->goodsText(0, QStringLiteral("tip_pakovanja_gramaza")), QStringLiteral("Box"));
    goods->item(0, category)->setText(QString());
    EXPECT_TRUE(m_editor->goodsText(0, QStringLiteral("tip_pakovanja_gramaza")).isEmpty());

    // The checks before sending name the item and its fault.
    m_editor->field(QStringLiteral("broj_otpremnice"))->setText(QStringLiteral("01/00001-2026"));
    m_editor->field(QStringLiteral("posiljalac.naziv"))->setText(QStringLiteral("Demo Trgovina d.o.o."));
    m_editor->field(QStringLiteral("posiljalac.pib"))->setText(QStringLiteral("101234569"));
    m_editor->field(QStringLiteral("primalac.naziv"))->setText(QStringLiteral("Kupac d.o.o."));
    m_editor->field(QStringLiteral("primalac.pib"))->setText(partner("pib"));
    m_editor->setGoodsText(0, QStringLiteral("akcizna_kategorija"), QStringLiteral("Duvan"));
    EXPECT_FALSE(runTaskValue(m_editor->validateBeforeSend()));
    EXPECT_EQ(m_questions.last(), QStringLiteral("Poruka|Stavka 1: za akciznu kategoriju Duvan izaberite Tip pakovanja iz liste."));
    EXPECT_EQ(m_editor->tabs()->currentIndex(), 4);
    m_editor->setGoodsText(0, QStringLiteral("akcizna_kategorija"), QStringLiteral("Pivo"));
    EXPECT_FALSE(runTaskValue(m_editor->validateBeforeSend()));
    EXPECT_EQ(m_questions.last(), QStringLiteral("Poruka|Stavka 1: izaberite akciznu kategoriju iz liste ili ostavite prazno."));
}

TEST_F(ZevaLookupTest, AStoredReceiptsPreviewShowsItsOwnFileAndTheChoiceCarriesIt)
{
    const QString pfr = QStringLiteral("K4L7N2P8-K4L7N2P8-3105"); // the demo firm's stored receipt (its file holds XML)
    // The register of received receipts on this device, as the fiscal module keeps it.
    const FiskRepository fisk(session());
    test::runTask(fisk.ensureServerSchema());
    const QList<FiskReceipt> stored = runTaskValue(fisk.syncFromServer());
    ASSERT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const FiskReceipt& r) { return r.pfr() == pfr; }));
    auto chosen = std::make_shared<std::optional<std::optional<QJsonObject>>>();
    const auto picking = [](QWidget* context, AppSession s, std::shared_ptr<std::optional<std::optional<QJsonObject>>> out) -> QCoro::Task<void> {
        *out = co_await ZevaFiskReceiptPicker::pick(context, s);
    };
    auto running = picking(m_window.get(), session(), chosen);
    ZevaFiskReceiptPicker* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = m_window->findChild<ZevaFiskReceiptPicker*>()) && !picker->loading(); }));
    picker->searchField()->setFocus();
    QTest::keyClicks(picker->searchField(), pfr);
    ASSERT_EQ(picker->list()->count(), 1) << picker->countLabel()->text().toStdString();

    QPushButton* look = zeva::test::buttonWithText(picker, QStringLiteral("Pregled"));
    ASSERT_TRUE(look);
    QTest::mouseClick(look, Qt::LeftButton);
    ZevaFiskReceiptPreview* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = m_window->findChild<ZevaFiskReceiptPreview*>()) && !preview->loading(); }));
    EXPECT_TRUE(preview->errorText().isEmpty()) << preview->errorText().toStdString();
    EXPECT_TRUE(preview->summaryLabel()->text().startsWith(QStringLiteral("Tip: "))) << preview->summaryLabel()->text().toStdString();
    EXPECT_TRUE(preview->summaryLabel()->text().contains(QStringLiteral("\nProdavac: ")));
    // The file of this receipt holds XML and no journal: the whole file shows as indented JSON.
    const QString text = preview->receiptText()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("\"raw\": \"<?xml"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"")));
    EXPECT_TRUE(text.contains(pfr));
    EXPECT_TRUE(preview->receiptText()->isVisible());
    EXPECT_TRUE(preview->receiptText()->isReadOnly());
    EXPECT_FALSE(preview->busy()->isVisible());
    // The journal's lines stand a quarter of a line apart.
    {
        QTextEdit* shown = preview->receiptText();
        const QTextBlock first = shown->document()->firstBlock();
        ASSERT_TRUE(first.next().isValid());
        const qreal gap = shown->cursorRect(QTextCursor(first.next())).top() - shown->cursorRect(QTextCursor(first)).top();
        EXPECT_GE(gap, 1.2 * QFontMetricsF(shown->font()).lineSpacing());
    }
    // Read again: the busy mark stands in the text's place until the file is back.
    bool busyAlone = false;
    {
        test::ZuvOnEvent whileBusy(preview->busy(), QEvent::Show, [&] {
            busyAlone = preview->loading() && !preview->receiptText()->isVisible() && !preview->messageLabel()->isVisible();
        });
        auto again = preview->load();
        ASSERT_TRUE(waitUntil([&] { return !preview->loading() && preview->receiptText()->isVisible(); }));
    }
    EXPECT_TRUE(busyAlone);
    EXPECT_FALSE(preview->busy()->isVisible());
    ZuvConfirmDialog* dialog = nullptr;
    for (QWidget* w = preview->parentWidget(); w && !dialog; w = w->parentWidget())
        dialog = qobject_cast<ZuvConfirmDialog*>(w);
    ASSERT_TRUE(dialog);
    const auto* title = dialog->findChild<QLabel*>(QStringLiteral("zuvDialogTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Fiskalni račun ") + pfr);
    EXPECT_EQ(dialog->size(), QSize(860, 620));
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_fisk_receipt_preview"));
    QPushButton* close = zeva::test::buttonWithText(preview, QStringLiteral("Zatvori"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZevaFiskReceiptPreview*>(); }));
    EXPECT_FALSE(chosen->has_value()) << "the preview closes only itself";

    // "Odaberi" carries the receipt's own file into the note's data, under the row's own texts.
    picker->searchField()->setFocus();
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chosen->has_value(); }));
    ASSERT_TRUE(chosen->value().has_value());
    const QJsonObject data = *chosen->value();
    EXPECT_TRUE(data.value("raw").toString().contains(QStringLiteral("<FiskalniRacun"))) << "the file's own XML";
    EXPECT_EQ(data.value("pfr").toString(), pfr);
    EXPECT_EQ(data.value("exists").toBool(), true);
}

// The dialog a fiscal receipt's picker, list or preview stands in.
static ZuvConfirmDialog* frameOf(QWidget* content)
{
    for (QWidget* w = content; w; w = w->parentWidget())
        if (auto* d = qobject_cast<ZuvConfirmDialog*>(w))
            return d;
    return nullptr;
}

// "Odaberi fiskalni račun" as drawn: each receipt's line with its mark, PFR, seller and date, its own
// "Pregled" and "Odaberi" at its right; a search that finds nothing says so in the list's place.
TEST_F(ZevaLookupTest, EachStoredReceiptCarriesItsOwnButtonsAndNoMatchIsSaidInTheMiddle)
{
    const FiskRepository fisk(session());
    test::runTask(fisk.ensureServerSchema());
    ASSERT_FALSE(runTaskValue(fisk.syncFromServer()).isEmpty());
    auto chosen = std::make_shared<std::optional<std::optional<QJsonObject>>>();
    const auto picking = [](QWidget* context, AppSession s, std::shared_ptr<std::optional<std::optional<QJsonObject>>> out) -> QCoro::Task<void> {
        *out = co_await ZevaFiskReceiptPicker::pick(context, s);
    };
    auto running = picking(m_window.get(), session(), chosen);
    ZevaFiskReceiptPicker* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = m_window->findChild<ZevaFiskReceiptPicker*>()) && !picker->loading() && picker->list()->isVisible(); }));
    test::settle();
    ASSERT_GE(picker->list()->count(), 1);
    QWidget* line = picker->list()->itemWidget(picker->list()->item(0));
    ASSERT_NE(line, nullptr);
    auto* title = line->findChild<QLabel*>(QStringLiteral("zevaFiskTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("PFR: ")));
    QPushButton* look = zeva::test::buttonWithText(line, QStringLiteral("Pregled"));
    QPushButton* pick = zeva::test::buttonWithText(line, QStringLiteral("Odaberi"));
    ASSERT_TRUE(look && pick);
    EXPECT_TRUE(look->isVisible() && pick->isVisible());
    EXPECT_GT(look->x(), title->x() + title->width() - 1) << "at the right of the texts";
    EXPECT_GT(pick->x(), look->x());
    EXPECT_EQ(zeva::test::buttonWithText(picker, QStringLiteral("Otkaži"))->isVisible(), true);
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_fisk_receipt_lines"));
    ASSERT_NE(frameOf(picker), nullptr);
    EXPECT_EQ(frameOf(picker)->size(), QSize(920, 620));

    QTest::keyClicks(picker->searchField(), QStringLiteral("nema-takvog-racuna-xyz"));
    auto* message = picker->findChild<QLabel*>(QStringLiteral("zevaFiskMessage"));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(waitUntil([&] { return message->isVisible(); }));
    EXPECT_EQ(message->text(), QStringLiteral("Nema fiskalnih računa za prikaz."));
    EXPECT_FALSE(picker->list()->isVisible());
    EXPECT_TRUE(message->alignment() & Qt::AlignHCenter);
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_fisk_receipt_none"));

    // "Odaberi" on a line takes that receipt.
    picker->searchField()->clear();
    ASSERT_TRUE(waitUntil([&] { return picker->list()->isVisible() && picker->list()->count() >= 1; }));
    pick = zeva::test::buttonWithText(picker->list()->itemWidget(picker->list()->item(0)), QStringLiteral("Odaberi"));
    ASSERT_TRUE(pick);
    QTest::mouseClick(pick, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chosen->has_value(); }));
    EXPECT_TRUE(chosen->value().has_value());
}

TEST_F(ZevaLookupTest, AScannedReceiptBecomesAnInternalNoteForPersonalDelivery)
{
    static QTemporaryDir settings; // this process's own preferences, kept until it ends
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    test::FiskVerificationSite site(m_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    QSettings().setValue(QStringLiteral("fisk/verification_host"), site.host());

    m_editor = new ZevaEditor(session(), {});
    m_window->layout()->addWidget(m_editor);
    m_editor->show();
    ASSERT_FALSE(m_editor->fiskImportButton()->isHidden());
    QTest::mouseClick(m_editor->fiskImportButton(), Qt::LeftButton);
    ZevaFiskScanner* scanner = waitFor<ZevaFiskScanner>();
    ASSERT_TRUE(scanner);
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_fisk_qr_scanner"));
    ASSERT_NE(frameOf(scanner), nullptr);
    EXPECT_EQ(frameOf(scanner)->size(), QSize(520, 420));
    // The wedge scanner types an ordinary link first: ignored, scanning goes on.
    scanner->wedgeField()->setFocus();
    QTest::keyClicks(scanner->wedgeField(), QStringLiteral("https://www.example.rs/"));
    QTest::keyClick(scanner->wedgeField(), Qt::Key_Return);
    test::settle();
    EXPECT_TRUE(m_window->findChild<ZevaFiskScanner*>());
    scanner->wedgeField()->clear();
    QTest::keyClicks(scanner->wedgeField(), site.link(QStringLiteral("pp-demo")));
    QTest::keyClick(scanner->wedgeField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(m_questions.begin(), m_questions.end(), [](const QString& q) { return q.startsWith(u"Fiskalni račun|"); });
    }, 30000)) << m_questions.join(u'\n').toStdString();
    const QString report = m_questions.last();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Fiskalni račun|Fiskalni račun je očitan i otpremnica je popunjena.\n\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\n\nTip otpremnice: Interna\nNačin otpreme: Lična dostava\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Fiskalni račun je upisan u evidenciju fiskalnih računa"))
                || report.contains(QStringLiteral("već postoji u evidenciji"))) << report.toStdString();
    ASSERT_TRUE(waitUntil([&] { return m_editor->tabs()->currentIndex() == 1; }));
    const QJsonObject payload = m_editor->payload();
    EXPECT_EQ(payload.value("tip_otpremnice").toString().left(1).toUpper(), QStringLiteral("I")) << payload.value("tip_otpremnice").toString().toStdString();
    EXPECT_EQ(payload.value("nacin_otpreme").toString(), QStringLiteral("Licna dostava"));
    EXPECT_FALSE(payload.value("roba").toArray().isEmpty());
    EXPECT_FALSE(payload.value("roba").toArray().first().toObject().value("naziv").toString().isEmpty());
    EXPECT_TRUE(m_editor->note(QStringLiteral("napomena_na_dokumentu"))->toPlainText().startsWith(QStringLiteral("Interna otpremnica prema fiskalnom računu ")));
    // The seller is the recipient of this internal note, not the firm itself.
    EXPECT_FALSE(m_editor->field(QStringLiteral("primalac.pib"))->text().isEmpty());
    EXPECT_EQ(payload.value("primalac").toObject().value("pib").toString(), m_editor->field(QStringLiteral("primalac.pib"))->text());
    // The seller is shown as the recipient: its own fields, not the firm's in their place.
    EXPECT_FALSE(m_editor->field(QStringLiteral("primalac.pib"))->isHidden());
    EXPECT_TRUE(m_editor->findChild<QLineEdit*>(QStringLiteral("primalac.pib.posiljalac"))->isHidden());
    EXPECT_FALSE(m_editor->chooseBranchButton()->isHidden()) << "the seller's branches can be taken";
    EXPECT_FALSE(m_editor->choosePartnerButton()->isHidden());
    EXPECT_TRUE(m_editor->fiskImportButton()->isHidden());
    const QString firstNote = m_editor->note(QStringLiteral("napomena_na_dokumentu"))->toPlainText();
    // Saved as a draft and reopened, the note still goes to the seller.
    {
        const QString seller = payload.value("primalac").toObject().value("pib").toString();
        ASSERT_NE(seller, payload.value("posiljalac").toObject().value("pib").toString());
        ZevaEditor reopened(session(), {}, payload);
        EXPECT_EQ(reopened.payload().value("primalac").toObject().value("pib").toString(), seller);
        EXPECT_EQ(reopened.payload().value("primalac").toObject().value("naziv").toString(),
                  payload.value("primalac").toObject().value("naziv").toString());
    }

    // A second note from the same receipt, chosen from the register: nothing is stored again.
    delete m_editor;
    m_questions.clear();
    m_editor = new ZevaEditor(session(), {});
    m_window->layout()->addWidget(m_editor);
    m_editor->show();
    QTest::mouseClick(m_editor->fiskImportButton(), Qt::LeftButton);
    scanner = waitFor<ZevaFiskScanner>();
    ASSERT_TRUE(scanner);
    auto choosing = scanner->chooseStored();
    ZevaFiskReceiptPicker* stored = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        stored = m_window->findChild<ZevaFiskReceiptPicker*>();
        return stored && !stored->loading();
    }));
    ASSERT_GE(stored->list()->count(), 1);
    // Each receipt under its mark; the search under the search mark; "Osveži" a refresh mark that
    // waits, with the busy mark in the list's place, while the receipts are read again.
    const auto drawn = [](const QIcon& icon, ZuvIcon glyph) {
        return !icon.isNull() && icon.pixmap(QSize(16, 16)).toImage() == zuvIcon(glyph).pixmap(QSize(16, 16)).toImage();
    };
    {
        const auto* mark = stored->list()->itemWidget(stored->list()->item(0))->findChild<QLabel*>(QStringLiteral("zevaFiskMark"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->pixmap().toImage(), zuvIcon(ZuvIcon::Receipt).pixmap(QSize(24, 24)).toImage());
    }
    ASSERT_EQ(stored->searchField()->actions().size(), 1);
    EXPECT_TRUE(drawn(stored->searchField()->actions().first()->icon(), ZuvIcon::Search));
    QPushButton* refresh = stored->refreshButton();
    EXPECT_TRUE(refresh->text().isEmpty());
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("Osveži"));
    EXPECT_TRUE(drawn(refresh->icon(), ZuvIcon::Refresh));
    auto* busy = stored->findChild<ZuvBusyIndicator*>(QStringLiteral("zevaFiskBusy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isVisible());
    refresh->setFocus();
    bool listGone = false;
    bool busyShown = false;
    {
        test::ZuvOnEvent listHidden(stored->list(), QEvent::Hide, [&] { listGone = stored->loading() && !refresh->isEnabled(); });
        test::ZuvOnEvent busyUp(busy, QEvent::Show, [&] { busyShown = stored->loading() && !refresh->isEnabled(); });
        QTest::keyClick(refresh, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !stored->loading() && stored->list()->isVisible(); }));
    }
    EXPECT_TRUE(listGone && busyShown);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_TRUE(drawn(m_editor->fiskImportButton()->icon(), ZuvIcon::QrCode));
    const QString pfr = firstNote.mid(QStringLiteral("Interna otpremnica prema fiskalnom računu ").size());
    stored->searchField()->setFocus();
    QTest::keyClicks(stored->searchField(), pfr);
    ASSERT_EQ(stored->list()->count(), 1) << pfr.toStdString();
    EXPECT_EQ(stored->countLabel()->text(), QStringLiteral("Pronađeno računa: 1"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_fisk_receipt_picker"));
    QTest::keyClick(stored->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m_editor->tabs()->currentIndex() == 1; }, 30000)) << m_questions.join(u'\n').toStdString();
    ASSERT_FALSE(m_questions.isEmpty());
    EXPECT_TRUE(m_questions.last().contains(QStringLiteral("Fiskalni račun je izabran iz postojeće evidencije i nije ponovo dodat.")));
    EXPECT_EQ(m_editor->note(QStringLiteral("napomena_na_dokumentu"))->toPlainText(), firstNote);
    EXPECT_FALSE(m_editor->payload().value("roba").toArray().isEmpty());

    // A picture of the QR code is read when there is no camera.
    delete m_editor;
    m_editor = new ZevaEditor(session(), {});
    m_window->layout()->addWidget(m_editor);
    m_editor->show();
    QTest::mouseClick(m_editor->fiskImportButton(), Qt::LeftButton);
    scanner = waitFor<ZevaFiskScanner>();
    ASSERT_TRUE(scanner);
    QTemporaryDir pictures;
    const QString png = pictures.filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(fiskQrImageFromUrl(site.link(QStringLiteral("pp-demo"))).save(png));
    ZevaFiskScanner::pictureChooser() = [png](QWidget*) { return png; };
    m_questions.clear();
    auto reading = scanner->readPicture();
    ASSERT_TRUE(waitUntil([&] { return m_editor->tabs()->currentIndex() == 1; }, 30000)) << m_questions.join(u'\n').toStdString();
    EXPECT_TRUE(m_questions.last().contains(QStringLiteral("već postoji u evidenciji i nije ponovo dodat."))) << m_questions.last().toStdString();
    ZevaFiskScanner::pictureChooser() = {};
    QSettings().remove(QStringLiteral("fisk/verification_host"));
}

// The look-ups stand in movable, resizable frames that keep their size under their own names.
TEST_F(ZevaLookupTest, APickerReopensAtTheSizeItWasLeftAt)
{
    const auto openFrame = [this]() -> ZuvResizableAlertDialog* {
        ZevaPersonPicker* picker = waitLoaded<ZevaPersonPicker>();
        for (QWidget* w = picker; w; w = w->parentWidget()) {
            if (auto* frame = qobject_cast<ZuvResizableAlertDialog*>(w))
                return frame;
        }
        return nullptr;
    };
    AppSession device = session();
    device.deviceId = QStringLiteral("uredjaj-1"); // sizes are kept per user, operator and device
    Started first(ZevaPersonPicker::pick(m_window.get(), device));
    ZuvResizableAlertDialog* frame = openFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->property("zuvHelpTopic").toString(), QStringLiteral("sifarnik.zevaVoz.L.picker"));
    EXPECT_EQ(frame->requestedSize(), QSizeF(800, 684));
    frame->resizeByGrip(QPointF(-30, -20));
    EXPECT_EQ(frame->requestedSize(), QSizeF(740, 644));
    ASSERT_TRUE(waitUntil([&] { return frame->laidOutSize() == std::optional<QSizeF>(QSizeF(740, 644)); }));
    ASSERT_TRUE(frame->save());
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return first.isReady() && !m_window->findChild<ZevaPersonPicker*>(); }));

    Started second(ZevaPersonPicker::pick(m_window.get(), device));
    frame = openFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->requestedSize(), QSizeF(740, 644));
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return second.isReady(); }));
}
