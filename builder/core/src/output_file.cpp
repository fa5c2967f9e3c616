#include "harpwell/output_file.h"

namespace harpwell {

OutputFile::OutputFile(const std::string &target) : m_target(symbolicLinkTarget(target))
{
    const FileKind kind = fileStatus(m_target).kind;
    if (kind != FileKind::Missing && kind != FileKind::Regular)
        throw FileError("replace", m_target, "it is " + describeFileKind(m_target) + ", not a regular file");
    if (kind == FileKind::Regular && isReadOnlyFile(m_target))
        throw FileError("replace", m_target, "the file is read-only");

    const std::string folder = directoryPart(m_target);
    try {
        TemporaryFile temporary = createTemporaryFile(folder, "." + fileNamePart(m_target), m_target);
        m_tempPath = std::move(temporary.path);
        m_file = std::move(temporary.file);
    } catch (const FileError &) {
        // A folder the user may not add files to can still hold a file they may write: write it
        // in place then, as a plain truncate-and-write would, rather than refuse to save at all.
        // Any other reason (a full disk) leaves the old file alone.
        if (kind != FileKind::Regular || isWritableDirectory(folder))
            throw;
        m_file = WritableFile::truncateExisting(m_target, m_target);
        return;
    }
    if (kind == FileKind::Regular)
        m_file.matchAccessOf(m_target);
}

OutputFile::~OutputFile()
{
    m_file = WritableFile();
    if (!m_tempPath.empty())
        removeFile(m_tempPath);
}

void OutputFile::write(const void *data, std::size_t count)
{
    m_file.writeAt(m_position, data, count);
    m_position += count;
    if (m_position > m_length)
        m_length = m_position;
}

void OutputFile::commit()
{
    m_file.syncAndClose();
    if (m_tempPath.empty())
        return;
    replaceFile(m_tempPath, m_target, m_target);
    m_tempPath.clear();
}

} // namespace harpwell
