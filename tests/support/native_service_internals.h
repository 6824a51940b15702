#pragma once

#include "services/connections/device_connector.h"
#include "services/connections/transfer_server.h"
#include "services/discovery/discovery.h"
#include "services/folders/remote_folder_client.h"
#include "services/folders/shared_folder_server.h"
#include "services/native_transfer_service.h"
#include "services/pairing/pairing_initiator.h"
#include "services/pairing/pairing_recorder.h"
#include "services/pairing/pairing_responder.h"
#include "services/security/integrity_key.h"
#include "services/texts/text_exchange.h"
#include "services/transfers/file_sender.h"
#include "services/transfers/transfer_history_store.h"

namespace tavelo::lan {

// The engine's collaborators, for tests and the test programs: the engine itself hands none of them out.
// Those that exist only once initialize() has run throw StateError before.
struct NativeTransferServiceInternals {
    NativeTransferService& service;

    Discovery& discovery() const { return *service._discovery; }
    // Outgoing connections: to a host, and to a discovered device (with one retry where it moved).
    DeviceConnector& connector() const { return *service._connector; }
    TransferServer& transferServer() const { return service._server(); }
    PairingInitiator& pairingInitiator() const { return *service._initiator; }
    PairingResponder& pairingResponder() const { return *service._responder; }
    // Where both sides of pairing store a completed pairing.
    PairingRecorder& pairingRecorder() const { return *service._pairings; }
    RemoteFolderClient& remoteFolders() const { return *service._remoteFolders; }
    SharedFolderServer& sharedFolderServer() const
    {
        service._requireInitialized();
        return *service._folderServer;
    }
    TextExchange& textExchange() const { return *service._texts; }
    FileSender& fileSender() const { return *service._sender; }
    // The history store (created on first use and kept for the process).
    TransferHistoryStore& transferHistory() const { return service._history(); }
    const IntegrityKey& integrityKey() const
    {
        service._requireInitialized();
        return *service._integrityKey;
    }
};

inline NativeTransferServiceInternals internalsOf(NativeTransferService& service)
{
    return NativeTransferServiceInternals{service};
}

} // namespace tavelo::lan
