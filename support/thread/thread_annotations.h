// Lock annotations the compiler checks: under Clang they expand to its thread-safety attributes
// (checked with -Wthread-safety, the CI's Clang stage), under every other compiler to nothing.
//
//   class ZV_CAPABILITY("mutex") CSyncSection { void Lock() ZV_ACQUIRE(); ... };
//   int m_items ZV_GUARDED_BY(m_lock);                  // read and written only with m_lock held
//   void Drain() ZV_REQUIRES(m_lock);                    // the caller holds m_lock
//
// A member is annotated only where every read and write holds the lock; a member that some
// thread reads without it (a status word read for a hint) keeps its comment instead. A function
// whose locking the analysis cannot follow (a lock taken in one function and left in another)
// says why next to ZV_NO_THREAD_SAFETY_ANALYSIS.
//
// Thread-safety: macros only.
#ifndef ZV_SUPPORT_THREAD_THREAD_ANNOTATIONS_H
#define ZV_SUPPORT_THREAD_THREAD_ANNOTATIONS_H

#if defined(__clang__)
#define ZV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZV_THREAD_ANNOTATION(x)
#endif

// A class whose objects are locks; name is what the diagnostics call it ("mutex").
#define ZV_CAPABILITY(name) ZV_THREAD_ANNOTATION(capability(name))
// A class that holds a lock for its own lifetime (a scoped guard).
#define ZV_SCOPED_CAPABILITY ZV_THREAD_ANNOTATION(scoped_lockable)
// The member is read and written only with lock held.
#define ZV_GUARDED_BY(lock) ZV_THREAD_ANNOTATION(guarded_by(lock))
// What the pointer member points to is read and written only with lock held.
#define ZV_PT_GUARDED_BY(lock) ZV_THREAD_ANNOTATION(pt_guarded_by(lock))
// Lock order: this lock is taken before / after the named ones.
#define ZV_ACQUIRED_BEFORE(...) ZV_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ZV_ACQUIRED_AFTER(...) ZV_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
// The caller holds the named locks (exclusively / at least shared).
#define ZV_REQUIRES(...) ZV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ZV_REQUIRES_SHARED(...) ZV_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
// The function takes the named locks (none named: the object itself) and returns holding them.
#define ZV_ACQUIRE(...) ZV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ZV_ACQUIRE_SHARED(...) ZV_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
// The function leaves the named locks (exclusive, shared, or whichever way they are held).
#define ZV_RELEASE(...) ZV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ZV_RELEASE_SHARED(...) ZV_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define ZV_RELEASE_GENERIC(...) ZV_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
// The function takes the lock only when it returns the given value (true, 1).
#define ZV_TRY_ACQUIRE(...) ZV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ZV_TRY_ACQUIRE_SHARED(...) ZV_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))
// The caller must not hold the named locks (the function takes them itself).
#define ZV_EXCLUDES(...) ZV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function returns a reference to the named lock.
#define ZV_RETURN_CAPABILITY(x) ZV_THREAD_ANNOTATION(lock_returned(x))
// The analysis is off for this function (say why beside it).
#define ZV_NO_THREAD_SAFETY_ANALYSIS ZV_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // ZV_SUPPORT_THREAD_THREAD_ANNOTATIONS_H
