// The clean-up list and the signals that run it.  A handler may run on any
// thread while another changes the list, so each entry is published under a
// sequence count: the handler copies an entry and uses the copy only if the
// count did not move meanwhile (a seqlock), and only calls that are
// async-signal-safe (unlinkat, raise).
#include "safe_output.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct entry {
    std::atomic<unsigned> seq{0};  // odd while being written
    std::atomic<bool> used{false};
    int dirfd = -1;
    bool folder = false;
    char name[PATH_MAX] = {};
};
int const capacity = 32;
entry my_list[capacity];

int const caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// Which of them this program asked for and did not find ignored.
sigset_t my_caught_set;

void remove_entry(entry& e, bool folders)
{
    unsigned const before = e.seq.load(std::memory_order_acquire);
    if ((before & 1) != 0 || !e.used.load(std::memory_order_acquire)) {
        return;
    }
    char name[PATH_MAX];
    int const dirfd = e.dirfd;
    bool const folder = e.folder;
    std::memcpy(name, e.name, sizeof name);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (e.seq.load(std::memory_order_relaxed) != before) {
        return;  // changed while being read: it is no longer that name
    }
    name[sizeof name - 1] = '\0';
    if (folder == folders) {
        unlinkat(dirfd, name, folder ? AT_REMOVEDIR : 0);
    }
}

void run_list()
{
    int const saved = errno;
    // Files first, then folders newest first: each is empty by its turn.
    for (bool folders : {false, true}) {
        for (int i = capacity - 1; i >= 0; --i) {
            remove_entry(my_list[i], folders);
        }
    }
    errno = saved;
}

void on_signal(int sig)
{
    run_list();
    // SA_RESETHAND put the default action back: the signal, raised again,
    // ends the process as it would have (the exit status tells).
    raise(sig);
}

void at_exit()
{
    run_list();
}

void clear_entry(entry& e)
{
    e.seq.fetch_add(1, std::memory_order_acq_rel);
    e.used.store(false, std::memory_order_relaxed);
    e.dirfd = -1;
    e.seq.fetch_add(1, std::memory_order_release);
}

}  // namespace

safe_signals_held::safe_signals_held()
{
    sigprocmask(SIG_BLOCK, &my_caught_set, &old_);
}

safe_signals_held::~safe_signals_held()
{
    sigprocmask(SIG_SETMASK, &old_, nullptr);
}

void safe_catch_signals(bool sigpipe_too)
{
    static bool done;
    if (done) {
        return;
    }
    done = true;
    atexit(at_exit);
    sigemptyset(&my_caught_set);
    for (int sig : caught) {
        if (sig == SIGPIPE && !sigpipe_too) {
            continue;
        }
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
            continue;  // nohup and the like: stay deaf to it
        }
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_signal;
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        for (int other : caught) {
            sigaddset(&sa.sa_mask, other);  // one handler at a time
        }
        sigaction(sig, &sa, nullptr);
        sigaddset(&my_caught_set, sig);
    }
}

int safe_cleanup_add(int dirfd, char const* name, bool folder)
{
    size_t const size = std::strlen(name);
    if (size >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < capacity; ++i) {
        entry& e = my_list[i];
        // A free slot is claimed by making its count odd: no other thread
        // takes it then, and no handler reads it half written.
        unsigned seq = e.seq.load(std::memory_order_acquire);
        if ((seq & 1) != 0 || e.used.load(std::memory_order_acquire) ||
            !e.seq.compare_exchange_strong(seq, seq + 1, std::memory_order_acq_rel)) {
            continue;
        }
        if (e.used.load(std::memory_order_acquire)) {
            e.seq.fetch_add(1, std::memory_order_release);  // taken meanwhile
            continue;
        }
        e.used.store(true, std::memory_order_relaxed);
        e.dirfd = dirfd;
        e.folder = folder;
        std::memcpy(e.name, name, size + 1);
        e.seq.fetch_add(1, std::memory_order_release);
        return i;
    }
    return -1;
}

void safe_cleanup_drop(int slot)
{
    if (slot >= 0 && slot < capacity) {
        clear_entry(my_list[slot]);
    }
}

void safe_cleanup()
{
    run_list();
    for (int i = 0; i < capacity; ++i) {
        if (my_list[i].used.load(std::memory_order_acquire)) {
            safe_cleanup_drop(i);
        }
    }
}
