// The order e-mail's pieces: body lines, header encodings, address checks, the server text and
// the order file names. The whole message is read back by Python's email package in the
// end-to-end test.
#include <gtest/gtest.h>

#include "mail_message.h"
#include "order_workbook.h"
#include "smtp_client.h"

using namespace zentra::orders;

namespace {
ClientContact sender() {
    return {"ООО Ромашка", "+7 495 1234567", "Москва", "buy@romashka.ru", "Иванов И.И."};
}
}  // namespace

// With no note, the date line's CRLF is followed by the tail's leading CRLF, giving one blank line
// before the attachment marker.
TEST(OrderMail, BodyWithAndWithoutNote) {
    // Both bodies end the same way: the attachment name in a marker line, a blank line, forty
    // dashes and the sender's signature block, every line ending in CRLF. The signature fields
    // come in a different order than sender() passes them.
    const std::string tail = "\r\n<< заказ.xls >>\r\n\r\n" + std::string(40, '-') +
                             "\r\nОрганизация:     ООО Ромашка\r\nАдрес:           Москва\r\n"
                             "Контактное лицо: Иванов И.И.\r\nТелефон:         +7 495 1234567\r\n"
                             "E-mail:          buy@romashka.ru\r\n";
    EXPECT_EQ(orderMailBody("42", "13.12.2026", "", sender(), "заказ.xls"),
              "Заказ N 42 от 13.12.2026\r\n" + tail);
    // A note's bare LF separators come out as CRLF; the note is set off by a blank line after the
    // date line and ends with CRLF before the shared tail.
    EXPECT_EQ(orderMailBody("42", "13.12.2026", "раз\nдва", sender(), "заказ.xls"),
              "Заказ N 42 от 13.12.2026\r\n\r\nраз\r\nдва\r\n" + tail);
}

TEST(OrderMail, AddressesAreCheckedOneByOne) {
    EXPECT_TRUE(isSafeAddress("a@b.ru"));
    // Each rejected text has something the check refuses: it is empty, or holds a blank, a CRLF
    // that would start a second SMTP command, an angle bracket, a tab or a comma.
    for (const char* bad : {"", "a b@c", "a@b\r\nRCPT TO:<x@y>", "<a@b>", "a@b>", "a\t@b", "a,b"})
        EXPECT_FALSE(isSafeAddress(bad)) << bad;
    // Items are trimmed and the empty item after the trailing comma is dropped, so two addresses
    // remain.
    auto list = splitAddressList(" a@b.ru, c@d.ru ,");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::string>{"a@b.ru", "c@d.ru"}));
    // One bad item fails the whole list rather than being skipped, and a list of only blanks and
    // commas fails too.
    EXPECT_FALSE(splitAddressList("a@b.ru, x y@z"));
    EXPECT_FALSE(splitAddressList(" , "));
}

TEST(OrderMail, HeadersCarryEncodedWordsAndNoInjectedLines) {
    MailMessage m;
    m.from = "buy@romashka.ru";
    m.to = "orders@supplier.ru";
    // A CRLF in the subject must not start a Bcc header line; the subject goes out as a
    // windows-1251 encoded word instead.
    m.subject = "Заказ\r\nBcc: evil@x.ru";
    m.body = "тело\r\n";
    m.attachmentName = "заказ.xls";
    m.attachment = std::string("\xD0\xCF\x11\xE0", 4);
    // Time zero gives the fixed epoch date checked below.
    m.date = rfc5322Date(0);
    m.messageId = "<1@romashka.ru>";
    std::string msg = buildMimeMessage(m);
    EXPECT_EQ(msg.find("\nBcc:"), std::string::npos);
    EXPECT_NE(msg.find("Subject: =?windows-1251?B?"), std::string::npos);
    // The non-ASCII attachment name is sent as a windows-1251 percent-encoded filename* parameter.
    EXPECT_NE(msg.find("filename*=windows-1251''%E7%E0%EA%E0%E7.xls"), std::string::npos);
    EXPECT_NE(msg.find("Date: Thu, 01 Jan 1970 00:00:00 +0000"), std::string::npos);
    // Every LF in the message, headers and parts alike, must belong to a CRLF pair.
    for (size_t p = 0; (p = msg.find('\n', p)) != std::string::npos; ++p)
        ASSERT_EQ(msg[p - 1], '\r') << "bare LF at " << p;
    // Unlike the subject, a CRLF in an address is not encoded away: buildMimeMessage throws.
    m.from = "a@b\r\nX: y";
    EXPECT_THROW(buildMimeMessage(m), std::invalid_argument);
}

TEST(OrderMail, QuotedPrintableKeepsLinesShortAndEncodesTrailingBlanks) {
    // The 200 characters force soft line breaks; the blank before CRLF, the lone dot line and the
    // final '=' exercise the encoder's special cases.
    std::string qp = quotedPrintable(std::string(200, 'x') + " \r\n.\r\n=");
    size_t start = 0;
    for (size_t p; (p = qp.find("\r\n", start)) != std::string::npos; start = p + 2)
        EXPECT_LE(p - start, 76u);
    // The trailing blank becomes =20, the dot line stays as it is, and '=' itself is escaped as
    // =3D.
    EXPECT_NE(qp.find("=20\r\n.\r\n=3D"), std::string::npos);
}

TEST(SmtpServer, PortTwentyFiveOrNoNumberMeansTheBareHost) {
    // A port of 25, an empty port or one that is not a number adds nothing to the host; other
    // ports are trimmed and appended after a colon.
    struct Case {
        const char* port;
        const char* server;
    } cases[] = {{"25", "mx"}, {"", "mx"}, {"abc", "mx"}, {"2525", "mx:2525"}, {" 587 ", "mx:587"}};
    for (const Case& c : cases)
        EXPECT_EQ(smtpServerText("mx", c.port), c.server) << c.port;
}

TEST(OrderFileName, ClientAndNumberMadeSafe) {
    EXPECT_EQ(ftpOrderFileName("17", "42"), "CID17_No42.xls");
    // Slashes, backslashes and the tab become underscores while dots are kept; a CR or LF yields
    // no name at all.
    EXPECT_EQ(ftpOrderFileName("../a\\b", "1\t"), "CID.._a_b_No1_.xls");
    EXPECT_FALSE(ftpOrderFileName("1\r\n", "2"));
}
