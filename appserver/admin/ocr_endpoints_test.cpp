// The scanner's text recognition against the real `tesseract`: pages drawn in Serbian Latin and
// Cyrillic come back as their words, for an internal user only.

#include "appserver/http/password_hash.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Checks the OCR route from outside, over HTTP, against a running test server. A test draws its
// own page, encodes it as PNG, packs it with the language into a hand-built multipart body and
// posts it with a login token. Refusals of the caller or the language show up as HTTP statuses,
// while a picture that cannot be read comes back as 200 with "ok" false and a reason, so the tests
// look at both. The runs with real or blank pages need `tesseract` and its Serbian data on the
// machine.
class Ocr : public test::ZuvServerOperatorsSuite
{
protected:
    // A user of the internal range (00000 to 00009) with a password of his own.
    static QString internalToken()
    {
        sql::Database central(s_server->centralDatabase());
        // Both inserts ignore a row that is already there, so a second test on the same server can
        // call this again. The password is the same each time, and the login below works with
        // whichever hash was stored first.
        central.execute(QStringLiteral("INSERT OR IGNORE INTO users(user_id, user_name, naziv, pib) VALUES('00005', 'interni', 'Interni korisnik', '')"));
        central.execute(QStringLiteral("INSERT OR IGNORE INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) "
                                       "VALUES('00005', '00', 'ocr-interni', 'Interni', '', 'x', ?)"),
                        {QString::fromLatin1(appserver::hashPassword(QStringLiteral("lozinka-ocr-1")))});
        return server::test::login(s_server->url(), QStringLiteral("ocr-interni"), QStringLiteral("lozinka-ocr-1"), QStringLiteral("00"));
    }
    // A white page with black lines of text, as a scanner gives it.
    static QByteArray page(const QStringList& lines)
    {
        // The height grows with the text: two lines give 120 + 220 = 340 pixels, with baselines at
        // 120 and 230. An empty list still gives a white strip 120 pixels high, which the blank
        // page test relies on.
        QImage image(1400, 120 + 110 * int(lines.size()), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(56);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(60, 120 + 110 * i, lines[i]);
        // Painting is ended before the image is encoded, so the PNG holds the finished page.
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    static test::ServerAnswer recognize(const QByteArray& picture, const QString& language, const QString& token)
    {
        const QByteArray boundary = "zuv-ocr-boundary";
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(s_server->url() + QStringLiteral("/utility/ocr/recognize-file"));
        // Longer than the 100 seconds the server allows the program, so a slow recognition ends in
        // the server's own answer and not in a client timeout.
        r.timeoutMs = 120000;
        // An empty token leaves a bearer header with nothing in it, which is how the 401 case is
        // sent.
        r.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        r.headers.append({QByteArray("Accept"), QByteArray("application/json")});
        r.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary});
        const auto field = [&boundary](const char* name, const QByteArray& value) {
            return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        };
        // The line break before the last boundary belongs to the boundary, not to the picture, so
        // the server gets the PNG bytes unchanged. The "preprocess" field is sent as "true" each
        // time, so these tests run only the branch that passes the page mode to the program.
        r.body = field("language", language.toUtf8()) + field("preprocess", "true") + "--" + boundary
                 + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"ocr_1.png\"\r\nContent-Type: application/octet-stream\r\n\r\n"
                 + picture + "\r\n--" + boundary + "--\r\n";
        return test::answerOf(server::HttpClient::perform(r));
    }
};

} // namespace

TEST_F(Ocr, LatinAndCyrillicPagesComeBackAsTheirWords)
{
    const QString token = internalToken();
    ASSERT_FALSE(token.isEmpty());
    const test::ServerAnswer latin = recognize(page({QStringLiteral("Faktura broj 125"), QStringLiteral("Beograd, Čačak i Šabac")}),
                                               QStringLiteral("srp_latn"), token);
    ASSERT_EQ(latin.status, 200) << latin.detail().toStdString();
    ASSERT_TRUE(latin.body.value(QStringLiteral("ok")).toBool()) << latin.body.value(QStringLiteral("error")).toString().toStdString();
    // Single words are looked for instead of the whole text, so differences in spacing and line
    // breaks do not fail the test.
    const QString text = latin.body.value(QStringLiteral("text")).toString();
    for (const char* word : {"Faktura", "125", "Beograd", "Čačak", "Šabac"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << " in " << text.toStdString();

    const test::ServerAnswer cyrillic = recognize(page({QStringLiteral("Рачун за Београд"), QStringLiteral("Ниш и Крагујевац")}),
                                                  QStringLiteral("srp"), token);
    ASSERT_TRUE(cyrillic.body.value(QStringLiteral("ok")).toBool()) << cyrillic.body.value(QStringLiteral("error")).toString().toStdString();
    const QString words = cyrillic.body.value(QStringLiteral("text")).toString();
    for (const char* word : {"Рачун", "Београд", "Ниш", "Крагујевац"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(word))) << word << " in " << words.toStdString();
}

TEST_F(Ocr, OnlyAnInternalUserAndARealPictureAreRead)
{
    const QByteArray picture = page({QStringLiteral("Tekst")});
    // The demo firm's own user is no internal user.
    const test::ServerAnswer outsider = recognize(picture, QStringLiteral("srp_latn"), s_token);
    // The user is checked before the form is parsed, so a good picture and language do not change
    // the answer.
    EXPECT_EQ(outsider.status, 403);
    EXPECT_EQ(outsider.detail(), QStringLiteral("Prepoznavanje teksta nije dostupno ovom korisniku."));
    EXPECT_EQ(recognize(picture, QStringLiteral("srp_latn"), QString()).status, 401);

    const QString token = internalToken();
    // The language is compared as a whole with the two accepted names, so a value with options
    // behind it gets 400 and does not become an argument of the program.
    const test::ServerAnswer language = recognize(picture, QStringLiteral("eng -c x=1"), token);
    EXPECT_EQ(language.status, 400);
    EXPECT_TRUE(language.detail().startsWith(QStringLiteral("Nepoznat jezik prepoznavanja: "))) << language.detail().toStdString();

    // Not a picture, and a blank page: a reason instead of text.
    const test::ServerAnswer text = recognize("%PDF-1.4 nije slika", QStringLiteral("srp_latn"), token);
    // The first bytes decide here, before the program is even searched for, and the refusal is an
    // ordinary 200 answer.
    EXPECT_EQ(text.status, 200);
    EXPECT_FALSE(text.body.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(text.body.value(QStringLiteral("error")).toString(), QStringLiteral("Fajl nije slika (PNG, JPEG, TIFF, BMP ili GIF)."));
    // A page without lines is a valid PNG, so it passes the picture check and goes through the
    // program. The reason comes from the empty output.
    const test::ServerAnswer blank = recognize(page({}), QStringLiteral("srp"), token);
    EXPECT_FALSE(blank.body.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(blank.body.value(QStringLiteral("error")).toString(), QStringLiteral("Na slici nije pronađen tekst."));
}
