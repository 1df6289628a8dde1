// The relay link's wiring to the main window: the header follows the link,
// the session's lock closes it. Built into the module of the network code
// as well as into the wiring that tests use.
#include "relaywiring.h"

#include "noticerouter.h"
#include "programcontext.h"
#include "relayfailure.h"
#include "relaystatus.h"
#include "shellevents.h"
#include "tfmmain.h"

#include <QPointer>

namespace tallyon {
namespace {

/// Turns the link's signals into the header's four states. A failed link
/// stays 无法连接 while it quietly tries again, until an attempt succeeds.
class RelayStatusFeed : public QObject {
public:
    RelayStatusFeed(TfmMain &main, RelayConnection &link, std::function<QDateTime()> clock)
        : QObject(&link), m_main(&main), m_clock(std::move(clock))
    {
        m_status.state = RelayState::Connecting;
        m_status.address = link.settings().address();
        publish();
        connect(&link, &RelayConnection::stateChanged, this, &RelayStatusFeed::onState);
        connect(&link, &RelayConnection::failed, this,
                [this](int code) { onFailure(relayFailureReason(code)); });
        connect(&link, &RelayConnection::refused, this, [this] { onFailure(relayRefusedReason()); });
    }

private:
    void onState(RelayConnection::State state)
    {
        switch (state) {
        case RelayConnection::State::Connected:
            m_status.state = RelayState::Connected;
            break;
        case RelayConnection::State::Connecting:
        case RelayConnection::State::Registering:
            if (m_status.state != RelayState::Unreachable)
                m_status.state = RelayState::Connecting;
            break;
        case RelayConnection::State::Disconnected:
            // Closed on purpose (session lock) or about to report a failure.
            if (m_status.state == RelayState::Connected)
                m_status.state = RelayState::Connecting;
            break;
        }
        publish();
    }

    void onFailure(const QString &reason)
    {
        m_status.state = RelayState::Unreachable;
        m_status.lastFailure = reason;
        m_status.failedAt = m_clock();
        publish();
    }

    void publish()
    {
        if (m_main)
            m_main->setRelayStatus(m_status);
    }

    QPointer<TfmMain> m_main;
    std::function<QDateTime()> m_clock;
    RelayStatus m_status;
};

} // namespace

std::unique_ptr<RelayConnection> wireRelayLink(TfmMain &main, const RelaySettings &settings, RelayTimings timings,
                                               std::function<QDateTime()> clock)
{
    auto link = std::make_unique<RelayConnection>(
        settings, main.context().serviceFactory(), main.mchid().toStdString(),
        [](NoticeKind kind, const std::string &text) { postNotice(kind, QString::fromStdString(text)); }, nullptr,
        timings);
    new RelayStatusFeed(main, *link, std::move(clock));
    QObject::connect(&main, &TfmMain::sessionLocked, link.get(), &RelayConnection::sessionLocked);
    QObject::connect(&main, &TfmMain::sessionUnlocked, link.get(), &RelayConnection::sessionUnlocked);
    link->start();
    return link;
}

} // namespace tallyon
