#include "process_setup.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace harpwell {

void prepareProcess()
{
#ifdef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1)
            continue;
        const int null = _open("NUL", _O_RDWR | _O_BINARY);
        if (null < 0)
            break;
        if (null != fd) {
            _dup2(null, fd);
            _close(null);
        }
    }
#else
    // The lowest free descriptor is taken first, so this fills 0, 1 and 2 in turn.
    for (;;) {
        const int fd = open("/dev/null", O_RDWR);
        if (fd < 0)
            break;
        if (fd > 2) {
            close(fd);
            break;
        }
    }
    signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace harpwell
