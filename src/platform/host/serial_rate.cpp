// The kernel's own termios2 is used here, in a file of its own: its header and the C
// library's <termios.h> define the same names and cannot meet in one translation unit.
#include "platform/host/serial_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "platform/host/line.h"

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

bool SetDeviceFrame(int fd, const LineSettings& s) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    // The input rate follows the output rate (BOTHER for both, the same figure).
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = s.baud;
    t.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
    if (s.parity != 'N') t.c_cflag |= PARENB;
    if (s.parity == 'O' || s.parity == 'M') t.c_cflag |= PARODD;
    if (s.parity == 'M' || s.parity == 'S') t.c_cflag |= CMSPAR;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    return ioctl(fd, TCSETS2, &t) == 0;
}

uint32_t DeviceRate(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}
