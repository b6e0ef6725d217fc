#include "mail/email_mime.h"

#include "platform/app_error.h"
#include "platform/zuv_on_demand.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zuv::mail;

namespace {

TEST(EmailMime, SenderIsReplyToThenSenderThenFrom)
{
    const MimeMessage a = parseMimeMessage("From: A <a@x.example>\r\nSender: s@x.example\r\nReply-To: r@evil.example\r\n"
                                           "Subject: =?UTF-8?B?0JjQt9Cy0L7QtA==?=\r\n\r\nbody\r\n");
    EXPECT_EQ(a.senderAddresses(), QStringLiteral("r@evil.example"));
    EXPECT_EQ(a.subject, QStringLiteral("Извод"));
    EXPECT_EQ(a.plainText.trimmed(), QStringLiteral("body"));
    const MimeMessage b = parseMimeMessage("From: A <a@x.example>\r\nSender: s@x.example\r\n\r\nx\r\n");
    EXPECT_EQ(b.senderAddresses(), QStringLiteral("s@x.example"));
    const MimeMessage d = parseMimeMessage("From: A <a@x.example>, b@x.example\r\n\r\nx\r\n");
    EXPECT_EQ(d.senderAddresses(), QStringLiteral("a@x.example, b@x.example"));
    const MimeMessage c = parseMimeMessage("Reply-To: r@x.example, q@x.example\r\n\r\nx\r\n");
    EXPECT_EQ(c.senderAddresses(), QStringLiteral("r@x.example, q@x.example"));
}

TEST(EmailMime, InternalDates)
{
    EXPECT_EQ(readImapInternalDate("\"7-Mar-2025 08:05:00 +0100\"")->toUTC(), QDateTime(QDate(2025, 3, 7), QTime(7, 5), Qt::UTC));
    EXPECT_EQ(readImapInternalDate("17-Dec-2024 23:59:59 -0000")->toUTC(), QDateTime(QDate(2024, 12, 17), QTime(23, 59, 59), Qt::UTC));
    EXPECT_FALSE(readImapInternalDate("nije datum"));
}

TEST(EmailMime, ABuiltMessageReadsBack)
{
    QByteArray pdf("%PDF-1.4\n");
    pdf += QByteArray(5000, '\x01');
    const QByteArray raw = buildMimeMessage(QStringLiteral("Ana Anić"), QStringLiteral("ana@x.example"), QStringLiteral("b@y.example"),
                                            QStringLiteral("Račun 12"), QStringLiteral("Poštovani,\n\nprilog."),
                                            QStringLiteral("Račun 12/2024 (kopija).pdf"), pdf);
    const MimeMessage m = parseMimeMessage(raw);
    EXPECT_EQ(m.subject, QStringLiteral("Račun 12"));
    EXPECT_EQ(m.from, QStringList{QStringLiteral("ana@x.example")});
    ASSERT_EQ(m.attachments.size(), 1);
    EXPECT_EQ(m.attachments[0].fileName, QStringLiteral("Račun 12/2024 (kopija).pdf"));
    EXPECT_EQ(m.attachments[0].bytes, pdf);
}

// GMime is opened when the first message is read or written. Without it, reading and writing say
// that the MIME library is missing rather than give an empty message. Each case runs in a fresh
// copy of the process ("threadsafe" death test style), since the library stays open once opened.
TEST(EmailMime, OpensGMimeOnFirstUseAndSaysSoWhenItIsMissing)
{
    const auto refusal = [](const std::function<void()>& use) {
        try {
            use();
        } catch (const zuv::AppError& e) {
            return e.message();
        }
        return QString();
    };
    for (const bool withheld : {false, true}) {
        SCOPED_TRACE(withheld ? "GMime missing" : "GMime present");
        zuv::test::expectInFreshProcess([&](const zuv::test::FreshProcessCheck& check) {
            check(!zuv::test::libraryLoaded(ZUV_GMIME_SONAME), "GMime not loaded at start");
            if (withheld) {
                check(zuv::zuvOnDemandWithhold(ZUV_GMIME_SONAME), "withheld before its first use");
                check(refusal([] { parseMimeMessage("Subject: x\r\n\r\nbody\r\n"); })
                          == QStringLiteral("Poruka nije pročitana: biblioteka gmime nije dostupna."),
                      "reading says the library is missing");
                check(refusal([] { buildMimeMessage("A", "a@x.example", "b@y.example", "s", "b", "f.pdf", "%PDF"); })
                          == QStringLiteral("Poruka nije formirana: biblioteka gmime nije dostupna."),
                      "writing says the library is missing");
            } else {
                check(parseMimeMessage("Subject: Izvod 7\r\n\r\nbody\r\n").subject == QStringLiteral("Izvod 7"), "a message read");
            }
            check(zuv::test::libraryLoaded(ZUV_GMIME_SONAME) == !withheld, "GMime loaded on first use, unless missing");
        });
    }
}

} // namespace

