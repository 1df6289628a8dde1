// HttpRequestParser: request line, headers, Content-Length body.
#include "httprequest.h"

#include <QList>
#include <QUrl>

namespace tallyon::relayserver {
namespace {

/// Url-encoded fields ('+' is a blank in forms, unlike in QUrlQuery).
QUrlQuery formFields(QByteArray text)
{
    // Plus signs become blanks before QUrlQuery sees the text, while real plus signs arrive as %2B
    // and are decoded only when a field is read, so "a+b%2B" reads back as "a b+". Latin-1 keeps
    // each byte as one character until then.
    text.replace('+', ' ');
    return QUrlQuery(QString::fromLatin1(text));
}

} // namespace

QString HttpRequest::field(const QString &name) const
{
    // A name present in the form wins over the query; if it is in neither, queryItemValue gives an
    // empty string.
    if (form.hasQueryItem(name))
        return form.queryItemValue(name, QUrl::FullyDecoded);
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

HttpRequestParser::Status HttpRequestParser::fail(int status)
{
    // The buffer is dropped so a refused request holds no memory. Failed stays, because feed
    // returns any status other than NeedMore unchanged.
    m_errorStatus = status;
    m_status = Status::Failed;
    m_buffer.clear();
    return m_status;
}

HttpRequestParser::Status HttpRequestParser::feed(const QByteArray &bytes)
{
    if (m_status != Status::NeedMore)
        return m_status;
    m_buffer += bytes;
    // A negative length means the head is not parsed yet; once parseHead sets it to zero or more,
    // later calls go straight to the body check.
    if (m_bodyLength < 0) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return m_buffer.size() > kMaxHeaderBytes ? fail(431) : Status::NeedMore;
        if (end > kMaxHeaderBytes)
            return fail(431);
        const QByteArray head = m_buffer.left(end);
        // The four terminator bytes go too, so what is left is the start of the body.
        m_buffer.remove(0, end + 4);
        if (!parseHead(head))
            return m_status;
    }
    if (m_buffer.size() < m_bodyLength)
        return Status::NeedMore;
    // Only Content-Length bytes are kept: with a length of 5 and 8 bytes buffered, the last 3 are
    // dropped.
    m_request.body = m_buffer.left(m_bodyLength);
    m_buffer.clear();
    // The value is lower-cased so the type still matches with parameters or odd case, as in
    // "Application/X-WWW-Form-Urlencoded; charset=UTF-8".
    const QByteArray type = m_request.headers.value("content-type").toLower();
    if (m_request.method == "POST" && type.startsWith("application/x-www-form-urlencoded"))
        m_request.form = formFields(m_request.body);
    m_status = Status::Complete;
    return m_status;
}

bool HttpRequestParser::parseHead(const QByteArray &head)
{
    // Each line is trimmed below, which removes the '\r' of CRLF.
    const QList<QByteArray> lines = head.split('\n');
    // The line is split on single blanks, so a doubled blank yields an empty piece, four parts and
    // a 400.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        fail(400);
        return false;
    }
    m_request.method = requestLine[0];
    const QByteArray target = requestLine[1];
    if (!target.startsWith('/')) {
        fail(400);
        return false;
    }
    const qsizetype q = target.indexOf('?');
    // The path is percent-decoded here; the query stays raw until formFields.
    m_request.path = QUrl::fromPercentEncoding(target.left(q < 0 ? target.size() : q));
    if (q >= 0)
        m_request.query = formFields(target.mid(q + 1));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Zero rejects a line that begins with a colon, meaning an empty header name.
        if (colon <= 0) {
            fail(400);
            return false;
        }
        // A repeated header replaces the earlier value.
        m_request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Chunked bodies are never needed by the landing page's small forms.
    if (m_request.headers.contains("transfer-encoding")) {
        fail(501);
        return false;
    }
    m_bodyLength = 0;
    if (m_request.headers.contains("content-length")) {
        bool ok = false;
        const QByteArray text = m_request.headers.value("content-length");
        const qlonglong length = text.toLongLong(&ok);
        // Signs are refused explicitly, so only plain digits pass.
        if (!ok || length < 0 || text.startsWith('+') || text.startsWith('-')) {
            fail(400);
            return false;
        }
        if (length > kMaxBodyBytes) {
            fail(413);
            return false;
        }
        m_bodyLength = static_cast<qsizetype>(length);
    }
    return true;
}

} // namespace tallyon::relayserver
