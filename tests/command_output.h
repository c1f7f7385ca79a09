#pragma once

#include <cstdio>
#include <string>

namespace tavro::testing {

// What a shell command writes to standard output, whole; empty when it cannot be started.
inline std::string OutputOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

}  // namespace tavro::testing