#include "mail/email_fiscal_links.h"

namespace {

TEST(FiscalEmailUrls, FoundNormalisedAndEachOnce)
{
    const QString host = QStringLiteral("suf.example");
    struct Case
    {
        QString text;
        QStringList links;
    };
    const Case cases[] = {
        {QStringLiteral("HTTP://SUF.EXAMPLE/v/?vl=A"), {QStringLiteral("https://suf.example/v/?vl=A")}},
        {QStringLiteral("http://suf.example:80/v/?vl=B"), {QStringLiteral("https://suf.example/v/?vl=B")}},
        {QStringLiteral("https://suf.example:8443/v/?vl=C http://ana@suf.example/v/?vl=D"), {}},
        {QStringLiteral("vidi (https://suf.example/v/?vl=E). ili https://suf.example/v/?vl=F;"),
         {QStringLiteral("https://suf.example/v/?vl=E"), QStringLiteral("https://suf.example/v/?vl=F")}},
        {QStringLiteral("<a href='https://suf.example/v/?vl=G&amp;x=1'>r</a> https://suf.example/v/?vl=G&x=1"),
         {QStringLiteral("https://suf.example/v/?vl=G&x=1")}},
        {QStringLiteral("https://drugi.example/v/?vl=H"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fiscalEmailUrls(c.text, host), c.links) << c.text.toStdString();
}

// A mail text of so many receipt links, every other one named again after them all; `links` gets
// each once, in their order.
QString mailOfLinks(int count, QStringList& links)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        const QString link = QStringLiteral("https://suf.example/v/?vl=%1").arg(i);
        text += link + u' ';
        links.append(link);
    }
    for (int i = 0; i < count; i += 2)
        text += QStringLiteral("https://suf.example/v/?vl=%1 ").arg(i);
    return text;
}

// A mail of 100,000 receipt links, every other one repeated later: each comes once, in the order
// first found (a scan of the links found so far made this take 20 seconds).
TEST(FiscalEmailUrls, AHundredThousandLinksEachOnceInTheirOrder)
{
    QStringList expected;
    const QString text = mailOfLinks(100000, expected);
    EXPECT_EQ(fiscalEmailUrls(text, QStringLiteral("suf.example")), expected);
}

// Telling a link from those found before it takes one step, however many came before: 20,000
// links, half of them found twice, and then the attachments' links with the text's (a scan of the
// links kept took four hundred million steps here).
TEST(FiscalEmailUrls, EachLinkIsToldFromTheEarlierOnesInOneStep)
{
    constexpr int kLinks = 20000;
    QStringList expected;
    const QString text = mailOfLinks(kLinks, expected);
    const qint64 before = fiscalEmailLinkSteps();
    const QStringList found = fiscalEmailUrls(text, QStringLiteral("suf.example"));
    EXPECT_EQ(found, expected);
    EXPECT_LE(fiscalEmailLinkSteps() - before, kLinks + kLinks / 2);

    const QString added = QStringLiteral("https://suf.example/v/?vl=prilog");
    const QStringList attachments{expected.last(), added, expected.first()};
    const qint64 again = fiscalEmailLinkSteps();
    EXPECT_EQ(fiscalEmailLinksOnce(found + attachments), expected + QStringList{added});
    EXPECT_LE(fiscalEmailLinkSteps() - again, found.size() + attachments.size());
}

} // namespace
