#pragma once

// The reading of an IMAP server's replies into their items, apart from the connection so that it
// can be tested and fuzzed alone.

#include "mail/mail_error.h"

#include <QByteArray>
#include <QList>

namespace zuv::mail {

// One parsed item of a server reply: an atom, a string (quoted or literal), NIL or a list.
struct ImapToken
{
    enum Type { Atom, String, Nil, List } type = Atom;
    QByteArray text;
    QList<ImapToken> items;
};

// A reply line with the literals that interrupted it, in order.
struct ImapReply
{
    QByteArray line;
    QList<QByteArray> literals;
};

// Reads the items of one reply in turn; a reply that ends early, or nests its lists deeper than
// any command's answer does, fails with MailError (Protocol).
class ImapTokenizer
{
public:
    // Far beyond what LIST and FETCH nest (a BODYSTRUCTURE of a deeply nested message included).
    static constexpr int kMaxDepth = 100;

    explicit ImapTokenizer(const ImapReply& reply)
        : m_reply(reply)
    {}

    bool atEnd();
    // `depth` counts the lists around this item: a list inside a list takes one call each, so a
    // server's nesting must not reach the stack's end.
    ImapToken next(int depth = 0);

private:
    void skipBlanks();

    const ImapReply& m_reply;
    qsizetype m_pos = 0;
    int m_literal = 0;
};

} // namespace zuv::mail
