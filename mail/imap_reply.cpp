/*
 * Parses one reply line into nested ImapTokens by recursive descent. next() picks the item type
 * from the first byte after blanks, moves m_pos past the item and calls itself for each list
 * entry. Literal contents come from the reply's separate list, in order, through m_literal. The
 * tokenizer holds a reference to the reply, which must outlive it.
 */
#include "mail/imap_reply.h"

namespace zuv::mail {

bool ImapTokenizer::atEnd()
{
    skipBlanks();
    return m_pos >= m_reply.line.size();
}

ImapToken ImapTokenizer::next(int depth)
{
    skipBlanks();
    const QByteArray& s = m_reply.line;
    if (m_pos >= s.size())
        throw MailError(MailError::Kind::Protocol, QStringLiteral("IMAP odgovor je nepotpun."));
    const char c = s[m_pos];
    if (c == '(') {
        // Depth starts at 0, so 100 nested lists pass and the 101st opening parenthesis throws.
        if (depth >= kMaxDepth)
            throw MailError(MailError::Kind::Protocol, QStringLiteral("IMAP odgovor je preduboko ugnežđen."));
        ++m_pos;
        ImapToken list{ImapToken::List, {}, {}};
        while (true) {
            skipBlanks();
            if (m_pos >= s.size())
                throw MailError(MailError::Kind::Protocol, QStringLiteral("IMAP odgovor je nepotpun."));
            if (s[m_pos] == ')') {
                ++m_pos;
                return list;
            }
            list.items.append(next(depth + 1));
        }
    }
    if (c == '"') {
        QByteArray out;
        for (++m_pos; m_pos < s.size(); ++m_pos) {
            // A backslash takes the next byte as it stands, so "a\"b" gives a"b instead of ending
            // at the inner quote.
            if (s[m_pos] == '\\' && m_pos + 1 < s.size())
                out += s[++m_pos];
            else if (s[m_pos] == '"') {
                ++m_pos;
                return {ImapToken::String, out, {}};
            } else
                out += s[m_pos];
        }
        throw MailError(MailError::Kind::Protocol, QStringLiteral("IMAP odgovor je nepotpun."));
    }
    // The size inside the braces is not read here; the marker only says that the next stored
    // literal belongs at this place.
    if (c == '{') {
        const qsizetype close = s.indexOf('}', m_pos);
        if (close < 0 || m_literal >= m_reply.literals.size())
            throw MailError(MailError::Kind::Protocol, QStringLiteral("IMAP odgovor je nepotpun."));
        m_pos = close + 1;
        if (s.mid(m_pos, 2) == "\r\n")
            m_pos += 2;
        return {ImapToken::String, m_reply.literals[m_literal++], {}};
    }
    // An atom runs to a blank or a closing parenthesis; "BODY[...]" keeps its brackets.
    const qsizetype start = m_pos;
    // Blanks and parentheses inside brackets stay in the atom: BODY[HEADER.FIELDS (FROM)] is one
    // item.
    int bracket = 0;
    while (m_pos < s.size()) {
        const char ch = s[m_pos];
        if (ch == '[')
            ++bracket;
        else if (ch == ']')
            --bracket;
        else if (bracket <= 0 && (ch == ' ' || ch == ')' || ch == '(' || ch == '\r' || ch == '\n'))
            break;
        ++m_pos;
    }
    const QByteArray atom = s.mid(start, m_pos - start);
    // Only the bare word becomes Nil; a quoted "NIL" has already returned as a String.
    if (atom.compare("NIL", Qt::CaseInsensitive) == 0)
        return {ImapToken::Nil, {}, {}};
    return {ImapToken::Atom, atom, {}};
}

void ImapTokenizer::skipBlanks()
{
    while (m_pos < m_reply.line.size() && (m_reply.line[m_pos] == ' ' || m_reply.line[m_pos] == '\r' || m_reply.line[m_pos] == '\n'))
        ++m_pos;
}

} // namespace zuv::mail
