// The simulated instrument's SFTP subsystem for tests of folders swapped between two requests: it
// runs OpenSSH's sftp-server and passes the byte streams through, numbering the requests of every
// SFTP channel of the instrument together. Before the request numbered `at` is served it swaps a
// folder for a symbolic link; before the request numbered `back` it puts the folder back. Each
// swap waits until every request sent before it on this channel has been answered, so that it
// falls exactly between two requests, as a real instrument's file system might change.
//
//   sshd_config:   Subsystem sftp /usr/local/bin/kx-sftp-swap-proxy /swapctl
//   /swapctl/plan: "<at> <back> <folder> <link target>" (0 0 for no swap); read at every request
//   /swapctl/count: the number of the last request (the test writes 0 between runs)
//   /swapctl/state: "swapped" while the folder is a link (the test puts it back if a run ends so)
//   /swapctl/log:  one line per request: its number, type and path
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string control;

std::string readWhole(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(fd);
    return text;
}

bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

void writeFile(const std::string& path, const std::string& text, int flags)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    if (fd < 0)
        return;
    writeAll(fd, text.data(), text.size());
    ::close(fd);
}

void writeWhole(const std::string& path, const std::string& text) { writeFile(path, text, O_TRUNC); }
void append(const std::string& path, const std::string& text) { writeFile(path, text, O_APPEND); }

// The next request number, shared by the channels of every connection.
long nextNumber()
{
    const std::string path = control + "/count";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return -1;
    ::flock(fd, LOCK_EX);
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const long number = (n > 0 ? std::strtol(buffer, nullptr, 10) : 0) + 1;
    const std::string text = std::to_string(number);
    if (::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0)
        writeAll(fd, text.data(), text.size());
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return number;
}

struct Plan {
    long at = 0;
    long back = 0;
    std::string folder;
    std::string target;
};

Plan readPlan()
{
    Plan plan;
    const std::string text = readWhole(control + "/plan");
    char folder[4096] = {};
    char target[4096] = {};
    if (std::sscanf(text.c_str(), "%ld %ld %4095s %4095s", &plan.at, &plan.back, folder, target) == 4) {
        plan.folder = folder;
        plan.target = target;
    }
    return plan;
}

void swapOut(const Plan& plan)
{
    const std::string away = plan.folder + ".swapped-away";
    if (::rename(plan.folder.c_str(), away.c_str()) == 0 && ::symlink(plan.target.c_str(), plan.folder.c_str()) == 0)
        writeWhole(control + "/state", "swapped");
    else
        append(control + "/log", std::string("swap failed: ") + std::strerror(errno) + "\n");
}

void putBack(const Plan& plan)
{
    struct stat st {};
    if (::lstat(plan.folder.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return;
    const std::string away = plan.folder + ".swapped-away";
    if (::unlink(plan.folder.c_str()) == 0 && ::rename(away.c_str(), plan.folder.c_str()) == 0)
        writeWhole(control + "/state", "restored");
    else
        append(control + "/log", std::string("put back failed: ") + std::strerror(errno) + "\n");
}

uint32_t u32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The request's path, for the log (the first string after the id of the requests that name one).
std::string pathOf(const std::string& packet)
{
    const unsigned char type = static_cast<unsigned char>(packet[4]);
    const bool named = type == 3 || type == 7 || type == 11 || type == 13 || type == 17;
    if (!named || packet.size() < 13)
        return {};
    const uint32_t length = u32(reinterpret_cast<const unsigned char*>(packet.data()) + 9);
    return packet.size() >= 13 + length ? packet.substr(13, length) : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    control = argv[1];
    int toServer[2];
    int fromServer[2];
    if (::pipe(toServer) != 0 || ::pipe(fromServer) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(toServer[0], 0);
        ::dup2(fromServer[1], 1);
        ::close(toServer[1]);
        ::close(fromServer[0]);
        ::execl("/usr/lib/openssh/sftp-server", "sftp-server", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);

    std::string fromClient; // bytes of requests not yet passed on
    std::string fromServerBytes;
    long owed = 0; // requests passed on and not yet answered
    bool clientOpen = true;
    // Passes the server's whole answers on; false when the server ended.
    const auto pumpServer = [&]() -> bool {
        char buffer[65536];
        const ssize_t n = ::read(fromServer[0], buffer, sizeof buffer);
        if (n <= 0)
            return false;
        fromServerBytes.append(buffer, size_t(n));
        size_t used = 0;
        while (fromServerBytes.size() - used >= 4) {
            const uint32_t length = u32(reinterpret_cast<const unsigned char*>(fromServerBytes.data()) + used);
            if (fromServerBytes.size() - used < 4 + size_t(length))
                break;
            const unsigned char type = static_cast<unsigned char>(fromServerBytes[used + 4]);
            if (type != 2) // the answer to INIT was not counted
                --owed;
            used += 4 + length;
        }
        if (!writeAll(1, fromServerBytes.data(), used))
            return false;
        fromServerBytes.erase(0, used);
        return true;
    };
    for (;;) {
        // Every whole request that came is numbered and passed on, with the swap before it.
        while (fromClient.size() >= 5) {
            const uint32_t length = u32(reinterpret_cast<const unsigned char*>(fromClient.data()));
            if (fromClient.size() < 4 + size_t(length))
                break;
            const std::string packet = fromClient.substr(0, 4 + length);
            const unsigned char type = static_cast<unsigned char>(packet[4]);
            if (type != 1) {
                const long number = nextNumber();
                const Plan plan = readPlan();
                if (number == plan.at || number == plan.back) {
                    while (owed > 0)
                        if (!pumpServer())
                            return 0;
                    if (number == plan.at)
                        swapOut(plan);
                    else
                        putBack(plan);
                }
                append(control + "/log", std::to_string(number) + " " + std::to_string(type) + " " + pathOf(packet) + "\n");
                ++owed;
            }
            if (!writeAll(toServer[1], packet.data(), packet.size()))
                return 0;
            fromClient.erase(0, packet.size());
        }
        pollfd fds[2] = {{fromServer[0], POLLIN, 0}, {0, short(clientOpen ? POLLIN : 0), 0}};
        if (::poll(fds, clientOpen ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!pumpServer())
                break;
        }
        if (clientOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[65536];
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n <= 0) {
                clientOpen = false;
                ::close(toServer[1]);
            } else {
                fromClient.append(buffer, size_t(n));
            }
        }
    }
    ::close(toServer[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return 0;
}
