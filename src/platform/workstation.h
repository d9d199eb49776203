#pragma once
// The workstation a run of the program works on, known by its host name: a
// name the machine keeps when it restarts, and one that tells apart the
// workstations that share a log root (a clinic's network folder, each
// workstation with its own wand). What a workstation keeps in a shared log
// root (its one-run lock, the record of its temporary program) is named
// after it.
#include <cstddef>
#include <string>
#include <string_view>

// This machine's host name, read once: a run stays the workstation it
// started as.
const std::string& thisWorkstation();

// The boot this machine runs in (a new one at each start of the machine),
// read once; empty where the system does not tell it. A process of this
// host that was seen in another boot has ended.
const std::string& thisBoot();

// The process space this run's process ids belong to (its PID namespace),
// read once; empty where the system does not tell it. A process id means
// a process of this run's own only within the same host, boot and space.
const std::string& thisProcessSpace();

// Longest name workstationFileName gives.
inline constexpr std::size_t kWorkstationFileNameMax = 192;

// A host name as part of a file name. The host name comes from outside the
// program (any bytes the system holds), so it is written with lower-case
// letters, digits and '-' as they are and every other byte as '_' and two
// upper-case hexadecimal digits: no separator, no dot (so no ".." and no
// name of a folder) and no byte a file system refuses. Distinct host names
// give distinct names, also on a file system that does not tell upper from
// lower case ("WS1" and "ws1" are "_57_531" and "ws1"). An empty host name
// is "_". A name longer than kWorkstationFileNameMax (a host name longer
// than any the system keeps) is cut, and '~' and a 64-bit digest of the
// whole host name follow the part kept.
std::string workstationFileName(std::string_view hostName);
