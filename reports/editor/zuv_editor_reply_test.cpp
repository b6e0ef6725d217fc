// A large editor reply reads as the general JSON reader reads it, whatever its text holds and
// however the rest of it is written.

#include "reports/editor/zuv_editor_reply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// A program long enough for the reply to be a large one.
QString program(const QString& line)
{
    QString text;
    // The reply must reach 64 KiB, or zuvEditorReplyDocument goes straight to the general reader
    // and the comparison proves nothing. Over 3000 lines that takes about 22 bytes a line, the
    // escaped line end included.
    for (int i = 0; i < 3000; ++i)
        text += line + u'\n';
    return text;
}

QByteArray reply(const QJsonValue& text, QJsonDocument::JsonFormat format = QJsonDocument::Compact)
{
    // The issue has a "text" of its own inside an array. Only the top-level key may be taken for
    // the program, so this one must come back unchanged.
    QJsonObject o{{"ok", true},
                  {"file", "VELIKI.CMD"},
                  {"revision", "sha256:00"},
                  {"issues", QJsonArray{QJsonObject{{"line", 2}, {"message", "Očekivano )"}, {"text", "x := ("}}}},
                  {"targets", QJsonObject{{"firm", QJsonObject{{"file", "FIRMA_00123/VELIKI.CMD"}, {"revision", QJsonValue()}}}}},
                  {"has_errors", false},
                  {"n", 12.5}};
    // An undefined value leaves the key out; a null one still writes "text":null. The cases use
    // both.
    if (!text.isUndefined())
        o.insert(QStringLiteral("text"), text);
    return QJsonDocument(o).toJson(format);
}

} // namespace

TEST(EditorReply, ALargeReplyReadsAsTheGeneralReaderReadsIt)
{
    const QString plain = program(QStringLiteral("   cOpis := \"Red \" + STR(2) // a \\ b\t/ c\r"));
    // Letters of two, three and four UTF-8 bytes, so each length decodedString handles is met.
    const QString letters = program(QStringLiteral("cNaziv := 'Čačak, Šabac, Đerdap, Žabalj' + '€' + '😀'"));
    // The line ends become a backslash and an n, so these bytes can stand between quotes in the
    // hand-written bodies below; a raw line end would make the split reading give up.
    const QByteArray big = program(QStringLiteral("nBroj := nBroj + 1 // brojač")).toUtf8().replace('\n', "\\n");
    struct Case
    {
        const char* what;
        QByteArray body;
    };
    const Case cases[] = {
        {"a program's text", reply(plain)},
        {"letters outside ASCII", reply(letters)},
        {"indented", reply(plain, QJsonDocument::Indented)},
        {"a byte order mark first in the text", reply(QString(QChar(0xFEFF)) + plain)},
        {"a noncharacter", reply(plain + QChar(0xFFFE))},
        {"a lone surrogate", reply(plain + QChar(0xD800))},
        {"control characters", reply(plain + QChar(1) + QChar(0x1F) + QChar(0x7F))},
        {"an empty text", reply(QString()) + QByteArray(70000, ' ')},
        {"no text", reply(QJsonValue::Undefined) + QByteArray(70000, ' ')},
        {"a text that is a number", reply(12) + QByteArray(70000, ' ')},
        {"a text that is an object", reply(QJsonObject{{"text", plain}})},
        {"a text that is null", reply(QJsonValue()) + QByteArray(70000, ' ')},
        {"two texts", "{\"text\":\"a\",\"ok\":true,\"text\":\"" + big + "\"}"},
        {"an escaped key", "{\"te\\u0078t\":\"" + big + "\",\"ok\":true}"},
        {"a \\u escape", "{\"ok\":true,\"text\":\"\\u010C" + big + "\"}"},
        {"a raw line end", "{\"ok\":true,\"text\":\"" + plain.toUtf8() + "\"}"},
        {"a byte that is no UTF-8", "{\"ok\":true,\"text\":\"" + big + "\xFF\"}"},
        {"an overlong form", "{\"ok\":true,\"text\":\"" + big + "\xC0\x80\"}"},
        {"an encoded surrogate", "{\"ok\":true,\"text\":\"" + big + "\xED\xA0\x80\"}"},
        {"a sequence cut short", "{\"ok\":true,\"text\":\"" + big + "\xE2\x82\"}"},
        {"a text cut short", reply(plain).left(40000)},
        {"something after the object", reply(plain) + "x"},
        {"a byte order mark first", "\xEF\xBB\xBF" + reply(plain)},
        {"blanks around", " \n\t" + reply(plain) + "\r\n "},
        {"an array", "[" + reply(plain) + "]"},
        {"a missing colon", "{\"ok\" true,\"text\":\"" + big + "\"}"},
    };
    for (const Case& c : cases) {
        // The general reader's own result is the expectation, so malformed bodies need no answer
        // written down: both must refuse, or both must give equal documents.
        const QJsonDocument general = QJsonDocument::fromJson(c.body);
        const QJsonDocument read = zuvEditorReplyDocument(c.body);
        EXPECT_EQ(read.isNull(), general.isNull()) << c.what;
        EXPECT_TRUE(read == general) << c.what;
    }
}

TEST(EditorReply, ALargeProgramsTextComesBackWhole)
{
    const QString text = program(QStringLiteral("nIznos := nIznos + 1 // \"zbir\" \\ Šabac"));
    const QJsonDocument read = zuvEditorReplyDocument(reply(text));
    // Stops the test here on failure, since the checks below read members of the object.
    ASSERT_TRUE(read.isObject());
    // Compared with the source string itself, not with another reading, so an error shared by both
    // readers would show.
    EXPECT_EQ(read.object().value(QStringLiteral("text")).toString(), text);
    // The other members are parsed with an empty text in place and the real one is inserted
    // afterwards; these two checks show they survive that.
    EXPECT_EQ(read.object().value(QStringLiteral("issues")).toArray().size(), 1);
    EXPECT_TRUE(read.object().value(QStringLiteral("ok")).toBool());
}

} // namespace zuv
