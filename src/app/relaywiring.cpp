// Relay settings in the ini file and the header's relay status before the
// link is made.
#include "relaywiring.h"

#include "inifile.h"
#include "noticerouter.h"
#include "programcontext.h"
#include "qrframe.h"
#include "relaystatus.h"
#include "shellevents.h"
#include "tfmmain.h"

namespace tallyon {

RelaySettings loadRelaySettings(const QString &iniFileName)
{
    IniFile ini;
    if (!ini.load(iniFileName))
        return RelaySettings{};
    const QString section = QString::fromLatin1(RelaySettings::kSection);
    return RelaySettings::fromIni([&](const QString &key) {
        const std::optional<QString> v = ini.value(section, key);
        return v ? *v : QString();
    });
}

bool prepareRelayLink(TfmMain &main, const RelaySettings &settings, const std::function<QDateTime()> &clock)
{
    // The merchant id is filled in when a link is first made (qrLinks()).
    ProgramContext &context = main.context();
    context.setQrLinks(QrLinkSettings{QString(), settings.landingPage, settings.linkKey},
                       // The receipt's QR: the link members scan to register or sign in ("0").
                       std::function<QString()>([&context] {
                           return QString::fromStdString(buildQrLink(context.qrLinks(), "0"));
                       }));

    if (!settings.isSet()) {
        // No relay: no link object, so nothing ever connects anywhere.
        main.setRelayStatus(RelayStatus{});
        return false;
    }
    RelayStatus status;
    status.address = settings.address();
    if (!settings.problem.isEmpty()) {
        // An address that cannot be right is not tried again and again.
        status.state = RelayState::Unreachable;
        status.address = settings.host;
        status.lastFailure = settings.problem;
        status.failedAt = clock();
        qCWarning(lcRelay).noquote() << "relay not started:" << settings.problem;
        main.setRelayStatus(status);
        return false;
    }
    status.state = RelayState::Connecting;
    main.setRelayStatus(status);
    return true;
}

} // namespace tallyon
