#include "ConnectionVerification.h"

#include "CData.h"
#include "Module1.h"
#include "StopCheck.h"

#include <optional>

Verification verifyConnection(const ConnectionEntries& entries, OutputSlot& outputSlot, const MessageSink& showMessage,
                              const std::function<bool()>& keepWaiting)
{
    Module1::SetConnectString(entries.dsn);
    Verification verification;
    {
        std::optional<odbc::StopCheck> check;
        if (keepWaiting)
            check.emplace(keepWaiting);
        verification.engine = std::make_shared<COrder>(entries, outputSlot, showMessage);
    }
    verification.stopped = verification.engine->stopped();
    verification.connected = !verification.stopped && Module1::strConnectStatus == CData::successText(entries.dsn);
    return verification;
}
