// The kinds of scan notice: what a scan (or the relay link) tells the
// screen that waits for it. The numbers travel in the notice events and
// the relay protocol, so they are fixed.
#pragma once

#include <string_view>

namespace tallyon {

enum class NoticeKind : int {
    Identify = -1,   ///< someone scanned a link that only asks who they are
    LinkError = 0,   ///< the relay link failed; the text is an error line
    SignIn = 1,      ///< a registered user scanned (sign-in)
    NewUser = 2,     ///< a new user scanned a registration code, to confirm on the phone
    Confirmed = 100, ///< the new user confirmed the registration
};

/// A short English name of the kind, for logs and test messages.
constexpr std::string_view noticeKindName(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::Identify:
        return "identify";
    case NoticeKind::LinkError:
        return "link error";
    case NoticeKind::SignIn:
        return "sign-in";
    case NoticeKind::NewUser:
        return "new user";
    case NoticeKind::Confirmed:
        return "confirmed";
    }
    return "unknown";
}

} // namespace tallyon
