#pragma once

// Which process holds which TCP socket, read from the kernel's tables under /proc: a test that
// starts a server makes sure the server it talks to is its own, and a client finds the process
// at the other end of its connection.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace velmora::test {

// One row of /proc/<pid>/net/tcp or tcp6. Addresses as the kernel writes them: the address in
// hexadecimal as stored in memory, a colon, the port in hexadecimal ("0100007F:1F90" is
// 127.0.0.1:8080).
struct TcpSocket
{
    std::string local;
    std::string remote;
    std::string state; // "0A": listening
    unsigned long inode = 0;
};

// The TCP sockets (IPv4 and IPv6) of the network that process pid sees.
inline std::vector<TcpSocket> tcpSockets(pid_t pid)
{
    std::vector<TcpSocket> sockets;
    for (const char* table : {"/net/tcp", "/net/tcp6"})
    {
        std::ifstream file("/proc/" + std::to_string(pid) + table);
        std::string line;
        std::getline(file, line); // the column heads
        while (std::getline(file, line))
        {
            // slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode
            std::istringstream fields(line);
            std::string slot, queues, timer, retransmits, uid, timeout;
            TcpSocket socket;
            if (fields >> slot >> socket.local >> socket.remote >> socket.state >> queues >> timer >> retransmits >> uid
                >> timeout >> socket.inode)
                sockets.push_back(std::move(socket));
        }
    }
    return sockets;
}

// The port of an address as the kernel writes it; -1 when it has none.
inline int portOf(const std::string& address)
{
    const auto colon = address.rfind(':');
    if (colon == std::string::npos)
        return -1;
    return static_cast<int>(std::strtol(address.c_str() + colon + 1, nullptr, 16));
}

// Whether process pid holds the socket of that inode among its descriptors.
inline bool holdsSocket(pid_t pid, unsigned long inode)
{
    const std::string target = "socket:[" + std::to_string(inode) + "]";
    std::error_code error;
    for (std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && fd != end; fd.increment(error))
    {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(fd->path(), unreadable).string() == target)
            return true;
    }
    return false;
}

// The processes this one started and that have not been reaped yet.
inline std::vector<pid_t> childrenOfThisProcess()
{
    std::vector<pid_t> children;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error))
    {
        std::ifstream file(task->path() / "children");
        for (pid_t child = 0; file >> child;)
            children.push_back(child);
    }
    return children;
}

// The process that holds the socket of that inode: this one, one it started (a test's server
// is the one or the other, and looking there first keeps the search short), or any other one
// may inspect; -1 when none is found.
inline pid_t ownerOfSocket(unsigned long inode)
{
    std::vector<pid_t> candidates{::getpid()};
    const std::vector<pid_t> children = childrenOfThisProcess();
    candidates.insert(candidates.end(), children.begin(), children.end());
    for (const pid_t pid : candidates)
        if (holdsSocket(pid, inode))
            return pid;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (std::find(candidates.begin(), candidates.end(), pid) == candidates.end() && holdsSocket(pid, inode))
            return pid;
    }
    return -1;
}

} // namespace velmora::test
