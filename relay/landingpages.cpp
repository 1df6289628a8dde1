// LandingPages: page frame, styles and the forms of the landing flows.
#include "landingpages.h"

namespace tallyon::relayserver::LandingPages {

QString escape(const QString &text)
{
    // Reserving the input length avoids regrowth when nothing needs an entity.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Both quote marks become entities, so the result can stand in element text and in
        // attribute values quoted either way.
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QByteArray page(const QString &title, const QString &bodyHtml)
{
    // The styles are inline because the Content-Security-Policy that respond sends allows inline
    // styles and nothing else. The CSS sizes the page for a phone screen.
    const QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>%1</title><style>"
        "body{margin:0;font-family:sans-serif;background:#f2f4f5;color:#333}"
        "main{max-width:28em;margin:0 auto;padding:1.5em 1em}"
        "h1{font-size:1.4em;color:#2f535b;margin:0 0 1em}"
        "p{font-size:1.05em;line-height:1.6}"
        ".card{background:#fff;border-radius:8px;padding:1.2em;box-shadow:0 1px 3px #0002}"
        "label{display:block;margin:.8em 0 .3em}"
        "input[type=text],input[type=tel]{width:100%;box-sizing:border-box;font-size:1.1em;padding:.5em;"
        "border:1px solid #bbb;border-radius:4px}"
        "button{width:100%;margin-top:1.2em;font-size:1.15em;padding:.7em;border:0;border-radius:4px;"
        "background:#2f535b;color:#fff}"
        ".note{color:#c0392b}.dev{color:#888;font-size:.85em}"
        "</style></head><body><main><h1>%1</h1><div class=\"card\">%2</div></main></body></html>\n")
                             .arg(escape(title), bodyHtml);
    // UTF-8 matches the meta charset and the Content-Type header that respond sends.
    return html.toUtf8();
}

QByteArray message(const QString &title, const QString &text)
{
    // Only here is the message text escaped, since page takes its body as ready HTML.
    return page(title, QStringLiteral("<p>%1</p>").arg(escape(text)));
}

QByteArray identityForm(const QString &linkParameter)
{
    // The link parameter goes back as a hidden field, so the POST to /identify carries the same
    // link and identify reads it again. The 64-character maxlength matches isWxid, which checks
    // again on the server.
    return page(QStringLiteral("微信身份"),
                QStringLiteral("<form method=\"post\" action=\"/identify\">"
                               "<input type=\"hidden\" name=\"str\" value=\"%1\">"
                               "<label for=\"wxid\">微信识别码</label>"
                               "<input type=\"text\" id=\"wxid\" name=\"wxid\" maxlength=\"64\" required>"
                               "<button type=\"submit\">继续</button></form>"
                               "<p class=\"dev\">开发用身份表单：正式部署由微信网页授权提供身份。</p>")
                    .arg(escape(linkParameter)));
}

QByteArray adminConfirm(const QString &session)
{
    // The session id travels as the hidden sid field; confirm finds the session by it and accepts
    // it only at the ConfirmAdmin stage.
    return page(QStringLiteral("注册管理员"),
                QStringLiteral("<p>确认后，您将成为本店会员管理软件的系统管理员。</p>"
                               "<form method=\"post\" action=\"/confirm\">"
                               "<input type=\"hidden\" name=\"sid\" value=\"%1\">"
                               "<button type=\"submit\">确认成为管理员</button></form>")
                    .arg(escape(session)));
}

QByteArray memberCard(const QString &name, const QString &balance)
{
    // The balance arrives already formatted as text and is escaped like the name.
    return page(QStringLiteral("会员卡"), QStringLiteral("<p>会员：%1</p><p>余额：%2 元</p>")
                                              .arg(escape(name), escape(balance)));
}

QByteArray memberForm(const QString &session, const QString &note)
{
    // An empty note adds no paragraph. noteHtml is already escaped, so it fills %1 as is, while
    // the session id is escaped for %2. Both inputs' maxlength of 20 matches what isMemberName and
    // isPhone accept.
    const QString noteHtml = note.isEmpty() ? QString() : QStringLiteral("<p class=\"note\">%1</p>").arg(escape(note));
    return page(QStringLiteral("会员自助注册"),
                QStringLiteral("%1<form method=\"post\" action=\"/register\">"
                               "<input type=\"hidden\" name=\"sid\" value=\"%2\">"
                               "<label for=\"name\">姓名</label>"
                               "<input type=\"text\" id=\"name\" name=\"name\" maxlength=\"20\" required>"
                               "<label for=\"tel\">电话</label>"
                               "<input type=\"tel\" id=\"tel\" name=\"tel\" maxlength=\"20\">"
                               "<button type=\"submit\">注册会员</button></form>")
                    .arg(noteHtml, escape(session)));
}

} // namespace tallyon::relayserver::LandingPages
