// CMemTableByIndex: the row list under every in-memory table of an API instance.
//
// A growable array of pointers to heap copies of fixed-size plain records
// (characters and numbers only), in insertion order. Each row is a separate heap
// block that the table owns, so growing the array never moves a row: a pointer
// to a row stays valid until the row is removed or the table is cleared or
// destroyed. The reservation is a capacity hint, not a limit.
//
// Thread-safety: none of its own. The keyed table classes (indexed_table.h)
// call NewRecord, Remove and Clear under their table mutex; GetCount and walks
// over the rows take no lock, so the owner serialises them against writers.
#ifndef ZV_MDAPI_TABLES_MEM_TABLE_H
#define ZV_MDAPI_TABLES_MEM_TABLE_H

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

template <typename T>
class CMemTableByIndex : public std::vector<T*> {
    static_assert(std::is_trivially_copyable<T>::value, "table rows are plain records");

  public:
    explicit CMemTableByIndex(int reserve) {
        if (reserve > 0) {
            try {
                this->reserve(static_cast<size_t>(reserve));
            } catch (const std::bad_alloc&) {
                // The hint is only a hint; the table still works without it.
            }
        }
    }
    CMemTableByIndex(const CMemTableByIndex&) = delete;
    CMemTableByIndex& operator=(const CMemTableByIndex&) = delete;

    // Deletes every row.
    virtual ~CMemTableByIndex() { CMemTableByIndex::Clear(); }

    // Deletes the first row, in list order, whose bytes equal *rec over the whole
    // record and erases it from the row list. No lock and no index: the keyed
    // tables override it to drop the index entry as well.
    virtual void Remove(const T* rec) {
        for (auto it = this->begin(); it != this->end(); ++it) {
            if (std::memcmp(*it, rec, sizeof(T)) == 0) {
                delete *it;
                this->erase(it);
                return;
            }
        }
    }

    // Deletes every row and empties the row list. No lock.
    virtual void Clear() {
        for (T* row : *this) delete row;
        this->clear();
    }

    // Number of rows. No lock.
    int GetCount() const { return static_cast<int>(this->size()); }

  protected:
    // Appends a heap copy of *rec (zero-filled, then the whole record copied) and
    // returns it; on allocation failure appends nothing and returns null.
    T* NewRecord(const T* rec) {
        T* row = new (std::nothrow) T;
        if (row == nullptr) return nullptr;
        std::memset(static_cast<void*>(row), 0, sizeof(T));
        std::memcpy(static_cast<void*>(row), rec, sizeof(T));
        try {
            this->push_back(row);
        } catch (const std::bad_alloc&) {
            delete row;
            return nullptr;
        }
        return row;
    }

    // Takes `row` (the last one appended by NewRecord) out of the list again and
    // deletes it: the roll-back when its index entry cannot be made.
    void DropLastRecord(T* row) {
        if (!this->empty() && this->back() == row) this->pop_back();
        delete row;
    }
};

#endif  // ZV_MDAPI_TABLES_MEM_TABLE_H
