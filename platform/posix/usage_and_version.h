// The Linux program's own two command lines: `moltvane --help` and
// `moltvane --version`, each exactly so, with no other argument. A Linux
// user tries them first; no board has a level of either name. Every other
// command line is a level, as on DOS.
#pragma once

namespace posix_port {

// When the arguments (the program's name first) are one of the two, writes
// the usage text or the version line to standard output and returns true;
// otherwise writes nothing and returns false. Touches no terminal and no
// file.
bool answer_usage_or_version(int argc, const char* const* argv);

}  // namespace posix_port
