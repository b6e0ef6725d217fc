#include "legacy/interpreter/zuv_text_shelf.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zuv;

namespace {

// Each case runs on a thread of its own, so it starts with an empty shelf.
template <typename Body>
void onFreshThread(Body body)
{
    std::thread thread(body);
    thread.join();
}

QString filled(qsizetype size, qsizetype room, char16_t unit)
{
    QString text = zuvUnwrittenText(size, room);
    std::fill_n(text.data_ptr().data(), size, unit);
    return text;
}

const char16_t* buffer(const QString& text)
{
    return text.data_ptr().data();
}

TEST(ZuvTextShelfTest, AShortTextLetGoIsTheNextShortTextsOwnBuffer)
{
    onFreshThread([] {
        QString first = filled(5, 5, u'a');
        const char16_t* place = buffer(first);
        EXPECT_EQ(first.capacity(), 19);
        zuvDropText(first);
        EXPECT_TRUE(first.isNull());

        QString next = filled(3, 12, u'b');
        EXPECT_EQ(buffer(next), place);
        EXPECT_EQ(next, QStringLiteral("bbb"));
        EXPECT_EQ(next.size(), 3);
        EXPECT_EQ(next.capacity(), 19);
        EXPECT_TRUE(next.isDetached());
        EXPECT_EQ(next.constData()[3], QChar(u'\0'));
        // It grows and is copied as any text of its own.
        next.append(QStringLiteral("cc"));
        const QString copy = next;
        next[0] = u'z';
        EXPECT_EQ(next, QStringLiteral("zbbcc"));
        EXPECT_EQ(copy, QStringLiteral("bbbcc"));
    });
}

TEST(ZuvTextShelfTest, BuffersLetGoAfterTheThreadsFirstAreTakenLastFirst)
{
    onFreshThread([] {
        // The first buffer a thread lets go sets up its shelf; the later ones are shelved on top.
        QString a = filled(4, 4, u'a');
        QString b = filled(4, 4, u'b');
        QString c = filled(4, 4, u'c');
        const char16_t* places[] = {buffer(a), buffer(b), buffer(c)};
        zuvDropText(a);
        zuvDropText(b);
        zuvDropText(c);
        const QString first = filled(2, 2, u'x');
        const QString second = filled(2, 2, u'y');
        const QString third = filled(2, 2, u'z');
        EXPECT_EQ(buffer(first), places[2]);
        EXPECT_EQ(buffer(second), places[1]);
        EXPECT_EQ(buffer(third), places[0]);
        EXPECT_EQ(first + second + third, QStringLiteral("xxyyzz"));
    });
}

TEST(ZuvTextShelfTest, ATextSomethingElseHoldsKeepsItsBuffer)
{
    onFreshThread([] {
        QString first = filled(5, 5, u'a');
        const QString kept = first;
        zuvDropText(first);
        QString next = filled(5, 5, u'z');
        EXPECT_NE(buffer(next), buffer(kept));
        EXPECT_EQ(kept, QStringLiteral("aaaaa"));
        EXPECT_EQ(next, QStringLiteral("zzzzz"));
    });
}

TEST(ZuvTextShelfTest, EachRoomIsServedByABufferThatHoldsIt)
{
    onFreshThread([] {
        // Rooms at and around every edge, each text let go and the next made in its place.
        for (qsizetype room : {1, 18, 19, 20, 26, 27, 28, 50, 51, 52, 98, 99, 100, 130, 131, 132, 258, 259, 260, 600}) {
            QString text = filled(room, room, u'x');
            EXPECT_GE(text.capacity(), room) << room;
            EXPECT_EQ(text, QString(room, QLatin1Char('x'))) << room;
            zuvDropText(text);
            QString again = filled(room / 2, room, u'y');
            EXPECT_GE(again.capacity(), room) << room;
            EXPECT_EQ(again, QString(room / 2, QLatin1Char('y'))) << room;
            EXPECT_EQ(again.constData()[room / 2], QChar(u'\0')) << room;
        }
    });
}

TEST(ZuvTextShelfTest, ABufferLetGoFromAnywhereInItStartsTheNextTextAtItsBeginning)
{
    onFreshThread([] {
        // A text whose start was cut off (a suffix sharing the buffer), and one whose room was
        // reserved: the next text starts at the buffer's beginning and has no reservation.
        QString cut = filled(30, 30, u'c');
        const char16_t* place = buffer(cut);
        cut.remove(0, 10);
        ASSERT_EQ(cut.size(), 20);
        zuvDropText(cut);
        QString next = filled(30, 30, u'n');
        EXPECT_EQ(buffer(next), place);
        EXPECT_EQ(next.data_ptr().freeSpaceAtBegin(), 0);
        EXPECT_EQ(next, QString(30, QLatin1Char('n')));

        QString reserved;
        reserved.reserve(40);
        reserved.append(QStringLiteral("r"));
        zuvDropText(reserved);
        QString plain = filled(40, 40, u'p');
        EXPECT_FALSE(plain.data_ptr().flags() & QArrayData::CapacityReserved);
        plain.squeeze();
        EXPECT_EQ(plain.capacity(), 40);
    });
}

TEST(ZuvTextShelfTest, TextsMadeOnOneThreadAreLetGoOnAnother)
{
    QString made;
    onFreshThread([&] { made = filled(10, 10, u'm'); });
    onFreshThread([&] {
        const char16_t* place = buffer(made);
        zuvDropText(made);
        QString next = filled(10, 10, u'q');
        EXPECT_EQ(buffer(next), place);
        EXPECT_EQ(next, QString(10, QLatin1Char('q')));
        // More than the shelf keeps: the rest are freed (a leak checker sees none left at the end).
        std::vector<QString> many;
        for (int i = 0; i < 100; ++i)
            many.push_back(filled(i % 200, i % 200, u'w'));
        for (QString& text : many)
            zuvDropText(text);
    });
}

} // namespace
