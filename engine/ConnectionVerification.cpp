#include "ConnectionVerification.h"

#include "CData.h"
#include "Module1.h"

Verification verifyConnection(const ConnectionEntries& entries, OutputSlot& outputSlot, const MessageSink& showMessage)
{
    Module1::SetConnectString(entries.dsn);
    Verification verification;
    verification.engine = std::make_shared<COrder>(entries, outputSlot, showMessage);
    verification.connected = Module1::strConnectStatus == CData::successText(entries.dsn);
    return verification;
}
