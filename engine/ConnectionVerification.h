#pragma once

#include "COrder.h"
#include "ConnectionEntries.h"
#include "MessageSink.h"

#include <functional>
#include <memory>

class OutputSlot;

// A new engine for the entries, as a press on "&Verify Connection" makes it:
// the data source becomes Module1::strConnectString, the engine opens its
// connection and lists the tables, and the connection counts as open when
// Module1::strConnectStatus is the success text for that data source.
struct Verification {
    std::shared_ptr<COrder> engine;
    bool connected = false;
    bool stopped = false; // keepWaiting said stop: nothing more was tried
};

// A login or query that waits asks `keepWaiting` every few milliseconds
// (the window lets its events run there) and is given up once it answers
// false; without one they wait as long as the driver does.
Verification verifyConnection(const ConnectionEntries& entries, OutputSlot& outputSlot, const MessageSink& showMessage,
                              const std::function<bool()>& keepWaiting = {});
