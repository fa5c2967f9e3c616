#include "small_tmpfs.h"

#include "testsupport/program_run.h"

#include <filesystem>

namespace harpwell::test {

SmallTmpfs::SmallTmpfs(const std::string &where, std::size_t bytes) : m_where(where)
{
    std::filesystem::create_directories(where);
    const ProgramRun run =
        runProgram({"/bin/mount", "-t", "tmpfs", "-o", "size=" + std::to_string(bytes) + ",mode=0700", "tmpfs", where});
    m_mounted = run.status == 0;
    if (!m_mounted)
        m_reason = "cannot mount a small tmpfs (it needs root): " + run.err;
}

SmallTmpfs::~SmallTmpfs()
{
    if (m_mounted)
        runProgram({"/bin/umount", m_where});
}

} // namespace harpwell::test
