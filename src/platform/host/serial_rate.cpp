// The kernel's own termios2 is used here, in a file of its own: its header and the C
// library's <termios.h> define the same names and cannot meet in one translation unit.
//
// A rate in the standard speed table is set as its standard code, so every tool reads it
// back as what it is (stty prints "speed 9600 baud"); only the others (14400, 7200) go
// through BOTHER with the figure itself.
#include "platform/host/serial_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "platform/host/line.h"

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace {

struct StandardSpeed {
    uint32_t rate;
    unsigned code;
};
constexpr StandardSpeed kStandardSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

unsigned StandardCode(uint32_t rate) {
    for (const StandardSpeed& s : kStandardSpeeds)
        if (s.rate == rate) return s.code;
    return BOTHER;
}

}  // namespace

bool SetDeviceFrame(int fd, const LineSettings& s) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    // The input rate follows the output rate: the same code, or BOTHER for both with the
    // same figure.
    const unsigned code = StandardCode(s.baud);
    t.c_cflag |= code | (code << IBSHIFT);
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
    const unsigned code = t.c_cflag & CBAUD;
    if (code == BOTHER) return t.c_ospeed;
    for (const StandardSpeed& s : kStandardSpeeds)
        if (s.code == code) return s.rate;
    return t.c_ospeed;
}
