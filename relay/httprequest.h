// HttpRequest: the small part of HTTP/1.1 the landing page needs, parsed
// with hard limits so that a client cannot make the relay hold much memory.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrlQuery>

namespace tallyon::relayserver {

/// One request: method, path, the query or form fields, headers.
struct HttpRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;                  ///< fields of the query string
    QUrlQuery form;                   ///< fields of an url-encoded POST body
    QHash<QByteArray, QByteArray> headers; ///< names in lower case
    QByteArray body;

    /// A field from the form, else from the query; empty when absent.
    QString field(const QString &name) const;
};

/// Collects bytes until one request is complete.
class HttpRequestParser {
public:
    static constexpr int kMaxHeaderBytes = 16 * 1024;
    static constexpr int kMaxBodyBytes = 16 * 1024;

    enum class Status { NeedMore, Complete, Failed };

    /// Adds received bytes and says where the request stands. Failed sets
    /// errorStatus() (400, 413, 431 or 501) and stays failed.
    Status feed(const QByteArray &bytes);
    const HttpRequest &request() const { return m_request; }
    int errorStatus() const { return m_errorStatus; }

private:
    Status fail(int status);
    bool parseHead(const QByteArray &head);

    QByteArray m_buffer;
    HttpRequest m_request;
    qsizetype m_bodyLength = -1; ///< known once the head is parsed
    int m_errorStatus = 0;
    Status m_status = Status::NeedMore;
};

} // namespace tallyon::relayserver
