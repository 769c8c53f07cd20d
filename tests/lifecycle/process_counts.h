// What a process can see of the resources it holds: open descriptors, threads, System V
// shared-memory segments it created and resident memory, read from /proc, and the bytes the C
// library's allocator has handed out and not got back.
#pragma once

#include <malloc.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

namespace strevo::test {

inline int CountDirEntries(const char *path) {
    DIR *dir = opendir(path);
    if (!dir) return -1;
    int n = 0;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] != '.') ++n;
    }
    closedir(dir);
    return n - (std::string(path) == "/proc/self/fd" ? 1 : 0);  // the descriptor opendir holds
}

inline int OpenDescriptors() { return CountDirEntries("/proc/self/fd"); }
inline int Threads() { return CountDirEntries("/proc/self/task"); }

// Segments in /proc/sysvipc/shm whose creator is this process (removed-but-attached ones too).
inline int SharedMemorySegments() {
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);  // header: key shmid perms size cpid lpid nattch ...
    const pid_t self = getpid();
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long long key, shmid, perms, size, cpid;
        if (fields >> key >> shmid >> perms >> size >> cpid && cpid == self) ++n;
    }
    return n;
}

inline int64_t ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    int64_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Allocated and not freed: chunks in use in every arena plus blocks mapped on their own.
inline int64_t HeapInUseBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

struct ProcessCounts {
    int descriptors = 0, threads = 0, segments = 0;
    int64_t resident = 0, heap = 0;
    // Freed heap memory goes back to the system first, so resident memory counts what is still
    // held rather than what the allocator keeps for later.
    static ProcessCounts Now() {
        malloc_trim(0);
        return {OpenDescriptors(), Threads(), SharedMemorySegments(), ResidentBytes(),
                HeapInUseBytes()};
    }
};

}  // namespace strevo::test
