// The track list when memory runs out: every allocation of an addition or a deletion is made to
// fail in turn, through this program's own operator new, and after each failure the list, its
// registry and a view following it must still agree. A program of its own, since the replaced
// operator new would reach every other test too.

#include "harpwell/track_list.h"
#include "testsupport/temp_dir.h"
#include "track_list_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

// The number of allocations left before one fails; negative: none fails.
long g_allocationsLeft = -1;

void *allocate(std::size_t size)
{
    if (g_allocationsLeft == 0) {
        g_allocationsLeft = -1;
        throw std::bad_alloc();
    }
    if (g_allocationsLeft > 0)
        --g_allocationsLeft;
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void *operator new(std::size_t size)
{
    return allocate(size);
}

void *operator new[](std::size_t size)
{
    return allocate(size);
}

// A caller that asks for memory without an exception has a way of its own around a failure (a
// stable sort without its buffer); those are not on trial.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return std::malloc(size ? size : 1);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return std::malloc(size ? size : 1);
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace harpwell {
namespace {

using test::describe;

// Makes the allocation `n` from now fail, for as long as it lives.
class FailingAllocation
{
public:
    explicit FailingAllocation(long n) { g_allocationsLeft = n; }
    ~FailingAllocation() { g_allocationsLeft = -1; }
    FailingAllocation(const FailingAllocation &) = delete;
    FailingAllocation &operator=(const FailingAllocation &) = delete;

    // True when the failure has happened.
    static bool spent() { return g_allocationsLeft < 0; }
};

// Keeps allocations from failing while it lives, and counts none of them.
class Unfailing
{
public:
    Unfailing() : m_left(g_allocationsLeft) { g_allocationsLeft = -1; }
    ~Unfailing() { g_allocationsLeft = m_left; }
    Unfailing(const Unfailing &) = delete;
    Unfailing &operator=(const Unfailing &) = delete;

private:
    long m_left;
};

// The mirror view, whose own bookkeeping must not be what runs out: the list's changes are on trial.
class UnfailingMirror : public TrackListObserver
{
public:
    explicit UnfailingMirror(test::MirrorObserver &mirror) : m_mirror(mirror) {}

    void batchBegin() override
    {
        Unfailing u;
        m_mirror.batchBegin();
    }
    void batchEnd() override
    {
        Unfailing u;
        m_mirror.batchEnd();
    }
    void aboutToInsert(const Node *parent, std::size_t first, std::size_t last) override
    {
        Unfailing u;
        m_mirror.aboutToInsert(parent, first, last);
    }
    void inserted() override
    {
        Unfailing u;
        m_mirror.inserted();
    }
    void aboutToRemove(const Node *parent, std::size_t first, std::size_t last) override
    {
        Unfailing u;
        m_mirror.aboutToRemove(parent, first, last);
    }
    void removed() override
    {
        Unfailing u;
        m_mirror.removed();
    }
    void aboutToMove(const Node *parent, std::size_t row, std::size_t destination) override
    {
        Unfailing u;
        m_mirror.aboutToMove(parent, row, destination);
    }
    void moved() override
    {
        Unfailing u;
        m_mirror.moved();
    }
    void aboutToReorder(const Node *parent) override
    {
        Unfailing u;
        m_mirror.aboutToReorder(parent);
    }
    void reordered() override
    {
        Unfailing u;
        m_mirror.reordered();
    }
    void aboutToReset() override
    {
        Unfailing u;
        m_mirror.aboutToReset();
    }
    void wasReset() override
    {
        Unfailing u;
        m_mirror.wasReset();
    }

private:
    test::MirrorObserver &m_mirror;
};

// A playlist left without tracks is deleted, even when memory ran out while it was being filled.
void expectNoEmptyPlaylist(const TrackList &list)
{
    for (const Node *node : list.preOrder())
        EXPECT_TRUE(node->kind() == NodeKind::Track || node->childCount() > 0)
            << node->text() << " in " << describe(list);
}

class TrackListMemoryTest : public ::testing::Test
{
protected:
    // A folder whose addition moves top-level tracks into playlists, nests a playlist, finds a line
    // in another letter case and walks a subfolder.
    void SetUp() override
    {
        for (const char *name : {"set/a.vgm", "set/b.vgm", "set/c.vgz", "set/sub/d.vgm", "set/sub/e.vgm"})
            dir.write(name, name);
        dir.write("set/Mix.m3u", "#EXTM3U\na.vgm\nSub.m3u\nB.VGM\nmissing.vgm\n");
        dir.write("set/Sub.m3u", "c.vgz\nsub/d.vgm\n");
    }

    // A list holding b and d at the top level, followed by a mirror view.
    void prepare(TrackList &list, test::MirrorObserver &mirror, UnfailingMirror &view)
    {
        list.AddPath(nullptr, dir.file("set/b.vgm"), -1);
        list.AddPath(nullptr, dir.file("set/sub/d.vgm"), -1);
        mirror.attach(list);
        list.setObserver(&view);
    }

    test::TempDir dir;
};

// The title of the track that Mix.m3u names as "B.VGM". A case-sensitive file system has only
// b.vgm, found on the second look-up, whose name it takes; Windows opens the file under the line's
// own spelling.
#ifdef _WIN32
constexpr const char *kLineB = "B";
#else
constexpr const char *kLineB = "b";
#endif

TEST_F(TrackListMemoryTest, AdditionThatRunsOutLeavesAConsistentListAndSaysWhich)
{
    const std::string folder = dir.file("set");
    long failures = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        ASSERT_LT(n, 100000) << "the addition never finished";
        TrackList list(PathCase::Sensitive);
        test::MirrorObserver mirror(list);
        UnfailingMirror view(mirror);
        prepare(list, mirror, view);
        bool failed = false;
        {
            FailingAllocation failure(n);
            try {
                list.AddPath(nullptr, folder, -1);
            } catch (const FileError &error) {
                Unfailing u;
                failed = true;
                EXPECT_EQ(error.action(), "add");
                EXPECT_EQ(error.path(), folder);
            } catch (const std::bad_alloc &) {
                // Memory ran out again while the message was made: the plain failure is all there is.
                failed = true;
            }
            if (!failed) {
                EXPECT_FALSE(FailingAllocation::spent()) << "a failed allocation went unnoticed";
            }
        }
        mirror.expectInSync();
        test::expectRegistryMatches(list);
        expectNoEmptyPlaylist(list);
        if (!failed) {
            EXPECT_EQ(describe(list), "Mix[02 - a, Sub[01 - c, 02 - d], 04 - " + std::string(kLineB) + "], e");
            EXPECT_GT(failures, 10);
            break;
        }
        ++failures;
    }
    // No listing that ran out kept its folder open: Windows removes no folder while a search of it
    // is open.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(TrackListMemoryTest, DeletionThatRunsOutDeletesNothing)
{
    for (long n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        ASSERT_LT(n, 100000) << "the deletion never finished";
        TrackList list(PathCase::Sensitive);
        test::MirrorObserver mirror(list);
        UnfailingMirror view(mirror);
        prepare(list, mirror, view);
        list.AddPath(nullptr, dir.file("set"), -1);
        const std::string before = describe(list);
        Selection selection;
        selection.nodes = {test::nodeNamed(list, "e"), test::nodeNamed(list, "01 - c"),
                           test::nodeNamed(list, "02 - a")};
        bool failed = false;
        {
            FailingAllocation failure(n);
            try {
                list.DeleteSelection(selection);
            } catch (const std::bad_alloc &) {
                failed = true;
            }
        }
        mirror.expectInSync();
        test::expectRegistryMatches(list);
        if (!failed) {
            EXPECT_EQ(describe(list), "Mix[Sub[02 - d], 04 - " + std::string(kLineB) + "]");
            EXPECT_EQ(list.trackCount(), 2u);
            break;
        }
        EXPECT_EQ(describe(list), before) << "a deletion that failed changed the list";
    }
}

} // namespace
} // namespace harpwell
