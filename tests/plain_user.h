// Looking at files as a user whom their permissions hold back, also when the tests run as root.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

namespace zibble::testing_support {

/// Runs `look` on a thread of its own that file permissions hold for even when the tests run as
/// root (CI does): the thread gives up the capabilities that let root read any file. They
/// belong to the thread, so the rest of the tests keep theirs.
template <class Look>
void as_a_plain_user(Look look) {
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        std::array<__user_cap_data_struct, 2> caps{};
        ASSERT_EQ(::syscall(SYS_capget, &header, caps.data()), 0) << std::strerror(errno);
        for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            caps[cap / 32].effective &= ~(1u << (cap % 32));
        ASSERT_EQ(::syscall(SYS_capset, &header, caps.data()), 0) << std::strerror(errno);
        look();
    }).join();
}

}  // namespace zibble::testing_support
