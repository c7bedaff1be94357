#include "tests/support/WithoutFileAccessOverride.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned overrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool readCaps(__user_cap_header_struct& header, __user_cap_data_struct (&data)[2])
{
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

} // namespace

WithoutFileAccessOverride::WithoutFileAccessOverride()
{
    __user_cap_header_struct header{};
    __user_cap_data_struct data[2]{};
    if (!readCaps(header, data))
        return;
    data[0].effective &= ~overrideBits;
    _dropped = syscall(SYS_capset, &header, data) == 0;
}

WithoutFileAccessOverride::~WithoutFileAccessOverride()
{
    if (!_dropped)
        return;
    __user_cap_header_struct header{};
    __user_cap_data_struct data[2]{};
    if (!readCaps(header, data))
        return;
    data[0].effective |= overrideBits & data[0].permitted;
    syscall(SYS_capset, &header, data);
}
