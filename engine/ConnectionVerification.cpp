#include "ConnectionVerification.h"

#include "CData.h"
#include "Module1.h"
#include "OdbcConnection.h"
#include "StopCheck.h"

#include <optional>

Verification verifyConnection(const ConnectionEntries& entries, OutputSlot& outputSlot, const MessageSink& showMessage,
                              const std::function<bool()>& keepWaiting, const std::function<void()>& connecting)
{
    Verification verification;
    if (entries.dbType.empty()) {
        verification.outcome = Verification::Outcome::NoDatabaseType;
        return verification;
    }
    if (entries.dsn.empty()) {
        verification.outcome = Verification::Outcome::NoDataSource;
        verification.statusText = CData::failureText;
        return verification;
    }
    if (connecting)
        connecting();
    Module1::SetConnectString(entries.dsn);
    {
        std::optional<odbc::StopCheck> check;
        if (keepWaiting)
            check.emplace(keepWaiting);
        verification.engine = std::make_shared<COrder>(entries, outputSlot, showMessage);
    }
    if (verification.engine->stopped()) {
        verification.outcome = Verification::Outcome::Stopped;
        verification.stopped = true;
        return verification;
    }
    verification.statusText = Module1::strConnectStatus;
    verification.connected = Module1::strConnectStatus == CData::successText(entries.dsn);
    verification.outcome =
        verification.connected ? Verification::Outcome::Connected : Verification::Outcome::NotConnected;
    if (const auto& error = verification.engine->objData().connectError())
        verification.errorDetail = error->detail();
    return verification;
}

std::string connectedText(const std::string& dataSourceName)
{
    return CData::successText(dataSourceName);
}

std::string notConnectedText()
{
    return CData::failureText;
}

void limitConnectionWaits(std::chrono::seconds limit)
{
    odbc::Connection::setTimeouts(limit, limit);
}
