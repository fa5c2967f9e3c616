#pragma once

#include <cstddef>
#include <string>

namespace harpwell::test {

// A small file system of its own, mounted for a test and unmounted when the object goes: a full
// disk on demand. Mounting needs root; when it fails, mounted() is false and reason() says why.
class SmallTmpfs
{
public:
    SmallTmpfs(const std::string &where, std::size_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &reason() const { return m_reason; }

private:
    std::string m_where;
    bool m_mounted = false;
    std::string m_reason;
};

} // namespace harpwell::test
