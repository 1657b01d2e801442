/*
 * Expands a format in one pass with argument texts already converted to strings, so %s, %u and %d
 * behave alike.
 */
#include "sdk/format.h"

namespace mxd::detail {

std::string format_list(std::string_view fmt, const std::string* args, size_t count) {
    std::string out;
    out.reserve(fmt.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c == '%' && i + 1 < fmt.size()) {
            char conversion = fmt[i + 1];
            if (conversion == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (conversion == 's' || conversion == 'u' || conversion == 'd') {
                if (next < count) out += args[next];
                ++next;
                ++i;
                continue;
            }
        }
        // A percent sign before another character, or at the very end, is copied as it stands:
        // "5%x" stays "5%x".
        out += c;
    }
    return out;
}

}  // namespace mxd::detail
