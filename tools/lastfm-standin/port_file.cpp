#include "port_file.h"

#include <unistd.h>

#include <cstdio>

namespace mxd::standin {

bool write_port_file(const std::string& path, int port) {
    std::string temp = path + ".tmp." + std::to_string(getpid());
    std::FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) return false;
    bool ok = std::fprintf(f, "%d\n", port) > 0;
    // The call stands left of && so that it runs even after an earlier failure; fclose must.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    std::remove(temp.c_str());
    return false;
}

}  // namespace mxd::standin
