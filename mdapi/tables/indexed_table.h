// CIndexedTable: a CMemTableByIndex with a table mutex and an ordered key index.
//
// The eight table classes of an API instance derive from it; each names the
// key policy that turns a record into its key text (table_keys.h). The index
// maps key text -> row pointer in ascending byte order (case-sensitive). Every
// row has exactly one index entry, made when the row was inserted; since Add
// overwrites only a row with an equal key, a row's key never changes.
//
// Thread-safety: Add, Find, FindCopy, Remove, Clear and the key-order walks take
// the table mutex (recursive, so a thread that holds it for a walk over the
// rows may call them). Not locked: GetCount, iteration over the row list, and
// reads or writes through a row pointer obtained earlier; the owner serialises
// those against writers (hold Mutex() for the whole walk, or use a group lock).
// Prefer FindCopy where another thread may overwrite the row meanwhile.
// Lock order: a data-manager group lock before a table mutex, never the reverse.
//
// Refresh: a table that a writer fills again from a new list (the exchange and
// instrument tables after each login) marks every row it adds or overwrites
// after BeginRefresh; DropStale then deletes, in one hold of the mutex, the rows
// the new list did not name. A pointer to a row is therefore valid only until
// the next DropStale as well: readers on other threads use the Copy and Read
// forms, which never keep one.
#ifndef ZV_MDAPI_TABLES_INDEXED_TABLE_H
#define ZV_MDAPI_TABLES_INDEXED_TABLE_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "mdapi/tables/mem_table.h"
#include "mdapi/tables/table_keys.h"
#include "support/sync/mutex.h"

// Holds a table mutex for its scope.
class CTableLock {
  public:
    explicit CTableLock(CMUTEX& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~CTableLock() { m_Mutex.Unlock(); }
    CTableLock(const CTableLock&) = delete;
    CTableLock& operator=(const CTableLock&) = delete;

  private:
    CMUTEX& m_Mutex;
};

template <typename T, typename KeyPolicy>
class CIndexedTable : public CMemTableByIndex<T> {
  public:
    using Record = T;

    explicit CIndexedTable(int reserve) : CMemTableByIndex<T>(reserve) {}
    ~CIndexedTable() override { CIndexedTable::Clear(); }

    // The key text of *rec. Whole-text keys view the record's own field; formed
    // keys are written into *buf. Valid while both live.
    static std::string_view GetKey(const T* rec, STableKeyBuf* buf) { return KeyPolicy::Key(rec, buf); }

    // The key text of *rec as a string (for tests and logs; allocates).
    static std::string GetKey(const T* rec) {
        STableKeyBuf buf;
        return std::string(GetKey(rec, &buf));
    }

    // Upsert: a row with rec's key is overwritten in place (it keeps its address
    // and its place in the row list); otherwise a heap copy is appended and
    // indexed. Returns true when stored; false only when memory for a new row or
    // its index entry could not be had, and the table is then unchanged.
    bool Add(const T* rec) {
        CTableLock hold(m_Mutex);
        STableKeyBuf buf;
        const std::string_view key = GetKey(rec, &buf);
        auto it = m_Index.find(key);
        if (it != m_Index.end()) {
            if (it->second.row != rec) std::memcpy(static_cast<void*>(it->second.row), rec, sizeof(T));
            it->second.generation = m_Generation;
            return true;
        }
        T* row = this->NewRecord(rec);
        if (row == nullptr) return false;
        STableKeyBuf rowBuf;
        const std::string_view rowKey = GetKey(row, &rowBuf);
        typename Index::iterator entry;
        try {
            entry = m_Index.emplace(std::string(rowKey), SEntry{row, m_Generation}).first;
        } catch (const std::bad_alloc&) {
            this->DropLastRecord(row);
            return false;
        }
        if (!OnRowInserted(row, rowKey)) {
            m_Index.erase(entry);
            this->DropLastRecord(row);
            return false;
        }
        return true;
    }

    // The row whose key equals rec's key (only the key fields of *rec are read),
    // or null. The pointer is read under the mutex; see the note above on using it.
    T* Find(const T* rec) {
        CTableLock hold(m_Mutex);
        return FindLocked(rec);
    }

    // Copies the row with rec's key into *out under the mutex; false (and *out
    // unchanged) when there is none.
    bool FindCopy(const T* rec, T* out) {
        CTableLock hold(m_Mutex);
        return CopyRow(FindLocked(rec), out);
    }

    // Calls read(row) with the row of rec's key under the mutex; false (read not
    // called) when there is none. For a reader that needs a field of the row, not
    // a copy of all of it.
    template <typename Read>
    bool FindRead(const T* rec, Read read) {
        CTableLock hold(m_Mutex);
        return ReadRow(FindLocked(rec), read);
    }

