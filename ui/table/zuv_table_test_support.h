/*
 * Drives a real ZuvTable in a shown window while the fixture plays the screen that owns the rows.
 * SetUp builds the window and scripts the confirm dialog; a test then fills rows and calls show,
 * which adds default callbacks, keeps config and params and builds the grid. A save or delete from
 * the grid comes back to the fixture, which records it, changes rows and rebuilds the grid from
 * what show kept. Tests send input with key and type and check cell or the recorded lists.
 */
#pragma once

// A screen that owns a grid's rows the way the program's screens do, for the grid's widget tests.
#include "platform/app_error.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace zuv::test {

class TableScreen : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_savedDialogs = ZuvTableDialogs::current();
        ZuvTableDialogs::current().confirm = [this](QWidget*, QString title, QString text) {
            return answer(title, text);
        };
        window = new QWidget;
        window->resize(818, 420);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        table = new ZuvTable(window);
        layout->addWidget(table);
    }

    void TearDown() override
    {
        // The grid goes with the window, as its child. The dialogs must be put back because the
        // confirm set in SetUp holds a pointer to this fixture, which ends with the test.
        delete window;
        ZuvTableDialogs::current() = m_savedDialogs;
    }

    // The program's own Da/Ne dialog instead of the recorded answers.
    void useRealDialogs()
    {
        ZuvTableDialogs::current() = m_savedDialogs;
    }

    QCoro::Task<bool> answer(QString title, QString text)
    {
        // A question without text is recorded as its title alone, otherwise as "title|text". With
        // no answer queued the reply is false, so a test that needs a yes has to queue it
        // beforehand.
        questions.append(text.isEmpty() ? title : title + u'|' + text);
        co_return answers.isEmpty() ? false : answers.takeFirst();
    }

    // Shows the grid with the owner's rows; the owner's save and delete reload them.
    void show(ZuvTableConfig config, ZuvTableParams p = {})
    {
        // A callback passed by the test wins, and the matching list (saves, deletes, selections)
        // then stays empty unless that callback fills it. withDelete has to be set before show,
        // which reads it here.
        if (!p.onSaveRow)
            p.onSaveRow = [this](ZuvTableRow stored, ZuvTableRow edited) { return save(stored, edited); };
        if (!p.onDeleteRow && withDelete)
            p.onDeleteRow = [this](ZuvTableRow row) { return remove(row); };
        if (!p.onSelectionChanged)
            p.onSelectionChanged = [this](int i) { selections.append(i); };
        config.numberKey = config.numberKey.isEmpty() ? QStringLiteral("RBR") : config.numberKey;
        params = p;
        this->config = config;
        table->build(rows, config, p);
        if (!window->isVisible()) {
            window->show();
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        table->setFocus();
        settle();
    }

    QCoro::Task<void> save(ZuvTableRow stored, ZuvTableRow edited)
    {
        saves.append({stored, edited});
        // The attempt is already recorded and rows are still untouched when this throws. The task
        // holds the exception and hands it to whoever awaits it.
        if (!failSave.isEmpty())
            throw AppError(failSave);
        // Keys starting with "__ZUV_" are the grid's markers and stay out of the owner's rows; a
        // stored create marker would make a later edit look like a new row.
        ZuvTableRow clean;
        for (auto it = edited.begin(); it != edited.end(); ++it) {
            if (!it.key().startsWith(QStringLiteral("__ZUV_")))
                clean.insert(it.key(), it.value());
        }
        // The marker in the stored row tells a new row from an edited one. "append" puts it last;
        // otherwise it goes in at the row with the stored number, or last if there is none. With
        // rows 1, 2, 3 and number 2 it lands at index 1, and the renumbering below makes the old 2
        // a 3.
        if (stored.contains(QStringLiteral("__ZUV_CREATE_MODE"))) {
            const int at = stored.value(QStringLiteral("__ZUV_CREATE_MODE")).toString() == u"append"
                               ? int(rows.size())
                               : qBound(0, indexOfNumber(stored.value(QStringLiteral("RBR")).toInt()), int(rows.size()));
            rows.insert(at, clean);
        } else {
            for (auto& r : rows) {
                if (r.value(QStringLiteral("RBR")) == stored.value(QStringLiteral("RBR")))
                    r = clean;
            }
        }
        for (int i = 0; i < rows.size(); ++i)
            rows[i][QStringLiteral("RBR")] = i + 1;
        reload();
        co_return;
    }

    QCoro::Task<void> remove(ZuvTableRow row)
    {
        deletes.append(row);
        if (!failDelete.isEmpty())
            throw AppError(failDelete);
        // Whole rows are compared, so a row differing in one value stays. The others keep their
        // numbers: 1, 2, 3 without 2 leaves 1 and 3.
        rows.removeIf([&](const ZuvTableRow& r) { return r == row; });
        reload();
        co_return;
    }

    void reload()
    {
        table->build(rows, config, params);
    }

    int indexOfNumber(int number) const
    {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].value(QStringLiteral("RBR")).toInt() == number)
                return i;
        }
        return int(rows.size());
    }

    // Lets timers of zero and queued work run, the grid's "after the next frame".
    static void settle()
    {
        // Work run in one round may queue more, which the next round picks up.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(1); // pumping, not a wait for a state: the grid's timers of a millisecond run too
        }
    }

    static QWidget* focus()
    {
        return QApplication::focusWidget();
    }

    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = focus() ? focus() : table;
        QTest::keyClick(target, Qt::Key(k), mods);
        settle();
    }

    void type(const QString& text)
    {
        // The focus is looked up again for each character, since the one before may have opened an
        // editor or moved the focus.
        for (QChar c : text) {
            QWidget* target = focus() ? focus() : table;
            if (c.unicode() < 128) {
                QTest::keyClicks(target, QString(c));
            } else {
                // QTest types ASCII only; Serbian letters go as the events a keyboard sends.
                QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                // The key code comes from the capital and the text from the letter as given: š is
                // sent with code 0x160 and the text "š".
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                QApplication::sendEvent(target, &release);
            }
            settle();
        }
    }

    QString cell(int row, const QString& key) const
    {
        for (int c = 0; c < table->config().columns.size(); ++c) {
            if (table->config().columns[c].key == key)
                return table->cellText(row, c);
        }
        return QStringLiteral("<no column>");
    }

    static ZuvTableColumn textColumn(const QString& key, double width = 100, bool editable = true)
    {
        ZuvTableColumn c;
        c.key = key;
        c.title = key;
        c.width = width;
        c.editable = editable;
        return c;
    }

    static ZuvTableColumn numberColumn(const QString& key, double width = 100, bool editable = true)
    {
        ZuvTableColumn c = textColumn(key, width, editable);
        c.numeric = true;
        return c;
    }

    // Number, name and amount, the number column keyed "RBR".
    static ZuvTableConfig standardConfig()
    {
        ZuvTableConfig c;
        c.columns = {numberColumn("RBR", 60, false), textColumn("NAZIV", 200), numberColumn("IZNOS", 120)};
        c.numberKey = "RBR";
        return c;
    }

    static QList<ZuvTableRow> numberedRows(int count)
    {
        QList<ZuvTableRow> rows;
        for (int i = 0; i < count; ++i)
            rows.append({{"RBR", i + 1}, {"NAZIV", QStringLiteral("red %1").arg(i + 1)}, {"IZNOS", (i + 1) * 10}});
        return rows;
    }

    QWidget* window = nullptr;
    ZuvTable* table = nullptr;
    QList<ZuvTableRow> rows;
    ZuvTableConfig config;
    ZuvTableParams params;
    QList<bool> answers;
    QStringList questions;
    QList<QPair<ZuvTableRow, ZuvTableRow>> saves;
    QList<ZuvTableRow> deletes;
    QList<int> selections;
    QString failSave;
    QString failDelete;
    bool withDelete = true;

private:
    ZuvTableDialogs m_savedDialogs;
};

} // namespace zuv::test
