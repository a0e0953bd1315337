#pragma once

#include "COrder.h"
#include "ConnectionEntries.h"
#include "MessageSink.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class OutputSlot;

// What a press on "&Verify Connection" comes to, for either program to show.
struct Verification {
    enum class Outcome {
        NoDatabaseType, // refused before anything changed: show RunTexts::noDatabaseType
        NoDataSource,   // refused without a connection attempt: statusText, and nothing can be extracted
        NotConnected,   // a new engine whose connection did not open
        Connected,      // a new engine with an open connection and its table list
        Stopped,        // keepWaiting said stop: nothing more was tried
    };
    Outcome outcome = Outcome::NotConnected;
    bool connected = false; // outcome is Connected
    bool stopped = false;   // outcome is Stopped
    // The new engine; none when a check refused the verification.
    std::shared_ptr<COrder> engine;
    // The status text: Module1::strConnectStatus after the attempt ("Connected
    // to: 'DSN'" or "Connection Failed..."); empty for NoDatabaseType.
    std::string statusText;
    // Why the connection did not open: the driver's SQLSTATE and message, the
    // password masked, to tell a wrong password from a stopped server.
    std::string errorDetail;
};

// The verification in its order: the database type and the data source name
// are checked; when both are given, `connecting` runs (the window clears its
// panels and says so), the data source becomes Module1::strConnectString and
// the new engine opens its connection and lists the tables, and the
// connection counts as open when Module1::strConnectStatus is the success
// text for that data source.
// A login or query that waits asks `keepWaiting` every few milliseconds
// (the window lets its events run there) and is given up once it answers
// false; without one they wait as long as the driver does.
Verification verifyConnection(const ConnectionEntries& entries, OutputSlot& outputSlot, const MessageSink& showMessage,
                              const std::function<bool()>& keepWaiting = {},
                              const std::function<void()>& connecting = {});

// The status texts a verification can end with.
std::string connectedText(const std::string& dataSourceName);
std::string notConnectedText();

// Every later connection's login, and each of its queries, waits at most `limit`.
void limitConnectionWaits(std::chrono::seconds limit);
