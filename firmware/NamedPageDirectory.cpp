/*
 * Picks and opens the per-user directory for named page files, rejecting one another user could
 * alter.
 */
#include "NamedPageDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string NamedPageDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/vantrel";
    return "/tmp/vantrel-" + std::to_string(geteuid());
}

int OpenPrivateDirectory(const std::string& path)
{
    // The mkdir result is not checked: an existing directory is fine, and anything unusable fails
    // the open or the checks after it.
    mkdir(path.c_str(), 0700);
    // O_NOFOLLOW makes a symbolic link at the path fail to open.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid()
        || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
