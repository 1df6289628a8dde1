// TokenStore: which installation token belongs to which merchant id. The
// file holds only SHA-256 digests of tokens, never the tokens themselves.
#pragma once

#include <QHash>
#include <QString>

namespace tallyon::relayserver {

/// Lines "MCHID SHA256-HEX"; blank lines and lines starting with '#' are
/// skipped. A merchant may have several tokens (one per line).
class TokenStore {
public:
    /// Reads the file. Returns false with a message in error when it cannot
    /// be read or a line is malformed (line number given, no token text).
    bool load(const QString &path, QString *error = nullptr);
    /// Adds a token directly (tests, or a relay configured in code).
    void add(const QString &mchid, const QString &token);
    /// True when token is one of mchid's tokens. An empty token never is.
    bool accepts(const QString &mchid, const QString &token) const;
    int size() const { return static_cast<int>(m_digests.size()); }

    /// The file line for a merchant id and a token.
    static QString line(const QString &mchid, const QString &token);
    static QByteArray digest(const QString &token);

private:
    QMultiHash<QString, QByteArray> m_digests;
};

} // namespace tallyon::relayserver
