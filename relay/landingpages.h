// LandingPages: the HTML of the landing page's screens: small, mobile-sized
// Chinese pages without scripts. Every text put into a page is escaped.
#pragma once

#include <QByteArray>
#include <QString>

namespace tallyon::relayserver::LandingPages {

/// Text with &, <, >, " and ' replaced by entities.
QString escape(const QString &text);

/// A whole page with a heading and already escaped body HTML.
QByteArray page(const QString &title, const QString &bodyHtml);

/// A page with a heading and one line of plain text (escaped here).
QByteArray message(const QString &title, const QString &text);

/// The development identity step: asks for the WeChat identifier that a
/// production deployment gets from WeChat's OAuth.
QByteArray identityForm(const QString &linkParameter);

/// Administrator registration: the confirmation button.
QByteArray adminConfirm(const QString &session);

/// A member's card: name and balance.
QByteArray memberCard(const QString &name, const QString &balance);

/// Member self-registration: name and phone; note is shown above the form
/// (a validation message) when not empty.
QByteArray memberForm(const QString &session, const QString &note = QString());

} // namespace tallyon::relayserver::LandingPages
