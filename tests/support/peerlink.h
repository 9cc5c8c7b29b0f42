#ifndef TESTS_SUPPORT_PEERLINK_H
#define TESTS_SUPPORT_PEERLINK_H

#include "capturepeer.h"

#include <string>

// Opens a message-layer link (comm_init must have run) and waits until the library reports it open. The
// connection id, or -1.
int openLink(const std::string& connString, int timeoutMs = 10000);
// The same to the peer, also waiting until the peer has accepted the link.
int openPeerLink(CapturePeer& peer, int timeoutMs = 10000);

#endif
