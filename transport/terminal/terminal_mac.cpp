// The process-wide card list: built from the adapter library on the first MAC query, freed at the
// transport's clean-up; the terminal MAC and the IP lookups over it.
#include <cstring>
#include <new>
#include <vector>

#include "transport/terminal/iphlpapi_loader.h"
#include "transport/terminal/net_card_list.h"
#include "transport/terminal/terminal_lock.h"
#include "transport/terminal/terminal_id.h"

CNetCardList* g_NetCardList ZV_GUARDED_BY(TerminalLock()) ZV_PT_GUARDED_BY(TerminalLock()) = nullptr;

namespace {

// More records than any machine has: a reported size above this is taken as a broken answer.
constexpr unsigned long kMaxAdapterRecords = 4096;

// The rank the adapter asks for: a running Ethernet card 0, a stopped one 1 (also when its
// interface row cannot be read), any other kind 2.
int AskedRank(const SAdapterRecord& a) ZV_REQUIRES(TerminalLock()) {
    if (a.type != kAdapterTypeEthernet) return kCardOtherKind;
    SInterfaceRow row;
    std::memset(&row, 0, sizeof row);
    row.index = a.index;
    const int r = g_IphlpapiLoader.CallGetIfEntry(&row);
    return r == kAdapterOk && row.operStatus == kIfOperOperational ? kCardRunningEthernet
                                                                   : kCardStoppedEthernet;
}

// Reads the adapter list into records: one record's room first, then the size the library
// reported. False when neither read succeeds.
bool ReadAdapters(std::vector<SAdapterRecord>* records) ZV_REQUIRES(TerminalLock()) {
    records->assign(1, SAdapterRecord{});
    unsigned long size = sizeof(SAdapterRecord);
    int r = g_IphlpapiLoader.CallGetAdaptersInfo(records->data(), &size);
    if (r != kAdapterOk) {
        const unsigned long count = (size + sizeof(SAdapterRecord) - 1) / sizeof(SAdapterRecord);
        if (count <= 1 || count > kMaxAdapterRecords) return false;
        records->assign(count, SAdapterRecord{});
        size = static_cast<unsigned long>(count * sizeof(SAdapterRecord));
        r = g_IphlpapiLoader.CallGetAdaptersInfo(records->data(), &size);
        if (r != kAdapterOk) return false;
    }
    const unsigned long used = size / sizeof(SAdapterRecord);
    if (used < records->size()) records->resize(used);
    return true;
}

void AddAdapter(CNetCardList& list, SAdapterRecord& a) ZV_REQUIRES(TerminalLock()) {
    // The library's texts are terminated here, so a broken record cannot run past its fields.
    a.name[sizeof a.name - 1] = '\0';
    a.description[sizeof a.description - 1] = '\0';
    list.AddCard(a.name, a.description, AskedRank(a), a.mac, a.macLength);
    const int ips = a.ipCount < 0 ? 0 : (a.ipCount > kAdapterMaxIps ? kAdapterMaxIps : a.ipCount);
    for (int i = 0; i < ips; ++i) {
        a.ips[i][sizeof a.ips[i] - 1] = '\0';
        list.AddIp(a.name, a.ips[i]);
    }
}

// The first build: every adapter of the library, or the single "NETBIOS" card without it.
void BuildLocked() ZV_REQUIRES(TerminalLock()) {
    CNetCardList* list = new (std::nothrow) CNetCardList;
    if (list == nullptr) return;  // no list: the zero MAC, and the next query tries again
    g_NetCardList = list;
    g_IphlpapiLoader.Load();
    if (g_IphlpapiLoader.IsLoaded()) {
        std::vector<SAdapterRecord> records;
        if (ReadAdapters(&records))
            for (SAdapterRecord& a : records) AddAdapter(*list, a);
    } else {
        const std::uint8_t zero[6] = {};
        list->AddCard("NETBIOS", "NETBIOS", kCardRunningEthernet, zero, 6);
    }
    list->LogCards();
}

}  // namespace

CStdMutex& TerminalLock() {
    static CStdMutex lock;  // function-local: ready even for a query made during static start-up
    return lock;
}

bool BuildNetCardList(std::uint8_t* macOut, int* macLen, char* hexOut, int hexSize) {
    CStdMutexHold guard(TerminalLock());
    if (g_NetCardList == nullptr) BuildLocked();
    if (g_NetCardList != nullptr) return g_NetCardList->PickMac(macOut, macLen, hexOut, hexSize);
    return CNetCardList().PickMac(macOut, macLen, hexOut, hexSize);  // the zero MAC
}

void GetTerminalMac(std::uint8_t* macOut, char* hexOut) {
    int macLen = 0;
    BuildNetCardList(macOut, &macLen, hexOut, 32);
}

void FreeNetCardList() {
    CStdMutexHold guard(TerminalLock());
    delete g_NetCardList;
    g_NetCardList = nullptr;
}

bool FindIpByMacText(const char* macHex, char* ipOut) {
    CStdMutexHold guard(TerminalLock());
    return g_NetCardList != nullptr && g_NetCardList->FindIpByMac(macHex, ipOut);
}

bool FindAnyCardIpText(char* ipOut) {
    CStdMutexHold guard(TerminalLock());
    return g_NetCardList != nullptr && g_NetCardList->FindAnyIp(ipOut);
}