    // Find for a caller that holds Mutex() already.
    T* FindLocked(const T* rec) {
        STableKeyBuf buf;
        auto it = m_Index.find(GetKey(rec, &buf));
        return it == m_Index.end() ? nullptr : it->second.row;
    }

    // FindCopy of a row added or overwritten since the last BeginRefresh (every
    // row when there was none): a lookup of a refresh that must not see rows the
    // new list has not named (yet).
    bool FindRefreshedCopy(const T* rec, T* out) {
        CTableLock hold(m_Mutex);
        STableKeyBuf buf;
        auto it = m_Index.find(GetKey(rec, &buf));
        if (it == m_Index.end() || it->second.generation != m_Generation) return false;
        return CopyRow(it->second.row, out);
    }

    // Starts a refresh: from now on only rows that Add stores count as refreshed.
    void BeginRefresh() {
        CTableLock hold(m_Mutex);
        ++m_Generation;
    }

    // Deletes every row not added or overwritten since the last BeginRefresh, with
    // its index entries, in one hold of the mutex; the rows kept keep their
    // addresses and list order. Returns the number deleted. Allocates nothing.
    int DropStale() {
        CTableLock hold(m_Mutex);
        int dropped = 0;
        size_t kept = 0;
        for (size_t k = 0; k < this->size(); ++k) {
            T* row = (*this)[k];
            STableKeyBuf buf;
            auto entry = m_Index.find(GetKey(row, &buf));
            const bool indexed = entry != m_Index.end() && entry->second.row == row;
            if (indexed && entry->second.generation == m_Generation) {
                (*this)[kept++] = row;
                continue;
            }
            if (indexed) {
                OnRowRemoved(row, entry->first);
                m_Index.erase(entry);
            }
            delete row;
            ++dropped;
        }
        this->resize(kept);
        return dropped;
    }

    // Deletes the first row (list order) whose bytes equal *rec, together with
    // its index entry, under the mutex. Nothing in the library calls it.
    void Remove(const T* rec) override {
        CTableLock hold(m_Mutex);
        for (auto it = this->begin(); it != this->end(); ++it) {
            if (std::memcmp(*it, rec, sizeof(T)) != 0) continue;
            STableKeyBuf buf;
            auto entry = m_Index.find(GetKey(*it, &buf));
            if (entry != m_Index.end() && entry->second.row == *it) {
                OnRowRemoved(*it, entry->first);
                m_Index.erase(entry);
            }
            delete *it;
            this->erase(it);
            return;
        }
    }

    // Empties the index, then deletes every row, in one hold of the mutex.
    void Clear() override {
        CTableLock hold(m_Mutex);
        OnRowsCleared();
        m_Index.clear();
        CMemTableByIndex<T>::Clear();
    }

    // The table mutex, for a walk over the rows while other threads may write.
    CMUTEX& Mutex() { return m_Mutex; }

  protected:
    // A row and the refresh that last stored it.
    struct SEntry {
        T* row;
        uint32_t generation;
    };
    using Index = std::map<std::string, SEntry, std::less<>>;

    // Hooks for a class with a further index, called under the mutex. Inserted:
    // false when the further entry cannot be allocated (the insertion is then
    // undone). In the destructor's Clear these base versions run.
    virtual bool OnRowInserted(T* /*row*/, std::string_view /*key*/) { return true; }
    virtual void OnRowRemoved(T* /*row*/, std::string_view /*key*/) {}
    virtual void OnRowsCleared() {}

    // Copies *row into *out; false for a null row. The caller holds the mutex.
    static bool CopyRow(const T* row, T* out) {
        if (row == nullptr) return false;
        std::memcpy(static_cast<void*>(out), row, sizeof(T));
        return true;
    }

    // Calls read(*row); false for a null row. The caller holds the mutex.
    template <typename Read>
    static bool ReadRow(const T* row, Read read) {
        if (row == nullptr) return false;
        read(*row);
        return true;
    }

    // First row in ascending key order for which pred(row) holds, or null; with
    // refreshedOnly, among the rows stored since the last BeginRefresh. The caller
    // holds the mutex.
    template <typename Pred>
    T* FirstInKeyOrderLocked(Pred pred, bool refreshedOnly = false) {
        for (auto& entry : m_Index) {
            if (refreshedOnly && entry.second.generation != m_Generation) continue;
            if (pred(*entry.second.row)) return entry.second.row;
        }
        return nullptr;
    }

    CMUTEX m_Mutex;
    Index m_Index;              // guarded by m_Mutex
    uint32_t m_Generation = 0;  // the current refresh; guarded by m_Mutex
};

#endif  // ZV_MDAPI_TABLES_INDEXED_TABLE_H
