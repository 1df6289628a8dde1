// TokenStore: loading the digest file and checking tokens in constant time.
#include "tokenstore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace tallyon::relayserver {

// Both add() and accepts() reduce a token to the 32 raw bytes of SHA-256 over its UTF-8 text, so a
// stored digest and a given token can be compared byte for byte.
QByteArray TokenStore::digest(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

// Gives the hex digest in lowercase, which the load pattern accepts; the line loads back only if
// mchid is eight characters of 0-9 or A-F.
QString TokenStore::line(const QString &mchid, const QString &token)
{
    return mchid + QLatin1Char(' ') + QString::fromLatin1(digest(token).toHex());
}

bool TokenStore::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // The text is already trimmed, so the anchors allow whitespace at either end of the line.
    static const QRegularExpression shape(QStringLiteral("^([0-9A-F]{8})\\s+([0-9a-fA-F]{64})$"));
    // Filled on the side and assigned only at the end, so a malformed line leaves the previous
    // digests untouched; a successful load replaces everything, including entries from add().
    QMultiHash<QString, QByteArray> digests;
    int number = 0;
    while (!file.atEnd()) {
        // Counted before the skip test, so the message names the file's real line, comments and
        // blanks included.
        ++number;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch m = shape.match(text);
        if (!m.hasMatch()) {
            if (error)
                *error = QStringLiteral("%1:%2: expected \"MCHID SHA256-HEX\"").arg(path).arg(number);
            return false;
        }
        // The same merchant on several lines keeps every digest as a separate entry.
        digests.insert(m.captured(1), QByteArray::fromHex(m.captured(2).toLatin1()));
    }
    m_digests = digests;
    return true;
}

void TokenStore::add(const QString &mchid, const QString &token) { m_digests.insert(mchid, digest(token)); }

bool TokenStore::accepts(const QString &mchid, const QString &token) const
{
    if (token.isEmpty())
        return false;
    const QByteArray given = digest(token);
    bool found = false;
    // Walks every digest stored under mchid, not just the first, since a merchant may hold several
    // tokens.
    for (auto it = m_digests.constFind(mchid); it != m_digests.cend() && it.key() == mchid; ++it) {
        // Compare every byte whatever the outcome, so timing says nothing.
        unsigned char diff = 0;
        for (int i = 0; i < given.size() && i < it.value().size(); ++i)
            diff |= static_cast<unsigned char>(given[i] ^ it.value()[i]);
        // The size test is needed because the loop compares only the shorter length, where a
        // stored prefix of the given digest would otherwise match.
        found = found || (diff == 0 && given.size() == it.value().size());
    }
    return found;
}

} // namespace tallyon::relayserver
