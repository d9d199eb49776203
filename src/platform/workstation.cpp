/*
 * Tells which machine, boot and PID namespace the process runs in, and turns a host name into text
 * fit for a file name. The three lookups each ask the system at their first call and keep that
 * answer, an empty string on failure, for the rest of the run. The file name is built from its
 * argument alone and shares no state with them.
 */
#include "platform/workstation.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::size_t kDigestLength = 1 + 16;  // '~' and 16 hexadecimal digits

bool keptAsItIs(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

std::uint64_t digestOf(std::string_view text) {
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (const char c : text) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 1099511628211ull;
    }
    return digest;
}

}  // namespace

const std::string& thisWorkstation() {
    static const std::string name = [] {
        utsname system{};
        return ::uname(&system) == 0 ? std::string(system.nodename) : std::string();
    }();
    return name;
}

const std::string& thisBoot() {
    static const std::string boot = [] {
        std::ifstream file("/proc/sys/kernel/random/boot_id");
        std::string id;
        std::getline(file, id);
        return id;
    }();
    return boot;
}

const std::string& thisProcessSpace() {
    static const std::string space = [] {
        char link[64] = {};
        // readlink writes no terminating zero, so the string is built from the returned length.
        const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
        return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
    }();
    return space;
}

std::string workstationFileName(std::string_view hostName) {
    if (hostName.empty()) return "_";
    std::string name;
    // Where each byte's writing ends: a name cut short ends on a whole one.
    std::size_t wholeUpTo = 0;
    for (const char byte : hostName) {
        const auto c = static_cast<unsigned char>(byte);
        if (keptAsItIs(c)) {
            name += byte;
        } else {
            name += '_';
            name += kHex[c >> 4];
            name += kHex[c & 0xF];
        }
        // The part kept is at most 192 - 17 = 175 bytes. With 174 bytes written, a further "_5F"
        // makes 177, so the mark stays at 174.
        if (name.size() <= kWorkstationFileNameMax - kDigestLength) wholeUpTo = name.size();
    }
    if (name.size() <= kWorkstationFileNameMax) return name;
    name.resize(wholeUpTo);
    std::uint64_t digest = digestOf(hostName);
    std::string digits(kDigestLength - 1, '0');
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, digest >>= 4) *it = kHex[digest & 0xF];
    // A '~' in the host name itself is written "_7E", so a cut name cannot equal one returned
    // whole.
    return name + '~' + digits;
}
