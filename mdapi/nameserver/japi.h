// The front-discovery layer: asks the registered name servers for the list of fronts of a user.
//
// Four calls, made by front selection (md_front_select.cpp) in this order: JAPI_InitInstance
// when an instance with name servers starts, JAPI_GetSwitchList (then JAPI_GetErrorDescribe when
// it gave no front) at each front selection, JAPI_ExitInstance when the last instance goes. The
// layer speaks the name-server protocol of docs/wire-format.md ("Name-server protocol") over TCP
// to each name server in turn, one short connection per query.
//
// The layer is process-wide, but each API instance has name servers of its own (two instances
// may serve two brokers): it keeps one list per owner, and the API core calls the forms that
// name the owner (JAPI_InitInstanceOf, JAPI_GetSwitchListOf, with the instance's serial), so an
// instance is only ever served by its own name servers. The four forms without an owner work on
// the list of owner 0 (kJapiNoOwner), which no instance uses.
//
// Thread-safety: every call may be made from any thread at any time, before JAPI_InitInstance
// and after JAPI_ExitInstance included (a query then fails with kJapiNotStarted; exiting twice
// is harmless). The lists and the error texts are guarded by one mutex of the layer; a query
// copies its list and talks to the servers without holding it.
//
// Results: 0 success; negative codes of the layer below; a positive code is a name server's own
// refusal, whose text JAPI_GetErrorDescribe gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mdapi/data/address_records.h"

enum EJapiResult : int {
    kJapiOk = 0,
    kJapiNotStarted = -1,        // JAPI_InitInstance was not called (or JAPI_ExitInstance since)
    kJapiBadArgument = -2,       // null block or user, a non-positive time-out
    kJapiNoServer = -3,          // the list holds no usable name server
    kJapiConnectFailed = -4,     // no name server accepted the connection
    kJapiTimeout = -5,           // a name server did not answer within the time-out
    kJapiClosed = -6,            // a name server closed the connection before its answer ended
    kJapiBadAnswer = -7,         // an answer that does not follow the protocol
    kJapiProxyUnsupported = -8,  // the name servers sit behind a proxy (not spoken by this layer)
};

// The switch list that JAPI_GetSwitchList fills (1172 bytes, little-endian, no padding).
struct SZVFSwitchListField {
    int32_t Count;                                          // out: fronts in Hosts (0..16)
    SZVFNsHostField Hosts[SZVFNsHostListField::kMaxHosts];  // out
    uint8_t Reserved[12];                                   // zero
    int32_t QCT;                                            // in: QCT of the first name server
};
static_assert(sizeof(SZVFSwitchListField) == 1172, "SZVFSwitchListField layout");
static_assert(offsetof(SZVFSwitchListField, Hosts) == 4, "SZVFSwitchListField layout");
static_assert(offsetof(SZVFSwitchListField, Reserved) == 1156, "SZVFSwitchListField layout");
static_assert(offsetof(SZVFSwitchListField, QCT) == 1168, "SZVFSwitchListField layout");

// The owner of the lists of the forms that name none.
constexpr uint32_t kJapiNoOwner = 0;

// Starts the layer (again) with the name servers of hosts (entries 0..Count-1, at most 16,
// duplicates dropped) as the list of owner, replacing the owner's earlier list; the lists of
// other owners stay as they are. proxy: the proxy of the first name server; a proxy type other
// than 0 is kept and makes the owner's queries fail with kJapiProxyUnsupported. option: the
// user's name-service option, sent with each query. flag: reserved (the API core passes 1). 0,
// or kJapiNoServer when hosts lists none (the owner's earlier list then stays).
int JAPI_InitInstanceOf(uint32_t owner, SZVFNsProxyField proxy, SZVFNsHostListField hosts, char option,
                        char flag);
// JAPI_InitInstanceOf for kJapiNoOwner.
int JAPI_InitInstance(SZVFNsProxyField proxy, SZVFNsHostListField hosts, char option, char flag);

// Asks the name servers of owner's list, in list order, for the fronts of user: the first that
// answers with a list of at least one front ends the query (an empty list moves on to the next). kind (8:
// market-data fronts) and list->QCT travel with the request; timeoutMs bounds the whole query (each server
// gets an equal share of what is left). Fills list->Count and list->Hosts (the rest of the block is left
// alone) and returns 0 (a list of 0 fronts when the last server asked answered so), or kJapiNotStarted when
// the layer is not started or holds no list of owner, or the code of the last failure (a server's positive
// refusal code, or a negative code above); list->Count is 0 then. tryAll, reserved1, reserved2: reserved (the
// API core passes 1, 0, 0).
int JAPI_GetSwitchListOf(uint32_t owner, const char* user, int kind, SZVFSwitchListField* list, int timeoutMs,
                         char tryAll, int reserved1, int reserved2);
// JAPI_GetSwitchListOf for kJapiNoOwner.
int JAPI_GetSwitchList(const char* user, int kind, SZVFSwitchListField* list, int timeoutMs, char tryAll,
                       int reserved1, int reserved2);

// The text of a result of JAPI_GetSwitchList into buf (at most size characters and a terminator;
// buf must hold size + 1 bytes). Returns 0, or kJapiBadArgument for a null buffer or a negative
// size.
int JAPI_GetErrorDescribe(int code, char* buf, int size);

// Stops the layer: every list is emptied and queries fail until the next JAPI_InitInstance. 0.
int JAPI_ExitInstance();

// Forgets the list of owner (an instance that goes); the layer and the other lists stay.
void JAPI_ForgetInstance(uint32_t owner);

// True between JAPI_InitInstance and JAPI_ExitInstance.
bool JapiIsStarted();
