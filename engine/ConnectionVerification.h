#pragma once

#include "COrder.h"
#include "ConnectionEntries.h"
#include "MessageSink.h"

#include <memory>

class OutputSlot;

// A new engine for the entries, as a press on "&Verify Connection" makes it:
// the data source becomes Module1::strConnectString, the engine opens its
// connection and lists the tables, and the connection counts as open when
// Module1::strConnectStatus is the success text for that data source.
struct Verification {
    std::shared_ptr<COrder> engine;
    bool connected = false;
};

Verification verifyConnection(const ConnectionEntries& entries, OutputSlot& outputSlot, const MessageSink& showMessage);
